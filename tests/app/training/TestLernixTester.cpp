/*
 * Drives the tester through scripted sessions with a fixed clock and fixed random draws, and
 * checks what it asks, what it counts and what it leaves in the library. The usual path is to fill
 * a library, set its preset and settings, begin the test, feed it answers through a script and
 * then read the words, the phase or the history. Settings and clock have to be in place before
 * beginTest. Word counts change as answers are given, while the history entry is written when the
 * test is terminated. The last tests run the timer, alone and then inside a session.
 */
#include "TrainingSessionSupport.h"
#include "TrainingTestMain.h"
#include "foundation/text/JSONFunctions.h"
#include "store/GMUndoManager.h"
#include "training/GMLearningCardTester.h"
#include "training/LernixTimer.h"

#include <QSignalSpy>
#include <limits>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A fixed time in UTC lets stored dates be compared exactly, whatever the time zone of the
// machine.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Writes each entry as its source word, with ">0" or ">1" added where the entry carries a
// direction of its own. The suffix tells the two entries of one word apart when both directions
// are tested.
QStringList questions(const QList<LernixEntry> &entries)
{
    QStringList result;
    for (LernixEntry entry : entries) {
        QString text = entry->sourceWord();
        // Entries of a test in a single direction carry none, so they appear as the bare word, as
        // in "eins".
        if (entry->respondsToDirection())
            text += QStringLiteral(">%1").arg(entry->direction());
        result.append(text);
    }
    return result;
}

// Writes each slice as "title=count", so that a failed comparison shows the title next to its
// number.
QStringList sliceTexts(const QList<LernixResultSlice> &slices)
{
    QStringList result;
    for (const LernixResultSlice &slice : slices)
        result.append(QStringLiteral("%1=%2").arg(slice.titleKey).arg(slice.count));
    return result;
}

// "source r<right> w<wrong> @<press of the last right answer, 0 for none>".
QString counters(const GMWord *word, const SessionScript &script)
{
    // Stays 0 when no press matches, which is the case for a word that was never answered right.
    // Otherwise the time stored in the word is turned back into the number of the press that set
    // it.
    int press = 0;
    for (int i = 1; i <= script.presses(); ++i) {
        if (word->lastAnswered() == script.pressTime(i))
            press = i;
    }
    return QStringLiteral("%1 r%2 w%3 @%4")
        .arg(word->sourceWord())
        .arg(word->right())
        .arg(word->wrong())
        .arg(press);
}

// Counts the calls of the tester and does nothing else, so a test can tell whether a call came,
// and also that it did not come too early or twice.
class RecordingDelegate : public LernixTesterDelegate
{
public:
    void testerShake() override { ++shakes; }
    void testerDidEndRun() override { ++runsEnded; }
    void testerTimerDidElapse() override { ++timerAlerts; }
    int shakes = 0;
    int runsEnded = 0;
    int timerAlerts = 0;
};

} // namespace

class TestLernixTester : public QObject
{
    Q_OBJECT

private slots:
    // A step "eins=x" answers eins with x, "eins!" gives up, "eins?" turns a card, "+" accepts,
    // "-" rejects and "v" verifies. Every step counts as one press, "repeat" included: in the
    // first row the final "+" is step nine, which gives "drei ... @9".
    void sessions_data()
    {
        QTest::addColumn<int>("trainingType");
        // 0 is the normal test, 1 the continuous one and 2 the one that runs until the words are
        // learned.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QStringList>("words");
        // In the continuous row 0.1 of three entries picks eins, 0.9 of the two others picks drei,
        // 0.1 picks eins again and 0.4 of zwei and drei picks zwei. The last 0.1 picks eins, which
        // is still being asked when the test is finished.
        QTest::addColumn<QList<int>>("random");
        QTest::addColumn<QStringList>("steps");
        // The slices describe the latest run alone. After the repetition of the first row they add
        // up to 1, for drei, while the history of the same row adds up to 3.
        QTest::addColumn<QStringList>("slices");
        QTest::addColumn<QStringList>("counters");
        // The four history buckets, from right without a miss to missed three times or more.
        QTest::addColumn<QList<int>>("history");

        const QStringList three = {"eins=one", "zwei=two", "drei=three"};
        // Right at once; right at the second try (bucket 0, one wrong more); missed after
        // two tries and rejected. The repetition asks drei again, given up and accepted: a
        // give-up takes no wrong back, and run 1 files it in bucket 1.
        QTest::newRow("normal, with a repetition")
            << 0 << 0 << 2 << three << QList<int>()
            << QStringList{"eins=one", "zwei=x", "zwei=two", "drei=x", "drei=y", "-", "repeat", "drei!", "+"}
            << QStringList{"Result Correct Title=1", "Result Wrong Title=0"}
            << QStringList{"eins r1 w0 @1", "zwei r1 w1 @3", "drei r1 w2 @9"} << QList<int>{2, 1, 0, 0};
        // Finished while drei is asked: drei and vier are ignored and not filed.
        QTest::newRow("normal, finished early")
            << 0 << 0 << 1 << QStringList{"eins=one", "zwei=two", "drei=three", "vier=four"} << QList<int>()
            << QStringList{"eins=one", "zwei=x", "-", "finish"}
            << QStringList{"Result Correct Title=1", "Result Wrong Title=1", "Result Ignored Title=2"}
            << QStringList{"eins r1 w0 @1", "zwei r0 w1 @0", "drei r0 w0 @0", "vier r0 w0 @0"}
            << QList<int>{1, 1, 0, 0};
        // Equal weights: each draw skips the entry just asked. drei is missed once (level 1);
        // eins is accepted after a wrong try (the wrong is taken back, bucket 0).
        QTest::newRow("continuous") << 0 << 1 << 1 << three
                                    << QList<int>{drawAt(0.1), drawAt(0.9), drawAt(0.1), drawAt(0.4),
                                                  drawAt(0.1)}
                                    << QStringList{"eins=one", "drei=x",   "-",     "eins=x",
                                                   "+",        "zwei=two", "finish"}
                                    << QStringList{"Result Correct Title=2", "Result Wrong Once Title=1",
                                                   "Result Wrong Twice Title=0", "Result Wrong 3+ Title=0"}
                                    << QStringList{"eins r2 w0 @5", "zwei r1 w0 @6", "drei r0 w1 @0"}
                                    << QList<int>{2, 1, 0, 0};
        // Two right answers in a row to learn, distraction interval 1. eins comes back after
        // one entry (draw 0); zwei, missed once, comes back at 1 x (1 - 0) and, right once,
        // at min(1 + 3, 1); drei, the last entry, is learned with one right answer.
        QTest::newRow("until learned")
            << 0 << 2 << 1 << three << QList<int>{0, 3}
            << QStringList{"eins=one", "zwei=x", "-",        "eins=one",  "zwei=two",
                           "drei=x",   "-",      "zwei=two", "drei=three"}
            << QStringList{"Result Correct Title=1", "Result Wrong Once Title=2",
                           "Result Wrong Twice Title=0", "Result Wrong 3+ Title=0"}
            << QStringList{"eins r2 w0 @4", "zwei r2 w1 @8", "drei r1 w1 @9"} << QList<int>{1, 2, 0, 0};
        // Missed twice before being learned: "Wrong Twice", bucket 2.
        QTest::newRow("until learned, missed twice")
            << 0 << 2 << 1 << QStringList{"eins=one"} << QList<int>()
            << QStringList{"eins!", "-", "eins!", "-", "eins=one"}
            << QStringList{"Result Correct Title=0", "Result Wrong Once Title=0",
                           "Result Wrong Twice Title=1", "Result Wrong 3+ Title=0"}
            << QStringList{"eins r1 w2 @5"} << QList<int>{0, 0, 1, 0};
        // Cards: one try whatever the preset says. Knew it; did not; turned and verified,
        // which rejects.
        QTest::newRow("learning cards")
            << 2 << 0 << 3 << three << QList<int>() << QStringList{"eins?", "+", "zwei?", "-", "drei?", "v"}
            << QStringList{"Result Correct Title=1", "Result Wrong Title=2"}
            << QStringList{"eins r1 w0 @2", "zwei r0 w1 @0", "drei r0 w1 @0"} << QList<int>{1, 2, 0, 0};
    }

