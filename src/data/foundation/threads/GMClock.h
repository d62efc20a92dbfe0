#pragma once

#include <QDateTime>
#include <functional>

// The one source of the current time. Tests replace it so that due dates, intervals and
// time stamps are checked with fixed values instead of by sleeping.
class GMClock
{
public:
    static QDateTime now();
    // Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored time stamps.
    static double timeIntervalSinceReferenceDate();
    static QDateTime referenceDate();

    static void setSource(std::function<QDateTime()> source);
    static void setFixed(const QDateTime &now);
    static void reset();
};

// Replaces the clock for one scope.
class GMScopedClock
{
public:
    explicit GMScopedClock(const QDateTime &now) { GMClock::setFixed(now); }
    ~GMScopedClock() { GMClock::reset(); }
    GMScopedClock(const GMScopedClock &) = delete;
    GMScopedClock &operator=(const GMScopedClock &) = delete;
};
