#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// "Cancel the pending request and schedule again": each schedule() replaces the pending
// action and restarts the delay, so a burst of requests runs the action once, after the last.
// Lives on the thread that made it; schedule it from that thread.
class GMRestartableTimer : public QObject
{
    Q_OBJECT

public:
    explicit GMRestartableTimer(QObject *parent = nullptr);

    void schedule(int milliseconds, std::function<void()> action);
    void cancel();
    bool isPending() const { return m_timer.isActive(); }
    int remainingTime() const { return m_timer.remainingTime(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
};