    // Runs one whole session per row and checks it in two stages: first the tester's own result
    // while the run is still at hand, then the words and the history entry after the library has
    // been reopened.
    void sessions()
    {
        QFETCH(int, trainingType);
        QFETCH(int, kind);
        QFETCH(int, retries);
        QFETCH(QStringList, words);
        QFETCH(QList<int>, random);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, slices);
        QFETCH(QStringList, counters);
        QFETCH(QList<int>, history);

        TrainingLibrary library;
        // The rows that run until the words are learned rely on these two values: two right
        // answers in a row, and one other entry between two questions about the same word.
        library.settings->setInteger(2, QStringLiteral("learnedConsecutiveRepetitions"));
        library.settings->setInteger(1, QStringLiteral("learnedDistractInterval"));
        library.addWords(words);
        library.preset->setTrainingType(GMTrainingType(trainingType));
        library.preset->setTestKind(GMTestKind(kind));
        library.preset->setNumberOfRetries(retries);
        // Another preset selected in the document changes nothing.
        GMPreset *selected = GMPreset::insertNewObjectInContext(library.stack->ctx());
        selected->setDocument(library.document);
        // If the tester read this preset by mistake, five tries would be allowed: one wrong
        // "zwei=x" would no longer end the answering, and the counts would differ.
        selected->setNumberOfRetries(5);
        selected->setTestKind(GMTestKind::Normal);
        library.document->setSelectedPreset(selected);

        // The script goes before beginTest so that the clock stands at kStart when the test
        // begins. The history entry checked further down carries that time and not the time of a
        // press.
        SessionScript script(kStart);
        ScopedRandom randomSource(random);
        std::unique_ptr<LernixTester> tester;
        // Training type 2 is learning cards, which have a tester of their own. It is used through
        // the base class, so the same script drives both.
        if (trainingType == 2)
            tester = std::make_unique<GMLearningCardTester>(library.document);
        else
            tester = std::make_unique<LernixTester>(library.document);
        RecordingDelegate delegate;
        tester->setDelegate(&delegate);
        QVERIFY(tester->beginTest(library.words, library.preset));
        QVERIFY(script.run(*tester, steps));
        // Each row has to bring its run to an end, either by settling all its entries or with
        // "finish".
        QVERIFY(tester->isRunEnded());
        // Checks that the draws of the row are used up. One left over means that the tester drew
        // less often than the row expects, even if the questions happened to agree.
        QCOMPARE(randomSource.left(), 0);
        QCOMPARE(sliceTexts(tester->result()), slices);
        // Asked again, the result is the same, and so are the entries a repetition would ask.
        const QList<LernixEntry> wrongEntries = tester->wrongWords();
        // Asking for the result must not file anything a second time, so a window may ask for it
        // whenever it likes.
        QCOMPARE(sliceTexts(tester->result()), slices);
        QCOMPARE(tester->wrongWords(), wrongEntries);
        // Writes the history entry. It has to come before the reopening, because the checks that
        // follow look at what was stored.
        tester->terminateTest(true);

        library.reopen();
        QStringList seen;
        for (const GMWord *word : std::as_const(library.words)) {
            // The leading :: is needed because the fetched column of the same name hides the
            // helper function in this scope.
            seen.append(::counters(word, script));
            // Difficulty is wrong minus right. For drei in the first row, with one right and two
            // wrong answers, that is 1.
            QCOMPARE(word->difficulty(), float(word->wrong() - word->right()));
            // A word that was never answered right has no such time and therefore no next review
            // to compare.
            if (word->lastAnswered().isValid()) {
                // The interval is in seconds, so it is multiplied by 1000 and rounded to whole
                // milliseconds to match the stored time exactly.
                const float interval = GMWordReviewInterval(word->difficulty(), 50, 50);
                QCOMPARE(word->nextReview(),
                         word->lastAnswered().addMSecs(qint64(std::llround(interval * 1000.0))));
            }
        }
        QCOMPARE(seen, counters);

