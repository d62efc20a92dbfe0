#include "document/sidebar/GMPageOutlineView.h"

#include "document/sidebar/GMPageOutlineModel.h"

#include <QPainter>

GMPageOutlineView::GMPageOutlineView(QWidget *parent) : LernixOutlineView(parent)
{
    setObjectName(QStringLiteral("pageOutlineView"));
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
}

void GMPageOutlineView::startDrag(Qt::DropActions supportedActions)
{
    LernixOutlineView::startDrag(supportedActions);
    if (m_dragEnded)
        m_dragEnded();
}

void GMPageOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    LernixOutlineView::drawRow(painter, option, index);
    const QVariant count = index.data(GMPageOutlineModel::WordCountRole);
    if (!count.isValid())
        return;
    const QString text = QString::number(count.toLongLong());
    QRect badge = option.rect.adjusted(0, 3, -6, -3);
    const int width = option.fontMetrics.horizontalAdvance(text) + 10;
    badge.setLeft(badge.right() - width);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    QColor fill = palette().color(selected ? QPalette::HighlightedText : QPalette::Dark);
    fill.setAlpha(selected ? 90 : 200);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Base));
    painter->drawText(badge, Qt::AlignCenter, text);
    painter->restore();
}
