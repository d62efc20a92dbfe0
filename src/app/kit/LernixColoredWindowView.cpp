/*
 * Paints a translucent background, offers it as an overlay that ignores the mouse, and hosts a
 * view whose height the host copies. The host watches the hosted view through an event filter,
 * with no layout involved.
 */
#include "kit/LernixColoredWindowView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

LernixColoredWindowView::LernixColoredWindowView(QWidget *parent) : QWidget(parent) {}

void LernixColoredWindowView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LernixColoredWindowView::paintEvent(QPaintEvent *event)
{
    if (!m_color.isValid())
        return;
    QColor fill = m_color;
    // This replaces the colour's own alpha, so an already translucent colour is painted at 0.75
    // too.
    fill.setAlphaF(0.75f);
    QPainter painter(this);
    painter.fillRect(event->rect(), fill);
}

GMColoredOverlayView::GMColoredOverlayView(QWidget *parent) : LernixColoredWindowView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

KZUIFlippedView::KZUIFlippedView(QWidget *parent) : QWidget(parent) {}

void KZUIFlippedView::setHostedView(QWidget *view)
{
    if (view == m_hosted)
        return;
    if (m_hosted)
        m_hosted->removeEventFilter(this);
    m_hosted = view;
    if (!m_hosted)
        return;
    m_hosted->setParent(this);
    m_hosted->move(0, 0);
    m_hosted->installEventFilter(this);
    resize(width(), m_hosted->height());
    m_hosted->resize(width(), m_hosted->height());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    m_hosted->show();
}

bool KZUIFlippedView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the height is compared, so a change of width alone leaves the host as it is.
    if (watched == m_hosted && event->type() == QEvent::Resize && height() != m_hosted->height())
        resize(width(), m_hosted->height());
    return QWidget::eventFilter(watched, event);
}
