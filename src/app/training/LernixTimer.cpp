/*
 * Measures a run by the clock, counting up, or down once a remaining time is set. Each tick
 * recomputes the time from the start moment, so late ticks add no drift. idle() rearms the
 * single-shot tick until a count-down passes zero.
 */
#include "training/LernixTimer.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"

#include <algorithm>

namespace {

constexpr double kDurationMargin = 0.9;
constexpr double kMaximumShownTime = 5999;

double now()
{
    return GMClock::timeIntervalSinceReferenceDate();
}

} // namespace

LernixTimer::LernixTimer(QObject *parent) : QObject(parent)
{
    m_tick.setSingleShot(true);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &LernixTimer::idle);
}

double LernixTimer::clampedTime(double seconds)
{
    return std::clamp(seconds, 0.0, kMaximumShownTime);
}

void LernixTimer::setRemainingTime(double seconds)
{
    m_notifyElapse = true;
    m_remainingTime = seconds + kDurationMargin;
}

void LernixTimer::addRemainingTime(double seconds)
{
    // Relies on the pause made at the elapse: start() then resumes, whereas its fresh-start branch
    // would zero this sum.
    m_additionalTime += seconds + kDurationMargin;
    m_notifyElapse = true;
    start();
}

void LernixTimer::start()
{
    if (m_pauseTime != 0) {
        // Moves the start by the paused span: started at 100, paused at 130, resumed at 150 gives
        // 120, so 30 s have elapsed.
        m_startTime += now() - m_pauseTime;
        m_pauseTime = 0;
    } else {
        m_startTime = now();
        m_notifyElapse = true;
        m_additionalTime = 0;
    }
    idle();
    setShown(true);
}

void LernixTimer::pause(bool hide)
{
    m_pauseTime = now();
    if (hide)
        setShown(false);
    m_tick.stop();
    emit didPause();
}

void LernixTimer::pause()
{
    pause(false);
    m_pauseTime = 0;
}

void LernixTimer::stop()
{
    pause(true);
}

void LernixTimer::hide()
{
    setShown(false);
}

void LernixTimer::idle()
{
    const double elapsed = now() - m_startTime;
    // With 60 s set, 60.9 is held: at 60 s elapsed 0.9 is left, at 61 s the value is -0.1 and the
    // count-down elapses.
    const double value = m_remainingTime <= 0 ? elapsed : m_remainingTime + m_additionalTime - elapsed;
    m_time = clampedTime(value);
    emit timeChanged(m_time);
    if (value >= 0) {
        m_tick.start();
        return;
    }
    if (m_notifyElapse) {
        // Flag and pause come before the signal, so a listener may add time at once without its
        // restart being undone.
        m_notifyElapse = false;
        pause(false);
        emit remainingTimeDidElapse();
        GMNotificationCenter::defaultCenter().post(kLernixTimerRemainingTimeDidElapseNotification, this);
    }
}

void LernixTimer::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit visibilityChanged(shown);
}
