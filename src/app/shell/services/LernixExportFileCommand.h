#pragma once

#include <QString>
#include <QVariantMap>

// The script command that exports the current document's pages as tab-separated text:
// arguments "SelectionOnly" (no), "IncludeNames" (no) and "IncludeComments" (yes).
class LernixExportFileCommand
{
public:
    // The text; empty without a current document. With a path the text is also written
    // there, whole or not at all; *written says whether it was.
    static QString performDefaultImplementation(const QString &path, const QVariantMap &arguments,
                                                bool *written = nullptr);
};
