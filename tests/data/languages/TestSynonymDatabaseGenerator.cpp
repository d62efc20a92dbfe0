/*
 * Feeds small XML documents to the synonym generator and compares the languages and entries it
 * leaves in a library's object context. Each test gets a library in a folder of its own.
 * generate() takes the generator through start, parsing and the check of its outcome, group() and
 * synonyms() build the input, and dump() turns the context into text. The generator's changes stay
 * unsaved until a test saves them itself.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "database/SynonymDatabaseGenerator.h"
#include "languages/LanguageFunctions.h"

#include <QTemporaryDir>

namespace {

// "name (code): code=entry, ..." per language, entries by code.
QString dump(GMManagedObjectContext *context)
{
    // Entries are sorted, so the order in which a language returns them does not matter. A
    // language without a code prints empty brackets, as in "Klingonish (): ".
    QStringList lines;
    for (const GMLanguage *language : GMLanguage::languagesInContext(context)) {
        QStringList entries;
        for (const GMSynonym *synonym : language->synonyms())
            entries.append(synonym->languageCode() + QLatin1Char('=') + synonym->name());
        entries.sort();
        lines.append(QStringLiteral("%1 (%2): %3")
                         .arg(language->name(), language->languageCode(), entries.join(QLatin1String(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray group(const QByteArray &code, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // Each name is put on an indented line of its own, so the parser delivers it with white space
    // around it. The expected dumps have none, which means the generator must trim it. Names go in
    // unescaped, so they may not hold "&" or "<".
    QByteArray xml = "<group code=\"" + code + "\">\n";
    for (const auto &[lang, name] : entries)
        xml += "  <language lang=\"" + lang + "\">\n    " + name + "\n  </language>\n";
    return xml + "</group>\n";
}

QByteArray synonyms(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<synonyms>\n" + body + "</synonyms>\n";
}

} // namespace

// The synonyms XML written into the languages of a library database.
class TestSynonymDatabaseGenerator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up with each test, giving the folders library1, library2 and so on, so no test opens
    // the database of another.
    int m_libraries = 0;
    std::unique_ptr<TestDatabaseManager> m_manager;

    GMManagedObjectContext *library() { return m_manager->managedObjectContext(); }

    // Parses as the generator's delegate; the generator has finished afterwards.
    bool generate(const QByteArray &xml)
    {
        // start() has to come first and must leave the generator waiting for its XML; one that has
        // already finished has nothing left to parse.
        auto generator = std::make_shared<SynonymDatabaseGenerator>(library());
        generator->start();
        if (generator->isFinished())
            return false;
        GMError error;
        if (!generator->parseData(xml, &error)) {
            qWarning() << error.description();
            return false;
        }
        // Success needs both: the parse has ended the operation, and it left no error behind.
        return generator->isFinished() && !generator->error().isValid();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init()
    {
        // Runs before each test function and each data row, so rows do not share a library either.
        m_manager = std::make_unique<TestDatabaseManager>();
        m_manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
    }
    void cleanup()
    {
        m_manager.reset();
        GMSetPreferredLanguages({});
    }

    void generatedLanguagesAreFoundByTheirNames()
    {
        QVERIFY(generate(synonyms(group("de", {{"en", "German"}, {"de", "Deutsch"}}) +
                                  group("el", {{"el", "Ελληνικά"}, {"en", "Greek"}}))));
        // The language takes the name of its "en" entry wherever that stands in the group: second
        // for Greek, first for German.
        QCOMPARE(dump(library()), QStringLiteral("German (de): de=Deutsch, en=German\n"
                                                 "Greek (el): el=Ελληνικά, en=Greek"));
        // A second parse renames; it adds no entries of codes already there.
        QVERIFY(generate(synonyms(group("de", {{"en", "German (Germany)"}}))));
        // The language is found again by its code. Its "en" entry gets the new text and the
        // language's name follows it, while "de" and the Greek group, absent from this input, stay
        // as they were.
        QCOMPARE(dump(library()), QStringLiteral("German (Germany) (de): de=Deutsch, en=German (Germany)\n"
                                                 "Greek (el): el=Ελληνικά, en=Greek"));

        // Nothing is saved by the generator; saved, the library finds the languages by any name.
        QVERIFY(library()->hasChanges());
        QVERIFY(library()->save());
        // A second stack on the same file sees just what was saved, not the objects still held by
        // the first context.
        ModelStack reopened(m_manager->applicationDatabaseFileURL().toLocalFile());
        // Finds the language by an entry, in another case, although its name is now "German
        // (Germany)".
        GMLanguage *german = GMLanguage::findLanguageWithName(QStringLiteral("deutsch"), reopened.ctx());
        QVERIFY(german);
        QCOMPARE(german->name(), QStringLiteral("German (Germany)"));
        QCOMPARE(GMLanguage::findLanguageWithName(QStringLiteral("ΕΛΛΗΝΙΚΑ"), reopened.ctx())->languageCode(),
                 QStringLiteral("el"));
        GMSetPreferredLanguages({QStringLiteral("de-DE")});
        QCOMPARE(german->localizedName(), QStringLiteral("Deutsch"));
        QCOMPARE(german->findSynonymForCode(QStringLiteral("en"))->name(),
                 QStringLiteral("German (Germany)"));
    }

    void theUsersLanguagesKeepTheirEntries()
    {
        // A language made by hand, with a voice and an entry of its own. The second one has no
        // code, so no group can match it.
        GMLanguage *deutsch = GMLanguage::insertNewObjectInContext(library());
        deutsch->setName(QStringLiteral("Deutsch"));
        deutsch->setLanguageCode(QStringLiteral("de"));
        deutsch->setVoiceIdentifier(QStringLiteral("voice.de"));
        GMSynonym *own = GMSynonym::insertNewObjectInContext(library());
        own->setLanguageCode(QStringLiteral("de"));
        own->setName(QStringLiteral("Deutsch"));
        deutsch->addSynonymsObject(own);
        GMLanguage *klingonish = GMLanguage::insertNewObjectInContext(library());
        klingonish->setName(QStringLiteral("Klingonish"));
        QVERIFY(library()->save());

        // The name stays until the English one comes; an entry of a region is an entry of its
        // own; an entry before any group belongs to no language.
        QVERIFY(generate(
            synonyms("<language lang=\"en\">Orphan</language>\n" + group("de", {{"fr", "allemand"}}))));
        QCOMPARE(dump(library()), QStringLiteral("Deutsch (de): de=Deutsch, fr=allemand\n"
                                                 "Klingonish (): "));
        // "de_CH" does not replace the "de" entry. The "en" entry renames the language, and
        // "allemand" from the parse before is kept.
        QVERIFY(generate(synonyms(group("de", {{"de_CH", "Tüütsch"}, {"en", "German"}}))));
        QCOMPARE(dump(library()),
                 QStringLiteral("German (de): de=Deutsch, de_CH=Tüütsch, en=German, fr=allemand\n"
                                "Klingonish (): "));
        QCOMPARE(deutsch->voiceIdentifier(), QStringLiteral("voice.de"));
        // Codes are looked up without regard to case here, yet the region still counts: "de_ch"
        // and "de" lead to different entries.
        QCOMPARE(deutsch->findSynonymForCode(QStringLiteral("de_ch"))->name(), QStringLiteral("Tüütsch"));
        QCOMPARE(deutsch->findSynonymForCode(QStringLiteral("de"))->name(), QStringLiteral("Deutsch"));
    }

    void runningAloneDoesNothing()
    {
        auto generator = std::make_shared<SynonymDatabaseGenerator>(library());
        generator->start();
        // Started without XML, the generator waits and leaves the context alone; the cancel below
        // ends the wait.
        QVERIFY(!generator->isFinished());
        QVERIFY(!library()->hasChanges());
        generator->cancel();
    }

    void malformedXMLFinishesWithTheError_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // The three inputs are one that breaks off inside open elements, one with an end tag that
        // was never opened, and one with no bytes at all, which is an error as well.
        QTest::newRow("unclosed") << QByteArray("<synonyms><group code=\"de\"><language lang=\"en\">German");
        QTest::newRow("mismatched") << QByteArray("<synonyms><group code=\"de\"></language></synonyms>");
        QTest::newRow("empty") << QByteArray();
    }

    void malformedXMLFinishesWithTheError()
    {
        QFETCH(QByteArray, xml);
        auto generator = std::make_shared<SynonymDatabaseGenerator>(library());
        generator->start();
        // Called directly and not through generate(), which would reduce the failure to false. No
        // error argument is passed, so the reason has to be kept by the generator itself.
        QVERIFY(!generator->parseData(xml));
        // The queue that waits for the operation is let go, with the reason.
        QVERIFY(generator->isFinished());
        QCOMPARE(generator->error().domain(), QStringLiteral("NSXMLParserErrorDomain"));
    }

    void generationIsNeededForFewLanguages()
    {
        // The limit lies between 29 and 30: i runs from 0 to 28, which makes 29 languages and
        // still asks for generation, and the one added afterwards ends that. None of them is
        // saved, so unsaved languages count too.
        for (int i = 0; i < 29; ++i)
            GMLanguage::insertNewObjectInContext(library())->setName(QStringLiteral("Language %1").arg(i));
        QVERIFY(SynonymDatabaseGenerator::checkNeedsGeneration(library()));
        GMLanguage::insertNewObjectInContext(library())->setName(QStringLiteral("Language 29"));
        QVERIFY(!SynonymDatabaseGenerator::checkNeedsGeneration(library()));
    }
};

GM_TEST_MAIN(TestSynonymDatabaseGenerator)
#include "TestSynonymDatabaseGenerator.moc"
