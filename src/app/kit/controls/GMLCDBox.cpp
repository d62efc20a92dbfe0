#include "kit/controls/GMLCDBox.h"

#include "kit/drawing/DrawingFunctions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr qreal kRadius = 3;
// The gradient runs over fixed 22 points from the bottom edge, whatever the box's height.
constexpr qreal kGradientHeight = 22;

QPainterPath roundedRect(const QRectF &rect)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

} // namespace

GMLCDBox::GMLCDBox(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

QColor GMLCDBox::bodyColor()
{
    return QColor::fromRgbF(0.872f, 0.88f, 0.995f, 1);
}

QColor GMLCDBox::gradientEndColor()
{
    return QColor::fromRgbF(0.799f, 0.823f, 0.993f, 1);
}

QColor GMLCDBox::borderColor()
{
    return QColor::fromRgbF(0.702f, 0.702f, 0.702f, 1);
}

void GMLCDBox::paintEvent(QPaintEvent *)
{
    const qreal width = this->width();
    const qreal height = this->height();
    if (width <= 0 || height <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = GMDevicePixelRatio(painter);
    const auto snap = [s](qreal v) { return std::round(v * s) / s; };

    const QPainterPath body = roundedRect(QRectF(snap(0.5), snap(0.5), snap(width - 1), snap(height - 1)));
    painter.fillPath(body, bodyColor());

    // The lower half, y counted downward here: the gradient starts at the bottom edge.
    const QPainterPath lowerHalf =
        roundedRect(QRectF(0, height - snap(height * 0.5), snap(width), snap(height * 0.5)));
    QLinearGradient gradient(QPointF(114.5, height), QPointF(114.5, height - kGradientHeight));
    gradient.setColorAt(0, bodyColor());
    gradient.setColorAt(1, gradientEndColor());
    gradient.setSpread(QGradient::PadSpread);
    painter.save();
    painter.setClipPath(lowerHalf);
    painter.fillRect(rect(), gradient);
    painter.restore();

    // Inner shadow: the band that the shape, moved two points down, leaves uncovered along its
    // upper edge, at half opacity twice over (the transparency layer and the shadow colour).
    painter.save();
    painter.setClipPath(body);
    for (int step = 1; step <= 2; ++step) {
        QPainterPath outside;
        outside.addRect(rect().adjusted(-4, -4, 4, 4));
        outside = outside.subtracted(body.translated(0, step));
        painter.fillPath(outside, QColor(0, 0, 0, 32));
    }
    painter.restore();

    const qreal lineWidth = (s < 1 ? std::ceil(s) : std::round(s)) / s;
    const qreal offset = std::fmod(0.5 * lineWidth * s, 1.0);
    const qreal origin = (std::round(0.5 * s + offset) - offset) / s;
    QPen pen(borderColor(), lineWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(QRectF(origin, origin, snap(width - 1), snap(height - 1))));
}
