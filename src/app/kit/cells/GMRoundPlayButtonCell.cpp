/*
 * Works out the geometry of a round button from the widget size alone and paints it in layers. The
 * two static functions give the face and the triangle, and paintEvent asks both for the current
 * size on each repaint, so no geometry is kept between paints. Later layers cover earlier ones:
 * the rim, the face, the triangle and, while the button is down, the shadow. The order of the
 * drawing calls therefore decides what stays visible.
 */
#include "kit/cells/GMRoundPlayButtonCell.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

GMRoundPlayButtonCell::GMRoundPlayButtonCell(QWidget *parent) : QAbstractButton(parent) {}

QSize GMRoundPlayButtonCell::sizeHint() const
{
    return {33, 33};
}

// One point less than the smaller side, set in by half a point, leaves room for half of a 1 point
// outline on each side. A 33 by 33 widget gives a face at 0.5, 0.5 that is 32 across.
QRectF GMRoundPlayButtonCell::faceRect(const QSizeF &size)
{
    const qreal d = std::min(size.width(), size.height()) - 1;
    return {0.5, 0.5, d, d};
}

// For 33 by 33 the face is 32, so t = floor(12.8) = 12, y0 = ceil(16 - 6) = 10 and x0 = 12.5. The
// mirrored top is 33 - 22 = 11, which puts the corners at (12.5, 11), (24.5, 17) and (12.5, 23).
QPolygonF GMRoundPlayButtonCell::trianglePolygon(const QSizeF &size)
{
    const float d = float(faceRect(size).width());
    const float t = std::floor(0.4f * d);
    const float y0 = std::ceil(0.5f * d - 0.5f * t);
    const float x0 = y0 + 2.5f;
    // The design counts y upward from the bottom of the face; the triangle is symmetric, so
    // only its vertical position is mirrored.
    const qreal top = d + 1 - (y0 + t);
    return QPolygonF({QPointF(x0, top), QPointF(x0 + t, top + t / 2), QPointF(x0, top + t)});
}

void GMRoundPlayButtonCell::paintEvent(QPaintEvent *)
{
    // Below 2 points the face would be less than 1 point across, or even negative, so nothing is
    // drawn.
    if (std::min(width(), height()) < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect(size());
    const bool enabled = isEnabled();

    // The light rim: the face again, one point lower, in white.
    if (enabled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.8f));
        // Drawn before the face, which then covers all but a thin crescent at the lower edge.
        painter.drawEllipse(face.translated(0.1, 1.1));
    }
    if (enabled) {
        // Light where y is least in the design (the bottom), dark at the top.
        QLinearGradient gradient(face.bottomLeft(), face.topLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.992f, 0.992f, 0.992f));
        gradient.setColorAt(0.43, QColor::fromRgbF(0.857f, 0.857f, 0.857f));
        gradient.setColorAt(1, QColor::fromRgbF(0.722f, 0.722f, 0.722f));
        painter.setBrush(gradient);
    } else {
        painter.setBrush(QColor::fromRgbF(0.992f, 0.992f, 0.992f));
    }
    painter.setPen(QPen(Qt::black, 0.5));
    painter.drawEllipse(face);

    const QPolygonF triangle = trianglePolygon(size());
    painter.setPen(Qt::NoPen);
    if (enabled) {
        painter.setBrush(QColor::fromRgbF(0.251f, 0.251f, 0.251f));
        // The same trick as the face's rim: a shifted copy goes first and the real triangle covers
        // most of it.
        painter.drawPolygon(triangle.translated(0.1, 1.1));
        QLinearGradient gradient(triangle.boundingRect().bottomLeft(), triangle.boundingRect().topLeft());
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, QColor::fromRgbF(0.251f, 0.251f, 0.251f));
        painter.setBrush(gradient);
    } else {
        painter.setBrush(QColor(Qt::darkGray));
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPolygon(triangle);

    if (isDown()) {
        // A shadow inside the face from its upper edge, fading downward.
        QPainterPath facePath;
        facePath.addEllipse(face);
        painter.save();
        // fillRect paints the whole square around the face; the clip keeps the shade out of its
        // corners. The triangle is already drawn, so it is darkened too.
        painter.setClipPath(facePath);
        QLinearGradient shade(face.topLeft(), face.topLeft() + QPointF(0, face.height() * 0.5));
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.6f));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        painter.fillRect(face, shade);
        painter.restore();
        // The outline is stroked again only after restore() has lifted the clip, which would cut
        // off the outer half of the line.
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(face);
    }
}
