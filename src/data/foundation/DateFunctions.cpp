/*
 * Calendar steps and the boundaries of days, weeks and months in the system's time zone. Dates are
 * turned into local time first, so the same instant can fall on different days in different zones.
 * The functions for the beginning of a period take the calendar day and build its start through
 * startOf. isToday and isYersterday set such boundaries around GMClock's time and leave the test
 * to isBetweenDate.
 */
#include "foundation/DateFunctions.h"

#include "foundation/GMClock.h"

namespace {

QDateTime local(const QDateTime &date)
{
    return date.toLocalTime();
}

// Midnight of a day; where a time-zone change skips midnight, the first instant that exists.
QDateTime startOf(const QDate &day)
{
    return day.startOfDay(Qt::LocalTime);
}

} // namespace

QDateTime beginningOfDay(const QDateTime &date)
{
    return startOf(local(date).date());
}

QDateTime beginningOfNextDay(const QDateTime &date)
{
    return nextDay(beginningOfDay(date));
}

QDateTime previousDay(const QDateTime &date)
{
    // Moves the calendar day and keeps the clock time, so a step over a daylight-saving change is
    // not 24 hours long.
    return local(date).addDays(-1);
}

QDateTime nextDay(const QDateTime &date)
{
    return local(date).addDays(1);
}

// A Wednesday (3) goes back three days; a Sunday (7 % 7 = 0) stays where it is.
QDateTime beginningOfWeek(const QDateTime &date)
{
    const QDate day = local(date).date();
    // dayOfWeek() is 1 for Monday and 7 for Sunday; the Gregorian week begins on Sunday.
    return startOf(day.addDays(-(day.dayOfWeek() % 7)));
}

QDateTime beginningOfNextWeek(const QDateTime &date)
{
    return nextWeek(beginningOfWeek(date));
}

QDateTime previousWeek(const QDateTime &date)
{
    return local(date).addDays(-7);
}

QDateTime nextWeek(const QDateTime &date)
{
    return local(date).addDays(7);
}

QDateTime beginningOfMonth(const QDateTime &date)
{
    const QDate day = local(date).date();
    return startOf(QDate(day.year(), day.month(), 1));
}

QDateTime beginningOfNextMonth(const QDateTime &date)
{
    return nextMonth(beginningOfMonth(date));
}

QDateTime previousMonth(const QDateTime &date)
{
    // addMonths() falls back to the last day of a shorter month: 31 March becomes 28 or 29
    // February.
    return local(date).addMonths(-1);
}

QDateTime nextMonth(const QDateTime &date)
{
    return local(date).addMonths(1);
}

int year(const QDateTime &date)
{
    return local(date).date().year();
}

int month(const QDateTime &date)
{
    return local(date).date().month();
}

bool isToday(const QDateTime &date)
{
    const QDateTime today = beginningOfDay(GMClock::now());
    return isBetweenDate(date, today, beginningOfNextDay(today));
}

bool isYersterday(const QDateTime &date)
{
    const QDateTime today = beginningOfDay(GMClock::now());
    return isBetweenDate(date, beginningOfDay(previousDay(today)), today);
}

bool isBetweenDate(const QDateTime &date, const QDateTime &start, const QDateTime &end)
{
    // The start belongs to the range and the end does not, so a midnight counts for the day it
    // begins, not for the one it ends.
    return start <= date && date < end;
}
