/*
 * Keeps one pending action beside a single-shot timer, so a new request overwrites the old one.
 */
#include "foundation/threads/GMRestartableTimer.h"

GMRestartableTimer::GMRestartableTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The action may schedule again; take it first.
        auto action = std::move(m_action);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        m_action = nullptr;
        if (action)
            action();
    });
}

void GMRestartableTimer::schedule(int milliseconds, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer.start(milliseconds);
}

void GMRestartableTimer::cancel()
{
    m_timer.stop();
    m_action = nullptr;
}
