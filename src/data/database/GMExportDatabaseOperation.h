#pragma once

#include "foundation/threads/KZOperation.h"

#include <QUrl>

class GMDatabaseAndSyncManager;

// Writes the whole library as a "glosm3export" folder: a consistent snapshot of the library
// store "Glossmere.sqlite" (taken by SQLite itself, so saves may go on meanwhile) and a copy
// of every other item of the database folder. The export is made beside the destination and
// then put in its place; a failed export leaves the destination as it was. What the main
// context has not yet saved is not in it.
class GMExportDatabaseOperation : public KZOperation
{
public:
    explicit GMExportDatabaseOperation(GMDatabaseAndSyncManager *manager = nullptr);

    bool isConcurrent() const override { return false; }
    QUrl destinationFileURL() const { return m_destinationFileURL; }
    void setDestinationFileURL(const QUrl &url) { m_destinationFileURL = url; }
    void main() override;

    // The store file as one consistent database at destination (which must not exist).
    static bool snapshotDatabase(const QString &source, const QString &destination, GMError *error = nullptr);

private:
    bool run(GMError *error);

    GMDatabaseAndSyncManager *m_manager;
    QUrl m_destinationFileURL;
};

inline const QString kGMLibraryStoreFileName = QStringLiteral("Glossmere.sqlite");
extern const QString GMLibraryExportErrorDomain; // "GMLibraryExportErrorDomain"
