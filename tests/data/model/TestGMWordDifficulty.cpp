/*
 * Checks how a GMWord turns counted answers and a persistent part into a difficulty, a review
 * interval and a next review date. The tests build a word, pin the time with GMScopedClock, count
 * answers or write fields, and compare the results with fixed numbers. Order matters:
 * incrementWrong, incrementRight and calculateDifficulty bring the difficulty up to date, while
 * setWrong leaves the cached value as it was. The last test goes through a file, where a fresh
 * fetch and a merge of another context's save must both give the difficulty of the stored counts.
 */
#include "GMTestMain.h"
#include "WordTestSupport.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"
#include "model/WordDifficultyFunctions.h"

#include <QTimeZone>
#include <cmath>

// Expected values are worked out by hand from the scheduling rules in single precision:
// difficulty = (wrong / r + persistent) - right; the interval table is the one the word list
// and the review filter were tuned with (about 36 minutes for difficulty 0, 2.128 days for -1).
class TestGMWordDifficulty : public QObject
{
    Q_OBJECT

private:
    // Accepts expected or the float right next to it on either side: nextafter goes one step from
    // expected towards value, and that step must land on value. This is much tighter than
    // QCOMPARE, whose fuzzy float comparison lets a difference of many such steps pass. A NaN
    // value fails, since NaN equals nothing.
    static bool withinOneUlp(float value, float expected)
    {
        return value == expected || std::nextafter(expected, value) == value;
    }
    // 09:00 UTC is 10:00 in Berlin on this winter date, so the local day of the base time begins
    // at 23:00 UTC on 1 March.
    static QDateTime base() { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC); }

    // "W@10 R@30": a wrong answer 10 minutes after the base time, a right one at 30.
    static void answer(GMWord *word, const QString &sequence)
    {
        for (const QString &step : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(QLatin1Char('@'));
            // A new scoped clock for each step, so the answer below is counted at its own time:
            // "R@30" runs at 09:30 UTC. Steps run in the order written; nothing sorts them by
            // time.
            GMScopedClock clock(base().addSecs(parts.at(1).toInt() * 60));
            if (parts.at(0) == QLatin1String("R"))
                word->incrementRight();
            else
                word->incrementWrong();
        }
    }

