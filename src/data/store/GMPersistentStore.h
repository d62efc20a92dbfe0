#pragma once

#include "foundation/log/GMError.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectID.h"
#include "store/GMValueSlot.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QUtf8StringView>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GMFetchedRow;
class GMPersistentStoreCoordinator;
class GMManagedObjectModel;
class GMEntityDescription;
class GMAttributeDescription;
class GMRelationshipDescription;
struct GMPropertyDescription;

// A row as the store read it, in one block, whose values are made when its object is first
// used: a fetch then costs the columns read, not a value and a text made for each.
class GMStoreRowCells
{
public:
    virtual ~GMStoreRowCells() = default;
    // The row's values, as a whole read would have made them.
    virtual void makeValues(GMValueSlots *values) const = 0;
};

// One object as a store holds it. Values by the entity's property index: attributes as
// their in-memory values (or GMUnloadedValue), to-ones as GMManagedObjectID (empty: none),
// to-many members as QList<GMManagedObjectID> only where the store keeps them (join tables).
// A store asked to defer the values may hand cells instead, values left empty.
struct GMStoreRow
{
    GMManagedObjectID objectID;
    GMValueSlots values;
    std::unique_ptr<GMStoreRowCells> cells;
    qint64 version = 0;

    GMStoreRow() = default;
    GMStoreRow(GMStoreRow &&) = default;
    GMStoreRow &operator=(GMStoreRow &&) = default;
    // A copy holds the values made (cells are owned by one row).
    GMStoreRow(const GMStoreRow &other)
        : objectID(other.objectID), values(other.values), version(other.version)
    {
        if (other.cells)
            other.cells->makeValues(&values);
    }
    GMStoreRow &operator=(const GMStoreRow &other)
    {
        if (this != &other)
            *this = GMStoreRow(other);
        return *this;
    }

    static QVariant unloaded() { return QVariant::fromValue(GMUnloadedValue()); }
    static bool isUnloaded(const QVariant &value)
    {
        return value.metaType() == QMetaType::fromType<GMUnloadedValue>();
    }
    static bool isUnloaded(const GMValueSlot &value) { return value.inPlace<GMUnloadedValue>() != nullptr; }
};

struct GMStoreFetchResult
{
    // Set by the caller: whole rows may come as cells (the objects are made unread).
    bool deferValues = false;
    std::vector<GMStoreRow> rows; // objects and object IDs (IDs only: values left empty)
    QList<QVariantMap> dictionaries;
    qint64 count = 0;
    // Set by the caller of a dictionary fetch: a store that can hands each row over as its
    // values in the order of the properties to fetch (invalid for none), good for the call
    // only, instead of making a map of it.
    const std::function<void(const QVariant *values)> *visitValues = nullptr;
    // The same, each row handed over to be read as the visitor asks (GMFetchedRow).
    const std::function<void(const GMFetchedRow &row)> *visitRow = nullptr;
};

enum class GMMergePolicyType {
    // The save fails when another writer changed a row since this context read it.
    Error = 0,
    // Changed properties of the in-memory object win; the others come from the store.
    MergeByPropertyObjectTrump = 1,
    // The in-memory object replaces the row whole.
    Overwrite = 2,
    // As MergeByPropertyObjectTrump, except for attributes the other writer changed since this
    // context read them: those keep the other writer's value, which is newer.
    MergeByPropertyStoreTrump = 3,
};

// One save's changes in the form the stores take them.
struct GMSaveChanges
{
    struct Update
    {
        GMStoreRow row;
        std::vector<int> changed; // property indexes to write
        // Under MergeByPropertyStoreTrump: each changed attribute's value as this context read
        // it, beside changed (none for relationships).
        std::vector<std::optional<QVariant>> original;
    };
    std::vector<GMStoreRow> inserted;
    std::vector<Update> updated;
    std::vector<GMManagedObjectID> deleted;
    GMMergePolicyType mergePolicy = GMMergePolicyType::Error;

    // Filled by the store: the row version after the save where it is not the plain next one
    // (1 for a new row, one more for a changed row), and the rows that another writer had
    // changed (merged by the policy).
    QHash<GMManagedObjectID, qint64> versions;
    QList<GMManagedObjectID> conflicts;
};

