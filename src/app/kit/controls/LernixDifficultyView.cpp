#include "kit/controls/LernixDifficultyView.h"

#include "foundation/files/GMImageNamed.h"
#include "kit/drawing/DrawingFunctions.h"

#include <QPainter>
#include <cmath>

LernixDifficultyView::LernixDifficultyView(QWidget *parent) : QWidget(parent) {}

void LernixDifficultyView::setFloatValue(float value)
{
    if (value == m_floatValue)
        return;
    m_floatValue = value;
    update();
}

QRectF LernixDifficultyView::barRect(const QSizeF &size, float value)
{
    // The view's own rectangle: its frame in the superview would put the bar outside the view
    // wherever the view does not sit at the superview's origin.
    const QRectF inset = QRectF(QPointF(0, 0), size).adjusted(3, 0, -3, 0);
    const float width = std::max(1.0f, std::floor(value * float(inset.width())));
    QRectF bar(inset.x(), inset.y(), width, inset.height());
    if (bar.height() > 13)
        bar = QRectF(bar.x(), bar.y() + bar.height() / 2 - 6.5, bar.width(), 13);
    return bar;
}

void LernixDifficultyView::drawBar(QPainter &painter, const QRectF &rect, float value)
{
    // The stripe's pixels meet the screen's at any scale.
    const QImage stripe = GMImageNamed(QStringLiteral("stripe"), GMDevicePixelRatio(painter));
    QBrush brush(stripe);
    brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y()));
    painter.fillRect(barRect(rect.size(), value).translated(rect.topLeft()), brush);
}

void LernixDifficultyView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBar(painter, rect(), m_floatValue);
}
