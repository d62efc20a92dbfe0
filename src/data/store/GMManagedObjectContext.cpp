#include "store/GMManagedObjectContext.h"

#include "foundation/GMLog.h"
#include "foundation/GMMainThread.h"
#include "foundation/GMNotificationCenter.h"
#include "foundation/GMOperationQueue.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMObjectVariant.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoManager.h"
#include "store/KZManagedObject.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace {

const QString kCocoaDomain = QStringLiteral("NSCocoaErrorDomain");

bool isStoredProperty(const GMPropertyDescription &property)
{
    if (property.attribute)
        return !property.attribute->isTransient();
    return !property.relationship->isToMany() || property.relationship->ownsJoinTable();
}

// One key of a parent's object changed by a child's save: announced around the set, or after
// it from the list of announcements left for the parent's own thread.
class MergedAnnouncement
{
public:
    using Later = std::vector<std::pair<KZManagedObject *, QString>>;
    MergedAnnouncement(KZManagedObject *object, const QString &key, Later *later)
        : m_object(object), m_key(key), m_later(later)
    {
        if (m_object && !m_later)
            m_object->willChangeValueForKey(m_key);
    }
    ~MergedAnnouncement()
    {
        if (!m_object)
            return;
        if (m_later)
            m_later->emplace_back(m_object, m_key);
        else
            m_object->didChangeValueForKey(m_key);
    }
    MergedAnnouncement(const MergedAnnouncement &) = delete;
    MergedAnnouncement &operator=(const MergedAnnouncement &) = delete;

private:
    KZManagedObject *m_object;
    QString m_key;
    Later *m_later;
};

} // namespace

QList<KZManagedObject *> GMManagedObjectContext::sortedBySerial(const QSet<KZManagedObject *> &set)
{
    QList<KZManagedObject *> list(set.cbegin(), set.cend());
    sortBySerial(list);
    return list;
}

void GMManagedObjectContext::sortBySerial(QList<KZManagedObject *> &objects)
{
    std::sort(objects.begin(), objects.end(),
              [](const KZManagedObject *a, const KZManagedObject *b) { return a->m_serial < b->m_serial; });
}

struct GMManagedObjectContext::Worker
{
    GMOperationQueue queue{1};
};

GMManagedObjectContext::GMManagedObjectContext(ConcurrencyType type, QObject *parent)
    : QObject(parent), m_concurrencyType(type), m_alive(std::make_shared<bool>(true))
{}

GMManagedObjectContext::~GMManagedObjectContext()
{
    // Blocks queued on the worker may still use the context: let them finish first.
    m_worker.reset();
    *m_alive = false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    deleteAllObjects();
}

GMPersistentStoreCoordinator *GMManagedObjectContext::persistentStoreCoordinator() const
{
    return rootCoordinator();
}

void GMManagedObjectContext::setPersistentStoreCoordinator(GMPersistentStoreCoordinator *coordinator)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_coordinator = coordinator;
    m_parent = nullptr;
}

void GMManagedObjectContext::setParentContext(GMManagedObjectContext *parent)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_parent = parent;
    m_coordinator = nullptr;
}

GMPersistentStoreCoordinator *GMManagedObjectContext::rootCoordinator() const
{
    if (m_parent)
        return m_parent->rootCoordinator();
    return m_coordinator;
}

const GMManagedObjectModel *GMManagedObjectContext::managedObjectModel() const
{
    GMPersistentStoreCoordinator *coordinator = rootCoordinator();
    return coordinator ? coordinator->managedObjectModel() : nullptr;
}

void GMManagedObjectContext::setUndoManager(GMUndoManager *undoManager)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_undoManager = undoManager;
}

bool GMManagedObjectContext::recordsUndo() const
{
    // The undo manager belongs to its thread (its open groups are closed there at the end of
    // each event); changes arriving from elsewhere, such as a child saved on a worker, are no
    // step the user made.
    return m_undoManager && !m_merging && QThread::currentThread() == m_undoManager->thread();
}

void GMManagedObjectContext::registerUndo(std::function<void()> action)
{
    if (!recordsUndo())
        return;
    m_undoManager->registerUndoWithTarget(this, [this, action = std::move(action)] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        action();
        schedulePendingChanges();
    });
}

// The objects one fetch returned as faults, in the order fetched.
struct GMFaultBatch
{
    const GMEntityDescription *entity = nullptr;
    // Objects of the context that made the batch: they go only with all of its objects.
    std::vector<KZManagedObject *> objects;
};

namespace {
// Room for count more, growing at least twice as large: runs of a few IDs each do not copy the
// whole list every time.
template <typename List> void reserveMore(List &list, size_t count)
{
    const size_t needed = size_t(list.size()) + count;
    if (needed > size_t(list.capacity()))
        list.reserve(decltype(list.capacity())(std::max(needed, 2 * size_t(list.size()))));
}

// Rows read together when one fault of a fetch fires.
constexpr qsizetype kFaultBatchSize = 256;
// Objects whose to-many is read in one go (the outline's pages and their words).
constexpr qsizetype kToManyPrefetchSize = 4096;

// Empties a set of changed objects keeping room for as many (up to a bound): a document saved
// again and again after similar edits need not grow its sets from nothing each time.
void clearKeepingRoom(QSet<KZManagedObject *> &set)
{
    const qsizetype size = set.size();
    if (size == 0)
        return;
    set.clear();
    if (size <= 4096)
        set.reserve(size);
}

// Whether an entity has a to-many whose members name their owner, the kind read for many
// owners at once.
bool hasToManyByInverse(const GMEntityDescription *entity)
{
    for (const auto &property : entity->properties()) {
        const GMRelationshipDescription *relationship = property.relationship;
        if (relationship && relationship->isToMany() && relationship->inverseRelationship() &&
            !relationship->inverseRelationship()->isToMany())
            return true;
    }
    return false;
}
// Whether objects of the entity (or of its sub-entities) may have such a to-many: the others
// are not looked at one by one to group them.
bool mayHaveToManyByInverse(const GMEntityDescription *entity)
{
    const auto entities = entity->selfAndSubentities();
    return std::any_of(entities.begin(), entities.end(), hasToManyByInverse);
}
} // namespace

// MARK: - Objects

void GMManagedObjectContext::prepareObject(KZManagedObject *object, GMManagedObjectContext *context,
                                           const GMEntityDescription *entity,
                                           const GMManagedObjectID &objectID, bool fault)
{
    object->m_context = context;
    object->m_entity = entity;
    object->m_objectID = objectID;
    // Fetches of many faults, most never fired, should cost the objects alone.
    if (!fault)
        object->allocateStorage();
}

void GMManagedObjectContext::recordInsertion(KZManagedObject *object)
{
    object->m_inserted = true;
    object->m_serial = ++m_serial;
    m_allObjects.push_back(object);
    registerObject(object);
    m_inserted.insert(object);
    m_pendingInserted.insert(object);
    registerUndo([this, object] { deleteObject(object); });
}

void GMManagedObjectContext::registerObject(KZManagedObject *object)
{
    m_registered.insert(object->m_objectID, object);
    object->m_registered = true;
}

void GMManagedObjectContext::unregisterObject(KZManagedObject *object)
{
    m_registered.remove(object->m_objectID, object);
    object->m_registered = false;
}

KZManagedObject *GMManagedObjectContext::insertNewObjectForEntityForName(const QString &entityName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMManagedObjectModel *model = managedObjectModel();
    const GMEntityDescription *entity = model ? model->entityNamed(entityName) : nullptr;
    if (!entity || entity->isAbstract()) {
        GMDataLogError(QStringLiteral("!! cannot insert an object of entity '%1'").arg(entityName));
        return nullptr;
    }
    KZManagedObject *object = entity->makeObject();
    prepareObject(object, this, entity, GMManagedObjectID::temporary(entity));
    for (const auto &property : entity->properties()) {
        if (property.attribute) {
            QVariant value;
            if (property.attribute->defaultValue().isValid() &&
                property.attribute->coerce(property.attribute->defaultValue(), &value))
                object->m_values[size_t(property.index)] = value;
        } else if (property.relationship->isToMany()) {
            object->m_toMany[size_t(property.index)] = std::make_unique<QList<KZManagedObject *>>();
        }
    }
    recordInsertion(object);
    schedulePendingChanges();
    object->awakeFromInsert();
    return object;
}

std::unique_ptr<KZManagedObject>
GMManagedObjectContext::temporaryObjectForEntityForName(const QString &entityName) const
{
    const GMManagedObjectModel *model = managedObjectModel();
    const GMEntityDescription *entity = model ? model->entityNamed(entityName) : nullptr;
    if (!entity || entity->isAbstract())
        return nullptr;
    std::unique_ptr<KZManagedObject> object(entity->makeObject());
    prepareObject(object.get(), nullptr, entity, GMManagedObjectID::temporary(entity));
    for (const auto &property : entity->properties()) {
        if (property.attribute) {
            QVariant value;
            if (property.attribute->defaultValue().isValid() &&
                property.attribute->coerce(property.attribute->defaultValue(), &value))
                object->m_values[size_t(property.index)] = value;
        } else if (property.relationship->isToMany()) {
            object->m_toMany[size_t(property.index)] = std::make_unique<QList<KZManagedObject *>>();
        }
    }
    return object;
}

