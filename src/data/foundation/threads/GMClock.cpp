#include "foundation/threads/GMClock.h"

#include <QMutex>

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
} // namespace

QDateTime GMClock::now()
{
    QMutexLocker locker(&clockMutex());
    if (clockSource())
        return clockSource()();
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
}

void GMClock::setFixed(const QDateTime &now)
{
    setSource([now] { return now; });
}

void GMClock::reset()
{
    setSource({});
}
