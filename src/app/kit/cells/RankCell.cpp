/*
 * Turns a cell's number into a striped bar drawn over the style's usual row background. paint
 * reads the display value, clamps it and passes it to drawInteriorWithFrame, which takes its
 * rectangle from barRectForFrame. Neither of those two clamps again, so direct callers must pass 0
 * to 1 to keep the bar inside its frame.
 */
#include "kit/cells/RankCell.h"

#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/ImageFunctions.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

RankCell::RankCell(QObject *parent) : QStyledItemDelegate(parent) {}

QImage RankCell::patternImage(qreal devicePixelRatio)
{
    return GMNamedImage(QStringLiteral("stripe"), devicePixelRatio);
}

// Not clamped: a value of 1.7 comes back as 1.7, and only what is not a number becomes 0.
float RankCell::floatValue(const QVariant &objectValue)
{
    bool ok = false;
    const float value = objectValue.toFloat(&ok);
    return ok ? value : 0.0f;
}

QVariant RankCell::valueForFloat(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

QRectF RankCell::barRectForFrame(const QRectF &frame, float value, ControlSize size)
{
    const qreal vertical = size == SmallControlSize ? 4 : 3;
    const QRectF inset = frame.adjusted(3, vertical, -3, -vertical);
    // Whole points, and at least 1, so that a value of 0 still shows a sliver.
    const qreal width = std::max<qreal>(1, std::floor(value * inset.width()));
    QRectF slice(inset.x(), inset.y(), width, inset.height());
    if (slice.height() > 13) {
        // Limits the bar to 13 points, centred. In a frame 30 high the regular inset is 24, so the
        // top is 3 + 12 - 6.5 = 8.5. setY moves the top edge and leaves the bottom where it was,
        // so the height has to be set afterwards.
        slice.setY(slice.y() + slice.height() * 0.5 - 6.5);
        slice.setHeight(13);
    }
    return slice;
}

void RankCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, float value) const
{
    // The pattern in device pixels, scaled back to points by the brush itself, so the stripes
    // are sharp at every scale and tile the same way.
    const qreal ratio = GMDevicePixelRatio(painter);
    QImage pattern = patternImage(ratio);
    pattern.setDevicePixelRatio(1);
    QBrush brush(pattern);
    // At a ratio of 2, a tile 16 pixels wide covers 8 points.
    brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.fillRect(barRectForFrame(frame, value, m_controlSize), brush);
}

void RankCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Keeps the style from printing the number under the bar.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    painter->save();
    drawInteriorWithFrame(*painter, option.rect,
                          std::clamp(floatValue(index.data(Qt::DisplayRole)), 0.0f, 1.0f));
    painter->restore();
}