KZManagedObject *GMManagedObjectContext::insertObject(std::unique_ptr<KZManagedObject> object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object || object->m_context || object->m_entity->managedObjectModel() != managedObjectModel())
        return nullptr;
    KZManagedObject *inserted = object.release();
    inserted->m_context = this;
    inserted->m_inserted = true;
    inserted->m_serial = ++m_serial;
    m_allObjects.push_back(inserted);
    registerObject(inserted);
    m_inserted.insert(inserted);
    m_pendingInserted.insert(inserted);
    registerUndo([this, inserted] { deleteObject(inserted); });
    schedulePendingChanges();
    inserted->awakeFromInsert();
    return inserted;
}

void GMManagedObjectContext::deleteObject(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object || object->m_context != this || object->m_deleted)
        return;
    if (!object->m_inserted && !object->m_registered)
        return;
    deleteObjectInternal(object);
    schedulePendingChanges();
}

void GMManagedObjectContext::deleteObjectInternal(KZManagedObject *object)
{
    countChangeOfAll();
    object->ensureLoaded();
    object->prepareForDeletion();
    const bool wasInserted = object->m_inserted;
    object->m_deleted = true;
    if (wasInserted) {
        object->m_inserted = false;
        m_inserted.remove(object);
        registerUndo([this, object] { reinsertObject(object); });
    } else {
        m_updated.remove(object);
        m_deleted.insert(object);
        registerUndo([this, object] { undeleteObject(object); });
    }
    for (const auto &property : object->m_entity->properties()) {
        if (!property.relationship)
            continue;
        const GMRelationshipDescription *relationship = property.relationship;
        QList<KZManagedObject *> targets;
        if (relationship->isToMany())
            targets = object->toManyList(property.index);
        else if (KZManagedObject *target = objectIn(object->m_values[size_t(property.index)]))
            targets.append(target);
        const GMRelationshipDescription *inverse = relationship->inverseRelationship();
        for (KZManagedObject *target : targets) {
            if (target->m_deleted)
                continue;
            switch (relationship->deleteRule()) {
            case GMDeleteRule::Cascade:
                deleteObjectInternal(target);
                break;
            case GMDeleteRule::Nullify:
                if (inverse) {
                    target->ensureLoaded();
                    const int inv = inverse->entity()->propertyNamed(inverse->name())->index;
                    if (inverse->isToMany())
                        target->rawRemoveFromToMany(inv, object, KZManagedObject::Notify);
                    else if (objectIn(target->m_values[size_t(inv)]) == object)
                        target->rawSetToOne(inv, nullptr, KZManagedObject::Notify);
                }
                break;
            case GMDeleteRule::Deny:
            case GMDeleteRule::NoAction:
                break;
            }
        }
    }
    m_pendingUpdated.remove(object);
    if (wasInserted) {
        if (!m_pendingInserted.remove(object))
            m_pendingDeleted.insert(object);
        unregisterObject(object);
    } else {
        m_pendingDeleted.insert(object);
    }
}

void GMManagedObjectContext::undeleteObject(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object->m_deleted)
        return;
    countChangeOfAll();
    object->m_deleted = false;
    m_deleted.remove(object);
    m_pendingDeleted.remove(object);
    if (!object->m_registered) {
        // Its row went with a save: it comes back as a new row under the same number.
        object->m_inserted = true;
        m_inserted.insert(object);
        registerObject(object);
        m_pendingInserted.insert(object);
    } else {
        if (object->isUpdated())
            m_updated.insert(object);
        m_pendingUpdated.insert(object);
    }
    registerUndo([this, object] { deleteObject(object); });
    schedulePendingChanges();
}

void GMManagedObjectContext::reinsertObject(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object->m_deleted)
        return;
    countChangeOfAll();
    object->m_deleted = false;
    object->m_inserted = true;
    m_inserted.insert(object);
    registerObject(object);
    if (!m_pendingDeleted.remove(object))
        m_pendingInserted.insert(object);
    registerUndo([this, object] { deleteObject(object); });
    schedulePendingChanges();
}

KZManagedObject *GMManagedObjectContext::objectRegisteredForID(const GMManagedObjectID &objectID) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_registered.value(objectID);
}

GMManagedObjectID GMManagedObjectContext::localID(const GMManagedObjectID &objectID) const
{
    const GMManagedObjectModel *model = managedObjectModel();
    if (!objectID.isValid() || !model || objectID.entity()->managedObjectModel() == model)
        return objectID;
    const GMEntityDescription *entity = model->entityNamed(objectID.entityName());
    if (!entity)
        return {};
    return objectID.isTemporaryID()
               ? GMManagedObjectID::temporary(entity, objectID.referenceString().mid(1))
               : GMManagedObjectID::permanent(entity, objectID.storeIdentifier(), objectID.row());
}

KZManagedObject *GMManagedObjectContext::objectWithID(const GMManagedObjectID &foreignID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMManagedObjectID objectID = localID(foreignID);
    if (!objectID.isValid())
        return nullptr;
    if (KZManagedObject *object = m_registered.value(objectID))
        return object;
    const GMEntityDescription *entity = objectID.entity();
    if (!entity)
        return nullptr;
    if (objectID.isTemporaryID() || !entity->subentities().isEmpty()) {
        // The row tells which class to make (or, for a temporary ID, whether the parent has it).
        GMStoreRow row;
        if (!sourceRow(objectID, &row, nullptr))
            return nullptr;
        return registerRow(row);
    }
    KZManagedObject *object = entity->makeObject();
    prepareObject(object, this, entity, objectID, true);
    object->m_fault = true;
    object->m_serial = ++m_serial;
    m_allObjects.push_back(object);
    registerObject(object);
    return object;
}

KZManagedObject *GMManagedObjectContext::existingObjectWithID(const GMManagedObjectID &foreignID,
                                                              GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMManagedObjectID objectID = localID(foreignID);
    KZManagedObject *registered = m_registered.value(objectID);
    if (registered && (!registered->m_fault || registered->m_cells))
        return registered;
    GMStoreRow row;
    GMError rowError;
    if (!objectID.isValid() || !sourceRow(objectID, &row, &rowError)) {
        if (rowError.isValid())
            GMError::set(error, rowError);
        else
            GMError::set(error, kCocoaDomain, 133000,
                         QStringLiteral("The object %1 does not exist").arg(objectID.URIString()));
        return nullptr;
    }
    return registerRow(row);
}

KZManagedObject *GMManagedObjectContext::registerRow(GMStoreRow &row)
{
    // A new object starts as a fault without slots: the row's become its own.
    KZManagedObject *object = registerFault(row.objectID);
    if (!object->m_fault)
        return object;
    object->m_version = row.version;
    if (row.cells) {
        // Made when first used; a later read of the row replaces an earlier one.
        object->m_cells = std::move(row.cells);
        object->m_faultBatch.reset();
        return object;
    }
    object->m_cells.reset();
    fillFromRow(object, row);
    object->awakeFromFetch();
    return object;
}

void GMManagedObjectContext::fillFromRow(KZManagedObject *object, GMStoreRow &row)
{
    const GMEntityDescription *entity = object->m_entity;
    // An object without slots yet takes the row's: its values are not made twice, and only
    // its relationships are left to set.
    const bool taken = !object->m_hasStorage && row.values.size() == entity->properties().size();
    if (taken)
        object->allocateStorage(std::move(row.values));
    object->ensureStorage();
    object->m_fault = false;
    object->m_version = row.version;
    GMValueSlots &values = taken ? object->m_values : row.values;
    if (!taken) {
        for (const auto &property : entity->properties()) {
            const size_t i = size_t(property.index);
            if (property.attribute)
                object->m_values[i] = i < values.size() ? std::move(values[i]) : GMValueSlot();
        }
    }
    for (const GMPropertyDescription *property : entity->relationshipProperties()) {
        const size_t i = size_t(property->index);
        if (!property->relationship->isToMany()) {
            object->m_values[i] = variantOf(i < values.size() ? relatedObject(values[i]) : nullptr);
            continue;
        }
        const QVariant value = i < values.size() ? values[i].takeVariant() : QVariant();
        if (value.metaType() == QMetaType::fromType<QList<GMManagedObjectID>>()) {
            auto list = std::make_unique<QList<KZManagedObject *>>();
            for (const GMManagedObjectID &id : value.value<QList<GMManagedObjectID>>()) {
                if (KZManagedObject *related = objectWithID(id))
                    list->append(related);
            }
            object->m_toMany[i] = std::move(list);
        }
        // Else the row does not hold the list: one read since the object became a fault (its
        // siblings' lists are read together) stays; turning into a fault dropped any older one.
    }
}

KZManagedObject *GMManagedObjectContext::relatedObject(const QVariant &target)
{
    if (target.metaType() != QMetaType::fromType<GMManagedObjectID>())
        return nullptr;
    const auto &id = *static_cast<const GMManagedObjectID *>(target.constData());
    if (!id.isValid())
        return nullptr;
    // The rows of a fetch mostly name a few objects already here (a page's words, their page).
    if (KZManagedObject *object = m_registered.value(id))
        return object;
    return objectWithID(id);
}

KZManagedObject *GMManagedObjectContext::registerFault(const GMManagedObjectID &objectID)
{
    // One look into the table, whether the object is there or not.
    KZManagedObject *&slot = m_registered[objectID];
    if (slot)
        return slot;
    const GMEntityDescription *entity = objectID.entity();
    KZManagedObject *object = entity->makeObject();
    prepareObject(object, this, entity, objectID, true);
    object->m_fault = true;
    object->m_serial = ++m_serial;
    m_allObjects.push_back(object);
    slot = object;
    object->m_registered = true;
    return object;
}

