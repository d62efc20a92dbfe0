#pragma once

#include "interchange/csv/WordTextRows.h"

#include <QList>
#include <QString>
#include <variant>

class GMData;

// An item of a word import: the path of a file, or a text read as such a file would be.
using GMWordImportItem = std::variant<QString, GMText>;

// A file read by a word import larger than this is left out.
constexpr qint64 kGMWordImportMaximumFileSize = 64LL * 1024 * 1024;

// Each item's words become pages of the document after the last child of its root chapter, a
// page per page name (the file's name, or the default page name for a text, until a header
// names another). A file that cannot be read gives nothing; the import goes on. Nothing is
// saved. The number of words imported.
qint64 GMImportWordsFromFiles(GMData *data, const QList<GMWordImportItem> &items);
