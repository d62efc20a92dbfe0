/*
 * Hands the deletion of selected rows to a data source callback and draws chosen columns with
 * cells that belong to column objects. The view owns the columns, while Qt keeps only plain
 * pointers to the cells, so a cell is taken off the view before its column is destroyed.
 */
#include "kit/tables/LernixDeletableTableView.h"

#include "kit/tables/LernixTableColumn.h"

#include <QKeyEvent>
#include <algorithm>

LernixDeletableTableView::LernixDeletableTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

LernixDeletableTableView::~LernixDeletableTableView()
{
    // The cells go with their columns; the view must not draw with them after that.
    for (const auto &[logical, column] : m_columns)
        setItemDelegateForColumn(logical, nullptr);
}

void LernixDeletableTableView::setTableColumn(int logicalIndex, std::unique_ptr<LernixTableColumn> column)
{
    setItemDelegateForColumn(logicalIndex, nullptr);
    if (!column) {
        m_columns.erase(logicalIndex);
        return;
    }
    // The column must know its table before it is asked for its cell, since a column may set up
    // the cell from the table.
    column->setTableView(this);
    setItemDelegateForColumn(logicalIndex, column->dataCellForRow(-1));
    m_columns[logicalIndex] = std::move(column);
}

LernixTableColumn *LernixDeletableTableView::tableColumn(int logicalIndex) const
{
    const auto found = m_columns.find(logicalIndex);
    return found == m_columns.end() ? nullptr : found->second.get();
}

QList<int> LernixDeletableTableView::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // There is one index per selected cell, so a row can come up once for each column: cells
    // (5,0), (5,1) and (2,0) give 2, 5.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool LernixDeletableTableView::isDeleteKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

void LernixDeletableTableView::deleteSelection(QObject *)
{
    if (numberOfSelectedRows() > 0 && m_dataSource.deleteSelectedRowsInTableView)
        m_dataSource.deleteSelectedRowsInTableView(this);
}

void LernixDeletableTableView::keyPressEvent(QKeyEvent *event)
{
    if (isDeleteKey(event)) {
        deleteSelection(nullptr);
        // Accepted even when nothing was deleted, so the key goes no further.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
