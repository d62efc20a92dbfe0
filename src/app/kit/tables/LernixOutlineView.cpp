/*
 * Routes the outline's copy, cut, paste and delete to data source callbacks; an action whose
 * callback is unset does nothing. The copy, cut and paste keys first pass validateAction, which
 * validateMenuItem also uses for menu items. The slots that need a selection check it again
 * themselves, but paste() does not ask whether a paste is possible.
 */
#include "kit/tables/LernixOutlineView.h"

#include "kit/MenuExtensions.h"
#include "kit/tables/LernixDeletableTableView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Walks the tree depth first, each row before its children, so the result has the order on screen
// whatever order the rows were selected in. Children of a collapsed item are passed over even if
// they are selected. With A open over A1 and B after it, selecting B and then A1 gives A1, B.
void collectSelected(const QTreeView *outline, const QModelIndex &parent,
                     const QItemSelectionModel *selection, QModelIndexList &items)
{
    const QAbstractItemModel *model = outline->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (selection->isRowSelected(row, parent))
            items.append(child);
        if (outline->isExpanded(child))
            collectSelected(outline, child, selection, items);
    }
}

} // namespace

LernixOutlineView::LernixOutlineView(QWidget *parent) : QTreeView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

LernixOutlineView::~LernixOutlineView() = default;

QModelIndexList LernixOutlineView::selectedItems() const
{
    QModelIndexList items;
    if (model() && selectionModel())
        collectSelected(this, rootIndex(), selectionModel(), items);
    return items;
}

void LernixOutlineView::copy(QObject *)
{
    if (numberOfSelectedRows() > 0 && m_dataSource.outlineViewWriteItems)
        m_dataSource.outlineViewWriteItems(this, selectedItems(), QGuiApplication::clipboard());
}

void LernixOutlineView::cut(QObject *sender)
{
    // Copy comes first, as the items must still be there to be written.
    copy(sender);
    deleteSelection(sender);
}

void LernixOutlineView::paste(QObject *)
{
    if (m_dataSource.outlineViewPasteFromPasteboard)
        m_dataSource.outlineViewPasteFromPasteboard(this, QGuiApplication::clipboard());
}

void LernixOutlineView::deleteSelection(QObject *)
{
    if (numberOfSelectedRows() > 0 && m_dataSource.deleteSelectedRowsInOutlineView)
        m_dataSource.deleteSelectedRowsInOutlineView(this);
}

bool LernixOutlineView::validateAction(const QByteArray &action) const
{
    if (action == "copy" || action == "cut" || action == "deleteSelection")
        return numberOfSelectedRows() > 0;
    if (action == "paste")
        return m_dataSource.outlineViewCanPasteFromPasteboard
                   ? m_dataSource.outlineViewCanPasteFromPasteboard(const_cast<LernixOutlineView *>(this),
                                                                    QGuiApplication::clipboard())
                   : true;
    // Names not handled above count as valid.
    return true;
}

bool LernixOutlineView::validateMenuItem(const QAction *item) const
{
    return validateAction(actionOfItem(item));
}

void LernixOutlineView::keyPressEvent(QKeyEvent *event)
{
    if (LernixDeletableTableView::isDeleteKey(event)) {
        deleteSelection(this);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Right) {
        emit contentFirstResponderRequested();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste)) {
        const QByteArray action = event->matches(QKeySequence::Copy)  ? "copy"
                                  : event->matches(QKeySequence::Cut) ? "cut"
                                                                      : "paste";
        if (validateAction(action))
            sendAction(action, this, this);
        // Accepted even when the action was refused; otherwise Qt's own handling of the Copy key
        // would put the current item's text on the clipboard.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
