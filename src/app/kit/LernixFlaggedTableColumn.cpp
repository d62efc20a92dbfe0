/*
 * Supplies a delegate that shows an item's decoration centred and without text. It is created on
 * the first request that finds no data cell and stored in the column, so rows share it.
 */
#include "kit/LernixFlaggedTableColumn.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Shows the row's decoration alone, centred.
class ImageCell : public QStyledItemDelegate
{
public:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base call fills the text from the model, so the clearing must follow it.
        option->text.clear();
        option->displayAlignment = Qt::AlignCenter;
        option->decorationAlignment = Qt::AlignCenter;
        option->decorationPosition = QStyleOptionViewItem::Top;
    }
};

} // namespace

QAbstractItemDelegate *LernixFlaggedTableColumn::dataCellForRow(int)
{
    if (!dataCell())
        setDataCell(std::make_unique<ImageCell>());
    return dataCell();
}
