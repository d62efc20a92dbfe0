#include "kit/tables/LernixFlaggedTableColumn.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace {

// Shows the row's flag or label picture alone, centred, at its own scale.
// The cell has nothing to edit, so it never shows the focus frame.
class ImageCell : public QStyledItemDelegate
{
public:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        background.state &= ~QStyle::State_HasFocus;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (image.isNull())
            return;
        const QSizeF size = image.deviceIndependentSize();
        const QRectF cell(option.rect);
        // Whole points, so the picture's pixels meet the screen's.
        const QPointF origin(std::floor(cell.x() + (cell.width() - size.width()) / 2),
                             std::floor(cell.y() + (cell.height() - size.height()) / 2));
        painter->drawImage(QRectF(origin, size), image);
    }
};

} // namespace

QAbstractItemDelegate *LernixFlaggedTableColumn::dataCellForRow(int)
{
    if (!dataCell())
        setDataCell(std::make_unique<ImageCell>());
    return dataCell();
}
