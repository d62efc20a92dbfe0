/*
 * Owns at most one delegate for the column and answers it for any row; setting another destroys
 * the one before it.
 */
#include "kit/tables/LernixTableColumn.h"

#include <QAbstractItemDelegate>

LernixTableColumn::LernixTableColumn(const QString &identifier) : m_identifier(identifier) {}

LernixTableColumn::~LernixTableColumn() = default;

QAbstractItemDelegate *LernixTableColumn::dataCellForRow(int)
{
    return m_dataCell.get();
}

void LernixTableColumn::setDataCell(std::unique_ptr<QAbstractItemDelegate> cell)
{
    m_dataCell = std::move(cell);
}
