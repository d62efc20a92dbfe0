/*
 * Adjusts the style option that the base delegate paints from, so no drawing code is needed here.
 */
#include "kit/cells/ImageTextAndCheckboxCell.h"

ImageTextAndCheckboxCell::ImageTextAndCheckboxCell(QObject *parent) : QStyledItemDelegate(parent) {}

void ImageTextAndCheckboxCell::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Must run first, since it fills the option from the model and would replace the icon set
    // below. Without an icon of its own the cell keeps the model's decoration.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_icon.isNull()) {
        option->icon = QIcon(QPixmap::fromImage(m_icon));
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = m_icon.size();
    }
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
}
