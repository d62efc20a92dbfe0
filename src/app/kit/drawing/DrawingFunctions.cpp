/*
 * Builds rounded paths, fills paths with gradients, fits images into rectangles and renders a red
 * toothed badge with a number. The rounded paths share clampedRadius and appendArc. For the badge,
 * the text is measured first, badgeGeometryForTextSize derives the size and the teeth from it, and
 * badgeImageWithNumber traces the outline, blurs a shadow made from it and paints shadow, badge
 * and text into one image.
 */
#include "kit/drawing/DrawingFunctions.h"

#include "kit/drawing/GMTextMeasurer.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Appends an arc of the circle around centre, with angles measured in the path's own
// coordinates (the point at angle a lies at centre + r (cos a, sin a)).
void appendArc(QPainterPath &path, const QPointF &centre, qreal radius, qreal startDegrees, qreal endDegrees)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const qreal start = qDegreesToRadians(startDegrees);
    // With y growing downwards, 270 degrees is the top of the circle: the cosine is 0 and the sine
    // -1, which gives centre.y - radius.
    const QPointF startPoint(centre.x() + radius * std::cos(start), centre.y() + radius * std::sin(start));
    // An empty path opens at the arc's start. Otherwise a line joins the current point to it, and
    // these lines are the straight sides of the rounded shapes.
    if (path.elementCount() == 0)
        path.moveTo(startPoint);
    else
        path.lineTo(startPoint);
    // Qt's angles run the other way round in these coordinates.
    path.arcTo(box, -startDegrees, -(endDegrees - startDegrees));
}

float clampedRadius(const QRectF &rect, float radius)
{
    // At most half the shorter side, so that opposite corners cannot cross: a 30 by 10 rectangle
    // asked for a radius of 8 gets 5.
    return std::min(radius, float(std::min(rect.width(), rect.height()) * 0.5));
}

const QTextCharFormat &badgeAttributes()
{
    // Built on the first call and shared by reference afterwards.
    static const QTextCharFormat attributes = [] {
        QTextCharFormat format;
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(14);
        font.setBold(true);
        format.setFont(font);
        format.setForeground(Qt::white);
        return format;
    }();
    return attributes;
}

// A shadow's blur: three box passes come close to a Gaussian of the radius.
QImage blurred(const QImage &source, int radius)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return image;
    const int width = image.width();
    const int height = image.height();
    QImage scratch(image.size(), image.format());
    for (int pass = 0; pass < 3; ++pass) {
        // Across into the scratch image, then down back into the image.
        for (int step = 0; step < 2; ++step) {
            const bool horizontal = step == 0;
            const QImage &from = horizontal ? image : scratch;
            QImage &to = horizontal ? scratch : image;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    int sum[4] = {0, 0, 0, 0};
                    int count = 0;
                    // Each pixel reads up to 2 * radius + 1 neighbours in each of six runs, so a
                    // radius of 4 costs up to 54 reads a pixel.
                    for (int d = -radius; d <= radius; ++d) {
                        const int sx = horizontal ? x + d : x;
                        const int sy = horizontal ? y : y + d;
                        // Neighbours outside the image are left out of both sum and count, so
                        // borders do not darken: at x 0 with radius 2 the mean covers three
                        // pixels. The pixel itself is counted, so count is never 0.
                        if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                            continue;
                        const QRgb pixel = from.pixel(sx, sy);
                        sum[0] += qRed(pixel);
                        sum[1] += qGreen(pixel);
                        sum[2] += qBlue(pixel);
                        sum[3] += qAlpha(pixel);
                        ++count;
                    }
                    to.setPixel(x, y, qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count));
                }
            }
        }
    }
    return image;
}

} // namespace

