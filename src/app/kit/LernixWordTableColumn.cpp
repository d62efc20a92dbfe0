#include "LernixWordTableColumn.h"

#include "ImageAndTextCell.h"

QAbstractItemDelegate *LernixWordTableColumn::dataCellForRow(int)
{
    if (!dataCell())
        setDataCell(std::make_unique<FlaggedTextCell>());
    return dataCell();
}