// Reads the fault's row together with the next faults of the same fetch still unread.
bool GMManagedObjectContext::fireFaultBatch(KZManagedObject *object)
{
    const std::shared_ptr<const GMFaultBatch> batch = std::move(object->m_faultBatch);
    if (!batch || m_parent || !m_coordinator)
        return false;
    QVariantList ids{QVariant::fromValue(object->m_objectID)};
    for (size_t i = size_t(object->m_faultIndex) + 1;
         i < batch->objects.size() && ids.size() < kFaultBatchSize; ++i) {
        KZManagedObject *next = batch->objects[i];
        if (next->m_registered && next->m_fault && next->m_faultBatch == batch)
            ids.append(QVariant::fromValue(next->m_objectID));
    }
    GMFetchRequest request(batch->entity->name());
    request.setEntity(batch->entity);
    request.setPredicate(GMPredicate::comparison(QString(), GMPredicate::Operator::In, ids));
    GMStoreFetchResult result;
    GMError error;
    if (!m_coordinator->executeFetch(request, batch->entity, &result, &error)) {
        GMDataLogWarn(QStringLiteral("could not fulfill faults for %1: %2")
                          .arg(object->m_objectID.URIString(), error.description()));
        return false;
    }
    for (GMStoreRow &row : result.rows) {
        KZManagedObject *fetched = m_registered.value(row.objectID);
        if (!fetched || !fetched->m_fault)
            continue;
        fetched->m_faultBatch.reset();
        fillFromRow(fetched, row);
        fetched->awakeFromFetch();
    }
    return !object->m_fault;
}

void GMManagedObjectContext::fireFault(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object->m_fault)
        return;
    if (object->m_cells) {
        GMStoreRow row;
        row.objectID = object->m_objectID;
        row.version = object->m_version;
        const std::unique_ptr<GMStoreRowCells> cells = std::move(object->m_cells);
        cells->makeValues(&row.values);
        fillFromRow(object, row);
        object->awakeFromFetch();
        return;
    }
    if (fireFaultBatch(object))
        return;
    object->m_fault = false;
    object->ensureStorage();
    GMStoreRow row;
    GMError error;
    if (!sourceRow(object->m_objectID, &row, &error)) {
        GMDataLogWarn(QStringLiteral("could not fulfill a fault for %1: %2")
                          .arg(object->m_objectID.URIString(), error.description()));
        return;
    }
    fillFromRow(object, row);
    object->awakeFromFetch();
}

void GMManagedObjectContext::groupSiblings(const QList<KZManagedObject *> &objects)
{
    std::shared_ptr<GMFaultBatch> group;
    const GMEntityDescription *entity = nullptr;
    bool grouped = false;
    for (KZManagedObject *object : objects) {
        if (object->m_entity != entity) {
            entity = object->m_entity;
            grouped = hasToManyByInverse(entity);
        }
        if (!grouped || object->m_siblings || object->m_inserted)
            continue;
        if (!group)
            group = std::make_shared<GMFaultBatch>();
        object->m_siblings = group;
        group->objects.push_back(object);
    }
}

// Reads the to-many of the object's siblings that have not read it yet along with its own,
// in one look into the store. An unread list has seen no change in memory (every change
// reads it first), so the store's answer is what each would read by itself.
bool GMManagedObjectContext::prefetchToMany(KZManagedObject *object, int index)
{
    const auto &property = object->m_entity->properties()[size_t(index)];
    const GMRelationshipDescription *relationship = property.relationship;
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    const std::shared_ptr<const GMFaultBatch> siblings = object->m_siblings;
    if (!siblings || m_parent || !m_coordinator || !inverse || inverse->isToMany() ||
        object->m_objectID.isTemporaryID())
        return false;
    QList<KZManagedObject *> owners{object};
    QList<GMManagedObjectID> ids{object->m_objectID};
    for (KZManagedObject *other : siblings->objects) {
        if (owners.size() >= kToManyPrefetchSize)
            break;
        const GMManagedObjectID &id = other->m_objectID;
        if (!other->m_registered || other == object || other->m_entity != object->m_entity ||
            other->m_inserted || other->m_deleted || id.isTemporaryID())
            continue;
        if (other->m_hasStorage && other->m_toMany[size_t(index)])
            continue;
        owners.append(other);
        ids.append(id);
    }
    if (owners.size() < 2)
        return false;
    QHash<GMManagedObjectID, QList<GMManagedObjectID>> related;
    GMError error;
    if (!m_coordinator->relatedObjectIDsOfObjects(ids, relationship, &related, &error)) {
        GMDataLogError(QStringLiteral("could not read %1.%2: %3")
                           .arg(object->entityName(), property.name(), error.description()));
        return false;
    }
    QList<KZManagedObject *> members;
    for (KZManagedObject *owner : owners) {
        const auto found = related.constFind(owner->m_objectID);
        if (found == related.cend())
            continue;
        auto list = std::make_unique<QList<KZManagedObject *>>();
        list->reserve(found->size());
        for (const GMManagedObjectID &id : *found) {
            if (KZManagedObject *member = objectWithID(id))
                list->append(member);
        }
        members += *list;
        owner->ensureStorage();
        owner->m_toMany[size_t(index)] = std::move(list);
    }
    if (mayHaveToManyByInverse(relationship->destinationEntity()))
        groupSiblings(members);
    return object->m_hasStorage && object->m_toMany[size_t(index)];
}

void GMManagedObjectContext::loadToMany(KZManagedObject *object, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (prefetchToMany(object, index))
        return;
    const auto &property = object->m_entity->properties()[size_t(index)];
    auto list = std::make_unique<QList<KZManagedObject *>>();
    QList<GMManagedObjectID> ids;
    GMError error;
    if (sourceRelated(object->m_objectID, property.relationship, &ids, &error)) {
        list->reserve(ids.size());
        for (const GMManagedObjectID &id : ids) {
            if (KZManagedObject *related = objectWithID(id))
                list->append(related);
        }
    } else {
        GMDataLogError(QStringLiteral("could not read %1.%2: %3")
                           .arg(object->entityName(), property.name(), error.description()));
    }
    if (mayHaveToManyByInverse(property.relationship->destinationEntity()))
        groupSiblings(*list);
    object->m_toMany[size_t(index)] = std::move(list);
}

void GMManagedObjectContext::loadBytes(KZManagedObject *object, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto &property = object->m_entity->properties()[size_t(index)];
    object->m_values[size_t(index)] = sourceBytes(object->m_objectID, property.attribute);
}

bool GMManagedObjectContext::obtainPermanentIDsForObjects(const QList<KZManagedObject *> &objects,
                                                          GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QList<KZManagedObject *> temporary;
    QList<const GMEntityDescription *> entities;
    for (KZManagedObject *object : objects) {
        if (object && object->m_context == this && object->m_objectID.isTemporaryID()) {
            temporary.append(object);
            entities.append(object->m_entity);
        }
    }
    if (temporary.isEmpty())
        return true;
    GMPersistentStoreCoordinator *coordinator = rootCoordinator();
    if (!coordinator) {
        GMError::set(error, kCocoaDomain, 134060,
                     QStringLiteral("The context has no persistent store coordinator"));
        return false;
    }
    QList<GMManagedObjectID> ids;
    if (!coordinator->obtainPermanentIDs(entities, &ids, error))
        return false;
    for (qsizetype i = 0; i < temporary.size(); ++i) {
        KZManagedObject *object = temporary.at(i);
        const bool registered = object->m_registered;
        if (registered)
            unregisterObject(object);
        object->m_objectID = ids.at(i);
        if (registered)
            registerObject(object);
    }
    return true;
}

// MARK: - Sources

bool GMManagedObjectContext::sourceCanEvaluate(const GMFetchRequest &request,
                                               const GMEntityDescription *entity) const
{
    if (m_parent)
        return true;
    return m_coordinator ? m_coordinator->canEvaluateRequest(request, entity)
                         : !request.predicate().isValid();
}

bool GMManagedObjectContext::sourceFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                                         GMStoreFetchResult *result, GMError *error)
{
    if (m_parent)
        return m_parent->childFetch(request, entity, result, error);
    if (m_coordinator)
        return m_coordinator->executeFetch(request, entity, result, error);
    return true;
}

bool GMManagedObjectContext::sourceRow(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error)
{
    if (m_parent)
        return m_parent->childRow(objectID, row);
    if (m_coordinator && !objectID.isTemporaryID())
        return m_coordinator->rowForObjectID(objectID, row, error);
    return false;
}

bool GMManagedObjectContext::sourceRelated(const GMManagedObjectID &objectID,
                                           const GMRelationshipDescription *relationship,
                                           QList<GMManagedObjectID> *result, GMError *error)
{
    result->clear();
    if (m_parent)
        return m_parent->childRelated(objectID, relationship, result, error);
    if (m_coordinator && !objectID.isTemporaryID())
        return m_coordinator->relatedObjectIDs(objectID, relationship, result, error);
    return true;
}

QVariant GMManagedObjectContext::sourceBytes(const GMManagedObjectID &objectID,
                                             const GMAttributeDescription *attribute)
{
    if (m_parent) {
        std::lock_guard<std::recursive_mutex> lock(m_parent->m_mutex);
        KZManagedObject *object = m_parent->existingObjectWithID(objectID);
        return object ? object->value(attribute->name()) : QVariant();
    }
    if (m_coordinator && !objectID.isTemporaryID()) {
        GMError error;
        const QVariant value = m_coordinator->bytesValue(objectID, attribute, &error);
        if (error.isValid())
            GMDataLogError(QStringLiteral("could not read %1 of %2: %3")
                               .arg(attribute->name(), objectID.URIString(), error.description()));
        return value;
    }
    return {};
}

