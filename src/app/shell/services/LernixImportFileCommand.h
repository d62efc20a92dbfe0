#pragma once

#include "interchange/WordFileImportFunctions.h"

#include <QVariant>
#include <QVariantMap>
#include <functional>

// Hands the items to the application's import: into the current document, or into a new
// library document when asked to or when there is none.
using GMWordImporter = std::function<void(const QList<GMWordFileItem> &items, bool inNewDocument)>;

// The script command that imports words from files: a path or a list of paths, and the
// argument "NewDocument" (no). Paths that do not exist are left out; with none left nothing
// happens.
class LernixImportFileCommand
{
public:
    static void performDefaultImplementation(const QVariant &paths, const QVariantMap &arguments,
                                             const GMWordImporter &importer);
};
