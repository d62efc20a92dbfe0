/*
 * Checks the calendar helpers for local days, weeks and months, the today and yesterday questions,
 * and the spans over which a zone keeps one UTC offset. Expected values come from local(), which
 * reads its fields in the zone that GMUseTimeZone has set, so the zone has to be in place before
 * dates are compared. The tests share that zone: initTestCase picks Berlin, and a test that
 * switches away sets Berlin again at its end. Where an answer depends on the present moment, a
 * GMScopedClock supplies it.
 */
#include "GMTestMain.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/DateFunctions.h"

static QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

class TestDateFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Day starts are tested in a zone east of UTC, so that they are not UTC midnights.
        GMUseTimeZone("Europe/Berlin");
    }

    void periodStarts()
    {
        const QDateTime date = local(2026, 12, 17, 15, 30, 12); // a Thursday
        QCOMPARE(beginningOfDay(date), local(2026, 12, 17));
        QCOMPARE(beginningOfNextDay(date), local(2026, 12, 18));
        QCOMPARE(beginningOfWeek(date), local(2026, 12, 13)); // the Sunday before
        QCOMPARE(beginningOfNextWeek(date), local(2026, 12, 20));
        QCOMPARE(beginningOfMonth(date), local(2026, 12, 1));
        // December has to carry into the year: the month after 2026-12 starts on 2027-01-01.
        QCOMPARE(beginningOfNextMonth(date), local(2027, 1, 1));
        QCOMPARE(year(date), 2026);
        QCOMPARE(month(date), 12);
        // A date given in UTC counts in the local day it falls on.
        QCOMPARE(beginningOfDay(QDateTime(QDate(2026, 12, 17), QTime(23, 30), Qt::UTC)), local(2026, 12, 18));
    }

    void weekStartIsTheSameWeekdayForEveryDate()
    {
        // The 13th is a Sunday and the 19th a Saturday, so the loop walks one whole week at noon
        // and expects the same Sunday throughout.
        for (int day = 13; day <= 19; ++day)
            QCOMPARE(beginningOfWeek(local(2026, 12, day, 12)), local(2026, 12, 13));
        QCOMPARE(beginningOfWeek(local(2026, 12, 20, 0, 0, 1)), local(2026, 12, 20));
    }

    void steps()
    {
        const QDateTime date = local(2026, 3, 28, 12); // summer time begins on the 29th
        // Steps go by the calendar and keep the time of day. Noon to noon across this change is 23
        // hours, so adding 86,400 seconds instead would give 13:00 on the 29th.
        QCOMPARE(nextDay(date), local(2026, 3, 29, 12));
        QCOMPARE(previousDay(date), local(2026, 3, 27, 12));
        QCOMPARE(nextWeek(date), local(2026, 4, 4, 12));
        QCOMPARE(previousWeek(date), local(2026, 3, 21, 12));
        // February 2026 has no 31st, so the day is cut to the 28th while the time stays 9:00.
        QCOMPARE(nextMonth(local(2026, 1, 31, 9)), local(2026, 2, 28, 9));
        QCOMPARE(previousMonth(local(2026, 3, 15, 9)), local(2026, 2, 15, 9));
        // The 29th has 23 hours; from 01:00 the next midnight is 22 hours away.
        QCOMPARE(beginningOfNextDay(local(2026, 3, 29, 1)), local(2026, 3, 30));
    }

    void todayAndYesterday()
    {
        GMScopedClock clock(local(2026, 12, 19, 10));
        QVERIFY(isToday(local(2026, 12, 19)));
        QVERIFY(isToday(local(2026, 12, 19, 23, 59, 59)));
        QVERIFY(!isToday(local(2026, 12, 20)));
        QVERIFY(isYersterday(local(2026, 12, 19).addSecs(-1)));
        QVERIFY(isYersterday(local(2026, 12, 18)));
        QVERIFY(!isYersterday(local(2026, 12, 19)));
        QVERIFY(!isYersterday(local(2026, 12, 17, 23, 59, 59)));
    }

    // The days are kept between calls: they follow the clock past midnight and a change of zone.
    void todayFollowsTheClockAndTheZone()
    {
        const QDateTime instant(QDate(2026, 12, 19), QTime(23, 30), Qt::UTC);    // 00:30 in Berlin
        const QDateTime lateOn19th(QDate(2026, 12, 19), QTime(22, 30), Qt::UTC); // 23:30 in Berlin
        {
            GMScopedClock clock(instant);
            QVERIFY(!isToday(lateOn19th));
            QVERIFY(isYersterday(lateOn19th));
            GMUseTimeZone("America/New_York");
            QVERIFY(isToday(lateOn19th)); // 17:30 on the 19th, the day of 18:30
            QVERIFY(!isYersterday(lateOn19th));
            GMUseTimeZone("Europe/Berlin");
        }
        // The clock now stands at 00:30 on the 21st in Berlin, so the 19th is two days back and
        // neither today nor yesterday.
        GMScopedClock clock(instant.addDays(1));
        QVERIFY(!isToday(lateOn19th));
        QVERIFY(!isYersterday(lateOn19th));
        QVERIFY(isYersterday(lateOn19th.addDays(1)));
    }

    // Each instant's span holds it and the one offset of its ends; past its end the zone
    // changes (or nothing is known of it).
    void offsetSpansHoldTheirInstantsOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("Lord Howe: half an hour") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("an empty TZ") << QByteArray("");
    }

    void offsetSpansHoldTheirInstantsOffset()
    {
        QFETCH(QByteArray, zone);
        GMUseTimeZone(zone.constData());
        const QDateTime start(QDate(2026, 3, 26), QTime(0, 0), Qt::UTC);
        // Fifteen days from March 26 take in the start of summer time in Berlin and its end on
        // Lord Howe Island in early April. Steps of 17 minutes land on varying minutes of the
        // hour.
        for (qint64 minutes = 0; minutes < 15 * 24 * 60; minutes += 17) {
            const QDateTime instant = start.addSecs(minutes * 60);
            const GMLocalOffsetSpan span = GMLocalOffsetSpanAt(instant);
            QVERIFY(span.contains(instant.toMSecsSinceEpoch()));
            QCOMPARE(span.offset, GMLocalOffsetFromUtc(instant));
            QCOMPARE(span.offset, instant.toLocalTime().offsetFromUtc());
            // A span that began before the tested days is not checked at its start.
            if (span.from > start.toMSecsSinceEpoch())
                QCOMPARE(QDateTime::fromMSecsSinceEpoch(span.from, Qt::UTC).toLocalTime().offsetFromUtc(),
                         span.offset);
            // The end is exclusive, so the last instant with this offset is one millisecond before
            // it. Ends later than April 15 are not looked at.
            if (span.until < start.addDays(20).toMSecsSinceEpoch())
                QCOMPARE(
                    QDateTime::fromMSecsSinceEpoch(span.until - 1, Qt::UTC).toLocalTime().offsetFromUtc(),
                    span.offset);
        }
        GMUseTimeZone("Europe/Berlin");
    }

    void between()
    {
        const QDateTime start = local(2026, 1, 1);
        const QDateTime end = local(2026, 1, 2);
        QVERIFY(isBetweenDate(start, start, end));
        // The range is half open: the start belongs to it, the end does not.
        QVERIFY(!isBetweenDate(end, start, end));
        QVERIFY(isBetweenDate(end.addMSecs(-1), start, end));
    }
};

GM_TEST_MAIN(TestDateFunctions)
#include "TestDateFunctions.moc"