GMStoreRow GMManagedObjectContext::rowFromObject(KZManagedObject *object) const
{
    object->ensureLoaded();
    GMStoreRow row;
    row.objectID = object->m_objectID;
    row.version = object->m_version;
    row.values.resize(object->m_values.size());
    for (const auto &property : object->m_entity->properties()) {
        const size_t i = size_t(property.index);
        if (property.attribute) {
            row.values[i] = object->m_values[i];
        } else if (!property.relationship->isToMany()) {
            KZManagedObject *target = objectIn(object->m_values[i]);
            if (target && !target->m_deleted)
                row.values[i] = QVariant::fromValue(target->m_objectID);
        } else if (object->m_toMany[i]) {
            QList<GMManagedObjectID> ids;
            for (KZManagedObject *target : *object->m_toMany[i]) {
                if (!target->m_deleted)
                    ids.append(target->m_objectID);
            }
            row.values[i] = QVariant::fromValue(ids);
        }
    }
    return row;
}

bool GMManagedObjectContext::childFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                                        GMStoreFetchResult *result, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    switch (request.resultType()) {
    case GMFetchRequestResultType::ManagedObject: {
        bool ok = false;
        // Each object is turned into a row at once.
        const QList<KZManagedObject *> objects = fetchObjectsInternal(request, entity, &ok, error, true);
        for (KZManagedObject *object : objects)
            result->rows.push_back(rowFromObject(object));
        return ok;
    }
    case GMFetchRequestResultType::ManagedObjectID: {
        GMError fetchError;
        const QList<GMManagedObjectID> ids = executeFetchRequestForObjectIDs(request, &fetchError);
        if (fetchError.isValid()) {
            GMError::set(error, fetchError);
            return false;
        }
        for (const auto &id : ids) {
            GMStoreRow row;
            row.objectID = id;
            result->rows.push_back(row);
        }
        return true;
    }
    case GMFetchRequestResultType::Count:
        result->count = countForFetchRequest(request, error);
        return result->count >= 0;
    case GMFetchRequestResultType::Dictionary: {
        GMError fetchError;
        result->dictionaries = executeFetchRequestForDictionaries(request, &fetchError);
        if (fetchError.isValid()) {
            GMError::set(error, fetchError);
            return false;
        }
        return true;
    }
    }
    return false;
}

bool GMManagedObjectContext::childRow(const GMManagedObjectID &objectID, GMStoreRow *row)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KZManagedObject *object = existingObjectWithID(objectID);
    if (!object || object->m_deleted)
        return false;
    *row = rowFromObject(object);
    return true;
}

bool GMManagedObjectContext::childRelated(const GMManagedObjectID &objectID,
                                          const GMRelationshipDescription *relationship,
                                          QList<GMManagedObjectID> *result, GMError *)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    KZManagedObject *object = existingObjectWithID(objectID);
    if (!object)
        return true;
    for (KZManagedObject *target : object->objects(relationship->name())) {
        if (!target->m_deleted)
            result->append(target->m_objectID);
    }
    return true;
}

// MARK: - Fetching

const GMEntityDescription *GMManagedObjectContext::entityForRequest(const GMFetchRequest &request,
                                                                    GMError *error) const
{
    // A typo in a filter must not read as "every row".
    if (request.predicate().isParseFailure()) {
        GMError::set(error, request.predicate().parseError());
        return nullptr;
    }
    if (request.entity())
        return request.entity();
    const GMManagedObjectModel *model = managedObjectModel();
    const GMEntityDescription *entity = model ? model->entityNamed(request.entityName()) : nullptr;
    if (!entity)
        GMError::set(error, kCocoaDomain, 134020,
                     QStringLiteral("The model has no entity named '%1'").arg(request.entityName()));
    return entity;
}

static const void *changeKey(const GMPropertyDescription &property)
{
    return property.attribute ? static_cast<const void *>(property.attribute)
                              : static_cast<const void *>(property.relationship);
}

quint64 GMManagedObjectContext::changeCount(const GMPropertyDescription &property) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_changeCounts.value(changeKey(property)) + m_changesOfAll;
}

void GMManagedObjectContext::countChange(const GMPropertyDescription &property)
{
    ++m_changeCounts[changeKey(property)];
}

bool GMManagedObjectContext::pendingChangesAffect(const GMEntityDescription *entity,
                                                  bool includeSubentities) const
{
    for (const auto *set : {&m_inserted, &m_updated, &m_deleted}) {
        if (set->hasObjectsOf(entity, includeSubentities))
            return true;
    }
    return false;
}

// The keys that a fetch's filter and order read; false when one reads through a relationship
// (a related object's unsaved change may move the verdict) or is an operator.
static bool keysRead(const GMPredicate &predicate, QSet<QString> *keys)
{
    if (!predicate.isValid())
        return true;
    const GMPredicate::Node &node = predicate.node();
    for (const GMPredicate &child : node.children) {
        if (!keysRead(child, keys))
            return false;
    }
    if (node.type != GMPredicate::Type::Comparison)
        return true;
    for (const GMPredicate::Expression *side : {&node.lhs, &node.rhs}) {
        if (side->kind != GMPredicate::Expression::Kind::KeyPath)
            continue;
        if (side->keyPath.isEmpty() || side->keyPath.contains(u'.') || side->keyPath.startsWith(u'@'))
            return false;
        keys->insert(side->keyPath);
    }
    return true;
}

static bool keysRead(const GMFetchRequest &request, QSet<QString> *keys)
{
    for (const GMSortDescriptor &descriptor : request.sortDescriptors()) {
        const QString &key = descriptor.key();
        if (key.isEmpty() || key.contains(u'.') || key.startsWith(u'@'))
            return false;
        keys->insert(key);
    }
    return keysRead(request.predicate(), keys);
}

static void sortAndWindow(QList<KZManagedObject *> &objects, const GMFetchRequest &request)
{
    if (!request.sortDescriptors().isEmpty()) {
        const auto descriptors = request.sortDescriptors();
        std::stable_sort(objects.begin(), objects.end(),
                         [&descriptors](KZManagedObject *a, KZManagedObject *b) {
                             return GMSortDescriptor::lessThan(descriptors, a, b);
                         });
    }
    if (request.fetchOffset() > 0)
        objects = objects.mid(request.fetchOffset());
    if (request.fetchLimit() > 0 && objects.size() > request.fetchLimit())
        objects = objects.mid(0, request.fetchLimit());
}

QList<KZManagedObject *> GMManagedObjectContext::fetchObjectsInternal(const GMFetchRequest &request,
                                                                      const GMEntityDescription *entity,
                                                                      bool *ok, GMError *error, bool made)
{
    *ok = false;
    const bool includeSubentities = request.includesSubentities();
    const bool includePending = request.includesPendingChanges();
    const bool pending = includePending && pendingChangesAffect(entity, includeSubentities);
    const bool storeFilters = sourceCanEvaluate(request, entity);
    GMFetchRequest storeRequest(request);
    storeRequest.setEntity(entity);
    // Faults when asked for and the store does the filtering: only the rows' IDs are read
    // now, and a fault that fires reads its neighbours of this fetch along with it.
    const bool faults = request.returnsObjectsAsFaults() && storeFilters && !m_parent && m_coordinator;
    storeRequest.setResultType(faults ? GMFetchRequestResultType::ManagedObjectID
                                      : GMFetchRequestResultType::ManagedObject);
    if (!storeFilters) {
        storeRequest.setPredicate(GMPredicate());
        storeRequest.setSortDescriptors({});
        storeRequest.setFetchLimit(0);
        storeRequest.setFetchOffset(0);
    } else if (pending) {
        storeRequest.setFetchOffset(0);
        if (request.fetchLimit() > 0)
            storeRequest.setFetchLimit(request.fetchLimit() + request.fetchOffset() + int(m_updated.size()) +
                                       int(m_deleted.size()));
    }
    QList<KZManagedObject *> objects;
    // Only the unsaved changes are looked at in memory, each once: their cost is what they add.
    const bool addChanges = pending || (!storeFilters && includePending);
    const GMPredicate predicate =
        addChanges || !storeFilters ? request.predicate().prepared() : GMPredicate();
    QSet<KZManagedObject *> taken;
    // A changed object whose changes the filter and the order do not read keeps the store's
    // verdict on it, in the place it had among the changed ones: 40,000 words with a new count
    // of wrong answers cost a fetch of a page's words no look at each.
    QSet<QString> readKeys;
    const bool verdictsHold = storeFilters && pending && keysRead(request, &readKeys);
    const auto verdictHolds = [&](const KZManagedObject *object) {
        if (!verdictsHold)
            return false;
        const auto &properties = object->m_entity->properties();
        for (size_t i = 0; i < object->m_changed.size(); ++i) {
            if (object->m_changed[i] && readKeys.contains(properties[i].name()))
                return false;
        }
        return true;
    };
    QSet<KZManagedObject *> storeMatched;
    std::shared_ptr<GMFaultBatch> batch;
    if (faults) {
        batch = std::make_shared<GMFaultBatch>();
        batch->entity = entity;
    }
    const auto take = [&](KZManagedObject *object) {
        if (faults && object && object->m_fault && !object->m_faultBatch) {
            object->m_faultBatch = batch;
            object->m_faultIndex = qsizetype(batch->objects.size());
            batch->objects.push_back(object);
        }
        // Only an object with changes can be among the updated ones: the others cost no look.
        const bool updated = pending && object && object->m_changedCount > 0 && m_updated.contains(object);
        if (updated && !object->m_deleted && verdictHolds(object))
            storeMatched.insert(object);
        if (!object || (includePending && (object->m_deleted || updated)))
            return;
        if (!storeFilters && !predicate.evaluate(object))
            return;
        objects.append(object);
        if (addChanges && (object->m_inserted || (object->m_changedCount > 0 && m_updated.contains(object))))
            taken.insert(object);
    };
    if (faults) {
        // Each ID becomes a fault: the store keeps no row for each.
        const auto visit = [&](const GMManagedObjectID &first, const qint64 *rows, size_t count) {
            reserveMore(objects, count);
            reserveMore(m_allObjects, count);
            reserveMore(batch->objects, count);
            for (size_t i = 0; i < count; ++i)
                take(registerFault(first.withRow(rows[i])));
        };
        if (!m_coordinator->visitObjectIDs(storeRequest, entity, visit, error))
            return {};
    } else {
        GMStoreFetchResult result;
        // Rows whose values nothing here looks at are made into values when first used.
        result.deferValues = storeFilters && !pending && !made;
        if (!sourceFetch(storeRequest, entity, &result, error))
            return {};
        objects.reserve(qsizetype(result.rows.size()));
        // A first large fetch would otherwise grow the list of objects step by step.
        m_allObjects.reserve(std::max(m_allObjects.size(), result.rows.size()));
        for (GMStoreRow &row : result.rows)
            take(registerRow(row));
    }
    if (addChanges) {
        // Only the changed objects of the entity are looked at, and only those that match are
        // put in order: a fetch of pages among 100,000 new words costs the pages.
        QList<KZManagedObject *> matching;
        for (const auto *set : {&m_updated, &m_inserted}) {
            matching.clear();
            set->forEachObjectOf(entity, includeSubentities, [&](KZManagedObject *object) {
                // An object of both sets had its turn with the changed ones.
                if (object->m_deleted || taken.contains(object) ||
                    (set == &m_inserted && m_updated.contains(object)))
                    return;
                if (set == &m_updated && verdictHolds(object)) {
                    if (storeMatched.contains(object))
                        matching.append(object);
                    return;
                }
                if (predicate.evaluate(object))
                    matching.append(object);
            });
            sortBySerial(matching);
            objects.append(matching);
        }
    }
    if (!storeFilters || pending)
        sortAndWindow(objects, request);
    *ok = true;
    return objects;
}

