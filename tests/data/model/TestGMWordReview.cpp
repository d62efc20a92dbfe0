/*
 * Checks the texts a word shows for its last answer and next review, and the change announcements
 * its observers receive. The text tests call the free functions with explicit times, or read a
 * GMWord under a pinned clock, and expect both ways to agree. The observer tests attach a Recorder
 * before changing the word and compare the order of what it heard. The remaining tests cover the
 * cached attributed strings and the sort number, which changes without any notice.
 */
#include "GMTestMain.h"
#include "WordTestSupport.h"

#include "foundation/threads/GMClock.h"
#include "model/WordDifficultyFunctions.h"
#include "store/GMKeyValueObserving.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTextDocument>
#include <ctime>

// The texts the word list shows for the last answer and the next review, and what observers
// of a word hear.
class TestGMWordReview : public QObject
{
    Q_OBJECT

private:
    static QDateTime now() { return QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC); }

    // Every announcement of the word, before and after each change.
    struct Recorder
    {
        // Declared before observation, so it is destroyed after it and is still there as long as
        // the observation exists.
        QStringList heard;
        GMKeyValueObservation observation;
        explicit Recorder(GMWord *word)
        {
            // The callback captures this, so a Recorder must stay where it was built; a copy would
            // go on writing to the first one's list. The last argument asks for the call before
            // each change too, which arrives with prior set.
            observation = GMObserveKey(
                word, QString(),
                [this](KZManagedObject *, const QString &key, bool prior) {
                    heard.append((prior ? QStringLiteral("will ") : QStringLiteral("did ")) + key);
                },
                true);
        }
    };

