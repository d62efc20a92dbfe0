#pragma once

#include "foundation/threads/KZOperation.h"

#include <QUrl>

class GMDatabaseAndSyncManager;

// Copies every document of a "glosm3export" folder into the library, with its words and
// media, in one save: a failed import leaves the library unchanged. The export's store is
// outside input: it is checked read-only first (no triggers or views, an intact file), then
// a private copy is opened, so the export itself is never changed.
class GMImportDatabaseOperation : public KZOperation
{
public:
    explicit GMImportDatabaseOperation(GMDatabaseAndSyncManager *manager = nullptr);

    bool isConcurrent() const override { return false; }
    QUrl exportedFileURL() const { return m_exportedFileURL; }
    void setExportedFileURL(const QUrl &url) { m_exportedFileURL = url; }
    void main() override;

    // Opens the file read-only with the schema untrusted and checks it; false with the
    // reason when it is no plain store file.
    static bool checkForeignDatabase(const QString &path, GMError *error = nullptr);

private:
    bool run(GMError *error);

    GMDatabaseAndSyncManager *m_manager;
    QUrl m_exportedFileURL;
};
