#pragma once

#include "kit/tables/LernixTableViewProtocols.h"

#include <QTableView>
#include <map>
#include <memory>

class LernixTableColumn;

// A table whose Delete keys ask its data source to delete the selected rows.
class LernixDeletableTableView : public QTableView
{
    Q_OBJECT

public:
    explicit LernixDeletableTableView(QWidget *parent = nullptr);
    ~LernixDeletableTableView() override;

    const LernixTableViewDataSource &dataSource() const { return m_dataSource; }
    void setDataSource(LernixTableViewDataSource dataSource) { m_dataSource = std::move(dataSource); }

    // The column's cell draws every row of the model column.
    void setTableColumn(int logicalIndex, std::unique_ptr<LernixTableColumn> column);
    LernixTableColumn *tableColumn(int logicalIndex) const;

    // Selected model rows, ascending.
    QList<int> selectedRowIndexes() const;
    int numberOfSelectedRows() const { return int(selectedRowIndexes().size()); }

    // Whether the key is one of the Delete keys (delete, forward delete).
    static bool isDeleteKey(const QKeyEvent *event);

public slots:
    // The "delete:" action.
    void deleteSelection(QObject *sender = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    LernixTableViewDataSource m_dataSource;
    std::map<int, std::unique_ptr<LernixTableColumn>> m_columns;
};
