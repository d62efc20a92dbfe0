/*
 * Creates the flagged text cell on first request, unless a cell was set before.
 */
#include "kit/tables/LernixWordTableColumn.h"

#include "kit/cells/FlaggedTextCell.h"
#include "kit/cells/ImageAndTextCell.h"

QAbstractItemDelegate *LernixWordTableColumn::dataCellForRow(int)
{
    if (!dataCell())
        setDataCell(std::make_unique<FlaggedTextCell>());
    return dataCell();
}