        // One session leaves one entry, even when it holds a repetition: both runs are filed in it
        // together.
        const QList<GMHistory *> histories = library.document->histories();
        QCOMPARE(histories.size(), 1);
        const GMHistory *entry = histories.first();
        QCOMPARE((QList<int>{int(entry->repetition0()), int(entry->repetition1()), int(entry->repetition2()),
                             int(entry->repetition3())}),
                 history);
        QCOMPARE(entry->date(), kStart);
        QCOMPARE(entry->mode(), kind);
        QCOMPARE(entry->trainingType(), GMTrainingType(trainingType));
        // The parameters are those of the preset that ran. The retries are stored as set, so the
        // row with learning cards keeps its 3 although a card allows one try.
        const QJsonObject parameters = QJsonDocument::fromJson(entry->trainingParameter().toUtf8()).object();
        QCOMPARE(parameters.value(QStringLiteral("testKind")).toInt(), kind);
        QCOMPARE(parameters.value(QStringLiteral("numberOfRetries")).toInt(), retries);
    }

    // Counters of one presentation: wrong tries, giving up, the verdict.
    void retries_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QStringList>("steps");
        // One shake for each wrong try. Giving up shakes nothing.
        QTest::addColumn<int>("shakes");
        QTest::addColumn<int>("right");
        // Wrong tries count as they happen. Rejecting after a give-up adds the tries that were
        // left, and accepting after a wrong try takes the last one back.
        QTest::addColumn<int>("wrong");

        QTest::newRow("3 tries, rejected")
            << 3 << QStringList{"eins=a", "eins=b", "eins=c", "-"} << 3 << 0 << 3;
        // The three wrong tries are counted first and the last is then taken back, so 3 - 1 = 2
        // remain beside the right answer.
        QTest::newRow("3 tries, accepted")
            << 3 << QStringList{"eins=a", "eins=b", "eins=c", "+"} << 3 << 1 << 2;
        // No try was made, yet all three allowed ones count as wrong, so giving up is no cheaper
        // than trying and failing.
        QTest::newRow("given up, rejected") << 3 << QStringList{"eins!", "-"} << 0 << 0 << 3;
        // There is no wrong try to take back here, so the count stays at 0 and does not fall below
        // it.
        QTest::newRow("given up, accepted") << 3 << QStringList{"eins!", "+"} << 0 << 1 << 0;
        // One wrong try is already counted, and the rejection adds the two that were left: 1 + 2 =
        // 3.
        QTest::newRow("one wrong try, given up, rejected")
            << 3 << QStringList{"eins=a", "eins!", "-"} << 1 << 0 << 3;
        QTest::newRow("right at the third try")
            << 3 << QStringList{"eins=a", "eins=b", "eins=one"} << 2 << 1 << 2;
        // No retries is one try, never an endless one nor a give-up that scores nothing.
        QTest::newRow("0 retries, one wrong try") << 0 << QStringList{"eins=a", "-"} << 1 << 0 << 1;
        // A negative number is treated as one try, just like 0, so the rejection counts one wrong.
        QTest::newRow("-2 retries, given up") << -2 << QStringList{"eins!", "-"} << 0 << 0 << 1;
        // From a damaged preset: every allowed try counted, up to the counter's limit, at once.
        QTest::newRow("the most retries a preset holds, given up")
            << std::numeric_limits<qint32>::max() << QStringList{"eins!", "-"} << 0 << 0
            << std::numeric_limits<qint32>::max();
        // The wrong try counts 1 and the rejection adds the other 999999. The total must be
        // reached in one addition, since stepping through the tries would take far too long at
        // such numbers.
        QTest::newRow("a million retries, one wrong try, given up")
            << 1000000 << QStringList{"eins=a", "eins!", "-"} << 1 << 0 << 1000000;
    }

    void retries()
    {
        QFETCH(int, retries);
        QFETCH(QStringList, steps);
        QFETCH(int, shakes);
        QFETCH(int, right);
        QFETCH(int, wrong);

        TrainingLibrary library;
        // The second word is there to be asked next: the check for "zwei" below shows that the
        // verdict closed the first word.
        library.addWords({"eins=one", "zwei=two"});
        library.preset->setNumberOfRetries(retries);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        RecordingDelegate delegate;
        tester.setDelegate(&delegate);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, steps));
        QCOMPARE(tester.question(), QStringLiteral("zwei"));
        QCOMPARE(delegate.shakes, shakes);
        // The counts are read while the test is still running, because the tester writes them into
        // the word with each answer.
        QCOMPARE(library.words.first()->right(), right);
        QCOMPARE(library.words.first()->wrong(), wrong);
    }

    // Comments and labels share the late codes: 1 holds them back until the answer, 3 only
    // when the target is asked, 4 only when the source is; 2 never shows them. A late comment
    // or a late label keeps a word with a comment on screen after a right answer.
    void lateCommentsAndLabels_data()
    {
        // Codes for comments and labels mean the same in both columns. Direction 0 asks the source
        // word and 1 the target word.
        QTest::addColumn<int>("comments");
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("commentHidden");
        QTest::addColumn<bool>("labelHidden");
        // True when a right answer leaves the word on screen in the late phase, where the tester
        // waits to be confirmed.
        QTest::addColumn<bool>("held");
        QTest::newRow("with the question") << 0 << 0 << 0 << false << false << false;
        QTest::newRow("after the answer") << 1 << 0 << 0 << true << false << true;
        // A comment that is never shown is hidden but does not hold the word, as there would be
        // nothing new to see.
        QTest::newRow("not shown") << 2 << 0 << 0 << true << false << false;
        // With code 3 and the source asked, the comment is on show from the start, so nothing is
        // left to reveal later.
        QTest::newRow("3, source asked") << 3 << 0 << 0 << false << false << false;
        QTest::newRow("3, target asked") << 3 << 0 << 1 << true << false << true;
        QTest::newRow("4, source asked") << 4 << 0 << 0 << true << false << true;
        QTest::newRow("4, target asked") << 4 << 0 << 1 << false << false << false;
        QTest::newRow("late label") << 0 << 1 << 0 << false << true << true;
        QTest::newRow("label 3, target asked") << 0 << 3 << 1 << false << true << true;
        QTest::newRow("label 3, source asked") << 0 << 3 << 0 << false << false << false;
        QTest::newRow("label 4, source asked") << 0 << 4 << 0 << false << true << true;
        // As with comments, code 2 hides the label for good and gives no reason to wait.
        QTest::newRow("labels hidden") << 0 << 2 << 0 << false << true << false;
    }

    void lateCommentsAndLabels()
    {
        QFETCH(int, comments);
        QFETCH(int, labels);
        QFETCH(int, direction);
        QFETCH(bool, commentHidden);
        QFETCH(bool, labelHidden);
        QFETCH(bool, held);
        TrainingLibrary library;
        library.addWords({"Hund=dog", "Katze=cat"});
        library.word(QStringLiteral("Hund"))->setComment(QStringLiteral("animal"));
        library.preset->setLateComments(GMLateComments(comments));
        library.preset->setDisplayLabels(GMDisplayLabels(labels));
        library.preset->setTestDirection(GMTestDirection(direction));
        // Keeps Hund first, since only Hund has a comment and the checks are about that word.
        library.preset->setDontShuffleWords(true);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // Asked before any answer, so this is the state in which the question stands on screen.
        QCOMPARE(tester.hideComment(), commentHidden);
        QCOMPARE(tester.shouldHideLabel(), labelHidden);
        // The answer is exactly as stored, so the late phase can come only from the comment or the
        // label and not from a differing spelling. With the target asked, question and answer
        // change places.
        QVERIFY(script.run(tester, {direction == 0 ? "Hund=dog" : "dog=Hund"}));
        QCOMPARE(tester.phase() == LernixTester::Phase::Late, held);
        if (held) {
            // None of the rows that hold the word uses code 2, so comment and label both have to
            // be visible by now.
            QCOMPARE(tester.hideComment(), comments == 2);
            QCOMPARE(tester.shouldHideLabel(), labels == 2);
        }
    }

    // Walks one test through answering and the late phase, with a different reason for pausing
    // each time, and then checks hints on a second library of its own.
    void phasesAndTitles()
    {
        TrainingLibrary library;
        library.settings->setBool(true, kLXPrefsUseSynonymSeparator);
        library.settings->setString(QStringLiteral("/"), kLXPrefSynonymSeparator);
        library.addWords({"Haus=house/home", "Heim=home", "Hund=dog"});
        library.word(QStringLiteral("Hund"))->setComment(QStringLiteral("animal"));
        library.preset->setLateComments(GMLateComments::AfterAnswer);
        library.preset->setNumberOfRetries(2);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // The same button serves two phases: it verifies while an answer is being typed and
        // confirms once the answer is on show.
        QCOMPARE(tester.verifyTitle(), QStringLiteral("Verify Button Title"));

        // One synonym passes, and the whole answer is shown before going on.
        QVERIFY(script.run(tester, {"Haus=home"}));
        QCOMPARE(tester.phase(), LernixTester::Phase::Late);
        QCOMPARE(tester.answerText(), QStringLiteral("house/home"));
        QCOMPARE(tester.verifyTitle(), QStringLiteral("Confirm Button Title"));
        // Verifying in the late phase only moves on to the next word; the answer has already been
        // judged.
        QVERIFY(script.run(tester, {"v"}));
        QCOMPARE(tester.question(), QStringLiteral("Heim"));

        // An exact answer goes on at once.
        QVERIFY(script.run(tester, {"Heim=home"}));
        QCOMPARE(tester.question(), QStringLiteral("Hund"));

        // A late comment holds the word after a right answer.
        QVERIFY(script.run(tester, {"Hund=dog"}));
        // The answer matched exactly this time, so the pause comes from the comment on Hund and
        // the late comment setting above.
        QCOMPARE(tester.phase(), LernixTester::Phase::Late);
        QCOMPARE(tester.answerText(), QStringLiteral("dog"));

        // A hint shows one letter more each time.
        TrainingLibrary other;
        other.addWords({"Katze=cat"});
        LernixTester hinting(other.document);
        QVERIFY(hinting.beginTest(other.words, other.preset));
        // With true the call gives a hint; without an argument, as in other tests here, it gives
        // up. The phase check at the end shows that two hints have not used up the question.
        hinting.giveAnswer(true);
        QCOMPARE(hinting.answerText(), QStringLiteral("c"));
        hinting.giveAnswer(true);
        QCOMPARE(hinting.answerText(), QStringLiteral("ca"));
        QCOMPARE(hinting.phase(), LernixTester::Phase::Answering);
    }

    // Each direction compares in the language of its answers: here English ignores case and
    // German does not.
    void languageOfTheAnswers()
    {
        // The test asks in both directions, so one word is judged under two languages and the
        // counts of both verdicts meet in the same word.
        TrainingLibrary library;
        library.addWords({"Haus=house", "Baum=tree"});
        GMLanguage *english = GMLanguage::insertNewObjectInContext(library.stack->ctx());
        english->setName(QStringLiteral("English"));
        english->setCaseSensitive(false);
        GMLanguage *german = GMLanguage::insertNewObjectInContext(library.stack->ctx());
        german->setName(QStringLiteral("German"));
        german->setCaseSensitive(true);
        // The document names its languages and the tester looks them up by name, so these strings
        // have to equal the names set above.
        library.document->setSourceLanguage(QStringLiteral("German"));
        library.document->setTargetLanguage(QStringLiteral("English"));
        library.preset->setTestDirection(GMTestDirection::Both);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // Both directions, not shuffled: Haus>0, Haus>1, Baum>0, Baum>1 by number.
        QVERIFY(script.run(tester, {"Haus=HOUSE"}));
        // Right, but not as written: the answer is shown once before going on.
        QCOMPARE(tester.phase(), LernixTester::Phase::Late);
        QCOMPARE(tester.answerText(), QStringLiteral("house"));
        QVERIFY(script.run(tester, {"v"}));
        // The same word is now asked from the other side, and its answer is compared by the German
        // rules.
        QCOMPARE(tester.question(), QStringLiteral("house"));
        // The first letter differs only in case, which is enough to be wrong here. The only try is
        // used up, so the correct answer is put on show at once.
        QVERIFY(script.run(tester, {"house=haus"}));
        QCOMPARE(tester.phase(), LernixTester::Phase::CorrectAnswerShown);
        // One right from the first direction and one wrong from the second: the directions share
        // the counters of the word.
        QCOMPARE(library.words.first()->right(), 1);
        QCOMPARE(library.words.first()->wrong(), 1);
    }

    void equivalentWordIsRight()
    {
        TrainingLibrary library;
        library.addWords({"Bank=bench", "Bank=bank", "Tisch=table"});
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // The other word asked "Bank" too: its answer is right, and is shown before ours.
        QVERIFY(script.run(tester, {"Bank=bank"}));
        QCOMPARE(tester.phase(), LernixTester::Phase::Late);
        // The meaning that was typed comes first, then the section sign, then the meaning stored
        // with the word that was asked.
        QCOMPARE(tester.answerText(), QStringLiteral("bank\u00A7bench"));
        // The credit goes to the word that was asked, although the answer belongs to the other
        // one.
        QCOMPARE(library.words.first()->right(), 1);
    }

    // The other meaning may be a word of the document that this test does not ask.
    void equivalentWordOutsideTheTest_data()
    {
        // True looks for other meanings in the whole document, false only among the words given to
        // the test.
        QTest::addColumn<bool>("fullBackTranslation");
        QTest::newRow("the whole document") << true;
        QTest::newRow("the test's words") << false;
    }
    void equivalentWordOutsideTheTest()
    {
        QFETCH(bool, fullBackTranslation);
        TrainingLibrary library;
        library.addWords({"Bank=bank", "Bank=bench"});
        library.settings->setBool(fullBackTranslation, QStringLiteral("fullBackTranslation"));
        library.preset->setNumberOfRetries(1);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        // Only the first Bank is part of the test. The second stays in the document, where the
        // setting decides whether it is found.
        QVERIFY(tester.beginTest({library.words.first()}, library.preset));
        QVERIFY(script.run(tester, {"Bank=bench"}));
        // With the wider search "bench" is a valid meaning and counts as right; without it, the
        // same answer is a wrong try.
        QCOMPARE(library.words.first()->right(), fullBackTranslation ? 1 : 0);
        QCOMPARE(library.words.first()->wrong(), fullBackTranslation ? 0 : 1);
    }

    // A wrong try at the counter's limit added nothing; accepting the answer takes nothing off.
    void acceptingAWrongTryKeepsTheCountItHad_data()
    {
        QTest::addColumn<qint64>("wrong");
        // At 5 the wrong try makes 6 and accepting brings back 5. At the limit the try adds
        // nothing, so taking one off would leave one less than before.
        QTest::newRow("below the limit") << qint64(5);
        QTest::newRow("at the limit") << qint64(std::numeric_limits<qint32>::max());
    }
    void acceptingAWrongTryKeepsTheCountItHad()
    {
        QFETCH(qint64, wrong);
        TrainingLibrary library;
        library.addWords({"eins=one"});
        library.preset->setNumberOfRetries(1);
        // Set before the test begins, so the tester meets a word with a history of wrong answers.
        library.words.first()->setWrong(wrong);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins=x", "+"}));
        QCOMPARE(library.words.first()->wrong(), wrong);
        QCOMPARE(library.words.first()->right(), 1);
    }

    // Presses that follow the last one too closely are dropped, so a bouncing key does not use up
    // a second try. The text "x" stays in place between the presses, so each press that counts
    // adds one wrong.
    void reboundIsIgnored()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two"});
        library.preset->setNumberOfRetries(3);
        GMScopedClock clock(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        tester.setAnswerText(QStringLiteral("x"));
        tester.verify();
        // 100 ms after the first press is too soon, so the count stays at 1. The next press, at
        // 400 ms, counts.
        GMClock::setFixed(kStart.addMSecs(100));
        tester.verify();
        QCOMPARE(library.words.first()->wrong(), 1);
        GMClock::setFixed(kStart.addMSecs(400));
        tester.verify();
        QCOMPARE(library.words.first()->wrong(), 2);
        // A clock set back loses no press.
        GMClock::setFixed(kStart.addSecs(-60));
        // The time since the last press is negative here. It must not pass for a short one, or
        // presses would be lost until the clock had caught up.
        tester.verify();
        QCOMPARE(library.words.first()->wrong(), 3);
    }

    // Verifying turns a card, and verifying a turned card rejects it. A double press must
    // therefore do only the first of the two.
    void cardTurnsOnce()
    {
        TrainingLibrary library;
        // The second word has an empty answer, to show that a card with a blank side can still be
        // turned and judged.
        library.addWords({"eins=one", "zwei="});
        library.preset->setTrainingType(GMTrainingType::LearningCards);
        GMScopedClock clock(kStart);
        GMLearningCardTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(tester.isAnswerHidden());
        QVERIFY(!tester.canGiveAnswer());
        QCOMPARE(tester.verifyTitle(), QStringLiteral("Give Answer Button Title"));
        QCOMPARE(tester.cardAnswer(), QString());
        tester.verify();
        GMClock::setFixed(kStart.addMSecs(100));
        // This press comes 100 ms after the card was turned. If it counted, it would reject the
        // card, and the wrong count checked below would be 1.
        tester.verify();
        QVERIFY(!tester.isAnswerHidden());
        QCOMPARE(tester.cardAnswer(), QStringLiteral("one"));
        QCOMPARE(library.words.first()->wrong(), 0);
        // A full second on, the next press is no longer taken for a rebound.
        GMClock::setFixed(kStart.addSecs(1));
        tester.didNotKnowIt();
        QCOMPARE(library.words.first()->wrong(), 1);
        // The empty answer side still turns and takes a verdict.
        QCOMPARE(tester.question(), QStringLiteral("zwei"));
        QVERIFY(tester.isAnswerHidden());
        GMClock::setFixed(kStart.addSecs(2));
        tester.verify();
        // The answer reads as empty both before and after turning, so here the verdict that
        // follows is the real proof that the card took its turn.
        QCOMPARE(tester.cardAnswer(), QString());
        GMClock::setFixed(kStart.addSecs(3));
        tester.didKnowIt();
        QCOMPARE(library.words.at(1)->right(), 1);
        QVERIFY(tester.isRunEnded());
    }

    // Checks how words become entries and in which order they are asked: one entry per direction
    // or per synonym, shuffled, and with entries of the same word moved apart.
    void queues_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("synonymsSeparately");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("queue");
        // Counts entries, not words: three words in both directions give 6, and "a/b/c" split into
        // three plus "d" gives 4.
        QTest::addColumn<int>("tested");

        // The draws are all 0, so the shuffle keeps the order; the pass then parts the two
        // directions of a word, the last pair by the swap with the first entry.
        QTest::newRow("both directions")
            << 3 << false << QStringList{"eins=one", "zwei=two", "drei=three"}
            << QStringList{"drei>0", "zwei>0", "eins>1", "zwei>1", "eins>0", "drei>1"} << 6;
        // Split entries go to the end, one per synonym; "c" and "b" are then parted.
        QTest::newRow("synonyms separately")
            << 0 << true << QStringList{"a/b/c=x", "d=y"} << QStringList{"c", "a", "d", "b"} << 4;
        // With a random direction the word stays in one piece although the setting asks for
        // separate synonyms, so two words make two entries.
        QTest::newRow("random direction is not split")
            << 2 << true << QStringList{"a/b/c=x", "d=y"} << QStringList{"a/b/c", "d"} << 2;
        QTest::newRow("one word") << 0 << false << QStringList{"eins=one"} << QStringList{"eins"} << 1;
    }

    void queues()
    {
        QFETCH(int, direction);
        QFETCH(bool, synonymsSeparately);
        QFETCH(QStringList, words);
        QFETCH(QStringList, queue);
        QFETCH(int, tested);

        TrainingLibrary library;
        library.settings->setBool(true, kLXPrefsUseSynonymSeparator);
        library.settings->setString(QStringLiteral("/"), kLXPrefSynonymSeparator);
        library.settings->setBool(synonymsSeparately, QStringLiteral("testSynonymsSeparately"));
        library.addWords(words);
        library.preset->setTestDirection(GMTestDirection(direction));
        library.preset->setDontShuffleWords(false);
        // An empty list makes every draw 0.
        ScopedRandom randomSource({});
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // The entry being asked has already left the queue, so it is put back in front to compare
        // the full order.
        QCOMPARE(questions(QList<LernixEntry>{tester.currentEntry()} + tester.queue()), queue);
        QCOMPARE(tester.testedWords().size(), tested);
        QCOMPARE(tester.progressTitle(), QStringLiteral("1 / %1").arg(tested));
    }

    void weightedChoice()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two", "drei=three"});
        // Difficulties 0, 1, 2: with test difficulty 1 the weights are 1, 2^1 and 2^2.
        library.words.at(1)->setWrong(1);
        // With wrong counts of 0, 1 and 2 and no right answers, the difficulties are 0, 1 and 2.
        library.words.at(2)->setWrong(2);
        for (GMWord *word : std::as_const(library.words))
            word->calculateDifficulty();
        // Only a continuous test draws its questions by weight, so the kind is set before the test
        // begins.
        library.preset->setTestKind(GMTestKind::Continuous);
        library.preset->setTestDifficulty(1);
        // The document's selected preset is not the one that runs.
        GMPreset *selected = GMPreset::insertNewObjectInContext(library.stack->ctx());
        // Under this preset all weights would be 1, and a draw of 0.5 would pick zwei, the middle
        // one of three, instead of drei.
        selected->setTestDifficulty(0);
        library.document->setSelectedPreset(selected);
        // One draw per question. On the scale of 7, eins holds 0 to 1, zwei 1 to 3 and drei 3 to
        // 7, so 0.5 x 7 = 3.5 picks drei.
        ScopedRandom randomSource({drawAt(0.5), drawAt(0.1), drawAt(0.99)});
        GMScopedClock clock(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        tester.prepareTestProbabilities();
        QCOMPARE(tester.testProbabilityForWordAtIndex(0), 1.0f);
        QCOMPARE(tester.testProbabilityForWordAtIndex(1), 2.0f);
        QCOMPARE(tester.testProbabilityForWordAtIndex(2), 4.0f);
        // 0.5 of 7 falls in drei's share. Accepted, drei weighs as zwei: 1, 4, 4, and 0.1 of 5
        // (drei left out) falls in eins's. Then eins is easiest again: 0.99 of 8 is drei's.
        QCOMPARE(tester.question(), QStringLiteral("drei"));
        tester.giveAnswer();
        GMClock::setFixed(kStart.addSecs(1));
        // Accepting gives drei a right answer and lowers its difficulty from 2 to 1. The scale
        // then runs from 0 to 1, which is why zwei rises to a weight of 4 along with it.
        tester.verify(true);
        QCOMPARE(tester.question(), QStringLiteral("eins"));
        tester.giveAnswer();
        GMClock::setFixed(kStart.addSecs(2));
        // Accepting eins lowers it to -1, which is the new easy end with weight 1. The other two
        // stay at 4 each, and 0.99 of their 8 falls in the second share.
        tester.verify(true);
        QCOMPARE(tester.question(), QStringLiteral("drei"));
    }

    // The weights stand on the word list's difficulty scale: the easiest word weighs 1, the
    // hardest exactly 2^(2 x test difficulty), for any spread of difficulties.
    void weightsSpanTheScale_data()
    {
        // The first word has difficulty 0, so the spread equals the wrong count given to the
        // second.
        QTest::addColumn<int>("spread");
        QTest::addColumn<double>("testDifficulty");
        QTest::addColumn<float>("hardest");
        QTest::newRow("spread 2") << 2 << 1.0 << 4.0f;
        QTest::newRow("spread 7") << 7 << 1.0 << 4.0f;
        // 2^(2 x 0.5) = 2. The spread itself does not enter the result.
        QTest::newRow("spread 13, half") << 13 << 0.5 << 2.0f;
        QTest::newRow("spread 7, double") << 7 << 2.0 << 16.0f;
        // The exponent is 0, so the hardest word weighs 1 like the easiest and the draw favours no
        // word.
        QTest::newRow("no test difficulty") << 7 << 0.0 << 1.0f;
    }

    void weightsSpanTheScale()
    {
        QFETCH(int, spread);
        QFETCH(double, testDifficulty);
        QFETCH(float, hardest);
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two"});
        library.words.at(1)->setWrong(spread);
        for (GMWord *word : std::as_const(library.words))
            word->calculateDifficulty();
        library.preset->setTestKind(GMTestKind::Continuous);
        library.preset->setTestDifficulty(testDifficulty);
        // The ends of the scale are taken from the difficulties of the words, so those have to be
        // calculated first.
        library.document->calculateDifficultyLimitsWithChangedWords(library.words);
        ScopedRandom randomSource({});
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        tester.prepareTestProbabilities();
        QCOMPARE(tester.testProbabilityForWordAtIndex(0), 1.0f);
        QCOMPARE(tester.testProbabilityForWordAtIndex(1), hardest);
        // The gauge of the word list shows the same two ends.
        QCOMPARE(library.document->difficultyOfWord(library.words.at(0)), 0.0f);
        QCOMPARE(library.document->difficultyOfWord(library.words.at(1)), 1.0f);
    }

    // A continuous test leaves out the entry it has just asked. With a single entry nothing else
    // remains, so it has to come back instead of ending the test.
    void oneEntryContinuousAsksItAgain()
    {
        TrainingLibrary library;
        library.addWords({"eins=one"});
        library.preset->setTestKind(GMTestKind::Continuous);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins=one", "eins=one", "eins=one"}));
        // The left number counts the questions asked so far and the right one the entries, so it
        // may pass the total in a continuous test.
        QCOMPARE(tester.progressTitle(), QStringLiteral("4 / 1"));
        QCOMPARE(library.words.first()->right(), 3);
    }

    // A repetition draws afresh: the entry asked last in the run before is no longer left out.
    void repetitionStartsAFreshDraw()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two", "drei=three"});
        library.preset->setTestKind(GMTestKind::Continuous);
        SessionScript script(kStart);
        // The first four draws pick eins, zwei, eins and zwei, since the entry just asked is left
        // out each time. The fifth is the first draw of the repetition.
        ScopedRandom randomSource({drawAt(0.1), drawAt(0.1), drawAt(0.1), drawAt(0.1), drawAt(0.5)});
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins!", "-", "zwei!", "-", "eins=one", "finish"}));
        QCOMPARE(
            sliceTexts(tester.result()),
            (QStringList{"Result Correct Title=0", "Result Wrong Once Title=2", "Result Wrong Twice Title=0",
                         "Result Wrong 3+ Title=0", "Result Ignored Title=1"}));
        // The repetition takes in eins, which was missed once although answered right later, and
        // drei, which never came up.
        QCOMPARE(questions(tester.wrongWords()), (QStringList{"eins", "zwei", "drei"}));
        tester.repeatWrongWords();
        // 0.5 of three equal weights is zwei's; with zwei still left out it would be eins.
        QCOMPARE(tester.question(), QStringLiteral("zwei"));
        // The count of questions starts again at 1 with the repetition.
        QCOMPARE(tester.progressTitle(), QStringLiteral("1 / 3"));
        // eins and zwei were both missed once; eins's right answer is filed at that level too.
        // The buckets are frozen from the first result on: zwei missed twice stays in bucket 1.
        QVERIFY(script.run(tester, {"zwei!", "-"}));
        QCOMPARE((QList<qint64>{tester.historyCount(0), tester.historyCount(1), tester.historyCount(2)}),
                 (QList<qint64>{0, 2, 0}));
    }

    void flagAndLabelOfTheAskedWord()
    {
        TrainingLibrary library;
        library.addWords({"eins=one"});
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        // The flag and the label set through the tester land on the word being asked, which here
        // is the only one in the library.
        tester.setFlagged(true);
        tester.setLabelIndex(3);
        QVERIFY(tester.isFlagged());
        QCOMPARE(library.words.first()->mark(), 1);
        QCOMPARE(tester.labelIndex(), 3);
        tester.setFlagged(false);
        QCOMPARE(library.words.first()->mark(), 0);
    }

    // One try is allowed, so a wrong answer would normally put the correct one on show. With the
    // hint key held, the first letter appears instead and the word stays open, but the try still
    // counts as wrong.
    void hintHeldAtTheLastTry()
    {
        TrainingLibrary library;
        library.addWords({"Katze=cat"});
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        tester.setHintModifierHeld(true);
        QVERIFY(script.run(tester, {"Katze=x"}));
        QCOMPARE(tester.phase(), LernixTester::Phase::Answering);
        QCOMPARE(tester.answerText(), QStringLiteral("c"));
        QCOMPARE(library.words.first()->wrong(), 1);
    }

    void randomDirection_data()
    {
        QTest::addColumn<double>("probability");
        QTest::addColumn<int>("draw");
        QTest::addColumn<QString>("question");

        // A draw between 0 and 99 asks the target first if it lies below 100 times the
        // probability.
        QTest::newRow("0.3, draw 29") << 0.3 << 29 << QStringLiteral("one");
        // 0.3 in single precision is a little above: 31 of the 100 draws ask target first.
        QTest::newRow("0.3, draw 30") << 0.3 << 30 << QStringLiteral("one");
        QTest::newRow("0.3, draw 31") << 0.3 << 31 << QStringLiteral("eins");
        // 99 is the highest draw and still lies below 100, so at 1.0 the target always comes
        // first.
        QTest::newRow("1.0, draw 99") << 1.0 << 99 << QStringLiteral("one");
        // Even the lowest draw is not below 0, so at 0.0 the source always comes first.
        QTest::newRow("0.0, draw 0") << 0.0 << 0 << QStringLiteral("eins");
    }

    void randomDirection()
    {
        QFETCH(double, probability);
        QFETCH(int, draw);
        QFETCH(QString, question);
        TrainingLibrary library;
        library.addWords({"eins=one"});
        library.preset->setTestDirection(GMTestDirection::Random);
        library.preset->setTestDirectionProbability(probability);
        // The start draws once, the first question once.
        ScopedRandom randomSource({0, draw});
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QCOMPARE(tester.question(), question);
    }

    // Each pause writes the history as it stands, and the next one has to update the same entry
    // rather than add another. The test parks twice, and a foreign entry arrives in between.
    void pauseReplacesThePausedEntry()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two", "drei=three"});
        SessionScript script(kStart);
        LernixTester tester(library.document);
        int flushes = 0;
        // Counts the calls to the flush function, which is expected once per terminateTest.
        tester.setFlush([&flushes] { ++flushes; });
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins=one"}));
        // False parks the test so that it can be resumed; true further down ends it for good. Both
        // write the history.
        tester.terminateTest(false);
        QCOMPARE(flushes, 1);
        QCOMPARE(library.document->histories().size(), 1);
        library.save();

        // A newer entry arrives while the test is parked.
        GMHistory *arrived = GMHistory::insertNewObjectInContext(library.stack->ctx());
        // Dated one day later, so this entry is now the newest. A tester that simply replaced the
        // newest entry would overwrite it.
        arrived->setDate(kStart.addDays(1));
        arrived->setNumber(5, 0);
        library.document->addHistory(arrived);
        library.save();

        tester.resumeTest(library.preset);
        QVERIFY(script.run(tester, {"zwei=two"}));
        tester.terminateTest(false);
        library.save();
        tester.resumeTest(library.preset);
        QVERIFY(script.run(tester, {"drei=x", "-"}));
        QVERIFY(tester.isRunEnded());
        tester.terminateTest(true);
        QCOMPARE(flushes, 3);

        library.reopen();
        QStringList entries;
        for (const GMHistory *history : library.document->orderedHistories())
            entries.append(QStringLiteral("%1 %2,%3,%4,%5")
                               .arg(history->date().toUTC().toString(Qt::ISODate))
                               .arg(history->repetition0())
                               .arg(history->repetition1())
                               .arg(history->repetition2())
                               .arg(history->repetition3()));
        // The first entry holds the whole session: eins and zwei right at once, drei missed once.
        // The foreign entry keeps its five, and its later date puts it second.
        QCOMPARE(entries, (QStringList{"2026-03-02T09:00:00Z 2,1,0,0", "2026-03-03T09:00:00Z 5,0,0,0"}));
    }

    // Undo in the document after a test takes back the user's edit alone: the test's counts
    // and its history entry are no step of the user's.
    void undoLeavesATestAlone()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two"});
        library.save();
        GMUndoManager undo;
        // Attached only after the words have been added and saved, so that adding them is not a
        // step that can be undone.
        library.stack->ctx()->setUndoManager(&undo);
        library.word("eins")->setComment(QStringLiteral("edited"));
        // Lets the edit become an undo step of its own before the test changes the same word.
        QCoreApplication::processEvents();
        QVERIFY(undo.canUndo());

        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins=one", "zwei=x", "-"}));
        QVERIFY(tester.isRunEnded());
        tester.terminateTest(true);
        QCoreApplication::processEvents();
        QCOMPARE(library.document->histories().size(), 1);

        undo.undo();
        QCoreApplication::processEvents();
        // One undo used up all there was, so neither the counts nor the history entry had been
        // recorded as a step.
        QVERIFY(!undo.canUndo());
        QCOMPARE(library.word("eins")->comment(), QString());
        // The manager is declared after the library and is destroyed before it, so the context has
        // to let go of it first.
        library.stack->ctx()->setUndoManager(nullptr);
        library.reopen();
        QCOMPARE(library.document->histories().size(), 1);
        // The comment has gone but the counts remain, even though both belong to the same word.
        QCOMPARE(library.word("eins")->right(), 1);
        QCOMPARE(library.word("zwei")->wrong(), 1);
        QCOMPARE(library.word("eins")->comment(), QString());
    }

    // No answer is given, so there is nothing to file and no empty entry may appear. The flush
    // still runs for both terminations.
    void nothingFiledWritesNoHistory()
    {
        TrainingLibrary library;
        library.addWords({"eins=one"});
        GMScopedClock clock(kStart);
        LernixTester tester(library.document);
        int flushes = 0;
        tester.setFlush([&flushes] { ++flushes; });
        QVERIFY(tester.beginTest(library.words, library.preset));
        tester.terminateTest(false);
        tester.resumeTest(library.preset);
        tester.terminateTest(true);
        QCOMPARE(flushes, 2);
        library.reopen();
        QCOMPARE(library.document->histories().size(), 0);
    }

    void markingWrongWords_data()
    {
        // 0 sets the flag, and any higher number n sets label n - 1, so 5 gives label 4.
        QTest::addColumn<int>("labelForWrongWords");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("label");
        QTest::newRow("flag") << 0 << 1 << 0;
        QTest::newRow("label 0") << 1 << 0 << 0;
        QTest::newRow("label 4") << 5 << 0 << 4;
    }

    void markingWrongWords()
    {
        QFETCH(int, labelForWrongWords);
        QFETCH(int, mark);
        QFETCH(int, label);
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two"});
        // A label is set beforehand so that both outcomes show: marking with the flag leaves 7
        // alone, while marking with label 0 visibly replaces it.
        library.words.at(1)->setLabel(7);
        SessionScript script(kStart);
        LernixTester tester(library.document);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(script.run(tester, {"eins=one", "zwei!", "-"}));
        tester.result();
        tester.markWrongWords(labelForWrongWords);
        // eins was answered right and must stay unmarked in every row.
        QCOMPARE(library.words.at(0)->mark(), 0);
        QCOMPARE(library.words.at(1)->mark(), mark);
        QCOMPARE(library.words.at(1)->label(), labelForWrongWords == 0 ? 7 : label);
    }

    // "op@second" with the time then shown after "=": start, idle (a tick), stop, round
    // (the end of a round), add (60 s after an elapse).
    void timer_data()
    {
        // A negative duration sets no remaining time, so the timer counts up from zero instead.
        QTest::addColumn<int>("duration");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("elapses");

        // A count-down starts 0.9 s above its duration, so 60.9 - 60 = 0.9 is left after a minute
        // and it elapses at 61.
        QTest::newRow("count-down of 60 s")
            << 60 << QStringList{"start@0=60.9", "idle@1=59.9", "idle@60=0.9", "idle@61=0"} << 1;
        QTest::newRow("count-down of 0 s") << 0 << QStringList{"start@0=0.9", "idle@1=0"} << 1;
        // The 139 s between the elapse and the added minute are not charged: the timer shows 60.8
        // and loses one second by 201.
        QTest::newRow("a minute more after the elapse")
            << 60 << QStringList{"start@0=60.9", "idle@61=0", "add@200=60.8", "idle@201=59.8"} << 1;
        // Stopped at 10 s it keeps 60.9 - 10 = 50.9. The 90 s of the pause do not count, and 61 s
        // after the second start it is at 0.
        QTest::newRow("paused count-down")
            << 60 << QStringList{"start@0=60.9", "stop@10", "start@100=50.9", "idle@161=0"} << 1;
        QTest::newRow("stop and start go on")
            << -1 << QStringList{"start@0=0", "idle@5=5", "stop@5", "start@20=5", "idle@22=7"} << 0;
        QTest::newRow("a new round counts from zero")
            << -1 << QStringList{"start@0=0", "idle@5=5", "round@5", "start@30=0"} << 0;
        // 5999 s is 99 x 60 + 59, the highest time shown, so 7000 s is held there.
        QTest::newRow("99:59 at most") << -1 << QStringList{"start@0=0", "idle@7000=5999"} << 0;
    }

    void timer()
    {
        QFETCH(int, duration);
        QFETCH(QStringList, script);
        QFETCH(int, elapses);
        GMScopedClock clock(kStart);
        LernixTimer timer;
        QSignalSpy elapsed(&timer, &LernixTimer::remainingTimeDidElapse);
        if (duration >= 0)
            timer.setRemainingTime(duration);
        for (const QString &step : script) {
            // "start@0=60.9" splits into the operation "start", the second 0 and the expected time
            // 60.9.
            const QString op = step.section(QLatin1Char('@'), 0, 0);
            const QString rest = step.section(QLatin1Char('@'), 1);
            // The clock moves before the operation runs, because the timer reads the time when it
            // is called.
            GMClock::setFixed(kStart.addSecs(rest.section(QLatin1Char('='), 0, 0).toInt()));
            if (op == QLatin1String("start"))
                timer.start();
            else if (op == QLatin1String("idle"))
                timer.idle();
            else if (op == QLatin1String("stop"))
                timer.stop();
            else if (op == QLatin1String("round"))
                timer.pause();
            else if (op == QLatin1String("add"))
                timer.addRemainingTime(60);
            // A step without "=", such as "stop@10", only acts and checks nothing.
            if (rest.contains(QLatin1Char('=')))
                QCOMPARE(timer.time(), rest.section(QLatin1Char('='), 1).toDouble());
        }
        QCOMPARE(elapsed.size(), elapses);
        // After an elapse nothing ticks until more time is given.
        QCOMPARE(timer.isTicking(), !(elapses > 0 && timer.time() == 0));
    }

    // An elapsed timer must not interrupt someone who is typing. The alert is put off until the
    // entry is settled, but it comes at once when no answer is awaited.
    void timerElapseWaitsForTheAnswer()
    {
        TrainingLibrary library;
        library.addWords({"eins=one", "zwei=two", "drei=three"});
        library.preset->setTimer(GMTimerMode::CountDown);
        library.preset->setTimerDuration(10);
        // More than one try is allowed, so the wrong answer below leaves the same entry open for
        // answering.
        library.preset->setNumberOfRetries(3);
        // Presses from 0:12 on; the test starts at 0:00.
        SessionScript script(kStart.addSecs(11));
        GMClock::setFixed(kStart);
        LernixTester tester(library.document);
        RecordingDelegate delegate;
        tester.setDelegate(&delegate);
        QVERIFY(tester.beginTest(library.words, library.preset));
        QVERIFY(tester.timer() && tester.timer()->isShown());
        QCOMPARE(tester.timer()->time(), 10.9);

        // 11 s is just past the 10.9 s the count-down started with, so this tick elapses it.
        GMClock::setFixed(kStart.addSecs(11));
        tester.timer()->idle();
        QCOMPARE(delegate.timerAlerts, 0);
        // Still answering the same entry after a wrong try: the alert waits.
        QVERIFY(script.run(tester, {"eins=x"}));
        QCOMPARE(delegate.timerAlerts, 0);
        // Answered, and the next entry is fresh: the alert comes now.
        QVERIFY(script.run(tester, {"eins=one"}));
        QCOMPARE(tester.question(), QStringLiteral("zwei"));
        QCOMPARE(delegate.timerAlerts, 1);

        // A minute more: 1:00 shows at once, the time spent on the alert not counted.
        GMClock::setFixed(kStart.addSecs(40));
        tester.addTimerMinute();
        QCOMPARE(tester.timer()->time(), 60.8);

        // An elapse while the correct answer is on show needs no answer: it alerts at once.
        QVERIFY(script.run(tester, {"zwei!"}));
        // 61 s after the minute was added is more than the 60.8 s it gave, so the next tick
        // elapses the timer again.
        GMClock::setFixed(kStart.addSecs(40 + 61));
        tester.timer()->idle();
        QCOMPARE(delegate.timerAlerts, 2);

        // Finishing ends the round: the timer stops counting.
        tester.finishTest();
        QVERIFY(tester.isRunEnded());
        QVERIFY(!tester.timer()->isTicking());
    }
};

// Qt Test calls the slots of this class in the order of their declaration, and each one builds its
// own library or timer, so none relies on the one before.
GM_TRAINING_TEST_MAIN(TestLernixTester)
#include "TestLernixTester.moc"
