#pragma once

#include <QWidget>

// The timer panel's content: an icon (clock counting up, hourglass counting down) and the
// time as "m:ss" in white.
class LernixTimerView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixTimerView(QWidget *parent = nullptr);

    double time() const { return m_time; }
    // Clamped to 0 to 99:59.
    void setTime(double seconds);
    bool isCountingDown() const { return m_countingDown; }
    void setCountingDown(bool countingDown);
    // The text shown for the time.
    QString timeText() const;

    QSize sizeHint() const override { return {130, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_time = 0;
    bool m_countingDown = false;
};
