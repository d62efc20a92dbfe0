#include "foundation/threads/GMClock.h"

#include <QMutex>
#include <atomic>

namespace {
QMutex &clockMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<QDateTime()> &clockSource()
{
    static std::function<QDateTime()> source;
    return source;
}
// Set only while a source is in place: the real clock is read without the lock, which the
// companion's workers, asking for every word they answer, would otherwise queue on.
std::atomic<bool> &hasClockSource()
{
    static std::atomic<bool> has{false};
    return has;
}
} // namespace

QDateTime GMClock::now()
{
    if (hasClockSource().load(std::memory_order_acquire)) {
        QMutexLocker locker(&clockMutex());
        if (clockSource())
            return clockSource()();
    }
    return QDateTime::currentDateTimeUtc();
}

QDateTime GMClock::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double GMClock::timeIntervalSinceReferenceDate()
{
    return (now().toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

void GMClock::setSource(std::function<QDateTime()> source)
{
    QMutexLocker locker(&clockMutex());
    clockSource() = std::move(source);
    hasClockSource().store(bool(clockSource()), std::memory_order_release);
}

void GMClock::setFixed(const QDateTime &now)
{
    setSource([now] { return now; });
}

void GMClock::reset()
{
    setSource({});
}
