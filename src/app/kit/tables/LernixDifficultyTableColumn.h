#pragma once

#include "kit/tables/LernixTableColumn.h"

// The difficulty column; its cell (a difficulty bar) is given from outside.
class LernixDifficultyTableColumn : public LernixTableColumn
{
public:
    using LernixTableColumn::LernixTableColumn;
};
