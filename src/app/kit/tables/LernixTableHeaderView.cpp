/*
 * Keeps one context menu for the header and routes its commands to the delegate. A context click
 * stores the logical column under the mouse before the menu pops up, and the single-column
 * commands read that stored index later, so they depend on the click having come first. While no
 * delegate is set, the commands go to a shared one whose methods do nothing.
 */
#include "kit/tables/LernixTableHeaderView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/MenuExtensions.h"
#include "kit/tables/LernixTableViewProtocols.h"
#include "kit/tables/TableViewStateFunctions.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

LernixTableHeaderViewDelegate &emptyDelegate()
{
    static LernixTableHeaderViewDelegate delegate;
    return delegate;
}

} // namespace

LernixTableHeaderView::LernixTableHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_menu(std::make_unique<QMenu>(QString()))
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    addItemWithTitle(m_menu.get(), GMLocalizedString("Auto Size Column"), this, "autoSizeColumn");
    addItemWithTitle(m_menu.get(), GMLocalizedString("Auto Size All Columns"), this, "autoSizeAllColumns");
    m_menu->addSeparator();
    addItemWithTitle(m_menu.get(), GMLocalizedString("Delete Column Contents"), this, "deleteColumnContents");
}

LernixTableHeaderView::~LernixTableHeaderView() = default;

QAbstractItemView *LernixTableHeaderView::tableView() const
{
    // Null when the direct parent is not an item view; the delegate is then handed that null.
    return qobject_cast<QAbstractItemView *>(parentWidget());
}

QMenu *LernixTableHeaderView::menuForEvent(QContextMenuEvent *event)
{
    // The index outlives the menu. A null event, or a click where no section lies, gives -1, which
    // makes the single-column commands do nothing.
    m_currentColumnIndex = event ? logicalIndexAt(event->pos()) : -1;
    return m_menu.get();
}

void LernixTableHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    menuForEvent(event)->popup(event->globalPos());
    event->accept();
}

void LernixTableHeaderView::autoSizeColumn(QObject *)
{
    if (m_currentColumnIndex >= 0)
        (m_delegate ? *m_delegate : emptyDelegate())
            .tableViewAutoSizeTableColumn(tableView(), m_currentColumnIndex);
}

void LernixTableHeaderView::autoSizeAllColumns(QObject *)
{
    // The list is built before the loop starts and leaves out hidden columns, so resizing does not
    // disturb the iteration.
    for (int column : tableColumns(this))
        (m_delegate ? *m_delegate : emptyDelegate()).tableViewAutoSizeTableColumn(tableView(), column);
}

void LernixTableHeaderView::deleteColumnContents(QObject *)
{
    if (m_currentColumnIndex >= 0)
        (m_delegate ? *m_delegate : emptyDelegate())
            .tableViewDeleteContentsOfTableColumn(tableView(), m_currentColumnIndex);
}
