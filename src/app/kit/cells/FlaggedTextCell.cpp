/*
 * Places the flag picture and keeps the cell's editor clear of it. The two static functions hold
 * the geometry, and the overrides feed them the slice, or the option's rectangle and the index's
 * image.
 */
#include "kit/cells/FlaggedTextCell.h"

#include <QWidget>
#include <cmath>

FlaggedTextCell::FlaggedTextCell(QObject *parent) : ImageAndTextCell(parent) {}

QRect FlaggedTextCell::textFrameForCellFrame(const QRect &frame, const QImage &image)
{
    if (image.isNull())
        return frame;
    // A picture 13.5 wide takes ceil(13.5) + 4 = 18 off the right, so a frame of 100 leaves 82.
    return frame.adjusted(0, 0, -(int(std::ceil(image.deviceIndependentSize().width())) + 4), 0);
}

QRectF FlaggedTextCell::flagRectForFrame(const QRectF &frame, const QSizeF &imageSize)
{
    // The image's bottom at the middle plus half its height: centred, rounded down.
    const qreal bottom = frame.y() + std::floor((frame.height() + imageSize.height()) * 0.5);
    // With y 10, height 20 and a picture 13 high, the bottom is 10 + floor(16.5) = 26 and the top
    // 13.
    return {frame.x() + 2, bottom - imageSize.height(), imageSize.width(), imageSize.height()};
}

QRectF FlaggedTextCell::pictureRect(const QRectF &slice, const QSizeF &imageSize) const
{
    return flagRectForFrame(slice, imageSize);
}

void FlaggedTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // The option is const, so a copy carries the narrowed rectangle, straight to
    // QStyledItemDelegate and past ImageAndTextCell.
    QStyleOptionViewItem narrowed = option;
    narrowed.rect = textFrameForCellFrame(option.rect, imageForIndex(index));
    QStyledItemDelegate::updateEditorGeometry(editor, narrowed, index);
}
