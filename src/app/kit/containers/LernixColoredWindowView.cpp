/*
 * Fills the exposed part of a widget with the colour that setColor stores, thinned for painting.
 */
#include "kit/containers/LernixColoredWindowView.h"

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
    // Works on a copy so that color() keeps the caller's alpha.
    QColor fill = m_color;
    fill.setAlphaF(0.75f);
    QPainter painter(this);
    painter.fillRect(event->rect(), fill);
}
