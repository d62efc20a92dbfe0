#pragma once

#include "foundation/log/GMError.h"
#include "store/GMChangedObjects.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectID.h"
#include "store/GMObjectRegistry.h"
#include "store/GMPersistentStore.h"
#include "store/GMUndoManager.h"

#include <QAnyStringView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class GMFetchedRow;
class GMManagedObjectModel;
struct GMPropertyDescription;
class GMPersistentStoreCoordinator;
class KZManagedObject;
struct GMNotification;

inline const QString GMManagedObjectContextObjectsDidChangeNotification =
    QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
inline const QString GMManagedObjectContextDidSaveNotification =
    QStringLiteral("NSManagedObjectContextDidSaveNotification");
inline const QString GMManagedObjectContextWillSaveNotification =
    QStringLiteral("NSManagedObjectContextWillSaveNotification");
// userInfo keys: objects (QList<KZManagedObject *>, valid on the context's own thread) ...
inline const QString GMInsertedObjectsKey = QStringLiteral("inserted");
inline const QString GMUpdatedObjectsKey = QStringLiteral("updated");
inline const QString GMDeletedObjectsKey = QStringLiteral("deleted");
inline const QString GMRefreshedObjectsKey = QStringLiteral("refreshed");
// ... and their IDs (QList<GMManagedObjectID>), which any thread may read.
inline const QString GMInsertedObjectIDsKey = QStringLiteral("insertedObjectIDs");
inline const QString GMUpdatedObjectIDsKey = QStringLiteral("updatedObjectIDs");
inline const QString GMDeletedObjectIDsKey = QStringLiteral("deletedObjectIDs");
// The syncGlobalID of each deleted object, in the order of "deleted".
inline const QString GMDeletedSyncGlobalIDsKey = QStringLiteral("deletedSyncGlobalIDs");
// After a save, the names of the properties it changed in each updated object
// (QHash<KZManagedObject *, QStringList>): the object's other values may be older than the
// store's, when another context saved the same rows meanwhile.
inline const QString GMUpdatedPropertiesKey = QStringLiteral("updatedProperties");

// A scratch pad of objects over a coordinator or a parent context. A main-queue context is
// used on the main thread; a private one through perform / performAndWait, from any thread.
class GMManagedObjectContext : public QObject
{
    Q_OBJECT

public:
    enum ConcurrencyType { MainQueueConcurrencyType, PrivateQueueConcurrencyType };

