#pragma once

#include <QItemSelectionModel>
#include <functional>

// The sidebar's selection: chapters, pages and training modes in any mix; a history view only
// alone, and only when nothing else is chosen; a change that leaves nothing is refused. Every
// settled change is reported once, after the filter.
class GMPageOutlineSelectionModel : public QItemSelectionModel
{
public:
    explicit GMPageOutlineSelectionModel(QAbstractItemModel *model, QObject *parent = nullptr);

    // Called after each change of the selected rows.
    void setDidChange(std::function<void()> didChange) { m_didChange = std::move(didChange); }
    // The most recently selected row, or an invalid index.
    QModelIndex selectedRow() const;
    // Replaces the selection without the filter (restoring after a reload), reporting nothing.
    void restoreSelection(const QModelIndexList &rows);

    using QItemSelectionModel::select;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

private:
    std::function<void()> m_didChange;
    QPersistentModelIndex m_lastSelected;
    bool m_adjusting = false;
};
