/*
 * Shows a LernixTimer in a frameless window and keeps the two in step. The constructor sizes and
 * places the window, copies the timer's present state into the view, and leaves later changes to
 * the signals. The position travels as text through the user defaults: storeOrigin() writes it
 * when the timer pauses, and place() reads it when a panel is built. Dragging moves the window but
 * stores nothing by itself.
 */
#include "training/windows/LernixTimerPanel.h"

#include "foundation/values/GMUserDefaults.h"
#include "training/LernixTimer.h"
#include "training/windows/LernixTimerView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

LernixTimerPanel::LernixTimerPanel(LernixTimer *timer, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_timer(timer),
      m_view(new LernixTimerView(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("LernixTimerPanel { background: rgba(0, 0, 0, 128); }"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The size has to be fixed before place(), which works with width() and height().
    setFixedSize(m_view->sizeHint());
    place();

    // The signals report only later changes, so the present mode and time are copied here once.
    m_view->setCountingDown(timer->isCountingDown());
    m_view->setTime(timer->time());
    connect(timer, &LernixTimer::timeChanged, this, [this](double seconds) {
        m_view->setCountingDown(m_timer->isCountingDown());
        m_view->setTime(seconds);
    });
    connect(timer, &LernixTimer::visibilityChanged, this, &QWidget::setVisible);
    connect(timer, &LernixTimer::didPause, this, &LernixTimerPanel::storeOrigin);
    setVisible(timer->isShown());
}

QString LernixTimerPanel::stringFromPoint(const QPoint &point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

bool LernixTimerPanel::pointFromString(const QString &text, QPoint *point)
{
    // Decimals are accepted and rounded: "{12.5, 40}" gives (13, 40). Without a match *point stays
    // untouched.
    static const QRegularExpression pattern(
        QStringLiteral("^\\{\\s*(-?\\d+(?:\\.\\d+)?)\\s*,\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\}$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *point = QPoint(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()));
    return true;
}

void LernixTimerPanel::place()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QPoint origin;
    if (!pointFromString(GMUserDefaults::standardUserDefaults().stringForKey(kLernixTimerWindowOrigin),
                         &origin))
        origin = QPoint(area.right() + 1 - width() - 40, area.top() + 40);
    // Kept on the screen, top edge first.
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    // The std::max keeps the upper bound from falling below the lower one when the panel is taller
    // than the screen, since std::clamp requires ordered bounds.
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    move(origin);
}

void LernixTimerPanel::storeOrigin()
{
    GMUserDefaults::standardUserDefaults().setString(stringFromPoint(pos()), kLernixTimerWindowOrigin);
}

void LernixTimerPanel::mousePressEvent(QMouseEvent *event)
{
    // The distance from the window's corner to the pointer, so that the grabbed spot stays under
    // the pointer during the drag.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void LernixTimerPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}
