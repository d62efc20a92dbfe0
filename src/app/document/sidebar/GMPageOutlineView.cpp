/*
 * Paints the extras at the right edge of the sidebar's rows over what the base class draws, and
 * turns a click on a start button into a callback. Painting and hit testing take the button's
 * place from the same helper, so a change of its geometry reaches both. The start button exists
 * for the user only while a start callback is set: without one it is neither drawn nor clickable.
 */
#include "document/sidebar/GMPageOutlineView.h"

#include "document/sidebar/GMPageOutlineModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kStartButtonSize = 22;

// Works from the right edge inwards and centres vertically. A row 200 wide and 30 high at the
// origin has right() 199 and centre y 14, so the button starts at x 171, y 3.
QRect startButtonRectInRow(const QRect &row)
{
    return QRect(row.right() - kStartButtonSize - 6, row.center().y() - kStartButtonSize / 2,
                 kStartButtonSize, kStartButtonSize);
}

} // namespace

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
    // The end is reported once the base call has returned, whatever came of the drag, so a
    // cancelled one is reported too.
    LernixOutlineView::startDrag(supportedActions);
    if (m_dragEnded)
        m_dragEnded();
}

QRect GMPageOutlineView::startButtonRect(const QModelIndex &row) const
{
    if (GMPageOutlineModel::kindOf(row) != GMPageOutlineModel::Kind::Preset || !row.isValid())
        return {};
    const QRect rect = visualRect(row);
    if (!rect.isValid())
        return {};
    // visualRect() begins after the row's indentation, so only its top and height are used. The
    // full viewport width puts the button where drawRow() paints it.
    return startButtonRectInRow(QRect(0, rect.top(), viewport()->width(), rect.height()));
}

void GMPageOutlineView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex row = indexAt(event->position().toPoint());
    if (m_startTraining && event->button() == Qt::LeftButton &&
        startButtonRect(row).contains(event->position().toPoint())) {
        // Returning before the base class sees the press keeps the row from being selected or
        // dragged by it.
        event->accept();
        m_startTraining(row);
        return;
    }
    LernixOutlineView::mousePressEvent(event);
}

void GMPageOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    LernixOutlineView::drawRow(painter, option, index);
    if (GMPageOutlineModel::kindOf(index) == GMPageOutlineModel::Kind::Preset && m_startTraining) {
        const QRectF button = startButtonRectInRow(option.rect);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The selected row already has the highlight colour as background, so disc and triangle
        // swap their colours there to stay visible.
        QColor fill = palette().color(selected ? QPalette::HighlightedText : QPalette::Highlight);
        painter->setBrush(fill);
        painter->drawEllipse(button);
        // A play triangle, a little right of the centre so that it looks centred.
        const QPointF centre = button.center() + QPointF(1.5, 0);
        // For the 22 pixel button this is 4.84, which makes the triangle about 10.2 wide and 11.1
        // high.
        const qreal half = button.height() * 0.22;
        QPainterPath play;
        play.moveTo(centre + QPointF(-half, -half * 1.15));
        play.lineTo(centre + QPointF(half * 1.1, 0));
        play.lineTo(centre + QPointF(-half, half * 1.15));
        play.closeSubpath();
        painter->setBrush(palette().color(selected ? QPalette::Highlight : QPalette::HighlightedText));
        painter->drawPath(play);
        painter->restore();
        return;
    }
    const QVariant count = index.data(GMPageOutlineModel::WordCountRole);
    // Only a missing count leaves the badge out; a valid count of 0 is drawn as "0".
    if (!count.isValid())
        return;
    const QString text = QString::number(count.toLongLong());
    QRect badge = option.rect.adjusted(0, 3, -6, -3);
    // Ten pixels beyond the text leave about five on either side, and the badge grows to the left
    // as the number gets longer.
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
