#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Paths, gradients, proportional image drawing and the count badge. Coordinates are the
// painter's, y growing downwards.

// A rounded rectangle; a radius over half the shorter side becomes that half.
QPainterPath bezierPathWithRoundRectInRect(const QRectF &rect, float radius);
// Rounded at the top corners, square at the bottom ones.
QPainterPath bezierPathWithUpperRoundRectInRect(const QRectF &rect, float radius);

// Fills the path with a linear gradient through the colours, evenly spaced, at the angle
// (degrees, counter-clockwise from the positive x axis as seen on screen; 90 runs upwards).
void fillWithColors(QPainter &painter, const QPainterPath &path, const QList<QColor> &colors,
                    float angleInDegrees);

// Draws the whole image scaled to fit rect, keeping its proportions, centred, with the opacity.
void drawScaledProportionallyInRect(QPainter &painter, const QImage &image, const QRectF &rect,
                                    float fraction);

// The device pixel ratio the painter draws at: the ratio of the device its engine paints on,
// which for a widget rendered elsewhere is the target's, not the widget's. Drawn images are made
// at this ratio so that they are sharp on every screen.
qreal GMDevicePixelRatio(const QPainter &painter);

// The red serrated badge with the number, as on the drag image of several words, at the device
// pixel ratio (the image carries it). The badge lies kGMBadgeShadowMargin points inside the
// image on every side, so its soft shadow is whole.
QImage badgeImageWithNumber(int number, qreal devicePixelRatio = 1.0);
constexpr int kGMBadgeShadowMargin = 6;

// The badge's geometry for a text size: height, width and teeth on each straight edge.
struct GMBadgeGeometry
{
    float height = 0;
    float width = 0;
    float step = 0;
    int teethPerEdge = 0;
};
GMBadgeGeometry badgeGeometryForTextSize(const QSizeF &textSize);
