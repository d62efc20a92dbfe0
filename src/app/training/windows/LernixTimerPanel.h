#pragma once

#include <QPoint>
#include <QWidget>

class LernixTimer;
class LernixTimerView;

inline const QString kLernixTimerWindowOrigin = QStringLiteral("LernixTimerWindowOrigin");

// The small floating panel that shows a test's timer. It follows the timer's signals and keeps
// its place, dragged or not, in the user defaults at every pause.
class LernixTimerPanel : public QWidget
{
    Q_OBJECT

public:
    explicit LernixTimerPanel(LernixTimer *timer, QWidget *parent = nullptr);

    LernixTimerView *timerView() const { return m_view; }
    // "{x, y}", the stored form of a point; false for another text.
    static QString stringFromPoint(const QPoint &point);
    static bool pointFromString(const QString &text, QPoint *point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void place();
    void storeOrigin();

    LernixTimer *m_timer = nullptr;
    LernixTimerView *m_view = nullptr;
    QPoint m_dragOffset;
};