QPainterPath bezierPathWithRoundRectInRect(const QRectF &rect, float radius)
{
    const float r = clampedRadius(rect, radius);
    // The corners of this inner rectangle are the centres of the four arcs.
    const QRectF inner = rect.adjusted(r, r, -r, -r);
    QPainterPath path;
    // Clockwise on screen from the upper end of the left side; closeSubpath draws that side last.
    appendArc(path, QPointF(inner.left(), inner.top()), r, 180, 270);
    appendArc(path, QPointF(inner.right(), inner.top()), r, 270, 360);
    appendArc(path, QPointF(inner.right(), inner.bottom()), r, 0, 90);
    appendArc(path, QPointF(inner.left(), inner.bottom()), r, 90, 180);
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithUpperRoundRectInRect(const QRectF &rect, float radius)
{
    const float r = clampedRadius(rect, radius);
    const QRectF inner = rect.adjusted(r, r, -r, -r);
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.right(), rect.bottom());
    // The angles fall here because this outline runs the other way: along the square bottom, up
    // the right side and leftwards over the top.
    appendArc(path, QPointF(inner.right(), inner.top()), r, 0, -90);
    appendArc(path, QPointF(inner.left(), inner.top()), r, -90, -180);
    path.closeSubpath();
    return path;
}

void fillWithColors(QPainter &painter, const QPainterPath &path, const QList<QColor> &colors,
                    float angleInDegrees)
{
    if (colors.isEmpty())
        return;
    const QRectF bounds = path.boundingRect();
    const qreal angle = qDegreesToRadians(qreal(angleInDegrees));
    // The minus sign makes angles turn counterclockwise on screen: at 90 degrees the first colour
    // is at the bottom and the last at the top. Bounds of 100 by 40 then give a half length of 20.
    const QPointF direction(std::cos(angle), -std::sin(angle));
    // The gradient runs corner to corner of the bounds along its direction.
    const qreal halfLength =
        (std::abs(bounds.width() * direction.x()) + std::abs(bounds.height() * direction.y())) * 0.5;
    const QPointF centre = bounds.center();
    QLinearGradient gradient(centre - direction * halfLength, centre + direction * halfLength);
    // One colour needs its own branch, since the stops divide by size - 1. Three colours land at
    // 0, 0.5 and 1.
    if (colors.size() == 1) {
        gradient.setColorAt(0, colors.first());
        gradient.setColorAt(1, colors.first());
    } else {
        for (int i = 0; i < colors.size(); ++i)
            gradient.setColorAt(qreal(i) / (colors.size() - 1), colors.at(i));
    }
    painter.fillPath(path, gradient);
}

void drawScaledProportionallyInRect(QPainter &painter, const QImage &image, const QRectF &rect,
                                    float fraction)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return;
    // The smaller ratio wins so that the whole image fits: 100 by 50 in a 60 by 60 rectangle
    // scales by 0.6 to 60 by 30 and starts 15 points down.
    const float scale =
        std::min(float(rect.width()) / float(image.width()), float(rect.height()) / float(image.height()));
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QPointF origin(rect.x() + rect.width() * 0.5 - drawn.width() * 0.5,
                         rect.y() + rect.height() * 0.5 - drawn.height() * 0.5);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The fraction multiplies the opacity the caller has already set, and restore() brings that
    // back.
    painter.setOpacity(painter.opacity() * fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, drawn), image);
    painter.restore();
}

GMBadgeGeometry badgeGeometryForTextSize(const QSizeF &textSize)
{
    GMBadgeGeometry geometry;
    geometry.height = float(textSize.height()) + 8;
    const float outer = geometry.height * 0.5f;
    // The length of one tooth at the rim when 28 of them share the full circle, 14 for each round
    // end. The straight edges use the same pitch.
    geometry.step = 2 * outer * kPi / 28;
    const int k =
        std::max(0, int(std::ceil((float(textSize.width()) + 7 - geometry.height) / geometry.step)));
    // Text of 18 by 16 gives height 24, step 2.69 and k = 1, hence 3 teeth an edge and a width of
    // about 32.1. Text 8 wide gives k = 0: no straight edges, a round badge of 24 by 24.
    geometry.teethPerEdge = k > 0 ? k + 2 : 0;
    geometry.width = float(geometry.teethPerEdge) * geometry.step + geometry.height;
    return geometry;
}