private slots:
    // QTest runs this once before the test functions, so the zone holds for all of them. It
    // decides the expected midnight of a word never answered right.
    void initTestCase()
    {
        // Next reviews fall on local day starts, tested in a zone east of UTC.
        GMUseTimeZone("Europe/Berlin");
    }

    // Column names and types here must match the QFETCH lines of the test of the same name, or the
    // fetch fails at run time.
    void answersGiveDifficultyAndNextReview_data()
    {
        QTest::addColumn<float>("rightRatio");
        QTest::addColumn<float>("learning");
        QTest::addColumn<float>("training");
        QTest::addColumn<double>("persistent");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<float>("difficulty");
        // Milliseconds from the base time; -1 for a word never answered right.
        QTest::addColumn<qint64>("nextReview");

        // 1.5 - 2 = -0.5: 1.0765 days (93013.484 s) after the last right answer at 40 min.
        QTest::newRow("three wrong, two right") << 2.0f << 50.0f << 50.0f << 0.0 << "W@0 W@10 W@20 R@30 R@40"
                                                << -0.5f << qint64(40 * 60000 + 93013484);
        // 3 / 2 - 1 = 0.5. A positive difficulty gets the interval of 0, so the review falls
        // 1800000 + 2151402 = 3951402 ms after the base time.
        QTest::newRow("three wrong, one right: still positive")
            << 2.0f << 50.0f << 50.0f << 0.0 << "W@0 W@10 W@20 R@30" << 0.5f << qint64(30 * 60000 + 2151402);
        // r = 0 leaves wrong answers out: -1 gives 183886.25 s.
        QTest::newRow("right ratio 0") << 0.0f << 50.0f << 50.0f << 0.0 << "W@0 W@10 W@20 R@30" << -1.0f
                                       << qint64(30 * 60000 + 183886250);
        // 1 / 0.5 = 2: with a ratio below one, a wrong answer weighs more than a right one.
        QTest::newRow("right ratio 0.5, one wrong")
            << 0.5f << 50.0f << 50.0f << 0.0 << "W@5" << 2.0f << qint64(-1);
        // 1 + 1 - 5 = -3: 6.345 days = 548211.0625 s (half a millisecond rounds up).
        QTest::newRow("persistent part")
            << 2.0f << 50.0f << 50.0f << 1.0 << "W@0 R@10 W@20 R@30 R@40 R@50 R@60" << -3.0f
            << qint64(60 * 60000 + 548211063);
        // A later wrong answer does not move the last right answer, only the difficulty.
        QTest::newRow("wrong after right")
            << 2.0f << 50.0f << 50.0f << 0.0 << "R@0 W@50" << -0.5f << qint64(93013484);
        // 4 / 2 - 2 = 0. The interval still starts at the last right answer, at 10 min, not at the
        // wrong one at 50.
        QTest::newRow("back to zero") << 2.0f << 50.0f << 50.0f << 0.0 << "R@0 R@10 W@20 W@30 W@40 W@50"
                                      << 0.0f << qint64(10 * 60000 + 2151402);
        // -3 with the learning factor 100: 74.0 days = 6394010 s.
        QTest::newRow("learning factor 100") << 0.0f << 100.0f << 50.0f << 0.0 << "R@0 R@10 R@20" << -3.0f
                                             << qint64(20 * 60000 + 6394010000LL);
        // -3 with the learning factor 0: 2.1465 days = 185458.4375 s.
        QTest::newRow("learning factor 0")
            << 0.0f << 0.0f << 50.0f << 0.0 << "R@0 R@10 R@20" << -3.0f << qint64(20 * 60000 + 185458438);
        // The training factor 100 doubles the interval of -3: 12.69 days = 1096422.125 s.
        QTest::newRow("training factor 100")
            << 0.0f << 50.0f << 100.0f << 0.0 << "R@0 R@10 R@20" << -3.0f << qint64(20 * 60000 + 1096422125);
        // 1 / 2 - 3 = -2.5 would give days with the factor 50; the factor 0 leaves no interval, so
        // the review falls on the last right answer itself.
        QTest::newRow("training factor 0: due at once")
            << 2.0f << 50.0f << 0.0f << 0.0 << "W@0 R@10 R@20 R@30" << -2.5f << qint64(30 * 60000);
    }

    // The factors and the persistent part are set before the answers are replayed, because
    // counting an answer computes the difficulty from the values in force at that moment.
    void answersGiveDifficultyAndNextReview()
    {
        QFETCH(float, rightRatio);
        QFETCH(float, learning);
        QFETCH(float, training);
        QFETCH(double, persistent);
        QFETCH(QString, answers);
        QFETCH(float, difficulty);
        QFETCH(qint64, nextReview);

        WordFixture fixture;
        fixture.setFactors(rightRatio, learning, training);
        GMWord *word = fixture.word();
        word->setPersistentDifficulty(persistent);
        answer(word, answers);

        QCOMPARE(word->difficulty(), difficulty);
        QCOMPARE(word->value(QStringLiteral("difficulty")).toFloat(), difficulty);
        // Later than every answer in the table. Some reviews are already past by then, such as the
        // one at about 46 min in "back to zero", and nextReview must return them as computed, not
        // moved up to now.
        GMScopedClock clock(base().addSecs(2 * 3600));
        if (nextReview < 0) {
            QVERIFY(!word->lastAnswered().isValid());
            // The start of the local day of now.
            QCOMPARE(word->nextReview(),
                     QDateTime(QDate(2026, 3, 2), QTime(0, 0), QTimeZone("Europe/Berlin")));
            QCOMPARE(word->nextReviewDate(), QStringLiteral("Now"));
        } else {
            // Compared in milliseconds because the intervals carry fractions of a second; whole
            // seconds would hide a rounding difference.
            QCOMPARE(base().msecsTo(word->nextReview()), nextReview);
        }
    }

    // The interval does not grow evenly: -5 gives about 10.8 days, -8 about 45 and -10 about 91,
    // then it flattens to about 116 at -20. The rows therefore sample each stretch.
    void intervals_data()
    {
        QTest::addColumn<double>("difficulty");
        QTest::addColumn<float>("seconds");

        QTest::newRow("3: like 0") << 3.0 << 2151.4021f;
        QTest::newRow("0") << 0.0 << 2151.4021f;
        QTest::newRow("-0.1") << -0.1 << 20323.318f;
        QTest::newRow("-0.25") << -0.25 << 47581.598f;
        QTest::newRow("-1") << -1.0 << 183886.25f;
        QTest::newRow("-2") << -2.0 << 365737.84f;
        QTest::newRow("-3") << -3.0 << 548211.06f;
        QTest::newRow("-5") << -5.0 << 937286.5f;
        QTest::newRow("-8: past the steep part") << -8.0 << 3926878.0f;
        QTest::newRow("-10") << -10.0 << 7866743.5f;
        QTest::newRow("-15") << -15.0 << 9113193.0f;
        QTest::newRow("-20") << -20.0 << 10021815.0f;
    }

    void intervals()
    {
        QFETCH(double, difficulty);
        QFETCH(float, seconds);

        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        // With no answers counted, difficulty is 0 / 2 + persistent - 0, so the persistent part
        // sets it directly. No increment runs here to do the calculation, hence the explicit call.
        word->setPersistentDifficulty(difficulty);
        word->calculateDifficulty();
        QVERIFY2(withinOneUlp(word->reviewInterval(), seconds),
                 qPrintable(QString::number(word->reviewInterval(), 'g', 12)));
        QCOMPARE(word->value(QStringLiteral("reviewInterval")).toFloat(), word->reviewInterval());
    }

    void nonFiniteIntervalsGiveADate_data()
    {
        QTest::addColumn<float>("interval");
        QTest::addColumn<qint64>("seconds");
        // 31557600000 s does not fit in 32 bits, so the limit is held as qint64.
        const qint64 thousandYears = qint64(1000.0 * 365.25 * 86400.0);
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << qint64(0);
        QTest::newRow("endless") << std::numeric_limits<float>::infinity() << thousandYears;
        QTest::newRow("past the past") << -std::numeric_limits<float>::infinity() << -thousandYears;
        QTest::newRow("largest float") << std::numeric_limits<float>::max() << thousandYears;
    }
    void nonFiniteIntervalsGiveADate()
    {
        QFETCH(float, interval);
        QFETCH(qint64, seconds);
        // The last answer and now are the same moment, so the distance from it is the interval
        // after limiting. NaN counts as 0; the infinities and the largest float stop a thousand
        // years away, as 3.4e38 seconds would not fit the 64-bit milliseconds of a QDateTime.
        const QDateTime next = GMWordNextReview(base(), interval, base());
        QVERIFY(next.isValid());
        QCOMPARE(base().secsTo(next), seconds);
    }

    void wordWithoutDocumentReadsZero()
    {
        WordFixture fixture;
        // Inserted without a page, so the word has no way to a document and its factors. Two wrong
        // and one right then give 0 - 1 = -1.
        GMWord *word = GMWord::insertNewObjectInContext(fixture.stack.ctx());
        GMScopedClock clock(base());
        word->incrementWrong();
        word->incrementWrong();
        word->incrementRight();
        // No right ratio: wrong answers do not count; no training factor: due at once.
        QVERIFY(!word->document());
        QCOMPARE(word->difficulty(), -1.0f);
        QCOMPARE(word->reviewInterval(), 0.0f);
        // An interval of 0 puts the review on the last right answer, which the pinned clock makes
        // equal to now.
        QCOMPARE(word->nextReview(), base());
        QCOMPARE(word->nextReviewDate(), QStringLiteral("Now"));
    }

    // The document is there but no factors were set. The four wrong answers must drop out as with
    // ratio 0, leaving -1, instead of making 4 / 0 an infinite difficulty and spoiling the
    // interval. The document check shows that this is not the case of the test above.
    void documentWithoutFactorsDoesNotDivideByZero()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->setWrong(4);
        word->setRight(1);
        word->calculateDifficulty();
        QVERIFY(word->document() == fixture.document);
        QCOMPARE(word->difficulty(), -1.0f);
        QVERIFY(qIsFinite(word->reviewInterval()));
    }

    void manualStepsAndResets()
    {
        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        GMScopedClock clock(base());
        word->incrementWrong();
        word->increaseDifficulty();
        word->increaseDifficulty();
        QCOMPARE(word->persistentDifficulty(), 2.0);
        // 1 / 2 + 2 - 0 = 2.5: each manual step moves the persistent part by one, and the
        // difficulty follows at once without another answer.
        QCOMPARE(word->difficulty(), 2.5f);
        word->decreaseDifficulty();
        QCOMPARE(word->difficulty(), 1.5f);
        word->incrementRight();
        QCOMPARE(word->lastAnswered(), base());

        // Clears both counts and the persistent part but keeps the last answered date; reset below
        // clears that too. The right answer in between gives reset a difficulty of -1 to bring
        // back to 0.
        word->resetDifficulty();
        QCOMPARE(word->right(), 0);
        QCOMPARE(word->wrong(), 0);
        QCOMPARE(word->persistentDifficulty(), 0.0);
        QCOMPARE(word->difficulty(), 0.0f);
        QCOMPARE(word->lastAnswered(), base());
        word->incrementRight();
        word->reset();
        QCOMPARE(word->difficulty(), 0.0f);
        QVERIFY(!word->lastAnswered().isValid());
    }

    void cacheKeepsDifficultyUntilNextCount()
    {
        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        word->setWrong(2);
        QCOMPARE(word->difficulty(), 0.0f); // computed on insert, before the setter
        // Neither the raw count nor a new ratio touches the cached difficulty. The next counted
        // answer picks up both: wrong is now 3, and 3 / 1 - 0 = 3.
        fixture.settings->setFloat(1.0f, QStringLiteral("LXPrefsRightRatio"));
        QCOMPARE(word->difficulty(), 0.0f);
        word->incrementWrong();
        QCOMPARE(word->difficulty(), 3.0f);
    }

    void fetchedWordComputesDifficulty()
    {
        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(QStringLiteral("difficulty.sqlite"));
        // A file left by an earlier run would add its own word and break the size check below.
        QFile::remove(path);
        {
            // The inner scope destroys this stack before the file is opened again, so what is read
            // afterwards comes from the store and not from live objects.
            ModelStack stack(path);
            GMData *document = GMData::insertNewObjectInContext(stack.ctx());
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            document->setSettings(settings);
            settings->setFloat(4.0f, QStringLiteral("LXPrefsRightRatio"));
            GMChapter *root = GMChapter::insertNewObjectInContext(stack.ctx());
            // The word finds its right ratio along this chain: word, page, root chapter, document,
            // settings. A missing link would make the ratio read as zero.
            root->setDocument(document);
            GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
            page->setParent(root);
            GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
            word->setPage(page);
            word->setWrong(6);
            word->setRight(1);
            QVERIFY(stack.ctx()->save());
        }
        ModelStack reopened(path);
        const QList<GMWord *> words = GMWord::allObjectsInContext(reopened.ctx()).value();
        QCOMPARE(words.size(), 1);
        // 6 / 4 - 1 = 0.5, worked out from the stored counts although no answer was counted in
        // this context.
        QCOMPARE(words.first()->difficulty(), 0.5f);

        // Answers counted elsewhere (another context on the same file) and merged in give the
        // word its new difficulty, as a fresh read would.
        ModelStack other(path);
        // Holds the content of the save notification until the merge. It is declared before owner
        // and so outlives it, which matters because the observer writes to it by reference.
        QVariantMap saved;
        QObject owner;
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, other.ctx(),
            [&saved](const GMNotification &notification) { saved = notification.userInfo; });
        GMWord *elsewhere = GMWord::allObjectsInContext(other.ctx()).value().first();
        elsewhere->incrementWrong();
        elsewhere->incrementWrong();
        QCOMPARE(elsewhere->difficulty(), 1.0f);
        QVERIFY(other.ctx()->save());
        // The difficulty read above is already cached as 0.5, so the merge has to discard it as
        // well as bring the new count: 8 / 4 - 1 = 1. The same word pointer is used before and
        // after.
        reopened.ctx()->mergeChangesFromContextDidSaveUserInfo(saved);
        QCOMPARE(words.first()->wrong(), 8);
        QCOMPARE(words.first()->difficulty(), 1.0f);
        QFile::remove(path);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included at the end, after the
// full class definition.
GM_TEST_MAIN(TestGMWordDifficulty)
#include "TestGMWordDifficulty.moc"
