#pragma once

#include <QImage>
#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QVariant>
#include <functional>

class GMKitDocument;
class LernixDeletableTableView;
class LernixOutlineView;
class LernixTableHeaderView;
class LernixTableView;
class QAbstractItemView;
class QClipboard;
class QContextMenuEvent;
class QMenu;
class QMimeData;
class QObject;

// The partners of the word list's views. A view checks that a function is set before it
// calls it, so every one is optional; the document window's controllers set those they
// answer. Rows are the model's row numbers, ascending; the pasteboard is the clipboard.

// The data source of a deletable table and of the word table.
struct LernixTableViewDataSource
{
    std::function<void(LernixDeletableTableView *table)> deleteSelectedRowsInTableView;
    // Copy (and writing the rows of a drag); the answer is not used by the table.
    std::function<bool(LernixTableView *table, const QList<int> &rows, QClipboard *pasteboard)>
        tableViewWriteRowsWithIndexes;
    std::function<void(LernixTableView *table, QClipboard *pasteboard)> tableViewPasteFromPasteboard;
    // Unset: Paste is enabled.
    std::function<bool(LernixTableView *table, QClipboard *pasteboard)> tableViewCanPasteFromPasteboard;
    // What a drag of the rows carries; unset or null: the model's data of the rows.
    std::function<QMimeData *(LernixTableView *table, const QList<int> &rows)> tableViewMimeDataForRows;
    // A drop on the row (onRow) or above it (the row count: below the last row). The answer is
    // the operation the drop would do, Qt::IgnoreAction for none. Unset: the table takes no drops.
    std::function<Qt::DropAction(LernixTableView *table, const QMimeData *data, int row, bool onRow,
                                 Qt::DropAction proposed)>
        tableViewValidateDrop;
    std::function<bool(LernixTableView *table, const QMimeData *data, int row, bool onRow,
                       Qt::DropAction action)>
        tableViewAcceptDrop;
    // The badge drawn on the drag image of the rows; a null image for none.
    std::function<QImage(LernixTableView *table, const QList<int> &rows)>
        tableViewDragImageBadgeForRowIndexes;
    // The document whose languages decide which columns are spoken.
    std::function<GMKitDocument *()> document;
    // The value of a cell, by column identifier; unset: the model's display text.
    std::function<QVariant(LernixTableView *table, const QString &columnIdentifier, int row)>
        tableViewObjectValueForTableColumn;
};

// The delegate of the word table (and of the preset list, whose cells ask it for the document).
struct LernixTableViewDelegate
{
    // Space with one selected row. Unset: Space goes to the normal key handling.
    std::function<void(QObject *sender)> showWordImageFullscreen;
    // Unset: the table's normal context menu (none).
    std::function<QMenu *(LernixTableView *table, QContextMenuEvent *event)> tableViewMenuForEvent;
    std::function<GMKitDocument *()> document;
};

// The data source of the sidebar outline. Items are the model's indexes of column 0.
struct LernixOutlineViewDataSource
{
    std::function<bool(LernixOutlineView *outline, const QModelIndexList &items, QClipboard *pasteboard)>
        outlineViewWriteItems;
    std::function<void(LernixOutlineView *outline, QClipboard *pasteboard)> outlineViewPasteFromPasteboard;
    // Unset: Paste is enabled.
    std::function<bool(LernixOutlineView *outline, QClipboard *pasteboard)> outlineViewCanPasteFromPasteboard;
    std::function<void(LernixOutlineView *outline)> deleteSelectedRowsInOutlineView;
};

// The delegate of the column header. Every method has an empty default, so the header
// calls them without checking. Columns are the model's column numbers.
class LernixTableHeaderViewDelegate
{
public:
    virtual ~LernixTableHeaderViewDelegate() = default;
    virtual void tableViewAutoSizeTableColumn(QAbstractItemView *table, int column)
    {
        Q_UNUSED(table);
        Q_UNUSED(column);
    }
    virtual void tableViewDeleteContentsOfTableColumn(QAbstractItemView *table, int column)
    {
        Q_UNUSED(table);
        Q_UNUSED(column);
    }
    virtual void tableHeaderViewAppendItemsToMenu(LernixTableHeaderView *header, QMenu *menu)
    {
        Q_UNUSED(header);
        Q_UNUSED(menu);
    }
};
