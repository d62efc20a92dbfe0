#pragma once

#include "foundation/log/GMError.h"

#include <QUrl>
#include <functional>

class GMDatabaseAndSyncManager;

// The data library's one entry for a file of any kind it imports, packed in a zip archive or
// not: an older database export ("glosm2export") or a library export ("glosm3export") goes into
// the library, a study archive ("studyarch") becomes a library document, an older package
// ("lrnx") is copied into the Documents folder. A zip archive is unpacked by the safe
// extractor into "-<archive name>" inside the program's private temporary folder, replacing
// what an earlier import of the same name left there.
class GMImportManager
{
public:
    using Handler = std::function<void(bool success, const GMError &error)>;

    explicit GMImportManager(GMDatabaseAndSyncManager *manager = nullptr);

    // Checks and unpacks on the calling thread; an import runs on the database manager's
    // background queue and reports on the main thread. A kind it does not import fails at
    // once, without an error.
    void importDocumentAtURL(const QUrl &url, Handler handler);

private:
    GMDatabaseAndSyncManager *m_manager;
};
