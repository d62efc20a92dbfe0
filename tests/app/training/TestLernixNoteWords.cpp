/*
 * Checks which words LernixNoteWords gives as notes for an answer: those of the list that the
 * answer also fits, without the word asked. Each test calls setNotesForAnswer() with the answer,
 * the asked word, the list and a comparator, then reads noteWords(). The comparator takes its
 * synonym rules from the document settings and its side from setDirection(), so both decide what
 * matches.
 */
#include "TrainingTestMain.h"
#include "data/model/WordTestSupport.h"
#include "model/GMDirectedWord.h"
#include "training/LernixNoteWords.h"

namespace {

QStringList sources(const QList<GMWord *> &words)
{
    QStringList result;
    for (const GMWord *word : words)
        result.append(word->sourceWord());
    return result;
}

} // namespace

class TestLernixNoteWords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so settings, words and comparator start anew
    // and a changed direction doesn't reach the next test.
    void init()
    {
        m_fixture = std::make_unique<WordFixture>();
        // Both settings must be in place before the comparator is built from the document below.
        // With "/" as separator, "Haus/Heim" accepts "Haus" as well as "Heim".
        m_fixture->settings->setBool(true, kLXPrefsUseSynonymSeparator);
        m_fixture->settings->setString(QStringLiteral("/"), kLXPrefSynonymSeparator);
        m_house = m_fixture->word(QStringLiteral("house"), QStringLiteral("Haus"));
        m_home = m_fixture->word(QStringLiteral("home"), QStringLiteral("Haus/Heim"));
        m_building = m_fixture->word(QStringLiteral("building"), QStringLiteral("Geb\u00E4ude"));
        // The trailing separator leaves an empty part after "Auto", which an empty answer must not
        // match.
        m_car = m_fixture->word(QStringLiteral("car"), QStringLiteral("Auto/"));
        m_words = {m_house, m_home, m_building, m_car};
        m_comparator = LernixAnswerComparator(LernixTesterSettings::fromDocument(m_fixture->document));
    }

    void cleanup() { m_fixture.reset(); }

    void otherWordsWithThatAnswer()
    {
        LernixNoteWords notes;
        notes.setNotesForAnswer(QStringLiteral("Heim"), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList({"home"}));
        // Reuses the same object: the note from "Heim" has to be gone when nothing matches.
        notes.setNotesForAnswer(QStringLiteral("Schloss"), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList());
    }

    void sameTextForAnotherEntry()
    {
        LernixNoteWords notes;
        notes.setNotesForAnswer(QStringLiteral("Haus"), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList({"home"}));
        // The next word asked is answered the same: its own word is no note, the first one is.
        notes.setNotesForAnswer(QStringLiteral("Haus"), m_home, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList({"house"}));
    }

    void sameTextInTheOtherDirection()
    {
        LernixNoteWords notes;
        // In direction 1 the answer is compared with the source side, where "home" is found; in
        // direction 0 the same text meets only targets and matches none.
        m_comparator.setDirection(1);
        notes.setNotesForAnswer(QStringLiteral("home"), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList({"home"}));
        m_comparator.setDirection(0);
        notes.setNotesForAnswer(QStringLiteral("home"), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList());
    }

    void emptyAnswerHasNoNotes()
    {
        LernixNoteWords notes;
        notes.setNotesForAnswer(QString(), m_house, m_words, m_comparator);
        QCOMPARE(sources(notes.noteWords()), QStringList());
    }

    void proxiesOfTheAskedWordAreNoNotes()
    {
        // Two proxies wrap the asked word, one per direction, and neither may become a note. The
        // result holds the word behind the third proxy, not the proxy itself.
        const auto asked = GMDirectedWord::directedWordWithWord(m_house, 0);
        const auto askedBack = GMDirectedWord::directedWordWithWord(m_house, 1);
        const auto other = GMDirectedWord::directedWordWithWord(m_home, 0);
        LernixNoteWords notes;
        notes.setNotesForAnswer(QStringLiteral("Haus"), asked.get(),
                                {asked.get(), askedBack.get(), other.get()}, m_comparator);
        QCOMPARE(notes.noteWords(), QList<GMWord *>({m_home}));
    }

private:
    std::unique_ptr<WordFixture> m_fixture;
    GMWord *m_house = nullptr;
    GMWord *m_home = nullptr;
    GMWord *m_building = nullptr;
    GMWord *m_car = nullptr;
    // Typed by the protocol, so that words and directed proxies can be passed in the same kind of
    // list.
    QList<GMWordProtocol *> m_words;
    LernixAnswerComparator m_comparator;
};

GM_TRAINING_TEST_MAIN(TestLernixNoteWords)
#include "TestLernixNoteWords.moc"