    explicit GMManagedObjectContext(ConcurrencyType type = MainQueueConcurrencyType,
                                    QObject *parent = nullptr);
    ~GMManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return m_concurrencyType; }
    GMPersistentStoreCoordinator *persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(GMPersistentStoreCoordinator *coordinator);
    GMManagedObjectContext *parentContext() const { return m_parent; }
    void setParentContext(GMManagedObjectContext *parent);
    const GMManagedObjectModel *managedObjectModel() const;

    GMMergePolicyType mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(GMMergePolicyType policy) { m_mergePolicy = policy; }
    GMUndoManager *undoManager() const { return m_undoManager; }
    // The context does not own the undo manager.
    void setUndoManager(GMUndoManager *undoManager);

    // Objects.
    KZManagedObject *insertNewObjectForEntityForName(const QString &entityName);
    template <typename T> T *insertNewObject(const QString &entityName)
    {
        return static_cast<T *>(insertNewObjectForEntityForName(entityName));
    }
    // An object of the entity that belongs to no context yet: its values can be set (its
    // relationships only to other such objects) until insertObject hands it to a context.
    std::unique_ptr<KZManagedObject> temporaryObjectForEntityForName(const QString &entityName) const;
    KZManagedObject *insertObject(std::unique_ptr<KZManagedObject> object);
    void deleteObject(KZManagedObject *object);
    // A registered object, or a fault for the ID (filled on first use); null for an ID no
    // store or parent knows.
    KZManagedObject *objectWithID(const GMManagedObjectID &objectID);
    // A filled object, or null with an error when its row does not exist.
    KZManagedObject *existingObjectWithID(const GMManagedObjectID &objectID, GMError *error = nullptr);
    KZManagedObject *objectRegisteredForID(const GMManagedObjectID &objectID) const;
    bool obtainPermanentIDsForObjects(const QList<KZManagedObject *> &objects, GMError *error = nullptr);

    // Fetching; results include unsaved inserts and leave out unsaved deletions.
    QList<KZManagedObject *> executeFetchRequest(const GMFetchRequest &request, GMError *error = nullptr);
    QList<GMManagedObjectID> executeFetchRequestForObjectIDs(const GMFetchRequest &request,
                                                             GMError *error = nullptr);
    QList<QVariantMap> executeFetchRequestForDictionaries(const GMFetchRequest &request,
                                                          GMError *error = nullptr);
    // The same rows, each handed to visit as its values in the order of the request's properties
    // to fetch (an invalid value for none), good for that call only: read from the store
    // without a map per row where it can.
    using FetchedValuesVisitor = std::function<void(const QVariant *values)>;
    bool visitFetchedValues(const GMFetchRequest &request, const FetchedValuesVisitor &visit,
                            GMError *error = nullptr);
    // The same rows, each read only as far as visit asks, from the store's own statement where
    // it can: texts as their bytes, row numbers without object IDs.
    using FetchedRowVisitor = std::function<void(const GMFetchedRow &row)>;
    bool visitFetchedRows(const GMFetchRequest &request, const FetchedRowVisitor &visit,
                          GMError *error = nullptr);
    // The texts of the objects' string attributes as they read now, unsaved changes included,
    // without filling faults: faults are read from their store's file, others give their own
    // values. visit(i, texts) once for each objects[i] that still exists, in no set order, one
    // text per key (empty where the object has none), good for that call only.
    using TextsVisitor = std::function<void(qsizetype index, const QAnyStringView *texts)>;
    bool readTexts(const QList<KZManagedObject *> &objects, const QStringList &keys,
                   const TextsVisitor &visit, GMError *error = nullptr);
    // The same, the saved rows read in up to `parts` parts at once: visit(part, i, texts) is called
    // for one part on one thread at a time and for different parts on different threads (the
    // objects held in memory first, as part 0 on the calling thread).
    using PartTextsVisitor = std::function<void(size_t part, qsizetype index, const QAnyStringView *texts)>;
    bool readTextsInParts(const QList<KZManagedObject *> &objects, const QStringList &keys, size_t parts,
                          const PartTextsVisitor &visit, GMError *error = nullptr);
    // -1 with an error when the count fails.
    qint64 countForFetchRequest(const GMFetchRequest &request, GMError *error = nullptr);
    // Any result type: objects, IDs or dictionaries as variants, or one count.
    QVariantList execute(const GMFetchRequest &request, GMError *error = nullptr);

    // Changes.
    bool hasChanges() const;
    // Grows with each change of the property's values on any object here, and with each change
    // not told apart by property (a deletion, a refresh, a merge, a rollback): a figure worked
    // out from many objects (a page's highest word number) holds while the counts it read stay.
    quint64 changeCount(const GMPropertyDescription &property) const;
    // Grows with every change here (an insertion, a value, a deletion, a refresh, a merge, a
    // rollback) at the moment it is made, and may be read on any thread: what another thread
    // worked out from this context's objects holds while it stays the same.
    quint64 changeSerial() const { return m_changeSerial.load(); }
    QList<KZManagedObject *> insertedObjects() const;
    QList<KZManagedObject *> updatedObjects() const;
    QList<KZManagedObject *> deletedObjects() const;
    QList<KZManagedObject *> registeredObjects() const;
    void processPendingChanges();
    bool save(GMError *error = nullptr);
    // Throws away every unsaved change.
    void rollback();
    // Forgets every object (pointers to them become invalid) and the undo stack.
    void reset();
    // mergeChanges: keep the object's unsaved changes over the store's values.
    void refreshObject(KZManagedObject *object, bool mergeChanges);

    // Concurrency. perform runs the block later (a worker for a private context, the main
    // loop for a main context); performAndWait runs it now on the calling thread under the
    // context's lock.
    void perform(std::function<void()> block);
    void performAndWait(const std::function<void()> &block);
    std::recursive_mutex &mutex() const { return m_mutex; }

    // Applies another context's did-save notification: refreshes, inserts and deletes, and
    // tells observers; never an undoable step.
    void mergeChangesFromContextDidSaveNotification(const GMNotification &notification);
    void mergeChangesFromContextDidSaveUserInfo(const QVariantMap &userInfo);

