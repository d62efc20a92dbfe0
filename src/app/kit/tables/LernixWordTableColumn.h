#pragma once

#include "kit/tables/LernixTableColumn.h"

// A text column of the word table: an editable flag text cell.
class LernixWordTableColumn : public LernixTableColumn
{
public:
    using LernixTableColumn::LernixTableColumn;
    QAbstractItemDelegate *dataCellForRow(int row) override;
};