qreal GMDevicePixelRatio(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    // Under redirected painting the engine's device is the one that receives the pixels, so it is
    // asked before the painter's own.
    const QPaintDevice *device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

QImage badgeImageWithNumber(int number, qreal devicePixelRatio)
{
    const QString text = QString::number(number);
    const QSizeF textSize = GMTextMeasurer::sizeWithAttributes(text, badgeAttributes());
    const GMBadgeGeometry geometry = badgeGeometryForTextSize(textSize);
    const float W = geometry.width;
    const float H = geometry.height;
    const float R = H * 0.5f;
    // The notches between the teeth are 2 points deep, on the straight edges too.
    const float r = R - 2;
    const float cy = H * 0.5f;
    const float step = geometry.step;
    const int m = geometry.teethPerEdge;

    // The outline is built with y upwards, then turned over into the image's coordinates.
    QPainterPath path;
    const QPointF right(W - R, cy);
    const QPointF left(R, cy);
    auto pointAt = [](const QPointF &centre, float radius, float angle) {
        return QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    };
    path.moveTo(W - R, cy + R);
    for (int i = 0; i < 14; ++i) {
        // Each step adds a notch and then a tip. For i = 0 they lie at 13/28 and 12/28 of pi; the
        // tip for i = 13 lies at -pi/2, the lowest point of the right end.
        const float a = (float(2 * i + 1) / -28.0f + 0.5f) * kPi;
        path.lineTo(pointAt(right, r, a));
        path.lineTo(pointAt(right, R, a - kPi / 28));
    }
    // The teeth of the bottom edge run left. They cover m * step = W - H, the distance between the
    // two circle centres, so the last tip meets the left end's lowest point.
    for (int i = 0; i < m; ++i) {
        path.lineTo(path.currentPosition() + QPointF(-step / 2, 2));
        path.lineTo(path.currentPosition() + QPointF(-step / 2, -2));
    }
    // Counting on from 14 continues the same angles, from -pi/2 round to -3 pi/2, the top of the
    // left end.
    for (int i = 14; i < 28; ++i) {
        const float a = (float(2 * i + 1) / -28.0f + 0.5f) * kPi;
        path.lineTo(pointAt(left, r, a));
        path.lineTo(pointAt(left, R, a - kPi / 28));
    }
    for (int i = 0; i < m; ++i) {
        path.lineTo(path.currentPosition() + QPointF(step / 2, -2));
        path.lineTo(path.currentPosition() + QPointF(step / 2, 2));
    }
    path.closeSubpath();
    // Maps y to H - y.
    QTransform upsideDown;
    upsideDown.translate(0, H);
    upsideDown.scale(1, -1);
    const QPainterPath outline = upsideDown.map(path);

    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int margin = kGMBadgeShadowMargin;
    const QSize pixelSize(int(std::ceil((std::ceil(W) + 2 * margin) * ratio)),
                          int(std::ceil((std::ceil(H) + 2 * margin) * ratio)));
    const auto canvas = [&] {
        QImage blank(pixelSize, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    };
    QImage image = canvas();

    // Shadow: black at half alpha, one point right and down, blurred by 2, drawn in pixels.
    QImage shadow = canvas();
    {
        // The block ends this painter before blurred() reads the image.
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(margin, margin);
        painter.fillPath(outline.translated(1, 1), QColor(0, 0, 0, 128));
    }
    QPainter painter(&image);
    // The shadow is already in device pixels, so it is drawn before scale() is set; its blur grows
    // with the ratio, to 3 pixels at 1.5.
    painter.drawImage(0, 0, blurred(shadow, int(std::lround(2 * ratio))));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.translate(margin, margin);
    painter.fillPath(outline, Qt::red);

    // The text box {0, -6, W, H + 10} inset by 2 and 4 (y upwards): the text hangs from the top.
    painter.setPen(Qt::white);
    GMTextMeasurer::drawWithAttributes(painter, text, badgeAttributes(), QRectF(2, 0, W - 4, H + 2),
                                       Qt::AlignHCenter);
    painter.end();
    // Set after the drawing, so that scale() alone did the scaling above; from here on the image
    // reports its size in points.
    image.setDevicePixelRatio(ratio);
    return image;
}