QList<KZManagedObject *> GMManagedObjectContext::executeFetchRequest(const GMFetchRequest &request,
                                                                     GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMEntityDescription *entity = entityForRequest(request, error);
    if (!entity)
        return {};
    bool ok = false;
    QList<KZManagedObject *> objects = fetchObjectsInternal(request, entity, &ok, error);
    if (mayHaveToManyByInverse(entity))
        groupSiblings(objects);
    return objects;
}

QList<GMManagedObjectID>
GMManagedObjectContext::executeFetchRequestForObjectIDs(const GMFetchRequest &request, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMEntityDescription *entity = entityForRequest(request, error);
    if (!entity)
        return {};
    QList<GMManagedObjectID> ids;
    const bool pending =
        request.includesPendingChanges() && pendingChangesAffect(entity, request.includesSubentities());
    if (!pending && sourceCanEvaluate(request, entity)) {
        GMFetchRequest storeRequest(request);
        storeRequest.setEntity(entity);
        storeRequest.setResultType(GMFetchRequestResultType::ManagedObjectID);
        GMStoreFetchResult result;
        if (!sourceFetch(storeRequest, entity, &result, error))
            return {};
        ids.reserve(qsizetype(result.rows.size()));
        for (const auto &row : result.rows)
            ids.append(row.objectID);
        return ids;
    }
    bool ok = false;
    for (KZManagedObject *object : fetchObjectsInternal(request, entity, &ok, error))
        ids.append(object->m_objectID);
    return ids;
}

QList<QVariantMap> GMManagedObjectContext::dictionariesFromObjects(const QList<KZManagedObject *> &objects,
                                                                   const GMFetchRequest &request) const
{
    QList<QVariantMap> result;
    for (KZManagedObject *object : objects) {
        QStringList names = request.propertiesToFetch();
        if (names.isEmpty())
            names = object->m_entity->attributeNames();
        QVariantMap record;
        for (const QString &name : names) {
            if (name == QLatin1String("objectID")) {
                record.insert(name, QVariant::fromValue(object->m_objectID));
                continue;
            }
            const GMPropertyDescription *property = object->m_entity->propertyNamed(name);
            if (!property)
                continue;
            const QVariant value = object->value(name);
            if (property->relationship) {
                if (KZManagedObject *target = objectIn(value))
                    record.insert(name, QVariant::fromValue(target->m_objectID));
            } else if (value.isValid()) {
                record.insert(name, value);
            }
        }
        if (request.returnsDistinctResults() && result.contains(record))
            continue;
        result.append(record);
    }
    return result;
}

QList<QVariantMap> GMManagedObjectContext::executeFetchRequestForDictionaries(const GMFetchRequest &request,
                                                                              GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMEntityDescription *entity = entityForRequest(request, error);
    if (!entity)
        return {};
    const bool pending =
        request.includesPendingChanges() && pendingChangesAffect(entity, request.includesSubentities());
    if (!pending && sourceCanEvaluate(request, entity)) {
        GMFetchRequest storeRequest(request);
        storeRequest.setEntity(entity);
        storeRequest.setResultType(GMFetchRequestResultType::Dictionary);
        GMStoreFetchResult result;
        if (!sourceFetch(storeRequest, entity, &result, error))
            return {};
        return result.dictionaries;
    }
    GMFetchRequest objectRequest(request);
    objectRequest.setResultType(GMFetchRequestResultType::ManagedObject);
    bool ok = false;
    return dictionariesFromObjects(fetchObjectsInternal(objectRequest, entity, &ok, error, true), request);
}

static QList<const GMPropertyDescription *> textAttributes(const GMEntityDescription *entity,
                                                           const QStringList &keys)
{
    QList<const GMPropertyDescription *> attributes;
    for (const QString &key : keys) {
        const GMPropertyDescription *property = entity ? entity->propertyNamed(key) : nullptr;
        const bool text = property && property->attribute &&
                          property->attribute->attributeType() == GMAttributeType::String;
        attributes.append(text ? property : nullptr);
    }
    return attributes;
}

bool GMManagedObjectContext::readTexts(const QList<KZManagedObject *> &objects, const QStringList &keys,
                                       const TextsVisitor &visit, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const size_t width = size_t(keys.size());
    std::vector<QString> own(width);
    std::vector<QAnyStringView> views(width);
    // Faults of saved rows, by store and entity, read from the file below in row order.
    struct Wanted
    {
        qint64 row;
        qsizetype index;
    };
    struct Group
    {
        GMManagedObjectID first;
        std::vector<Wanted> wanted;
    };
    std::vector<Group> groups;
    const bool fromFile = !m_parent && m_coordinator;
    const GMEntityDescription *lastEntity = nullptr;
    QList<const GMPropertyDescription *> lastAttributes;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        KZManagedObject *object = objects.at(i);
        if (!object || object->m_deleted)
            continue;
        const GMManagedObjectID &id = object->m_objectID;
        if (fromFile && object->m_fault && !id.isTemporaryID() && object->m_context == this) {
            auto group = std::find_if(groups.rbegin(), groups.rend(),
                                      [&](const Group &g) { return g.first.sharesEntityAndStoreWith(id); });
            if (group == groups.rend()) {
                groups.push_back({id, {}});
                groups.back().wanted.reserve(size_t(objects.size() - i));
                group = groups.rbegin();
            }
            group->wanted.push_back({id.row(), i});
            continue;
        }
        if (object->m_entity != lastEntity) {
            lastEntity = object->m_entity;
            lastAttributes = textAttributes(lastEntity, keys);
        }
        for (size_t k = 0; k < width; ++k) {
            const GMPropertyDescription *attribute = lastAttributes.at(qsizetype(k));
            own[k] = attribute ? object->value(attribute->name()).toString() : QString();
            views[k] = own[k];
        }
        visit(i, views.data());
    }
    for (Group &group : groups) {
        auto byRow = [](const Wanted &a, const Wanted &b) { return a.row < b.row; };
        if (!std::is_sorted(group.wanted.begin(), group.wanted.end(), byRow))
            std::sort(group.wanted.begin(), group.wanted.end(), byRow);
        std::vector<qint64> rows;
        rows.reserve(group.wanted.size());
        for (const Wanted &w : group.wanted)
            if (rows.empty() || rows.back() != w.row)
                rows.push_back(w.row);
        size_t next = 0;
        const std::vector<Wanted> &wanted = group.wanted;
        const GMEntityDescription *entity = group.first.entity();
        const bool ok = m_coordinator->readTexts(
            group.first.storeIdentifier(), entity, rows, textAttributes(entity, keys),
            [&](qint64 row, const QUtf8StringView *texts) {
                while (next < wanted.size() && wanted[next].row < row)
                    ++next;
                for (size_t k = 0; k < width; ++k)
                    views[k] = texts[k];
                for (; next < wanted.size() && wanted[next].row == row; ++next)
                    visit(wanted[next].index, views.data());
            },
            error);
        if (!ok)
            return false;
    }
    return true;
}

