/*
 * Answers the column's data cell whatever the row, first setting a FlaggedTextCell if there is
 * none.
 */
#include "kit/LernixWordTableColumn.h"

#include "kit/FlaggedTextCell.h"
#include "kit/ImageAndTextCell.h"

QAbstractItemDelegate *LernixWordTableColumn::dataCellForRow(int)
{
    if (!dataCell())
        setDataCell(std::make_unique<FlaggedTextCell>());
    return dataCell();
}
