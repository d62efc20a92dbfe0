#pragma once

#include "sqlite/GMSQLiteDatabase.h"
#include "sqlite/GMSQLiteStatement.h"
#include "store/GMPersistentStore.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <unordered_map>

// The user-info key of a store error that holds SQLite's (extended) result code.
inline const QString GMSQLiteErrorCodeKey = QStringLiteral("NSSQLiteErrorDomain");

// One SQLite file in our own layout: a table per root entity (its sub-entities share it and
// say which they are in Z_ENT), Z_PK the row number (never reused), Z_OPT the row version,
// a foreign-key column per to-one, join tables only for to-manys without a to-one inverse,
// and Z_METADATA with the store UUID, the model version and the metadata dictionary. WAL,
// one transaction per save; a store of an older model gains the missing tables and columns.
class GMSQLiteStore : public GMPersistentStore
{
public:
    GMSQLiteStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options);
    ~GMSQLiteStore() override;

    QString type() const override;
    void setMetadata(const QVariantMap &metadata) override;
    bool load(GMError *error) override;
    bool canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *entity) const override;
    bool executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                      GMStoreFetchResult *result, GMError *error) override;
    bool visitObjectIDs(const GMFetchRequest &request, const GMEntityDescription *entity,
                        const ObjectIDVisitor &visit, GMError *error) override;
    bool rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error) override;
    bool relatedObjectIDs(const GMManagedObjectID &objectID, const GMRelationshipDescription *relationship,
                          QList<GMManagedObjectID> *result, GMError *error) override;
    bool relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                   const GMRelationshipDescription *relationship,
                                   QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                   GMError *error) override;
    bool readTexts(const GMEntityDescription *entity, const std::vector<qint64> &rows,
                   const QList<const GMPropertyDescription *> &attributes, const TextRowVisitor &visit,
                   GMError *error) override;
    // Each part on a worker with a read-only connection of its own to the file: the saved rows
    // are what a reader beside this connection sees.
    bool readTextsInParts(const GMEntityDescription *entity, const std::vector<std::vector<qint64>> &parts,
                          const QList<const GMPropertyDescription *> &attributes,
                          const PartTextRowVisitor &visit, GMError *error) override;
    QVariant bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                        GMError *error) override;
    bool obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                            QList<GMManagedObjectID> *result, GMError *error) override;
    bool save(GMSaveChanges &changes, GMError *error) override;

    // The metadata of a store file without adding it: its UUID, model version and dictionary.
    static QVariantMap metadataForPersistentStoreWithURL(const QUrl &url, GMError *error = nullptr);

    // Writes the write-ahead log into the file and closes the connection; later calls fail
    // with an error. Done at exit, or the next open replays the whole log first.
    bool close(GMError *error = nullptr);

    // Reads every page of the rows of every table (not the bytes of media kept beside a row):
    // false with a damaged-store error, and SQLite's code, when one cannot be read. The open
    // reads only the first pages; a library is checked whole before it is opened for use.
    bool checkTablePages(GMError *error = nullptr);

    // Maintenance statements without results (VACUUM, ANALYZE, triggers in tests); no
    // outside text belongs in them.
    bool executeSQL(const QString &sql, GMError *error = nullptr);

    // A compacted copy of the store's file, its unsaved log included, in a new file at path.
    bool copyInto(const QString &path, GMError *error = nullptr);

    struct Schema;

private:
    // Reads the row and the given texts of rows in a range (?1 to ?2).
    QString textsSQL(const GMEntityDescription *entity,
                     const QList<const GMPropertyDescription *> &attributes) const;
    // A cached statement, rewound with no bindings; null when it cannot be prepared.
    GMSQLiteStatement *statement(const QString &sql, GMError *error);
    bool exec(const QString &sql, GMError *error);
    bool fail(GMError *error, int code, const QString &what);
    bool createOrMigrate(GMError *error);
    // Synchronisation looks objects up by their global identifier, thousands in one merge.
    bool indexSyncIdentifiers(GMError *error);
    bool readEntityCodes(GMError *error);
    QStringList tableNames() const;
    int storeKnowsMore(GMError *error);
    // A statement for one use, finalized when it goes; invalid when it cannot be prepared.
    GMSQLiteStatement prepareOnce(const QString &sql);
    bool damaged(GMError *error, const QString &what);
    // A fetch of IDs with visit hands them over in runs once the statement is done.
    bool fetch(const GMFetchRequest &request, const GMEntityDescription *entity, GMStoreFetchResult *result,
               const ObjectIDVisitor *visit, GMError *error);
    GMError versionError(int code, const QString &description) const;
    GMError incompatibleVersion() const;
    bool writeMetadata(GMError *error);
    // The steps of a save, in one transaction: new rows, changed rows, removed rows.
    bool saveInserted(GMSaveChanges &changes, GMError *error);
    bool saveUpdated(GMSaveChanges &changes, GMError *error);
    bool saveDeleted(GMSaveChanges &changes, GMError *error);
    bool stepStatement(GMSQLiteStatement &s, GMError *error);
    bool writeJoin(const QString &join, const GMManagedObjectID &source, const QVariant &members, bool clear,
                   GMError *error);

    struct CachedStatement
    {
        GMSQLiteStatement statement;
        quint64 lastUse = 0;
    };
    // Prepared statements by SQL, the least recently used finalized beyond this many.
    static constexpr qsizetype kStatementCacheSize = 128;

    // The WHERE clause of the last predicate checked, kept with its binds so that the fetch
    // that follows the check does not compile it again.
    struct CompiledPredicate;
    bool compilePredicate(const GMPredicate &predicate, const GMEntityDescription *entity,
                          CompiledPredicate *out) const;

    GMSQLiteDatabase m_database;
    std::unordered_map<QString, CachedStatement> m_statements;
    quint64 m_statementUses = 0;
    // Counts statements let go: a pointer from statement() stays good while it is unchanged.
    quint64 m_statementsDropped = 0;
    mutable std::shared_ptr<const CompiledPredicate> m_lastCompiled;
    std::unique_ptr<Schema> m_schema;
    bool m_metadataDirty = false;
};
