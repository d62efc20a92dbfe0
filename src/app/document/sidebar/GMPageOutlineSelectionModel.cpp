/*
 * Lets the base class apply a selection change, then corrects the result where it breaks the
 * sidebar's rules and reports once. The base class can emit selectionChanged for the uncorrected
 * state too, so only the m_didChange callback stands for a settled selection. While m_adjusting is
 * set, changes pass unfiltered and unreported.
 */
#include "document/sidebar/GMPageOutlineSelectionModel.h"

#include "document/sidebar/GMPageOutlineModel.h"

#include <QSet>

namespace {

QItemSelection selectionOf(const QModelIndexList &rows)
{
    QItemSelection selection;
    for (const QModelIndex &row : rows)
        selection.select(row, row);
    return selection;
}

QSet<QModelIndex> asSet(const QModelIndexList &rows)
{
    return QSet<QModelIndex>(rows.cbegin(), rows.cend());
}

} // namespace

GMPageOutlineSelectionModel::GMPageOutlineSelectionModel(QAbstractItemModel *model, QObject *parent)
    : QItemSelectionModel(model, parent)
{}

QModelIndex GMPageOutlineSelectionModel::selectedRow() const
{
    // The remembered row counts only while it is still selected. restoreSelection() does not
    // update it, so after a restore the fallback below may answer.
    if (m_lastSelected.isValid() && isSelected(m_lastSelected))
        return m_lastSelected;
    const QModelIndexList rows = selectedIndexes();
    return rows.isEmpty() ? QModelIndex() : rows.last();
}

void GMPageOutlineSelectionModel::restoreSelection(const QModelIndexList &rows)
{
    m_adjusting = true;
    QItemSelectionModel::select(selectionOf(rows), ClearAndSelect);
    m_adjusting = false;
}

void GMPageOutlineSelectionModel::select(const QItemSelection &selection,
                                         QItemSelectionModel::SelectionFlags command)
{
    if (m_adjusting) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const QModelIndexList before = selectedIndexes();
    // A selectionChanged handler that selects again during the next calls takes the unfiltered
    // path above instead of starting a second filter run.
    m_adjusting = true;
    QItemSelectionModel::select(selection, command);
    QModelIndexList proposed = selectedIndexes();
    QModelIndexList kept;
    QModelIndex firstHistory;
    for (const QModelIndex &row : std::as_const(proposed)) {
        switch (GMPageOutlineModel::kindOf(row)) {
        case GMPageOutlineModel::Kind::Group:
            break;
        case GMPageOutlineModel::Kind::History:
            if (!firstHistory.isValid())
                firstHistory = row;
            break;
        default:
            kept.append(row);
        }
    }
    // With a page chosen, adding a history view keeps {page}, while a history view clicked alone
    // stays. Clicking a group title or toggling off the last page keeps nothing, so the earlier
    // rows come back.
    if (kept.isEmpty() && firstHistory.isValid())
        kept = {firstHistory};
    if (kept.isEmpty())
        kept = before;
    if (asSet(kept) != asSet(proposed))
        QItemSelectionModel::select(selectionOf(kept), ClearAndSelect);
    m_adjusting = false;
    // The row the user chose last decides what the window shows.
    for (const QModelIndex &row : selection.indexes())
        if (isSelected(row))
            m_lastSelected = row;
    if (asSet(selectedIndexes()) != asSet(before) && m_didChange)
        m_didChange();
}
