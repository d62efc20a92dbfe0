#pragma once

#include "shell/services/LernixImportFileCommand.h"

#include <QString>
#include <QVariantMap>

// The script command that imports words from a text, read as a word file would be, with the
// argument "NewDocument" (no).
class LernixImportTextCommand
{
public:
    static void performDefaultImplementation(const QString &text, const QVariantMap &arguments,
                                             const GMWordImporter &importer);
};
