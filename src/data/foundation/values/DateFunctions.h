#pragma once

#include <QDateTime>
#include <QTimeZone>

// Calendar arithmetic in the user's calendar (Gregorian) and time zone at the moment of the
// call. "Beginning" is the first instant (midnight) of the period.

QDateTime beginningOfDay(const QDateTime &date);
QDateTime beginningOfNextDay(const QDateTime &date);
QDateTime previousDay(const QDateTime &date);
QDateTime nextDay(const QDateTime &date);
// Midnight of the Sunday that begins the date's week.
QDateTime beginningOfWeek(const QDateTime &date);
QDateTime beginningOfNextWeek(const QDateTime &date);
QDateTime previousWeek(const QDateTime &date);
QDateTime nextWeek(const QDateTime &date);
QDateTime beginningOfMonth(const QDateTime &date);
QDateTime beginningOfNextMonth(const QDateTime &date);
QDateTime previousMonth(const QDateTime &date);
QDateTime nextMonth(const QDateTime &date);
int year(const QDateTime &date);
int month(const QDateTime &date);
// Against the clock's now.
bool isToday(const QDateTime &date);
bool isYersterday(const QDateTime &date);
// The first instants of yesterday, today and tomorrow around an instant in the user's time
// zone, in milliseconds since the epoch, as isToday and isYersterday draw them: kept per thread
// while instants stay in that day.
struct GMLocalDays
{
    qint64 yesterday = 0;
    qint64 today = 0;
    qint64 tomorrow = 0;
};
GMLocalDays GMLocalDaysAround(const QDateTime &now);
// start <= date < end.
bool isBetweenDate(const QDateTime &date, const QDateTime &start, const QDateTime &end);

// The one way to the user's time zone: read once per thread, and again when TZ changes or a
// minute has passed. Qt's local time asks the C library, which looks at /etc/localtime again
// on each conversion under one lock for the whole process.
QTimeZone GMLocalTimeZone();
// The same instant in the user's time zone.
QDateTime GMLocalTime(const QDateTime &date);
// The first instant of the day in the user's time zone.
QDateTime GMStartOfLocalDay(const QDate &day);
// The user's time zone's offset from UTC at the instant, in seconds, and the instant's day
// there. Qt works each conversion into a zone out under one lock for the whole process; these
// keep, per thread, the span between the zone's transitions around the last instant asked.
int GMLocalOffsetFromUtc(const QDateTime &date);
// That offset with the instants around it that share it, [from, until) in milliseconds since
// the epoch: the dates of a page's words look the zone up once for each span.
struct GMLocalOffsetSpan
{
    qint64 from = 0;
    qint64 until = 0;
    int offset = 0;
    bool contains(qint64 at) const { return from <= at && at < until; }
};
GMLocalOffsetSpan GMLocalOffsetSpanAt(const QDateTime &date);
QDate GMLocalDate(const QDateTime &date);