qint64 GMManagedObjectContext::countForFetchRequest(const GMFetchRequest &request, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMEntityDescription *entity = entityForRequest(request, error);
    if (!entity)
        return -1;
    const bool includeSubentities = request.includesSubentities();
    const bool pending = request.includesPendingChanges() && pendingChangesAffect(entity, includeSubentities);
    bool ok = false;
    if (!sourceCanEvaluate(request, entity)) {
        const auto objects = fetchObjectsInternal(request, entity, &ok, error);
        return ok ? objects.size() : -1;
    }
    GMFetchRequest storeRequest(request);
    storeRequest.setEntity(entity);
    if (!pending) {
        storeRequest.setResultType(GMFetchRequestResultType::Count);
        GMStoreFetchResult result;
        if (!sourceFetch(storeRequest, entity, &result, error))
            return -1;
        return result.count;
    }
    storeRequest.setResultType(GMFetchRequestResultType::ManagedObjectID);
    storeRequest.setSortDescriptors({});
    storeRequest.setFetchLimit(0);
    storeRequest.setFetchOffset(0);
    GMStoreFetchResult result;
    if (!sourceFetch(storeRequest, entity, &result, error))
        return -1;
    QSet<GMManagedObjectID> ids;
    ids.reserve(qsizetype(result.rows.size()));
    for (const auto &row : result.rows)
        ids.insert(row.objectID);
    m_deleted.forEachObjectOf(entity, includeSubentities,
                              [&](const KZManagedObject *object) { ids.remove(object->m_objectID); });
    const GMPredicate predicate = request.predicate().prepared();
    for (const auto *set : {&m_updated, &m_inserted}) {
        set->forEachObjectOf(entity, includeSubentities, [&](KZManagedObject *object) {
            if (object->m_deleted)
                return;
            if (predicate.evaluate(object))
                ids.insert(object->m_objectID);
            else
                ids.remove(object->m_objectID);
        });
    }
    qint64 count = qMax<qint64>(0, ids.size() - request.fetchOffset());
    if (request.fetchLimit() > 0)
        count = qMin<qint64>(count, request.fetchLimit());
    return count;
}

QVariantList GMManagedObjectContext::execute(const GMFetchRequest &request, GMError *error)
{
    QVariantList result;
    switch (request.resultType()) {
    case GMFetchRequestResultType::ManagedObject:
        for (KZManagedObject *object : executeFetchRequest(request, error))
            result.append(QVariant::fromValue(object));
        break;
    case GMFetchRequestResultType::ManagedObjectID:
        for (const auto &id : executeFetchRequestForObjectIDs(request, error))
            result.append(QVariant::fromValue(id));
        break;
    case GMFetchRequestResultType::Dictionary:
        for (const auto &record : executeFetchRequestForDictionaries(request, error))
            result.append(record);
        break;
    case GMFetchRequestResultType::Count: {
        const qint64 count = countForFetchRequest(request, error);
        if (count >= 0)
            result.append(QVariant(qlonglong(count)));
        break;
    }
    }
    return result;
}

// MARK: - Changes

bool GMManagedObjectContext::hasChanges() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

QList<KZManagedObject *> GMManagedObjectContext::insertedObjects() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return sortedBySerial(m_inserted);
}

QList<KZManagedObject *> GMManagedObjectContext::updatedObjects() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return sortedBySerial(m_updated);
}

QList<KZManagedObject *> GMManagedObjectContext::deletedObjects() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return sortedBySerial(m_deleted);
}

QList<KZManagedObject *> GMManagedObjectContext::registeredObjects() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_registered.values();
}

void GMManagedObjectContext::objectDidChange(KZManagedObject *object, bool notify)
{
    if (object->m_inserted || object->m_deleted)
        return;
    if (object->isUpdated()) {
        m_updated.insert(object);
        if (notify && !m_merging) {
            m_pendingUpdated.insert(object);
            schedulePendingChanges();
        }
    } else {
        m_updated.remove(object);
    }
}

void GMManagedObjectContext::schedulePendingChanges()
{
    if (m_pendingScheduled || m_concurrencyType != MainQueueConcurrencyType || !QCoreApplication::instance())
        return;
    m_pendingScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                m_pendingScheduled = false;
            }
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

QVariantMap GMManagedObjectContext::userInfoFor(const QSet<KZManagedObject *> &inserted,
                                                const QSet<KZManagedObject *> &updated,
                                                const QSet<KZManagedObject *> &deleted,
                                                const QList<KZManagedObject *> *insertedInOrder) const
{
    QVariantMap userInfo;
    auto add = [&userInfo](const QSet<KZManagedObject *> &set, const QString &objectsKey,
                           const QString &idsKey, const QList<KZManagedObject *> *inOrder = nullptr) {
        if (set.isEmpty())
            return;
        QList<KZManagedObject *> objects = inOrder ? *inOrder : sortedBySerial(set);
        QList<GMManagedObjectID> ids;
        ids.reserve(objects.size());
        for (KZManagedObject *object : objects)
            ids.append(object->m_objectID);
        userInfo.insert(objectsKey, QVariant::fromValue(objects));
        userInfo.insert(idsKey, QVariant::fromValue(ids));
    };
    add(inserted, GMInsertedObjectsKey, GMInsertedObjectIDsKey,
        insertedInOrder && insertedInOrder->size() == inserted.size() ? insertedInOrder : nullptr);
    add(updated, GMUpdatedObjectsKey, GMUpdatedObjectIDsKey);
    add(deleted, GMDeletedObjectsKey, GMDeletedObjectIDsKey);
    if (!deleted.isEmpty()) {
        QStringList syncIDs;
        for (KZManagedObject *object : sortedBySerial(deleted))
            syncIDs.append(object->m_entity->attributeNamed(QStringLiteral("syncGlobalID"))
                               ? object->value(QStringLiteral("syncGlobalID")).toString()
                               : QString());
        userInfo.insert(GMDeletedSyncGlobalIDsKey, syncIDs);
    }
    return userInfo;
}

void GMManagedObjectContext::postObjectsDidChange(const QVariantMap &userInfo)
{
    GMNotificationCenter::defaultCenter().post(GMManagedObjectContextObjectsDidChangeNotification, this,
                                               userInfo);
}

void GMManagedObjectContext::processPendingChanges()
{
    // Observers are told after the lock is let go, so one that turns to another context
    // cannot close a lock cycle with a thread working the other way round.
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_pendingInserted.isEmpty() && m_pendingUpdated.isEmpty() && m_pendingDeleted.isEmpty())
        return;
    QSet<KZManagedObject *> updated = m_pendingUpdated;
    for (KZManagedObject *object : std::as_const(m_pendingInserted))
        updated.remove(object);
    for (KZManagedObject *object : std::as_const(m_pendingDeleted))
        updated.remove(object);
    const QVariantMap userInfo = userInfoFor(m_pendingInserted, updated, m_pendingDeleted);
    m_pendingInserted.clear();
    clearKeepingRoom(m_pendingUpdated);
    m_pendingDeleted.clear();
    lock.unlock();
    postObjectsDidChange(userInfo);
}

bool GMManagedObjectContext::validateForSave(GMError *error)
{
    QList<GMError> problems;
    for (KZManagedObject *object : std::as_const(m_deleted)) {
        for (const auto &property : object->m_entity->properties()) {
            if (!property.relationship || property.relationship->deleteRule() != GMDeleteRule::Deny)
                continue;
            QList<KZManagedObject *> targets;
            if (property.relationship->isToMany())
                targets = object->toManyList(property.index);
            else if (KZManagedObject *target = objectIn(object->m_values[size_t(property.index)]))
                targets.append(target);
            for (KZManagedObject *target : targets) {
                if (!target->m_deleted) {
                    problems.append(GMError(kCocoaDomain, 1600,
                                            QStringLiteral("%1 cannot be deleted while its %2 holds objects")
                                                .arg(object->entityName(), property.name())));
                    break;
                }
            }
        }
    }
    for (const auto *set : {&m_inserted, &m_updated}) {
        for (KZManagedObject *object : *set) {
            for (const auto &property : object->m_entity->properties()) {
                if (property.attribute && !property.attribute->isOptional() &&
                    !property.attribute->isTransient() && !object->m_values[size_t(property.index)].isValid())
                    problems.append(GMError(kCocoaDomain, 1570,
                                            QStringLiteral("%1.%2 is a required value")
                                                .arg(object->entityName(), property.name())));
            }
        }
    }
    if (problems.isEmpty())
        return true;
    if (problems.size() == 1) {
        GMError::set(error, problems.first());
    } else {
        QVariantList details;
        for (const auto &problem : problems)
            details.append(QVariant::fromValue(problem));
        GMError::set(error, kCocoaDomain, 1560, QStringLiteral("Multiple validation errors occurred."),
                     {{GMError::DetailedErrorsKey, details}});
    }
    return false;
}