private:
    bool visitFetchedRowsOrValues(const GMFetchRequest &request, const FetchedRowVisitor *visitRow,
                                  const FetchedValuesVisitor *visitValues, GMError *error);
    friend class KZManagedObject;
    friend class GMUndoManager;
    // Where rows come from: the coordinator or the parent context.
    bool sourceCanEvaluate(const GMFetchRequest &request, const GMEntityDescription *entity) const;
    bool sourceFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                     GMStoreFetchResult *result, GMError *error);
    bool sourceRow(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error);
    bool sourceRelated(const GMManagedObjectID &objectID, const GMRelationshipDescription *relationship,
                       QList<GMManagedObjectID> *result, GMError *error);
    QVariant sourceBytes(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute);
    GMPersistentStoreCoordinator *rootCoordinator() const;

    // Served to child contexts (under this context's lock).
    bool childFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                    GMStoreFetchResult *result, GMError *error);
    bool childRow(const GMManagedObjectID &objectID, GMStoreRow *row);
    bool childRelated(const GMManagedObjectID &objectID, const GMRelationshipDescription *relationship,
                      QList<GMManagedObjectID> *result, GMError *error);
    bool applyChildChanges(GMManagedObjectContext *child, GMError *error);
    // The key announcements of changes a worker's child merged into this main context, made on
    // the main thread.
    void announceMergedChanges();
    GMStoreRow rowFromObject(KZManagedObject *object) const;

    // The same ID with this context's own entity, for IDs made over another model instance.
    GMManagedObjectID localID(const GMManagedObjectID &objectID) const;
    const GMEntityDescription *entityForRequest(const GMFetchRequest &request, GMError *error) const;
    // Both take the row's attribute values over; the row is spent afterwards.
    KZManagedObject *registerRow(GMStoreRow &row);
    void fillFromRow(KZManagedObject *object, GMStoreRow &row);
    void fireFault(KZManagedObject *object);
    bool fireFaultBatch(KZManagedObject *object);
    KZManagedObject *registerFault(const GMManagedObjectID &objectID);
    // The object a row's to-one names (an object ID in the variant), made a fault if need be.
    KZManagedObject *relatedObject(const QVariant &target);
    void loadToMany(KZManagedObject *object, int index);
    // A to-many changed here, after another context saved into the same rows.
    void mergeToManyWithStore(KZManagedObject *object, int index);
    bool prefetchToMany(KZManagedObject *object, int index);
    void groupSiblings(const QList<KZManagedObject *> &objects);
    void loadBytes(KZManagedObject *object, int index);
    // Marks a new object inserted here, with its undo step.
    void recordInsertion(KZManagedObject *object);
    void registerObject(KZManagedObject *object);
    void unregisterObject(KZManagedObject *object);
    void turnIntoFault(KZManagedObject *object);
    void objectDidChange(KZManagedObject *object, bool notify);
    void schedulePendingChanges();
    void countChange(const GMPropertyDescription &property);
    void countChangeOfAll()
    {
        ++m_changesOfAll;
        ++m_changeSerial;
    }
    bool pendingChangesAffect(const GMEntityDescription *entity, bool includeSubentities) const;
    // made: whether the objects' values are wanted at once (else a store may keep rows unmade).
    QList<KZManagedObject *> fetchObjectsInternal(const GMFetchRequest &request,
                                                  const GMEntityDescription *entity, bool *ok, GMError *error,
                                                  bool made = false);
    QList<QVariantMap> dictionariesFromObjects(const QList<KZManagedObject *> &objects,
                                               const GMFetchRequest &request) const;
    void deleteObjectInternal(KZManagedObject *object);
    void undeleteObject(KZManagedObject *object);
    void uninsertObject(KZManagedObject *object);
    void reinsertObject(KZManagedObject *object);
    bool validateForSave(GMError *error);
    // The inserted objects' value slots go to the store as they are for the span of the save,
    // not copied: a large import would otherwise hold every row twice. Their to-ones travel as
    // IDs, the objects kept here to be put back.
    struct LentRows
    {
        std::vector<KZManagedObject *> objects; // one per inserted row; null: the row is a copy
        // The targets that are set, in row and property order; a bit for each to-one of each
        // lent row says whether it had one. Most to-ones of a word are empty, and a pointer for
        // each held half a million words' saves 20 MB higher.
        std::vector<KZManagedObject *> toOnes;
        std::vector<bool> toOneSet;
    };
    // inserted: the inserted objects in order, sorted once for the whole save.
    bool buildSaveChanges(GMSaveChanges *changes, const QList<KZManagedObject *> &inserted, LentRows *lent,
                          GMError *error);
    static void returnLentRows(GMSaveChanges &changes, LentRows &lent);
    void finishSave(const GMSaveChanges &changes, QVariantMap *userInfo,
                    const QList<KZManagedObject *> *insertedInOrder = nullptr);
    QVariantMap userInfoFor(const QSet<KZManagedObject *> &inserted, const QSet<KZManagedObject *> &updated,
                            const QSet<KZManagedObject *> &deleted,
                            const QList<KZManagedObject *> *insertedInOrder = nullptr) const;
    void postObjectsDidChange(const QVariantMap &userInfo);
    // An undo step of a raw change; nothing without an undo manager or while merging.
    void registerUndo(std::function<void()> action);
    // Whether a change made now goes to the undo manager: callers skip building the action
    // when it would be dropped (an import in a context without undo makes millions).
    bool recordsUndo() const;
    void deleteAllObjects();
    static QList<KZManagedObject *> sortedBySerial(const QSet<KZManagedObject *> &set);
    static QList<KZManagedObject *> sortedBySerial(const GMChangedObjects &set)
    {
        return sortedBySerial(set.all());
    }
    static void sortBySerial(QList<KZManagedObject *> &objects);
    static void prepareObject(KZManagedObject *object, GMManagedObjectContext *context,
                              const GMEntityDescription *entity, const GMManagedObjectID &objectID,
                              bool fault = false);
    static void clearChanges(KZManagedObject *object);

    ConcurrencyType m_concurrencyType;
    GMPersistentStoreCoordinator *m_coordinator = nullptr;
    GMManagedObjectContext *m_parent = nullptr;
    GMMergePolicyType m_mergePolicy = GMMergePolicyType::Error;
    QPointer<GMUndoManager> m_undoManager; // not owned; may go first
    mutable std::recursive_mutex m_mutex;

    GMObjectRegistry m_registered;
    // Every object made here, each once (registered or not), deleted with the context.
    std::vector<KZManagedObject *> m_allObjects;
    GMChangedObjects m_inserted;
    GMChangedObjects m_updated;
    GMChangedObjects m_deleted;
    QSet<KZManagedObject *> m_pendingInserted;
    QSet<KZManagedObject *> m_pendingUpdated;
    QSet<KZManagedObject *> m_pendingDeleted;
    bool m_pendingScheduled = false;
    // By attribute or relationship description, which sub-entities share.
    QHash<const void *, quint64> m_changeCounts;
    quint64 m_changesOfAll = 0;
    std::atomic<quint64> m_changeSerial{0};
    std::vector<std::pair<KZManagedObject *, QString>> m_mergedAnnouncements;
    bool m_merging = false;
    quint64 m_serial = 0;
    std::shared_ptr<bool> m_alive;
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};