// Where objects live. Subclasses keep them in one SQLite file, in a whole file read at once,
// or in memory; the coordinator serialises every call.
class GMPersistentStore
{
public:
    GMPersistentStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options);
    virtual ~GMPersistentStore();
    GMPersistentStore(const GMPersistentStore &) = delete;
    GMPersistentStore &operator=(const GMPersistentStore &) = delete;

    virtual QString type() const = 0;
    virtual QString identifier() const { return m_identifier; }
    virtual void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    QUrl URL() const { return m_url; }
    QVariantMap options() const { return m_options; }
    GMPersistentStoreCoordinator *persistentStoreCoordinator() const { return m_coordinator; }
    const GMManagedObjectModel *managedObjectModel() const;
    bool isReadOnly() const { return m_readOnly; }

    // The store's metadata: its type and UUID and whatever the application adds. Written
    // with the next save.
    virtual QVariantMap metadata() const { return m_metadata; }
    virtual void setMetadata(const QVariantMap &metadata) { m_metadata = metadata; }

    virtual bool load(GMError *error) = 0;
    // The store evaluates this filter and order itself; otherwise the context filters and
    // orders objects.
    virtual bool canEvaluateRequest(const GMFetchRequest &request,
                                    const GMEntityDescription *entity) const = 0;
    virtual bool executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                              GMStoreFetchResult *result, GMError *error) = 0;
    // The IDs the request answers, in its order, in runs of one entity and store: visit(first,
    // rows, count) with the run's first ID and its row numbers (each ID is first.withRow(row)).
    // Only row numbers are kept while the store reads, not a row each (a choice of 200,000 words
    // to test). By default through executeFetch.
    using ObjectIDVisitor =
        std::function<void(const GMManagedObjectID &first, const qint64 *rows, size_t count)>;
    virtual bool visitObjectIDs(const GMFetchRequest &request, const GMEntityDescription *entity,
                                const ObjectIDVisitor &visit, GMError *error);
    // False without an error when the row does not exist (any more).
    virtual bool rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error) = 0;
    virtual bool relatedObjectIDs(const GMManagedObjectID &objectID,
                                  const GMRelationshipDescription *relationship,
                                  QList<GMManagedObjectID> *result, GMError *error) = 0;
    // The same for several objects at once, one entry for each of them.
    virtual bool relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                           const GMRelationshipDescription *relationship,
                                           QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                           GMError *error);
    virtual QVariant bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                                GMError *error) = 0;
    // Text attributes (of the entity or above it) of saved rows of one entity read straight from the file,
    // without a row or a value built for each: visit(row, texts) for every listed row the store has, in
    // ascending row order, with one text per attribute (NULL, and a null attribute, as empty), good for that
    // call only. Rows ascending. By default read through each row.
    using TextRowVisitor = std::function<void(qint64 row, const QUtf8StringView *texts)>;
    virtual bool readTexts(const GMEntityDescription *entity, const std::vector<qint64> &rows,
                           const QList<const GMPropertyDescription *> &attributes,
                           const TextRowVisitor &visit, GMError *error);
    // The same for rows given in parts (each ascending), the parts read at the same time where the
    // store can read beside its own connection: visit(part, row, texts) is called for the rows of
    // one part on one thread at a time, for different parts on different threads. By default the
    // parts one after the other on the calling thread.
    using PartTextRowVisitor = std::function<void(size_t part, qint64 row, const QUtf8StringView *texts)>;
    virtual bool readTextsInParts(const GMEntityDescription *entity,
                                  const std::vector<std::vector<qint64>> &parts,
                                  const QList<const GMPropertyDescription *> &attributes,
                                  const PartTextRowVisitor &visit, GMError *error);
    virtual bool obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                                    QList<GMManagedObjectID> *result, GMError *error) = 0;
    virtual bool save(GMSaveChanges &changes, GMError *error) = 0;

    GMManagedObjectID objectIDFor(const GMEntityDescription *entity, qint64 row) const;

protected:
    GMPersistentStoreCoordinator *m_coordinator;
    QUrl m_url;
    QVariantMap m_options;
    QString m_identifier;
    QVariantMap m_metadata;
    bool m_readOnly = false;
};

// Keys and names shared by the stores.
namespace GMStoreKeys {
inline const QString StoreType = QStringLiteral("NSStoreType");
inline const QString StoreUUID = QStringLiteral("NSStoreUUID");
inline const QString ModelVersionHash = QStringLiteral("GMStoreModelVersionHash");
inline const QString ModelVersionIdentifiers = QStringLiteral("NSStoreModelVersionIdentifiers");
inline const QString ReadOnlyOption = QStringLiteral("NSReadOnlyPersistentStoreOption");
} // namespace GMStoreKeys
