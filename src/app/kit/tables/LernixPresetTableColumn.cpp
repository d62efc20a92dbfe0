/*
 * Makes one preset cell on the first request and shares it among the rows, with the document
 * delegate its table has at that moment.
 */
#include "kit/tables/LernixPresetTableColumn.h"

#include "kit/cells/PresetCell.h"
#include "kit/tables/LernixTableView.h"

QAbstractItemDelegate *LernixPresetTableColumn::dataCellForRow(int)
{
    if (!dataCell()) {
        auto cell = std::make_unique<PresetCell>();
        if (auto *table = qobject_cast<LernixTableView *>(tableView()))
            cell->setDelegate(table->delegate().document);
        setDataCell(std::move(cell));
    }
    return dataCell();
}
