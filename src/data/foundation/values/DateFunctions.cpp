#include "foundation/values/DateFunctions.h"

#include "foundation/threads/GMClock.h"

#include <QHash>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

QDateTime local(const QDateTime &date)
{
    return GMLocalTime(date);
}

// Midnight of a day; where a time-zone change skips midnight, the first instant that exists.
QDateTime startOf(const QDate &day)
{
    return GMStartOfLocalDay(day);
}

struct LocalZone
{
    bool made = false;
    bool hasTZ = false;
    std::string tz;
    std::chrono::steady_clock::time_point checked;
    QTimeZone zone;
};

} // namespace

QTimeZone GMLocalTimeZone()
{
    // Per thread: the companion's workers convert hundreds of dates a request, and a shared
    // cache would put them behind one lock again.
    thread_local LocalZone cache;
    // Not qgetenv: it takes a lock of its own.
    const char *tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    const bool sameTZ = (tz != nullptr) == cache.hasTZ && (!tz || cache.tz == tz);
    if (!cache.made || !sameTZ || now - cache.checked > std::chrono::minutes(1)) {
        cache.made = true;
        cache.hasTZ = tz != nullptr;
        cache.tz = tz ? tz : "";
        cache.checked = now;
        // An empty TZ is UTC to the C library; Qt would read /etc/localtime instead.
        cache.zone = tz && !*tz ? QTimeZone::utc() : QTimeZone::systemTimeZone();
    }
    return cache.zone;
}

QDateTime GMLocalTime(const QDateTime &date)
{
    const QTimeZone zone = GMLocalTimeZone();
    return zone.isValid() ? date.toTimeZone(zone) : date.toLocalTime();
}

QDateTime GMStartOfLocalDay(const QDate &day)
{
    const QTimeZone zone = GMLocalTimeZone();
    if (!zone.isValid())
        return day.startOfDay(Qt::LocalTime);
    // The days a page's words were answered on are few: each one's midnight is worked out once.
    struct Midnights
    {
        QTimeZone zone;
        QHash<QDate, QDateTime> starts;
    };
    thread_local Midnights midnights;
    if (midnights.zone != zone || midnights.starts.size() > 256) {
        midnights.zone = zone;
        midnights.starts.clear();
    }
    const auto found = midnights.starts.constFind(day);
    if (found != midnights.starts.constEnd())
        return *found;
    const QDateTime start = day.startOfDay(zone);
    midnights.starts.insert(day, start);
    return start;
}

GMLocalOffsetSpan GMLocalOffsetSpanAt(const QDateTime &date)
{
    const qint64 at = date.toMSecsSinceEpoch();
    const QTimeZone zone = GMLocalTimeZone();
    if (!zone.isValid())
        return {at, at + 1, date.toLocalTime().offsetFromUtc()};
    struct Span
    {
        QTimeZone zone;
        GMLocalOffsetSpan span;
    };
    thread_local Span kept;
    if (kept.zone == zone && kept.span.contains(at))
        return kept.span;
    kept.zone = zone;
    GMLocalOffsetSpan &span = kept.span;
    span.offset = zone.offsetFromUtc(date);
    constexpr qint64 kEver = std::numeric_limits<qint64>::max();
    if (!zone.hasTransitions()) {
        // Without transitions to go by, only a zone that never changes its offset is kept.
        const bool fixed = !zone.hasDaylightTime();
        span.from = fixed ? -kEver : at;
        span.until = fixed ? kEver : at + 1;
        return span;
    }
    // The last transition at or before the instant, and the first after it.
    const QTimeZone::OffsetData previous = zone.previousTransition(date.addMSecs(1));
    const QTimeZone::OffsetData next = zone.nextTransition(date);
    span.from = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() : -kEver;
    span.until = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : kEver;
    if (span.from > at || span.until <= at) {
        span.from = at;
        span.until = at + 1;
    }
    return span;
}

int GMLocalOffsetFromUtc(const QDateTime &date)
{
    return GMLocalOffsetSpanAt(date).offset;
}

QDate GMLocalDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const qint64 shifted = date.toMSecsSinceEpoch() + qint64(GMLocalOffsetFromUtc(date)) * 1000;
    return QDateTime::fromMSecsSinceEpoch(shifted, Qt::UTC).date();
}

QDateTime beginningOfDay(const QDateTime &date)
{
    return startOf(GMLocalDate(date));
}

QDateTime beginningOfNextDay(const QDateTime &date)
{
    return nextDay(beginningOfDay(date));
}

QDateTime previousDay(const QDateTime &date)
{
    return local(date).addDays(-1);
}

QDateTime nextDay(const QDateTime &date)
{
    return local(date).addDays(1);
}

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

namespace {

struct LocalDays
{
    bool made = false;
    QTimeZone zone;
    // The boundaries as instants: comparing a date with a date of another zone converts both.
    qint64 yesterday = 0;
    qint64 today = 0;
    qint64 tomorrow = 0;
};

// The day boundaries around now, made again only when now leaves today or the zone changes: a
// word list or a page of words asks for each of its words.
const LocalDays &daysAround(const QDateTime &now)
{
    thread_local LocalDays days;
    const QTimeZone zone = GMLocalTimeZone();
    const qint64 instant = now.toMSecsSinceEpoch();
    if (!days.made || instant < days.today || instant >= days.tomorrow || days.zone != zone) {
        days.made = true;
        days.zone = zone;
        const QDateTime today = beginningOfDay(now);
        days.today = today.toMSecsSinceEpoch();
        days.tomorrow = beginningOfNextDay(today).toMSecsSinceEpoch();
        days.yesterday = beginningOfDay(previousDay(today)).toMSecsSinceEpoch();
    }
    return days;
}

} // namespace

GMLocalDays GMLocalDaysAround(const QDateTime &now)
{
    const LocalDays &days = daysAround(now);
    return {days.yesterday, days.today, days.tomorrow};
}

bool isToday(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const LocalDays &days = daysAround(GMClock::now());
    const qint64 instant = date.toMSecsSinceEpoch();
    return days.today <= instant && instant < days.tomorrow;
}

bool isYersterday(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const LocalDays &days = daysAround(GMClock::now());
    const qint64 instant = date.toMSecsSinceEpoch();
    return days.yesterday <= instant && instant < days.today;
}

bool isBetweenDate(const QDateTime &date, const QDateTime &start, const QDateTime &end)
{
    return start <= date && date < end;
}
