/*
 * Drives LernixMCQTester through multiple-choice tests on small word libraries and checks the
 * choices, the picture grid, the scoring and the delayed display. A test fills a TrainingLibrary,
 * sets up its preset and calls beginTest(); then each entry gets a pick through selectChoice(),
 * which counts once verify() or a scripted press submits it. Time comes from a fixed GMClock that
 * the tests move on by themselves, so runs don't depend on the machine's clock. The scoring test
 * also reopens the library, to compare what was stored and not what is still in memory.
 */
#include "TrainingSessionSupport.h"
#include "TrainingTestMain.h"
#include "model/history/GMHistory.h"
#include "model/media/GMImageFile.h"
#include "training/LernixMCQTester.h"

#include <QSet>
#include <QTest>

namespace {

// Given in UTC, so the time zone of the machine can't shift the times that are compared later.
const QDateTime kMCQStart(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);

// Keeps the order of choices(), so a position in the result is also valid for solutionIndex().
QStringList choiceTexts(const LernixMCQTester &tester)
{
    QStringList texts;
    for (const LernixMCQAnswer &answer : tester.choices())
        texts.append(answer.text);
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the `_data` suffix first to get
// the rows. QFETCH finds a column by its name, so name and type there must match addColumn().
class TestLernixMCQTester : public QObject
{
    Q_OBJECT

private slots:
    // Every entry of every pool: the right answer once, no answer twice, as many as asked or as
    // the pool has, and the distractors from the tested word's label while it has enough.
    void choicesComeFromThePool_data()
    {
        QTest::addColumn<QStringList>("words"); // "source=target@label"; no "@" leaves it unset
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("sameLabel");

        // For "a" to "e" five words have label 2, enough for 4 choices, so all of them must come
        // from that label. For "f" to "h" label 1 has only three words, and the label check is
        // skipped.
        QTest::newRow("five of one label, four asked")
            << QStringList{"a=1@2", "b=2@2", "c=3@2", "d=4@2", "e=5@2", "f=6@1", "g=7@1", "h=8@1"} << 4 << 4
            << true;
        // "a" is the only word of label 3, so its two distractors have to come from label 1.
        QTest::newRow("label alone, pool fills up")
            << QStringList{"a=1@3", "b=2@1", "c=3@1", "d=4@1"} << 3 << 3 << false;
        QTest::newRow("pool smaller than asked") << QStringList{"a=1", "b=2", "c=3"} << 5 << 3 << false;
        QTest::newRow("one word") << QStringList{"a=1"} << 4 << 1 << false;
        // Three words but only two different targets, "one" and "two", so 2 choices are expected
        // although 4 are asked.
        QTest::newRow("same answer twice counts once")
            << QStringList{"a=one", "b=one", "c=two"} << 4 << 2 << false;
        // "a" and "c" have no label and "b" has 0 set. Together they make the three words needed,
        // so the choices for "a" must be 1, 2 and 3; "d" and "e" are only two and skip the check.
        QTest::newRow("no label groups as label 0")
            << QStringList{"a=1", "b=2@0", "c=3", "d=4@5", "e=5@5"} << 3 << 3 << true;
        // Even with 0 asked the right answer stays, which makes 1 choice.
        QTest::newRow("no choices asked") << QStringList{"a=1", "b=2"} << 0 << 1 << false;
    }

    void choicesComeFromThePool()
    {
        QFETCH(QStringList, words);
        QFETCH(int, asked);
        QFETCH(int, expected);
        QFETCH(bool, sameLabel);

        TrainingLibrary library;
        QStringList pairs;
        QHash<QString, qint64> labels;
        for (const QString &word : words) {
            // "a=1@2" is split into the pair "a=1" for addWords() and label 2 under the key "a". A
            // word without "@" gets no entry in the hash, so setLabel() is not called for it.
            pairs.append(word.section(QLatin1Char('@'), 0, 0));
            if (word.contains(QLatin1Char('@')))
                labels.insert(word.section(QLatin1Char('='), 0, 0),
                              word.section(QLatin1Char('@'), 1).toLongLong());
        }
        library.addWords(pairs);
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            library.word(it.key())->setLabel(it.value());
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setTestMCQNumber(asked);

        GMScopedClock clock(kMCQStart);
        // Each round starts a new tester on the same words, so a selection that differs between
        // runs has twenty chances to break a rule.
        for (int run = 0; run < 20; ++run) {
            LernixMCQTester tester(library.document);
            QVERIFY(tester.beginTest(library.words, library.preset));
            while (!tester.isRunEnded()) {
                const QStringList texts = choiceTexts(tester);
                QCOMPARE(texts.size(), expected);
                // The set drops repeated texts, so equal sizes mean that no answer is offered
                // twice.
                QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
                QCOMPARE(texts.count(tester.answer()), 1);
                QCOMPARE(texts.at(tester.solutionIndex()), tester.answer());
                if (sameLabel) {
                    const qint64 label = tester.currentEntry()->label();
                    int ofLabel = 0;
                    for (const GMWord *word : std::as_const(library.words))
                        ofLabel += word->label() == label ? 1 : 0;
                    // The count includes the tested word itself, as its answer is one of the
                    // choices. With fewer words than expected choices, other labels have to fill
                    // up and nothing can be said about them.
                    if (ofLabel >= expected) {
                        for (const QString &text : texts) {
                            // Goes back from a text to its word. This is unambiguous because the
                            // rows with sameLabel set have no target twice.
                            const auto it =
                                std::find_if(library.words.cbegin(), library.words.cend(),
                                             [&text](GMWord *w) { return w->targetWord() == text; });
                            QCOMPARE((*it)->label(), label);
                        }
                    }
                }
                QVERIFY(tester.selectChoice(tester.solutionIndex()));
                tester.verify();
                // Moves the fixed clock by one second, as it would otherwise show the same time
                // for every answer.
                GMClock::setFixed(GMClock::now().addSecs(1));
            }
        }
    }

    // A picture test: words with a picture offer it on both sides, a shared picture counts
    // once, words without one offer their texts; the grid gets 2, 3 or 4 columns for up to 4,
    // 9 or more choices, a text test one.
    void pictureChoicesAndColumns_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("pictured"); // the first words, each with a picture of its own
        QTest::addColumn<bool>("imageMCQ");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("4 pictures") << 4 << 4 << true << 4 << 2 << 2;
        QTest::newRow("6 pictures") << 6 << 6 << true << 6 << 3 << 2;
        QTest::newRow("12 pictures") << 12 << 12 << true << 12 << 4 << 3;
        // Only three choices can be made, min(5, 3), so the grid has 2 columns and the second row
        // is not full.
        QTest::newRow("5 asked of 3 words") << 3 << 3 << true << 5 << 2 << 2;
        // The first two words offer pictures and the other three texts; 5 choices in 3 columns
        // need 2 rows.
        QTest::newRow("pictures and texts") << 5 << 2 << true << 5 << 3 << 2;
        // All words have pictures, but with imageMCQ off they must be ignored: 6 texts in one
        // column.
        QTest::newRow("text test") << 6 << 6 << false << 6 << 1 << 6;
    }

    void pictureChoicesAndColumns()
    {
        QFETCH(int, words);
        QFETCH(int, pictured);
        QFETCH(bool, imageMCQ);
        QFETCH(int, asked);
        QFETCH(int, columns);
        QFETCH(int, rows);
        TrainingLibrary library;
        QStringList pairs;
        // arg() replaces both markers with the same number, giving "s0=t0", "s1=t1" and so on. The
        // texts differ, so no choice is lost as a duplicate.
        for (int i = 0; i < words; ++i)
            pairs.append(QStringLiteral("s%1=t%1").arg(i));
        library.addWords(pairs);
        for (int i = 0; i < pictured; ++i) {
            auto *image = GMImageFile::insertNewObjectInContext(library.stack->ctx());
            // The bytes differ per word, so no two words share a picture and the number of choices
            // stays predictable.
            image->setData(QByteArray("picture ") + QByteArray::number(i));
            library.words.at(i)->setImageFile(image);
        }
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setImageMCQ(imageMCQ);
        library.preset->setTestMCQNumber(asked);
        GMScopedClock clock(kMCQStart);
        LernixMCQTester tester(library.document);
        // Hands over the answer pool before the test begins; the other tests here start without
        // this call.
        tester.setAnswerWords(library.words, library.preset);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QCOMPARE(tester.columns(), columns);
        QCOMPARE(tester.rows(), rows);
        QCOMPARE(tester.lineHeightKey(),
                 imageMCQ ? QStringLiteral("Image MCQ Line Height") : QStringLiteral("MCQ Line Height"));
        while (!tester.isRunEnded()) {
            const QList<LernixMCQAnswer> &choices = tester.choices();
            QCOMPARE(choices.size(), std::min(asked, words));
            const LernixMCQAnswer &solution = choices.at(tester.solutionIndex());
            GMWord *word = tester.currentEntry()->gmWord();
            // A picture is expected only if the test asks for pictures and the word has one;
            // otherwise the solution must be a text with a null mediaWord.
            const bool hasPicture = imageMCQ && word->hasImage();
            QCOMPARE(solution.isMedia(), hasPicture);
            QCOMPARE(solution.mediaWord, hasPicture ? word : nullptr);
            int mediaChoices = 0;
            // Compares each pair once with the choices' own operator==; 5 choices make 10
            // comparisons.
            for (qsizetype i = 0; i < choices.size(); ++i) {
                mediaChoices += choices.at(i).isMedia() ? 1 : 0;
                for (qsizetype j = i + 1; j < choices.size(); ++j)
                    QVERIFY(!(choices.at(i) == choices.at(j)));
            }
            // An upper bound, since the distractors need not include every word with a picture.
            QVERIFY(mediaChoices <= (imageMCQ ? pictured : 0));
            QVERIFY(tester.selectChoice(tester.solutionIndex()));
            tester.verify();
            GMClock::setFixed(GMClock::now().addSecs(1));
        }
    }

    // Picked, scored and saved: a right pick counts right, a wrong pick wrong, and the history
    // entry of the test is in the store after it is reopened.
    void chosenAnswersAreScoredAndSaved()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two", "drei=three"});
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setTestMCQNumber(3);
        SessionScript script(kMCQStart);
        // Set before beginTest(), because the date of the saved history entry is compared with
        // this press time at the end.
        GMClock::setFixed(script.pressTime(0));
        LernixMCQTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));

        // A wrong pick is the choice after the solution, wrapping around: with 3 choices and the
        // solution at 2, (2 + 1) % 3 gives 0. It needs at least two choices.
        const auto pick = [&](bool right) {
            const qsizetype wrong = (tester.solutionIndex() + 1) % tester.choices().size();
            QVERIFY(tester.selectChoice(right ? tester.solutionIndex() : wrong));
        };
        QCOMPARE(tester.question(), QStringLiteral("eins"));
        pick(true);
        QVERIFY(script.run(tester, {"v"}));
        QCOMPARE(tester.question(), QStringLiteral("zwei"));
        pick(false);
        QVERIFY(script.run(tester, {"v"}));
        // One try: the solution is shown and no other pick is taken.
        QVERIFY(tester.isShowingSolution());
        QVERIFY(tester.displayCorrectAnswer());
        QVERIFY(!tester.selectChoice(0));
        // After a wrong answer the entry stays until this press, which leads on to "drei".
        QVERIFY(script.run(tester, {"-"}));
        QCOMPARE(tester.question(), QStringLiteral("drei"));
        pick(true);
        QVERIFY(script.run(tester, {"v"}));
        QVERIFY(tester.isRunEnded());
        tester.terminateTest(true);

        // From here on the words and histories are those of the reopened library, so
        // terminateTest(true) must come first.
        library.reopen();
        QStringList counters;
        for (const GMWord *word : std::as_const(library.words))
            counters.append(QStringLiteral("%1 %2/%3 %4")
                                .arg(word->sourceWord())
                                .arg(word->right())
                                .arg(word->wrong())
                                .arg(double(word->difficulty())));
        // Each string is source, right/wrong and difficulty: one right answer gives -1, one wrong
        // answer 1.
        QCOMPARE(counters, (QStringList{"eins 1/0 -1", "zwei 0/1 1", "drei 1/0 -1"}));
        const QList<GMHistory *> histories = library.document->histories();
        QCOMPARE(histories.size(), 1);
        // Two right answers and one wrong one; the four values add up to the three words asked.
        QCOMPARE((QList<qint64>{histories.first()->repetition0(), histories.first()->repetition1(),
                                histories.first()->repetition2(), histories.first()->repetition3()}),
                 (QList<qint64>{2, 1, 0, 0}));
        QCOMPARE(histories.first()->date(), script.pressTime(0));
    }

    // Delayed choices: hidden until the first verify press, which picks nothing.
    void delayedChoicesShowOnFirstPress()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two"});
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setTestMCQNumber(2);
        library.preset->setDelayedMCQ(true);
        SessionScript script(kMCQStart);
        LernixMCQTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(tester.isDelayingChoices());
        QCOMPARE(tester.verifyTitle(), QStringLiteral("Show Answers Button Title"));
        QVERIFY(!tester.selectChoice(0));
        QVERIFY(script.run(tester, {"v"}));
        QVERIFY(!tester.isDelayingChoices());
        QCOMPARE(tester.question(), QStringLiteral("eins"));
        // The first press only showed the choices, so the entry is the same and no wrong answer
        // was counted.
        QCOMPARE(library.word("eins")->wrong(), 0);
        QVERIFY(tester.selectChoice(tester.solutionIndex()));
        QVERIFY(script.run(tester, {"v"}));
        QCOMPARE(library.word("eins")->right(), 1);
        // The delay applies per entry: after "eins" is answered, the choices of the next word are
        // hidden again.
        QVERIFY(tester.isDelayingChoices());
    }
};

GM_TRAINING_TEST_MAIN(TestLernixMCQTester)

#include "TestLernixMCQTester.moc"
