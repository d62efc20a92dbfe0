#pragma once

#include "kit/tables/LernixTableColumn.h"

// The flag column: a picture cell.
class LernixFlaggedTableColumn : public LernixTableColumn
{
public:
    using LernixTableColumn::LernixTableColumn;
    QAbstractItemDelegate *dataCellForRow(int row) override;
};