private slots:
    void nextReviewTexts_data()
    {
        QTest::addColumn<qint64>("secondsAhead");
        QTest::addColumn<QString>("text");

        QTest::newRow("due") << qint64(0) << "Now";
        QTest::newRow("overdue") << qint64(-3600) << "Now";
        // No whole minute is left here, yet the text says one: anything still ahead shows at least
        // a minute.
        QTest::newRow("30 s") << qint64(30) << "In one min.";
        QTest::newRow("1 min 59 s") << qint64(119) << "In one min."; // whole minutes, taken down
        // Below ten minutes the whole minutes are shown as they are; from ten on they go to the
        // nearest five.
        QTest::newRow("7 min 59 s") << qint64(7 * 60 + 59) << "In 7 min.";
        QTest::newRow("10 min") << qint64(10 * 60) << "In 10 min.";
        QTest::newRow("12 min: to five") << qint64(12 * 60) << "In 10 min.";
        QTest::newRow("13 min") << qint64(13 * 60) << "In 15 min.";
        QTest::newRow("57 min") << qint64(57 * 60) << "In 55 min.";
        // 58 goes to 60, which must read as an hour and not as "In 60 min.".
        QTest::newRow("58 min: rounds to the hour") << qint64(58 * 60) << "In one hour";
        QTest::newRow("90 min") << qint64(90 * 60) << "In one hour";
        // Hours, days and weeks are cut off, not rounded: 23 h 59 min stays at 23 hours, 6.5 days
        // at 6 and 10 days at one week.
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "In 23 hours";
        QTest::newRow("36 h") << qint64(36 * 3600) << "In one day";
        QTest::newRow("6.5 days") << qint64(6 * 86400 + 43200) << "In 6 days";
        QTest::newRow("10 days") << qint64(10 * 86400) << "In one week";
        QTest::newRow("27 days") << qint64(27 * 86400) << "In 3 weeks";
    }

    void nextReviewTexts()
    {
        QFETCH(qint64, secondsAhead);
        QFETCH(QString, text);
        // A valid last answer is needed, since without one the text is "Now" whatever the review
        // date.
        const QDateTime lastAnswered = now().addDays(-1);
        QCOMPARE(GMWordNextReviewText(lastAnswered, now().addSecs(secondsAhead), now()), text);
    }

    void fourWeeksAheadShowsTheDate()
    {
        // Exactly 28 days is the first distance shown as a date; 27 days still reads "In 3 weeks".
        // The expected text uses the local day, which can differ from the UTC day.
        const QDateTime due = now().addDays(28);
        QCOMPARE(GMWordNextReviewText(now(), due, now()),
                 QLocale().toString(due.toLocalTime().date(), QLocale::ShortFormat));
    }

    void wordShowsItsNextReview()
    {
        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        GMScopedClock clock(now());
        QCOMPARE(word->nextReviewDate(), QStringLiteral("Now"));
        QCOMPARE(word->objectForIdentifier(QStringLiteral("NextReview")).toString(), QStringLiteral("Now"));
        word->incrementWrong();
        QCOMPARE(word->nextReviewDate(), QStringLiteral("Now"));
        // A wrong answer leaves the last answered date unset, so the word stays due.
        QVERIFY(!word->lastAnswered().isValid());
        word->incrementRight();
        word->incrementRight();
        // Wrong 1 at ratio 2 and right 2 give -1.5: 3.18 days (274783.66 s) ahead.
        QCOMPARE(word->difficulty(), -1.5f);
        // 274783.66 / 86400 = 3.18, cut to whole days.
        QCOMPARE(word->nextReviewDate(), QStringLiteral("In 3 days"));
    }

    void lastAnsweredTexts_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");

        // An invalid QDateTime stands for a word with no last answer.
        QTest::newRow("never") << QDateTime() << "Never";
        QTest::newRow("10 minutes ago") << now().addSecs(-600) << "Today";
        QTest::newRow("yesterday") << now().addDays(-1) << "Yesterday";
        // Dates are shown as the day they fall on here.
        QTest::newRow("last week") << now().addDays(-7)
                                   << QLocale().toString(now().addDays(-7).toLocalTime().date(),
                                                         QLocale::ShortFormat);
    }

    void lastAnsweredTexts()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        // These calls take no current time, so "Today" and "Yesterday" depend on the pinned clock.
        GMScopedClock clock(now());
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->setLastAnswered(date);
        QCOMPARE(word->lastAnsweredDate(), text);
        QCOMPARE(GMWord::lastAnsweredStringForDate(date), text);
        QCOMPARE(word->objectForIdentifier(QStringLiteral("LastAnswered")).toString(), text);
    }

    // Many words' texts at one moment are each word's own at that instant: weeks either side,
    // across days' edges and clock changes, in zones of whole and half hours; asked twice, the
    // second time from the texts the moment keeps.
    void textsAtOneMomentAreThoseOfTheInstant_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::newRow("UTC, noon") << QByteArray("UTC") << now();
        QTest::newRow("Berlin, the morning the clocks go on")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC);
        // 00:00:01 on 25 October in local summer time, the day the clocks go back, so one second
        // earlier is already yesterday.
        QTest::newRow("Berlin, just after midnight")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 24), QTime(22, 0, 1), Qt::UTC);
        // 00:45 local time at UTC+11; at 02:00 the clocks go back to 01:30, which makes this day
        // 24.5 hours long.
        QTest::newRow("Lord Howe, half an hour back")
            << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2026, 4, 4), QTime(13, 45), Qt::UTC);
        // 23:59:59 on 31 October in New York, so the next second is tomorrow, the day the clocks
        // go back.
        QTest::newRow("New York, before midnight")
            << QByteArray("America/New_York") << QDateTime(QDate(2026, 11, 1), QTime(3, 59, 59), Qt::UTC);
    }

    void textsAtOneMomentAreThoseOfTheInstant()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        // Kept to restore the zone for the tests that follow. A null array means TZ was not set at
        // all, which the end of this test treats differently from a value.
        const QByteArray before = qgetenv("TZ");
        GMUseTimeZone(zone.constData());
        // GMWordLastAnsweredText without a moment reads the clock, so it has to stand at the same
        // instant as the moment. The zone is set first, so that both work with the same local
        // days.
        GMScopedClock clock(instant);
        const GMWordTextMoment moment(instant);
        const QDateTime answered = instant.addDays(-2);
        // Six weeks either way pass the 28-day limit where dates begin. Steps of 37 minutes do not
        // divide a day, so the samples drift through all times of day instead of hitting the same
        // ones.
        for (int round = 0; round < 2; ++round)
            for (qint64 minutes = -6 * 7 * 24 * 60; minutes <= 6 * 7 * 24 * 60; minutes += 37) {
                const QDateTime date = instant.addSecs(minutes * 60);
                QCOMPARE(GMWordLastAnsweredText(date, moment), GMWordLastAnsweredText(date));
                QCOMPARE(GMWordNextReviewText(answered, date, moment),
                         GMWordNextReviewText(answered, date, instant));
            }
        QCOMPARE(GMWordLastAnsweredText(QDateTime(), moment), QStringLiteral("Never"));
        // Without a last answer the word is due now, even with a review date three days ahead.
        QCOMPARE(GMWordNextReviewText(QDateTime(), instant.addDays(3), moment), QStringLiteral("Now"));
        if (before.isNull()) {
            qunsetenv("TZ");
            tzset();
        } else {
            GMUseTimeZone(before.constData());
        }
    }

    void changingLastAnsweredAnnouncesNextReview()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        Recorder recorder(word);
        word->setLastAnswered(now());
        // The dependent keys are announced inside the change of lastAnswered: their "will" comes
        // after its "will" and their "did" before its "did".
        QCOMPARE(recorder.heard, QStringList({"will lastAnswered", "will nextReview", "will nextReviewDate",
                                              "did nextReview", "did nextReviewDate", "did lastAnswered"}));
        // Without this the list would still hold "did nextReviewDate" from the first change and
        // the check below would prove nothing.
        recorder.heard.clear();
        word->resetLastAnswered();
        QVERIFY(recorder.heard.contains("did nextReviewDate"));
    }

    void answersAnnounceTheirEffects()
    {
        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        Recorder recorder(word);
        GMScopedClock clock(now());
        word->incrementWrong();
        // The count is announced in full before the difficulty starts to change. The difficulty
        // and interval then enclose the two review keys. lastAnswered is absent, as a wrong answer
        // does not set it.
        QCOMPARE(recorder.heard,
                 QStringList({"will wrong", "did wrong", "will difficulty", "will reviewInterval",
                              "will nextReview", "will nextReviewDate", "did nextReview",
                              "did nextReviewDate", "did difficulty", "did reviewInterval"}));
        recorder.heard.clear();
        word->incrementRight();
        QCOMPARE(recorder.heard.first(), QStringLiteral("will right"));
        QCOMPARE(recorder.heard.last(), QStringLiteral("did lastAnswered"));
        // Once for the new difficulty and interval, and once for the new last answered date, each
        // of which moves the next review.
        QCOMPARE(recorder.heard.count("did nextReviewDate"), 2);
    }

    void textChangesEmptyTheirCacheOnly()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("**Haus**"), QStringLiteral("house"));
        const GMAttributedString source = word->sourceAttributedString();
        const GMAttributedString target = word->targetAttributedString();
        QCOMPARE(source->toPlainText(), QStringLiteral("Haus"));
        // The second read returns the same object, not a new one with equal text.
        QVERIFY(word->sourceAttributedString() == source);
        word->setSourceWord(QStringLiteral("Hof"));
        QCOMPARE(word->sourceAttributedString()->toPlainText(), QStringLiteral("Hof"));
        QVERIFY(word->targetAttributedString() == target);
        word->resetAttributedStringsCache();
        // The target text never changed, so a different object shows that the reset emptied the
        // cache.
        QVERIFY(word->targetAttributedString() != target);
    }

    void sortNumberIsNeitherAnnouncedNorAChange()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        // Saving first clears the pending insert, so hasChanges below can only report what the
        // sort number did.
        QVERIFY(fixture.stack.ctx()->save());
        Recorder recorder(word);
        word->setSortNumber(42);
        // Writing by key must be as silent as the setter; the different number proves that this
        // second write took effect.
        word->setValue(quint64(43), QStringLiteral("sortNumber"));
        QCOMPARE(word->sortNumber(), quint64(43));
        QVERIFY(recorder.heard.isEmpty());
        QVERIFY(!word->hasChanges());
    }
};

GM_GUI_TEST_MAIN(TestGMWordReview)
#include "TestGMWordReview.moc"
