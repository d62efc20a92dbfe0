/*
 * Draws a row as a picture slice on the left and the normal delegate text in what remains. The
 * picture is looked up per index, so sizing, painting and editing all start from imageForIndex.
 * With a picture, all three reckon the slice as its width in points, rounded up, plus 4; a change
 * to that sum in one place has to be made in the others. Subclasses move the picture through
 * pictureRect and choose wrapping through drawsFlaggedText.
 */
#include "kit/cells/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

namespace {

// Accepts a QImage, QPixmap or QIcon as the decoration. Other types, such as a colour, give a null
// image, which callers treat as no decoration.
QImage decorationImage(const QModelIndex &index)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.metaType().id() == QMetaType::QImage)
        return decoration.value<QImage>();
    if (decoration.metaType().id() == QMetaType::QPixmap)
        return decoration.value<QPixmap>().toImage();
    if (decoration.metaType().id() == QMetaType::QIcon) {
        const QIcon icon = decoration.value<QIcon>();
        const auto sizes = icon.availableSizes();
        // An icon may report no sizes, and then 16 by 16 is requested; otherwise the first
        // reported size is used.
        return icon.pixmap(sizes.isEmpty() ? QSize(16, 16) : sizes.first()).toImage();
    }
    return {};
}

void drawText(const QStyledItemDelegate &delegate, QPainter *painter, const QStyleOptionViewItem &option,
              const QModelIndex &index, const QRect &textRect, bool wrap)
{
    QStyleOptionViewItem textOption = option;
    textOption.rect = textRect;
    textOption.icon = QIcon();
    textOption.features &= ~QStyleOptionViewItem::HasDecoration;
    textOption.decorationSize = QSize();
    if (wrap)
        textOption.features |= QStyleOptionViewItem::WrapText;
    else
        textOption.textElideMode = Qt::ElideRight;
    // The qualified call goes straight to the base class. A plain paint() would be dispatched to
    // ImageAndTextCell::paint, which calls this function, and recurse without end.
    delegate.QStyledItemDelegate::paint(painter, textOption, index);
}

} // namespace

ImageAndTextCell::ImageAndTextCell(QObject *parent) : QStyledItemDelegate(parent) {}

void ImageAndTextCell::setImage(const QImage &image)
{
    // Copies of a QImage share a cache key until one is modified, so this compares identity and
    // not pixels. No repaint is requested here; the new picture shows at the next paint.
    if (image.cacheKey() != m_image.cacheKey())
        m_image = image;
}

QImage ImageAndTextCell::imageForIndex(const QModelIndex &index) const
{
    const QImage decoration = decorationImage(index);
    return decoration.isNull() ? m_image : decoration;
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem textOption = option;
    textOption.features &= ~QStyleOptionViewItem::HasDecoration;
    QSize size = QStyledItemDelegate::sizeHint(textOption, index);
    const QImage image = imageForIndex(index);
    // A picture 15.5 points wide adds 16 + 4 = 20; a row without one still gets 4 points of
    // margin.
    size.rwidth() += image.isNull() ? 4 : int(std::ceil(image.deviceIndependentSize().width())) + 4;
    return size;
}

// Two points from the left and centred vertically, with the offset rounded up to whole points: a
// 12 point picture in a 17 point frame sits ceil(2.5) = 3 below the top. The picture is not
// shrunk, so one taller than the frame starts above it.
QRectF ImageAndTextCell::imageRectForFrame(const QRectF &frame, const QSizeF &imageSize)
{
    return {frame.x() + 2, frame.y() + std::ceil((frame.height() - imageSize.height()) * 0.5),
            imageSize.width(), imageSize.height()};
}

QRect ImageAndTextCell::editingFrameForCellFrame(const QRect &frame, const QImage &image)
{
    const int slice = image.isNull() ? 4 : int(std::ceil(image.deviceIndependentSize().width())) + 4;
    return frame.adjusted(slice, 0, 0, 0);
}

void ImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // Only the row's background brush is read from this copy; the text is drawn from the untouched
    // option.
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    const QImage image = imageForIndex(index);
    QRect textRect = option.rect;
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        const QRect slice(option.rect.x(), option.rect.y(), int(std::ceil(size.width())) + 4,
                          option.rect.height());
        // The base class paints only the narrowed text rectangle, so the row's background has to
        // be carried into the slice here.
        if (styled.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(slice, styled.backgroundBrush);
        painter->drawImage(pictureRect(slice, size), image);
        // QRect::right() is the last column inside the rectangle, hence the + 1. A slice at x = 10
        // that is 20 wide ends at 29 and the text starts at 30.
        textRect.setLeft(slice.right() + 1);
    }
    drawText(*this, painter, option, index, textRect, drawsFlaggedText());
}

QRectF ImageAndTextCell::pictureRect(const QRectF &slice, const QSizeF &imageSize) const
{
    return imageRectForFrame(slice, imageSize);
}

void ImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    // Narrowing the rectangle before the base class places the editor keeps the picture visible
    // while the text is edited.
    QStyleOptionViewItem narrowed = option;
    narrowed.rect = editingFrameForCellFrame(option.rect, imageForIndex(index));
    QStyledItemDelegate::updateEditorGeometry(editor, narrowed, index);
}
