/*
 * Runs delayed actions on single-shot QTimers, each kept in a hash under its token until it fires
 * or is cancelled; destroying the scheduler deletes the waiting timers, so their actions never
 * run.
 */
#include "sync/GMSyncScheduler.h"

#include <QHash>
#include <QTimer>

namespace {

class TimerScheduler : public GMSyncScheduler
{
public:
    ~TimerScheduler() override { qDeleteAll(m_timers); }

    quint64 schedule(int milliseconds, std::function<void()> action) override
    {
        // Counting up first makes the first token 1, not 0.
        const quint64 token = ++m_next;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        m_timers.insert(token, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, action = std::move(action)] {
            // The action may schedule or cancel; the timer goes first.
            if (QTimer *spent = m_timers.take(token))
                spent->deleteLater();
            // deleteLater() keeps the timer, and this closure with it, alive while action runs.
            action();
        });
        timer->start(milliseconds);
        return token;
    }

    void cancel(quint64 token) override
    {
        if (QTimer *timer = m_timers.take(token)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    QHash<quint64, QTimer *> m_timers;
    quint64 m_next = 0;
};

} // namespace

std::shared_ptr<GMSyncScheduler> GMSyncScheduler::makeDefault()
{
    return std::make_shared<TimerScheduler>();
}
