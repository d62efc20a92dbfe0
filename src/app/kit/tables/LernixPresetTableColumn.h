#pragma once

#include "kit/tables/LernixTableColumn.h"

// The preset list's column: a preset cell that asks the table's delegate for the document.
class LernixPresetTableColumn : public LernixTableColumn
{
public:
    using LernixTableColumn::LernixTableColumn;
    QAbstractItemDelegate *dataCellForRow(int row) override;
};