bool GMManagedObjectContext::buildSaveChanges(GMSaveChanges *changes,
                                              const QList<KZManagedObject *> &inserted, LentRows *lent,
                                              GMError *)
{
    auto toOneID = [](const QVariant &value) {
        KZManagedObject *target = objectIn(value);
        return target && !target->m_deleted ? QVariant::fromValue(target->m_objectID) : QVariant();
    };
    auto toManyIDs = [](const QList<KZManagedObject *> &targets) {
        QList<GMManagedObjectID> ids;
        for (KZManagedObject *target : targets) {
            if (!target->m_deleted)
                ids.append(target->m_objectID);
        }
        return QVariant::fromValue(ids);
    };
    changes->inserted.reserve(size_t(inserted.size()));
    lent->objects.reserve(size_t(inserted.size()));
    // Made once at their sizes: grown by doubling, half a million words' to-ones held the list
    // one and a half times over while it moved.
    size_t toOnes = 0;
    size_t setToOnes = 0;
    for (const KZManagedObject *object : inserted) {
        for (const GMPropertyDescription *property : object->m_entity->relationshipProperties()) {
            if (property->relationship->isToMany())
                continue;
            ++toOnes;
            const size_t i = size_t(property->index);
            setToOnes += i < object->m_values.size() && objectIn(object->m_values[i]) != nullptr;
        }
    }
    lent->toOnes.reserve(setToOnes);
    lent->toOneSet.reserve(toOnes);
    for (KZManagedObject *object : inserted) {
        object->ensureStorage();
        bool lendable = true;
        for (const auto &property : object->m_entity->properties()) {
            // Bytes not read yet (an undone deletion brings its row back) are read first; what
            // cannot be read leaves the object's slots as they are, with a copy for the store.
            const size_t i = size_t(property.index);
            if (!property.attribute || !GMStoreRow::isUnloaded(object->m_values[i]))
                continue;
            object->slotValue(property);
            if (GMStoreRow::isUnloaded(object->m_values[i]))
                lendable = false;
        }
        if (lendable) {
            GMStoreRow row;
            row.objectID = object->m_objectID;
            row.values = std::move(object->m_values);
            for (const auto &property : object->m_entity->properties()) {
                if (!property.relationship)
                    continue;
                const size_t i = size_t(property.index);
                if (!property.relationship->isToMany()) {
                    KZManagedObject *target = objectIn(row.values[i]);
                    lent->toOneSet.push_back(target != nullptr);
                    if (target)
                        lent->toOnes.push_back(target);
                    row.values[i] = toOneID(row.values[i]);
                } else if (isStoredProperty(property)) {
                    row.values[i] = toManyIDs(object->toManyList(property.index));
                }
            }
            lent->objects.push_back(object);
            changes->inserted.push_back(std::move(row));
            continue;
        }
        GMStoreRow row;
        row.objectID = object->m_objectID;
        row.values.resize(object->m_values.size());
        for (const auto &property : object->m_entity->properties()) {
            const size_t i = size_t(property.index);
            if (!isStoredProperty(property))
                continue;
            if (property.attribute)
                row.values[i] = object->slotValue(property);
            else if (!property.relationship->isToMany())
                row.values[i] = toOneID(object->m_values[i]);
            else
                row.values[i] = toManyIDs(object->toManyList(property.index));
        }
        lent->objects.push_back(nullptr);
        changes->inserted.push_back(std::move(row));
    }
    changes->updated.reserve(size_t(m_updated.size()));
    for (const auto *set : {&m_updated}) {
        for (KZManagedObject *object : sortedBySerial(*set)) {
            GMSaveChanges::Update update;
            update.row.objectID = object->m_objectID;
            update.row.version = object->m_version;
            // Slots up to the last changed one: stores read the changed ones alone.
            size_t kept = object->m_changed.size();
            while (kept > 0 && !object->m_changed[kept - 1])
                --kept;
            update.row.values.resize(kept);
            for (const auto &property : object->m_entity->properties()) {
                if (size_t(property.index) >= kept)
                    break;
                const size_t i = size_t(property.index);
                if (!object->m_changed[i] || !isStoredProperty(property))
                    continue;
                if (property.attribute)
                    update.row.values[i] = object->slotValue(property);
                else if (!property.relationship->isToMany())
                    update.row.values[i] = toOneID(object->m_values[i]);
                else
                    update.row.values[i] = toManyIDs(object->toManyList(property.index));
                update.changed.push_back(property.index);
            }
            changes->updated.push_back(std::move(update));
        }
    }
    for (KZManagedObject *object : deletedObjects())
        changes->deleted.push_back(object->m_objectID);
    return true;
}

void GMManagedObjectContext::returnLentRows(GMSaveChanges &changes, LentRows &lent)
{
    size_t toOne = 0;
    size_t target = 0;
    for (size_t r = 0; r < lent.objects.size() && r < changes.inserted.size(); ++r) {
        KZManagedObject *object = lent.objects[r];
        if (!object)
            continue;
        object->m_values = std::move(changes.inserted[r].values);
        for (const auto &property : object->m_entity->properties()) {
            if (!property.relationship)
                continue;
            const size_t i = size_t(property.index);
            if (property.relationship->isToMany())
                object->m_values[i] = QVariant();
            else
                object->m_values[i] = variantOf(lent.toOneSet[toOne++] ? lent.toOnes[target++] : nullptr);
        }
    }
    lent.objects.clear();
    lent.toOnes.clear();
    lent.toOneSet.clear();
}

void GMManagedObjectContext::clearChanges(KZManagedObject *object)
{
    std::fill(object->m_changed.begin(), object->m_changed.end(), 0);
    object->m_original.clear();
    object->m_changedCount = 0;
}

void GMManagedObjectContext::finishSave(const GMSaveChanges &changes, QVariantMap *userInfo,
                                        const QList<KZManagedObject *> *insertedInOrder)
{
    const QSet<KZManagedObject *> inserted = m_inserted.all();
    const QSet<KZManagedObject *> updated = m_updated.all();
    const QSet<KZManagedObject *> deleted = m_deleted.all();
    for (KZManagedObject *object : inserted) {
        object->m_inserted = false;
        clearChanges(object);
        object->m_version = changes.versions.value(object->m_objectID, 1);
    }
    for (KZManagedObject *object : updated) {
        clearChanges(object);
        object->m_version = changes.versions.value(object->m_objectID, object->m_version + 1);
    }
    for (KZManagedObject *object : deleted) {
        object->willTurnIntoFault();
        unregisterObject(object);
    }
    m_inserted.clear();
    m_updated.clearKeepingRoom();
    m_deleted.clear();
    // Another writer changed these rows: take its values for what this save left alone.
    for (const GMManagedObjectID &id : changes.conflicts) {
        if (KZManagedObject *object = m_registered.value(id))
            refreshObject(object, true);
    }
    for (KZManagedObject *object : inserted)
        object->didSave();
    for (KZManagedObject *object : updated)
        object->didSave();
    for (KZManagedObject *object : deleted)
        object->didSave();
    *userInfo = userInfoFor(inserted, updated, deleted, insertedInOrder);
}

bool GMManagedObjectContext::save(GMError *error)
{
    processPendingChanges();
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (!hasChanges())
        return true;
    GMNotificationCenter::defaultCenter().post(GMManagedObjectContextWillSaveNotification, this);
    for (const auto *set : {&m_inserted, &m_updated}) {
        for (KZManagedObject *object : sortedBySerial(*set))
            object->willSave();
    }
    if (!validateForSave(error))
        return false;
    QVariantMap userInfo;
    if (m_parent) {
        // Into the parent, not to disk; the parent's own save writes it.
        if (!m_parent->applyChildChanges(this, error))
            return false;
        finishSave(GMSaveChanges(), &userInfo);
    } else {
        if (!m_coordinator) {
            GMError::set(error, kCocoaDomain, 134060,
                         QStringLiteral("The context has no persistent store coordinator"));
            return false;
        }
        const QList<KZManagedObject *> inserted = insertedObjects();
        if (!obtainPermanentIDsForObjects(inserted, error))
            return false;
        GMSaveChanges changes;
        changes.mergePolicy = m_mergePolicy;
        LentRows lent;
        const bool built = buildSaveChanges(&changes, inserted, &lent, error);
        const bool saved = built && m_coordinator->save(changes, error);
        returnLentRows(changes, lent);
        if (!saved)
            return false;
        finishSave(changes, &userInfo, &inserted);
    }
    // Changes made by willSave hooks went with the save; observers hear of the save alone.
    m_pendingInserted.clear();
    clearKeepingRoom(m_pendingUpdated);
    m_pendingDeleted.clear();
    lock.unlock();
    GMNotificationCenter::defaultCenter().post(GMManagedObjectContextDidSaveNotification, this, userInfo);
    return true;
}

void GMManagedObjectContext::turnIntoFault(KZManagedObject *object)
{
    countChangeOfAll();
    // A row kept unmade is dropped: the fault reads the store afresh.
    object->m_cells.reset();
    if (object->m_inserted || object->m_fault)
        return;
    object->willTurnIntoFault();
    std::fill(object->m_values.begin(), object->m_values.end(), QVariant());
    for (auto &list : object->m_toMany)
        list.reset();
    clearChanges(object);
    object->m_fault = true;
    object->m_faultBatch.reset();
    object->didTurnIntoFault();
}

void GMManagedObjectContext::rollback()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    for (KZManagedObject *object : sortedBySerial(m_inserted)) {
        object->m_inserted = false;
        object->m_deleted = true;
        unregisterObject(object);
    }
    QList<KZManagedObject *> changed = sortedBySerial(m_updated) + sortedBySerial(m_deleted);
    for (KZManagedObject *object : m_registered.values()) {
        if (!object->m_fault &&
            std::any_of(object->m_changed.begin(), object->m_changed.end(), [](char c) { return c != 0; }))
            changed.append(object);
    }
    for (KZManagedObject *object : changed) {
        object->m_deleted = false;
        object->m_fault = false;
        turnIntoFault(object);
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
}

