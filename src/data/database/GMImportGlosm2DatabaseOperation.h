#pragma once

#include "foundation/threads/KZOperation.h"

#include <QUrl>
#include <QVariant>

class GMData;
class GMDatabaseAndSyncManager;
class GMPage;
class GMSQLiteDatabase;
class GMSQLiteStatement;

// Takes every vocabulary of an export of the older SQLite database (a folder holding
// "vocabulary.db" and "Media") into the library, in one save. The database is outside input:
// opened read-only with its schema untrusted, and every query has its one bound parameter;
// media names are read only from inside the export's "Media" folder.
class GMImportGlosm2DatabaseOperation : public KZOperation
{
public:
    explicit GMImportGlosm2DatabaseOperation(const QUrl &url, GMDatabaseAndSyncManager *manager = nullptr);

    bool isConcurrent() const override { return false; }
    QUrl url() const { return m_url; }
    void main() override;

    // A value stored as text (or a keyed archive) beside the name of its older type.
    static QVariant typedValue(const QVariant &value, const QString &type);

private:
    bool importFiles(GMSQLiteDatabase &db, GMError *error);
    bool importRootChapterOfFileWithId(GMSQLiteDatabase &db, qint64 fileId, GMData *document, GMError *error);
    void importWordsOfPageWithId(GMSQLiteDatabase &db, qint64 sourceId, GMPage *page);
    void importSettingsOfFileWithId(GMSQLiteDatabase &db, qint64 fileId, GMData *document);
    void importHistoryOfFileWithId(GMSQLiteDatabase &db, qint64 fileId, GMData *document);
    void importPresetsOfFileWithId(GMSQLiteDatabase &db, qint64 fileId, GMData *document,
                                   qint64 currentPresetId);

    GMDatabaseAndSyncManager *m_manager;
    QUrl m_url;
};

extern const QString GMImportGlosm2DatabaseOperationDomain;      // "GMImportGlosm2DatabaseOperation"
extern const QString GMImportGlosm2DatabaseOperationQueryDomain; // "GMImportGlosm2DatabaseOperationDomain"
