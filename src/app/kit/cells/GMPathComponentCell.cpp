/*
 * Measures and draws one path component: optional icon, title and trailing arrow. widthForTitle
 * and titleRectForBounds use the same paddings, icon room and overlap, so a cell given the width
 * it asked for has just enough room for its title; a change to one must be made in the other.
 * Position and highlight decide the font, so they should be set before measuring.
 */
#include "kit/cells/GMPathComponentCell.h"

#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/drawing/ImageFunctions.h"

#include <QPainter>
#include <QPalette>

namespace {

constexpr qreal kTitlePadding = 6;
constexpr qreal kImageSize = 16;
constexpr qreal kImageSpacing = 4;

QTextCharFormat titleAttributes(const QFont &font, const QColor &color)
{
    QTextCharFormat attributes;
    attributes.setFont(font);
    attributes.setForeground(color);
    return attributes;
}

} // namespace

void GMPathComponentCell::setPosition(bool first, bool last)
{
    m_firstItem = first;
    m_lastItem = last;
}

QFont GMPathComponentCell::drawnFont() const
{
    QFont font = m_font;
    // Sets the weight both ways: a component that isn't highlighted is drawn plain even if the
    // font it was given is bold.
    font.setBold(isHighlighted());
    return font;
}

qreal GMPathComponentCell::widthForTitle() const
{
    // Measured in the font it is drawn in: a bold last component is wider than a plain one.
    const qreal image = m_image.isNull() ? 0 : kImageSize + kImageSpacing;
    // With an icon and a title 50 wide this is 6 + 20 + 50 + 6 + 12 = 94. The black passed for
    // measuring has no effect on the width.
    return kTitlePadding + image +
           GMTextMeasurer::widthWithAttributes(m_title, titleAttributes(drawnFont(), Qt::black)) +
           kTitlePadding + kOverlapAmount;
}

QRectF GMPathComponentCell::imageRectForBounds(const QRectF &bounds) const
{
    if (m_image.isNull())
        return {};
    // The icon's square keeps its size whatever the bounds: in a height of 22 it starts 3 below
    // the top.
    return {bounds.x() + kTitlePadding, bounds.y() + (bounds.height() - kImageSize) * 0.5, kImageSize,
            kImageSize};
}

QRectF GMPathComponentCell::titleRectForBounds(const QRectF &bounds) const
{
    const QSizeF size = GMTextMeasurer::sizeWithAttributes(m_title, titleAttributes(drawnFont(), Qt::black));
    const qreal image = m_image.isNull() ? 0 : kImageSize + kImageSpacing;
    // Undoes widthForTitle: a width of 94 with an icon leaves 94 - 12 - 20 - 12 = 50 for the
    // title, starting at x + 26. Bounds too narrow give width 0 rather than a negative one.
    QRectF rect(bounds.x() + kTitlePadding + image, 0,
                std::max<qreal>(0, bounds.width() - 2 * kTitlePadding - image - kOverlapAmount),
                size.height());
    // A title taller than the bounds sticks out equally above and below.
    rect.moveTop(bounds.y() + (bounds.height() - size.height()) * 0.5);
    return rect;
}

void GMPathComponentCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame,
                                                const QPalette &palette) const
{
    // Saved because the smoothing hint set for the icon would otherwise stay on the caller's
    // painter.
    painter.save();
    if (!m_image.isNull()) {
        // Scaled with its proportions kept, so a wide icon is not squeezed.
        const QRectF well = imageRectForBounds(frame);
        // A 32 by 16 icon becomes 16 by 8, centred in the square; a smaller icon is enlarged to
        // fit.
        QSizeF drawn = m_image.deviceIndependentSize().scaled(well.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), drawn);
        target.moveCenter(well.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
    const QColor labelColor = palette.color(QPalette::WindowText);
    // Uses the same drawnFont as the measuring, so the text fits the rectangle worked out for it.
    GMTextMeasurer::drawWithAttributes(painter, m_title, titleAttributes(drawnFont(), labelColor),
                                       titleRectForBounds(frame));
    painter.restore();
}

void GMPathComponentCell::drawNavigationBarBackgroundWithFrame(QPainter &painter, const QRectF &frame) const
{
    if (m_lastItem)
        return;
    // Asked for at the painter's pixel ratio. The arrow fills a 6 by 14 box that starts 12 from
    // the right edge, inside the overlap that titleRectForBounds keeps free: in a frame 94 wide
    // from x 0 it spans 82 to 88.
    const QImage arrow =
        GMNamedImage(QStringLiteral("GMPathControl-ArrowRight"), GMDevicePixelRatio(painter));
    if (arrow.isNull())
        return;
    // The arrow's y leaves out the frame's own y, as the path bar has always drawn it.
    painter.drawImage(QRectF(frame.x() + frame.width() - 12, frame.height() * 0.5 - 7, 6, 14), arrow);
}
