#pragma once

#include "foundation/threads/KZOperation.h"
#include "store/GMManagedObjectID.h"

#include <QHash>
#include <QUrl>

class CSVParser;
class GMChapter;
class GMDatabaseAndSyncManager;
class GMManagedObjectContext;
class GMPage;

// Turns a study archive (a zip of "Archive/Ungrouped" and "Archive/Groups" with comma- or
// tab-separated word lists and their media) into a new library document. The archive is
// unpacked by the safe extractor into a private folder of its own, removed afterwards; media
// names from the lists are read only from inside their list's folder.
class GMImportStudyArchiveOperation : public KZOperation
{
public:
    enum Column { Source, Target, Image, SourceAudio, TargetAudio };

    explicit GMImportStudyArchiveOperation(GMDatabaseAndSyncManager *manager = nullptr);

    bool isConcurrent() const override { return false; }
    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl &url) { m_fileURL = url; }
    void main() override;
    // The new document, once the operation has succeeded.
    GMManagedObjectID documentManagedObjectID() const { return m_documentManagedObjectID; }

    // True when the entry holds no file named with the extension "csv" or "tsv".
    static bool isChapterAtPath(const QString &path);
    // The columns a header row names, by column; the later of two cells naming one counts.
    static QHash<Column, int> columnMap(const QStringList &header);
    static CSVParser csvParser();

    bool importGroupsInPath(const QString &path, GMChapter *parent, GMManagedObjectContext *context,
                            GMError *error);
    bool importFilesInPath(const QString &path, GMPage *page, GMManagedObjectContext *context,
                           GMError *error);

private:
    bool run(GMError *error);

    GMDatabaseAndSyncManager *m_manager;
    GMManagedObjectID m_documentManagedObjectID;
    QUrl m_fileURL;
};

extern const QString GMImportStudyArchiveDomain; // "GMImportStudyArchiveDomain"
