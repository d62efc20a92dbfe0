#pragma once

#include "database/GMImportDatabaseOperation.h"

// The import manager's twin: the same work on the same folder.
class GMImportGlosm3ExportOperation : public GMImportDatabaseOperation
{
public:
    using GMImportDatabaseOperation::GMImportDatabaseOperation;
};