void GMManagedObjectContext::deleteAllObjects()
{
    for (KZManagedObject *object : m_allObjects)
        delete object;
    m_allObjects.clear();
    m_registered.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pendingInserted.clear();
    m_pendingUpdated.clear();
    m_pendingDeleted.clear();
    m_mergedAnnouncements.clear();
}

void GMManagedObjectContext::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (KZManagedObject *object : m_registered.values()) {
        if (!object->m_fault)
            object->willTurnIntoFault();
    }
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    deleteAllObjects();
}

void GMManagedObjectContext::refreshObject(KZManagedObject *object, bool mergeChanges)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object || object->m_context != this || object->m_inserted)
        return;
    if (object->m_fault) {
        object->m_cells.reset();
        return;
    }
    countChangeOfAll();
    if (!mergeChanges || !object->hasChanges()) {
        m_updated.remove(object);
        turnIntoFault(object);
        return;
    }
    GMStoreRow row;
    if (!sourceRow(object->m_objectID, &row, nullptr))
        return;
    object->willTurnIntoFault();
    object->m_version = row.version;
    for (const auto &property : object->m_entity->properties()) {
        const size_t i = size_t(property.index);
        if (object->changedAt(i))
            continue;
        if (property.relationship && property.relationship->isToMany()) {
            object->m_toMany[i].reset();
            continue;
        }
        const QVariant &value = i < row.values.size() ? row.values[i].toVariant() : QVariant();
        if (property.attribute) {
            object->m_values[i] = value;
        } else {
            object->m_values[i] = variantOf(relatedObject(value));
        }
    }
    object->didTurnIntoFault();
}

// MARK: - Concurrency

void GMManagedObjectContext::perform(std::function<void()> block)
{
    if (!block)
        return;
    std::weak_ptr<bool> alive = m_alive;
    if (m_concurrencyType == MainQueueConcurrencyType) {
        GMPerformOnMainThread([this, alive, block = std::move(block)] {
            if (alive.expired() || !*alive.lock())
                return;
            performAndWait(block);
        });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_worker)
        m_worker = std::make_unique<Worker>();
    m_worker->queue.addOperationWithBlock([this, block = std::move(block)] { performAndWait(block); });
}

void GMManagedObjectContext::performAndWait(const std::function<void()> &block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        block();
    }
    if (m_concurrencyType == PrivateQueueConcurrencyType)
        processPendingChanges();
}

bool GMManagedObjectContext::applyChildChanges(GMManagedObjectContext *child, GMError *)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    const QList<KZManagedObject *> inserted = child->insertedObjects();
    const QList<KZManagedObject *> updated = child->updatedObjects();
    const QList<KZManagedObject *> deleted = child->deletedObjects();
    QSet<KZManagedObject *> made;
    for (KZManagedObject *c : inserted) {
        if (m_registered.contains(c->m_objectID))
            continue;
        KZManagedObject *p = c->m_entity->makeObject();
        prepareObject(p, this, c->m_entity, c->m_objectID);
        made.insert(p);
        for (const auto &property : c->m_entity->properties()) {
            if (property.relationship && property.relationship->isToMany())
                p->m_toMany[size_t(property.index)] = std::make_unique<QList<KZManagedObject *>>();
        }
        recordInsertion(p);
    }
    auto counterpart = [this](KZManagedObject *c) { return c ? objectWithID(c->m_objectID) : nullptr; };
    // The parent's objects announce what the child changed in them, as sets of their own would:
    // a window's title follows a page renamed through the HTTP interface. A worker saving into
    // the main context leaves the announcements to the main thread, where that context's
    // observers live.
    auto *later =
        m_concurrencyType == MainQueueConcurrencyType && !GMIsMainThread() && QCoreApplication::instance()
            ? &m_mergedAnnouncements
            : nullptr;
    const bool deliveryQueued = !m_mergedAnnouncements.empty();
    for (const QList<KZManagedObject *> *list : {&inserted, &updated}) {
        for (KZManagedObject *c : *list) {
            KZManagedObject *p = counterpart(c);
            if (!p || p->m_deleted)
                continue;
            p->ensureLoaded();
            const bool all = list == &inserted;
            // An object made by this merge has nobody listening yet.
            KZManagedObject *announced = made.contains(p) ? nullptr : p;
            for (const auto &property : c->m_entity->properties()) {
                const size_t i = size_t(property.index);
                if (!all && !c->changedAt(i))
                    continue;
                const MergedAnnouncement announcement(announced, property.name(), later);
                if (property.attribute) {
                    if (!GMStoreRow::isUnloaded(c->m_values[i]))
                        p->setAttribute(property, c->m_values[i], KZManagedObject::Notify);
                } else if (!property.relationship->isToMany()) {
                    // With the inverse kept up here, so children saving side by side add to one
                    // to-many instead of replacing each other's members.
                    p->setToOne(property, counterpart(objectIn(c->m_values[i])), KZManagedObject::Notify);
                } else if (c->m_toMany[i] && !(property.relationship->inverseRelationship() &&
                                               !property.relationship->inverseRelationship()->isToMany())) {
                    QList<KZManagedObject *> wanted;
                    for (KZManagedObject *t : *c->m_toMany[i]) {
                        if (KZManagedObject *pt = counterpart(t))
                            wanted.append(pt);
                    }
                    const QList<KZManagedObject *> current = p->toManyList(property.index);
                    for (KZManagedObject *old : current) {
                        if (!wanted.contains(old))
                            p->rawRemoveFromToMany(property.index, old, KZManagedObject::Notify);
                    }
                    for (KZManagedObject *t : wanted)
                        p->rawAddToMany(property.index, t, KZManagedObject::Notify);
                }
            }
        }
    }
    for (KZManagedObject *c : deleted) {
        KZManagedObject *p = m_registered.value(c->m_objectID);
        if (!p)
            p = objectWithID(c->m_objectID);
        if (p && !p->m_deleted)
            deleteObjectInternal(p);
    }
    if (!deliveryQueued && !m_mergedAnnouncements.empty())
        QMetaObject::invokeMethod(
            this, [this] { announceMergedChanges(); }, Qt::QueuedConnection);
    schedulePendingChanges();
    return true;
}

void GMManagedObjectContext::announceMergedChanges()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Observers may merge again, or set keys that announce themselves.
    std::vector<std::pair<KZManagedObject *, QString>> announcements;
    announcements.swap(m_mergedAnnouncements);
    for (const auto &[object, key] : announcements) {
        object->willChangeValueForKey(key);
        object->didChangeValueForKey(key);
    }
}

void GMManagedObjectContext::mergeChangesFromContextDidSaveNotification(const GMNotification &notification)
{
    mergeChangesFromContextDidSaveUserInfo(notification.userInfo);
}

void GMManagedObjectContext::mergeChangesFromContextDidSaveUserInfo(const QVariantMap &userInfo)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    m_merging = true;
    QSet<KZManagedObject *> inserted, updated, deleted;
    for (const auto &id : userInfo.value(GMUpdatedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        KZManagedObject *object = m_registered.value(id);
        if (!object)
            continue;
        refreshObject(object, true);
        updated.insert(object);
    }
    for (const auto &id : userInfo.value(GMInsertedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        if (KZManagedObject *object = objectWithID(id)) {
            // Objects that point at the new one read their relationships afresh.
            for (const auto &property : object->m_entity->properties()) {
                const GMRelationshipDescription *inverse =
                    property.relationship ? property.relationship->inverseRelationship() : nullptr;
                if (!inverse || !inverse->isToMany() || property.relationship->isToMany() || object->m_fault)
                    continue;
                KZManagedObject *target = objectIn(object->m_values[size_t(property.index)]);
                // A fault has read no list yet.
                if (target && !target->m_fault)
                    target->m_toMany[size_t(inverse->entity()->propertyNamed(inverse->name())->index)]
                        .reset();
            }
            inserted.insert(object);
        }
    }
    for (const auto &id : userInfo.value(GMDeletedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        KZManagedObject *object = m_registered.value(id);
        if (!object || object->m_deleted)
            continue;
        if (!object->m_fault) {
            for (const auto &property : object->m_entity->properties()) {
                const GMRelationshipDescription *inverse =
                    property.relationship ? property.relationship->inverseRelationship() : nullptr;
                if (!inverse)
                    continue;
                const int inv = inverse->entity()->propertyNamed(inverse->name())->index;
                QList<KZManagedObject *> targets;
                if (property.relationship->isToMany()) {
                    if (object->m_toMany[size_t(property.index)])
                        targets = *object->m_toMany[size_t(property.index)];
                } else if (KZManagedObject *target = objectIn(object->m_values[size_t(property.index)])) {
                    targets.append(target);
                }
                for (KZManagedObject *target : targets) {
                    if (target->m_fault)
                        continue;
                    if (inverse->isToMany()) {
                        if (target->m_toMany[size_t(inv)])
                            target->m_toMany[size_t(inv)]->removeAll(object);
                    } else if (objectIn(target->m_values[size_t(inv)]) == object) {
                        target->m_values[size_t(inv)] = QVariant();
                    }
                }
            }
        }
        m_inserted.remove(object);
        m_updated.remove(object);
        object->m_deleted = true;
        object->willTurnIntoFault();
        unregisterObject(object);
        deleted.insert(object);
    }
    m_merging = false;
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    const QVariantMap changes = userInfoFor(inserted, updated, deleted);
    lock.unlock();
    postObjectsDidChange(changes);
}
