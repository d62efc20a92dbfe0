#pragma once

#include <QObject>
#include <QTimer>

inline const QString kLernixTimerRemainingTimeDidElapseNotification =
    QStringLiteral("LernixTimerRemainingTimeDidElapseNotification");

// How long a test has run, or how much of its time is left, in seconds. Time comes from
// GMClock; the ticks are a one-second timer that also fires while a panel runs modally. The
// panel that shows it listens to timeChanged and visibilityChanged and holds no rule.
class LernixTimer : public QObject
{
    Q_OBJECT

public:
    explicit LernixTimer(QObject *parent = nullptr);

    // Makes it a count-down. Every duration gets 0.9 s more, so that each whole second,
    // 0:00 included, is shown for a full tick.
    void setRemainingTime(double seconds);
    // After an elapse: more time, and counting again.
    void addRemainingTime(double seconds);
    // Starts, or resumes after a pause without counting the paused time.
    void start();
    void pause(bool hide);
    // Ends a round: the next start counts from zero.
    void pause();
    // Pauses and hides; a later start resumes.
    void stop();
    void hide();
    // One tick; scheduled by the timer itself.
    void idle();

    bool isCountingDown() const { return m_remainingTime > 0; }
    bool isShown() const { return m_shown; }
    bool isTicking() const { return m_tick.isActive(); }
    // The seconds shown, clamped to 0 to 99:59.
    double time() const { return m_time; }
    static double clampedTime(double seconds);

signals:
    void timeChanged(double seconds);
    void visibilityChanged(bool shown);
    // At every pause, whatever its kind: where the panel keeps its position.
    void didPause();
    // Once per count-down when it passes zero (also posted as the named notification).
    void remainingTimeDidElapse();

private:
    void setShown(bool shown);

    QTimer m_tick;
    double m_startTime = 0;
    double m_pauseTime = 0;
    double m_remainingTime = 0;
    double m_additionalTime = 0;
    double m_time = 0;
    bool m_notifyElapse = true;
    bool m_shown = false;
};
