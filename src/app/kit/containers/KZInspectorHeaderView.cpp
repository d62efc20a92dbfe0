/*
 * Paints a header bar and tracks a press on it the way a button does. m_highlight is both the
 * darker look and the record that a release would count: a press sets it, dragging out clears it
 * and dragging back sets it again. The release reads it before clearing it, then reports to the
 * container, if there is one.
 */
#include "kit/containers/KZInspectorHeaderView.h"

#include "kit/containers/KZInspectorViewContainer.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor white(float level, float alpha = 1)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

} // namespace

KZInspectorHeaderView::KZInspectorHeaderView(QWidget *parent) : QWidget(parent)
{
    // Fixed makes layouts take the height from sizeHint instead of stretching the bar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

KZInspectorViewContainer *KZInspectorHeaderView::inspectorContainer() const
{
    return m_container;
}

void KZInspectorHeaderView::setInspectorContainer(KZInspectorViewContainer *container)
{
    m_container = container;
}

QSize KZInspectorHeaderView::sizeHint() const
{
    return {100, 21};
}

void KZInspectorHeaderView::setHighlight(bool highlight)
{
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    update();
}

void KZInspectorHeaderView::mousePressEvent(QMouseEvent *event)
{
    setHighlight(true);
    // Accepting the press makes this widget the one that receives the following moves and the
    // release, even outside its bounds.
    event->accept();
}

void KZInspectorHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is off by default, so moves arrive only while a button is held.
    setHighlight(rect().contains(event->position().toPoint()));
}

void KZInspectorHeaderView::mouseReleaseEvent(QMouseEvent *)
{
    // m_container is a QPointer and turns null when the container is destroyed, so the test also
    // covers a header that outlives it.
    if (m_highlight && m_container)
        m_container->toggleCollapse(this);
    setHighlight(false);
}

void KZInspectorHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, white(0.88f));
    gradient.setColorAt(1, white(0.773f));
    painter.fillRect(rect(), gradient);
    // The design's lines from the bottom up: a dark bottom edge, a grey and a light top edge.
    painter.setPen(white(0.612f));
    painter.drawLine(0, h - 1, w, h - 1);
    painter.setPen(white(0.659f));
    painter.drawLine(0, 0, w, 0);
    painter.setPen(white(0.925f));
    painter.drawLine(0, 1, w, 1);
    // The veil comes after the edge lines so that it tints them as well; the stronger one for a
    // press is laid on top of it.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.03f));
    if (m_highlight)
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.07f));
}
