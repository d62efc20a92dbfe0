#pragma once

#include <QString>
#include <memory>

class QAbstractItemDelegate;
class QAbstractItemView;

// A column of the word list's tables: its identifier and the cell that draws every row of
// it. The table that holds the column installs the cell as the column's delegate.
class LernixTableColumn
{
public:
    explicit LernixTableColumn(const QString &identifier);
    virtual ~LernixTableColumn();

    QString identifier() const { return m_identifier; }
    QAbstractItemView *tableView() const { return m_tableView; }
    void setTableView(QAbstractItemView *table) { m_tableView = table; }

    // The same cell for every row; null leaves the table's own drawing.
    virtual QAbstractItemDelegate *dataCellForRow(int row);
    // The cell a column is given from outside (as an interface file would).
    void setDataCell(std::unique_ptr<QAbstractItemDelegate> cell);

protected:
    QAbstractItemDelegate *dataCell() const { return m_dataCell.get(); }

private:
    QString m_identifier;
    QAbstractItemView *m_tableView = nullptr;
    std::unique_ptr<QAbstractItemDelegate> m_dataCell;
};
