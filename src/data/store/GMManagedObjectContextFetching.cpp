/*
 * Answers fetches, counts and text reads by combining what the source holds (the coordinator, or a
 * parent context) with the unsaved changes in memory. Rows and IDs become registered objects, one
 * per ID, often as faults whose values and to-many lists are read on first use, together with
 * those of their neighbours. The source methods choose where a read goes, and the child methods
 * answer them from a parent's objects. Fetches, counts and reads run under the context's recursive
 * mutex, so they may call each other; helpers such as registerRow and fetchObjectsInternal take no
 * lock themselves.
 */
#include "store/GMManagedObjectContext.h"

#include "store/GMManagedObjectContextPrivate.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchedRow.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMObjectVariant.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoManager.h"
#include "store/KZManagedObject.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

using namespace GMManagedObjectContextPrivate;

// The objects one fetch returned as faults, in the order fetched.
struct GMFaultBatch
{
    // The entity the fetch asked for, used again to query the rows when a fault fires; the objects
    // themselves may be of its sub-entities.
    const GMEntityDescription *entity = nullptr;
    // Objects of the context that made the batch: they go only with all of its objects.
    std::vector<KZManagedObject *> objects;
};

namespace {
// Room for count more, growing at least twice as large: runs of a few IDs each do not copy the
// whole list every time.
template <typename List> void reserveMore(List &list, size_t count)
{
    // With 100 objects in a list of capacity 100, room for 3 more needs 103, and the list is
    // reserved for max(103, 200) = 200. The next runs then fit without another copy.
    const size_t needed = size_t(list.size()) + count;
    if (needed > size_t(list.capacity()))
        list.reserve(decltype(list.capacity())(std::max(needed, 2 * size_t(list.size()))));
}

// Rows read together when one fault of a fetch fires.
constexpr qsizetype kFaultBatchSize = 256;
// Objects whose to-many is read in one go (the outline's pages and their words).
constexpr qsizetype kToManyPrefetchSize = 4096;

// Whether an entity has a to-many whose members name their owner, the kind read for many
// owners at once.
bool hasToManyByInverse(const GMEntityDescription *entity)
{
    // The inverse has to be a to-one: then each member names one owner, and the members of many
    // owners can be told apart in a single read. A many-to-many does not qualify.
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
    // The entity asked about may be abstracted over by its results: a fetch can return sub-entity
    // objects with a to-many that the parent entity lacks, so the whole family is checked.
    const auto entities = entity->selfAndSubentities();
    return std::any_of(entities.begin(), entities.end(), hasToManyByInverse);
}
} // namespace

// Turns a fetched row into the object for its ID. An object that already has its values is
// returned untouched, so a fetch overwrites neither unsaved changes nor the version they were made
// on; refreshObject is the way to bring in newer values.
KZManagedObject *GMManagedObjectContext::registerRow(GMStoreRow &row)
{
    // A new object starts as a fault without slots: the row's become its own.
    KZManagedObject *object = registerFault(row.objectID);
    if (!object->m_fault)
        return object;
    object->m_version = row.version;
    // The row came with its values still unmade. The object stays a fault and keeps the cells, and
    // fireFault makes the values from them without another read of the store.
    if (row.cells) {
        // Made when first used; a later read of the row replaces an earlier one.
        object->m_cells = std::move(row.cells);
        // The cells already answer for this object, so it no longer needs the batch read of an
        // earlier fetch. fireFaultBatch also skips it as a neighbour from here on, since its batch
        // no longer matches.
        object->m_faultBatch.reset();
        return object;
    }
    // Values are made now, so older unmade cells must go: fireFault would otherwise have a stale
    // source for them.
    object->m_cells.reset();
    fillFromRow(object, row);
    object->awakeFromFetch();
    return object;
}

// Moves a row's values into the object and turns the IDs in its relationship slots into objects of
// this context. The object stops being a fault here; awakeFromFetch is left to the caller, to be
// called once the values are in.
void GMManagedObjectContext::fillFromRow(KZManagedObject *object, GMStoreRow &row)
{
    const GMEntityDescription *entity = object->m_entity;
    // An object without slots yet takes the row's: its values are not made twice, and only
    // its relationships are left to set.
    const bool taken = !object->m_hasStorage && row.values.size() == entity->properties().size();
    if (taken)
        object->allocateStorage(std::move(row.values));
    // Needed by the path that did not take the row's slots, where the values are moved in one at a
    // time below.
    object->ensureStorage();
    object->m_fault = false;
    object->m_version = row.version;
    // When the slots were taken, row.values has been moved from, and the to-one IDs are read out
    // of the object's own slots, each then replaced by the object it names. Otherwise they still
    // lie in the row.
    GMValueSlots &values = taken ? object->m_values : row.values;
    // Only attributes are moved here, as relationships need their IDs resolved first. A row
    // shorter than the entity's properties leaves the rest as empty slots, not as old values.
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
            // The slot held an ID until now; from here on it holds the related object, or null
            // where the row names none. The target may itself be a fault, so filling one object
            // does not read the ones it points to.
            object->m_values[i] = variantOf(i < values.size() ? relatedObject(values[i]) : nullptr);
            continue;
        }
        // A to-many list lives in m_toMany and not in the value slot, so the variant is taken out
        // of the slot. Rows made by rowFromObject carry a list of IDs here when the parent had it
        // loaded.
        const QVariant value = i < values.size() ? values[i].takeVariant() : QVariant();
        if (value.metaType() == QMetaType::fromType<QList<GMManagedObjectID>>()) {
            auto list = std::make_unique<QList<KZManagedObject *>>();
            // IDs that no longer lead to an object are left out of the list, so it can be shorter
            // than the row's.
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

// Resolves the to-one target named by a row. An empty slot, a variant of another type and an
// invalid ID all mean no target and give null.
KZManagedObject *GMManagedObjectContext::relatedObject(const QVariant &target)
{
    if (target.metaType() != QMetaType::fromType<GMManagedObjectID>())
        return nullptr;
    // Reading the ID in place spares a copy per row. The cast holds only because the metatype was
    // checked just above.
    const auto &id = *static_cast<const GMManagedObjectID *>(target.constData());
    if (!id.isValid())
        return nullptr;
    // The rows of a fetch mostly name a few objects already here (a page's words, their page).
    if (KZManagedObject *object = m_registered.value(id))
        return object;
    return objectWithID(id);
}

// Gives the one object for an ID, making an empty fault when there is none yet. It does not ask
// the source whether the row exists, so the ID should come from a fetch or have been checked
// before.
KZManagedObject *GMManagedObjectContext::registerFault(const GMManagedObjectID &objectID)
{
    // One look into the table, whether the object is there or not.
    KZManagedObject *&slot = m_registered[objectID];
    // The slot is a reference into the table and is written again after the object is made.
    // Nothing between the lookup and that write may add to or remove from m_registered, or the
    // reference could dangle.
    if (slot)
        return slot;
    const GMEntityDescription *entity = objectID.entity();
    KZManagedObject *object = entity->makeObject();
    prepareObject(object, this, entity, objectID, true);
    object->m_fault = true;
    // Serials grow in the order objects are made in this context, which gives sortBySerial a
    // stable order for objects that the store has not ordered.
    object->m_serial = ++m_serial;
    m_allObjects.push_back(object);
    // An object is in the table and in m_allObjects from the same call: the table finds it by ID,
    // the list owns it until the context goes.
    slot = object;
    object->m_registered = true;
    return object;
}

// Reads the fault's row together with the next faults of the same fetch still unread.
bool GMManagedObjectContext::fireFaultBatch(KZManagedObject *object)
{
    // Taking the batch off the object first means a failed batch read is not tried again for it:
    // fireFault falls through to reading the single row.
    const std::shared_ptr<const GMFaultBatch> batch = std::move(object->m_faultBatch);
    // A parent context has no row store to query in bulk, so faults over a parent are read one at
    // a time.
    if (!batch || m_parent || !m_coordinator)
        return false;
    // The object's own ID goes first, so it is in the request however few neighbours are added.
    QVariantList ids{QVariant::fromValue(object->m_objectID)};
    // Only objects after this one in fetch order are added, as code walking the results will want
    // those next. If the fault at index 10 of 1,000 fires, the objects at 10 to 265 are read, 256
    // rows in all, as long as they are all still unread.
    for (size_t i = size_t(object->m_faultIndex) + 1;
         i < batch->objects.size() && ids.size() < kFaultBatchSize; ++i) {
        KZManagedObject *next = batch->objects[i];
        // A neighbour may have been unregistered, filled, or given its values in another way since
        // the fetch. Comparing the batch also leaves out those whose batch was taken off by an
        // earlier read.
        if (next->m_registered && next->m_fault && next->m_faultBatch == batch)
            ids.append(QVariant::fromValue(next->m_objectID));
    }
    GMFetchRequest request(batch->entity->name());
    request.setEntity(batch->entity);
    // An empty key path stands for the object itself, so the comparison matches rows by object ID.
    request.setPredicate(GMPredicate::comparison(QString(), GMPredicate::Operator::In, ids));
    GMStoreFetchResult result;
    GMError error;
    // The error is only logged: returning false lets fireFault try the one row by itself.
    if (!m_coordinator->executeFetch(request, batch->entity, &result, &error)) {
        GMDataLogWarn(QStringLiteral("could not fulfill faults for %1: %2")
                          .arg(object->m_objectID.URIString(), error.description()));
        return false;
    }
    for (GMStoreRow &row : result.rows) {
        KZManagedObject *fetched = m_registered.value(row.objectID);
        // Rows are matched by ID, as they may come back in another order than asked. An object
        // that has been filled in the meantime, or is no longer registered, is left alone.
        if (!fetched || !fetched->m_fault)
            continue;
        fetched->m_faultBatch.reset();
        fillFromRow(fetched, row);
        fetched->awakeFromFetch();
    }
    // The object's own row may be missing from the answer, for instance when it was deleted in the
    // store. It is then still a fault and the caller goes on to the single read.
    return !object->m_fault;
}

// Fills a fault from the cheapest source it has: cells kept from its fetch, then a batch read with
// its neighbours, then its row alone.
void GMManagedObjectContext::fireFault(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Checked under the lock, because another thread may have filled the object while this one
    // waited.
    if (!object->m_fault)
        return;
    if (object->m_cells) {
        GMStoreRow row;
        row.objectID = object->m_objectID;
        row.version = object->m_version;
        // The cells are moved off the object before it is filled, so they are spent once and freed
        // at the end of this block.
        const std::unique_ptr<GMStoreRowCells> cells = std::move(object->m_cells);
        cells->makeValues(&row.values);
        fillFromRow(object, row);
        object->awakeFromFetch();
        return;
    }
    if (fireFaultBatch(object))
        return;
    // The slots are made before the read, so a row that cannot be read leaves an object with empty
    // values that can still be asked for them. It is not a fault any more, so the read is not
    // repeated at each access.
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

// Ties together objects that came from one read, so that the first to-many asked of one of them is
// read for the others too. One group may mix entities; prefetchToMany picks those of the same
// entity.
void GMManagedObjectContext::groupSiblings(const QList<KZManagedObject *> &objects)
{
    std::shared_ptr<GMFaultBatch> group;
    const GMEntityDescription *entity = nullptr;
    bool grouped = false;
    for (KZManagedObject *object : objects) {
        // Results tend to come in runs of one entity, so the question is asked once per run and
        // not once per object.
        if (object->m_entity != entity) {
            entity = object->m_entity;
            grouped = hasToManyByInverse(entity);
        }
        // An object keeps the first group it was put in, so later fetches do not move it. Inserted
        // objects have no saved members to read and stay out.
        if (!grouped || object->m_siblings || object->m_inserted)
            continue;
        // Made only when an object needs it: most results without such a to-many cost no
        // allocation.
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
    // A copy of the shared pointer keeps the group alive while the loop below makes and changes
    // objects.
    const std::shared_ptr<const GMFaultBatch> siblings = object->m_siblings;
    // Reading by inverse works only straight from a store and for saved owners. Every refusal here
    // returns false, and loadToMany then reads the one list in the ordinary way.
    if (!siblings || m_parent || !m_coordinator || !inverse || inverse->isToMany() ||
        object->m_objectID.isTemporaryID())
        return false;
    // The object asked about comes first, so the limit on owners cannot push it out.
    QList<KZManagedObject *> owners{object};
    QList<GMManagedObjectID> ids{object->m_objectID};
    for (KZManagedObject *other : siblings->objects) {
        if (owners.size() >= kToManyPrefetchSize)
            break;
        const GMManagedObjectID &id = other->m_objectID;
        // Owners with unsaved insertions or deletions are left out, as are those of other
        // entities, whose property at this index may be a different one.
        if (!other->m_registered || other == object || other->m_entity != object->m_entity ||
            other->m_inserted || other->m_deleted || id.isTemporaryID())
            continue;
        // A list that is already loaded may hold unsaved changes and must not be replaced by the
        // store's.
        if (other->m_hasStorage && other->m_toMany[size_t(index)])
            continue;
        owners.append(other);
        ids.append(id);
    }
    // With no sibling to share the read, the ordinary single read does the same work.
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
        // An owner without an entry in the answer keeps its list unread, rather than being given
        // an empty one.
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
        // An owner may still be a fault without slots. It gets storage for the list but stays a
        // fault, and fillFromRow later keeps this list when the row brings none.
        owner->ensureStorage();
        owner->m_toMany[size_t(index)] = std::move(list);
    }
    // The members of all owners become siblings in turn, so the next level down is read in bulk as
    // well: after the words of many pages, whatever the words themselves own.
    if (mayHaveToManyByInverse(relationship->destinationEntity()))
        groupSiblings(members);
    // False when the store's answer had no entry for this object, which sends loadToMany on to
    // read it alone.
    return object->m_hasStorage && object->m_toMany[size_t(index)];
}

// Loads one to-many list, for the whole group of siblings if it can. Unlike prefetchToMany, the
// single read stores its list without making storage, so the object must have its slots by now.
void GMManagedObjectContext::loadToMany(KZManagedObject *object, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (prefetchToMany(object, index))
        return;
    const auto &property = object->m_entity->properties()[size_t(index)];
    auto list = std::make_unique<QList<KZManagedObject *>>();
    QList<GMManagedObjectID> ids;
    GMError error;
    // A failed read is logged and leaves an empty list in place, which counts as loaded: later
    // accesses do not ask the source again until the object is refreshed.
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
    // Stored last, once every member has been resolved, so no half-filled list is ever seen in the
    // slot.
    object->m_toMany[size_t(index)] = std::move(list);
}

// Fetches the value of one attribute on demand and keeps it in the object's slot, replacing what
// was there.
void GMManagedObjectContext::loadBytes(KZManagedObject *object, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto &property = object->m_entity->properties()[size_t(index)];
    object->m_values[size_t(index)] = sourceBytes(object->m_objectID, property.attribute);
}

// MARK: - Sources

bool GMManagedObjectContext::sourceCanEvaluate(const GMFetchRequest &request,
                                               const GMEntityDescription *entity) const
{
    // A parent context takes any request, as it can evaluate against its own objects where its
    // store cannot.
    if (m_parent)
        return true;
    // With no source at all only a request without a filter counts as evaluated: there are no rows
    // to filter, and a filter must still be run over the inserted objects in memory.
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
    // A context without a source fetches nothing and succeeds, so its unsaved objects can still be
    // fetched.
    return true;
}

bool GMManagedObjectContext::sourceRow(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error)
{
    // A parent can answer for a temporary ID, as the object may be inserted there and not saved
    // yet. The coordinator is asked only for permanent ones.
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
    // Cleared first because childRelated appends to the list it is given.
    result->clear();
    if (m_parent)
        return m_parent->childRelated(objectID, relationship, result, error);
    if (m_coordinator && !objectID.isTemporaryID())
        return m_coordinator->relatedObjectIDs(objectID, relationship, result, error);
    // An object that was never saved has no members in the store: an empty list and success, not
    // an error.
    return true;
}

QVariant GMManagedObjectContext::sourceBytes(const GMManagedObjectID &objectID,
                                             const GMAttributeDescription *attribute)
{
    if (m_parent) {
        // Held over both the lookup and the read of the value, so the parent's object cannot
        // change or go between the two.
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

// Makes the row a child context receives. Relationships travel as object IDs, because objects
// belong to one context and the child must resolve its own. The values are copied, and the
// parent's object keeps its own.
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
            // A target deleted here but not saved yet must not reach the child: a to-one to it
            // reads as empty, and it is left out of the lists.
            if (target && !target->m_deleted)
                row.values[i] = QVariant::fromValue(target->m_objectID);
        } else if (object->m_toMany[i]) {
            // A list that was never loaded is not loaded for this: its slot stays empty, and the
            // child asks through childRelated when it first needs it.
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

// Answers a child's fetch with this context's view of the data, unsaved changes included if the
// request wants them. The request runs through the same methods as a fetch made here, so parents
// can be stacked.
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
        // An empty list may be a result or a failure, so a local error tells them apart. The
        // caller's own pointer may be null and could not be asked.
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
        // A failed count is -1, so any count from 0 up is a success.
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
    // An object deleted here does not exist for the child, even though its row is still in the
    // store.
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
    // An unknown owner gives an empty list and success, as sourceRelated does for an object that
    // was never saved.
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
    // An entity set on the request wins over its name, so the model is only searched when there is
    // none.
    if (request.entity())
        return request.entity();
    const GMManagedObjectModel *model = managedObjectModel();
    const GMEntityDescription *entity = model ? model->entityNamed(request.entityName()) : nullptr;
    if (!entity)
        GMError::set(error, kCocoaDomain, 134020,
                     QStringLiteral("The model has no entity named '%1'").arg(request.entityName()));
    return entity;
}

// Gives the address of the attribute or relationship description as the key for change counts, so
// one property is counted together for all entities that share the description.
static const void *changeKey(const GMPropertyDescription &property)
{
    return property.attribute ? static_cast<const void *>(property.attribute)
                              : static_cast<const void *>(property.relationship);
}

quint64 GMManagedObjectContext::changeCount(const GMPropertyDescription &property) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The sum covers both kinds of change. With 3 changes of this property and 2 that could not be
    // told apart by property the figure is 5, and either kind moves it on. Both parts only grow,
    // so an equal figure means no change in between.
    return m_changeCounts.value(changeKey(property)) + m_changesOfAll;
}

void GMManagedObjectContext::countChange(const GMPropertyDescription &property)
{
    ++m_changeCounts[changeKey(property)];
    ++m_changeSerial;
}

// Tells whether a fetch of the entity could differ from what the source alone would answer.
// Deletions count too, as their rows are still in the source.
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
    // Compound predicates are walked to their leaves. One leaf that cannot be judged spoils the
    // whole, since its verdict may decide the result.
    for (const GMPredicate &child : node.children) {
        if (!keysRead(child, keys))
            return false;
    }
    if (node.type != GMPredicate::Type::Comparison)
        return true;
    for (const GMPredicate::Expression *side : {&node.lhs, &node.rhs}) {
        if (side->kind != GMPredicate::Expression::Kind::KeyPath)
            continue;
        // A path such as page.number reads another object, whose changes do not show in this
        // object's own mask. An empty path stands for the object itself and names no property to
        // check.
        if (side->keyPath.isEmpty() || side->keyPath.contains(u'.') || side->keyPath.startsWith(u'@'))
            return false;
        keys->insert(side->keyPath);
    }
    return true;
}

static bool keysRead(const GMFetchRequest &request, QSet<QString> *keys)
{
    // The sort keys count as well as the filter: an object whose sort value changed may still
    // match, but it no longer belongs at the store's place or inside the store's window.
    for (const GMSortDescriptor &descriptor : request.sortDescriptors()) {
        const QString &key = descriptor.key();
        if (key.isEmpty() || key.contains(u'.') || key.startsWith(u'@'))
            return false;
        keys->insert(key);
    }
    return keysRead(request.predicate(), keys);
}

// Orders, skips and cuts in that order. With 20 objects, an offset of 10 and a limit of 5, the
// first 10 go and the next 5 stay. A limit of 0 means none.
static void sortAndWindow(QList<KZManagedObject *> &objects, const GMFetchRequest &request)
{
    if (!request.sortDescriptors().isEmpty()) {
        const auto descriptors = request.sortDescriptors();
        // Stable, so objects with equal sort values keep the order they were gathered in: the
        // store's rows first, then the changed and the inserted ones.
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

// Fetches from the source, then corrects the result for unsaved changes: deleted objects go,
// updated ones are judged again unless their changes cannot matter, and inserted ones that match
// are added. Order and window are applied again only when the source could not do so for good. ok
// turns true only at the end, so an empty list can be told from a failure.
QList<KZManagedObject *> GMManagedObjectContext::fetchObjectsInternal(const GMFetchRequest &request,
                                                                      const GMEntityDescription *entity,
                                                                      bool *ok, GMError *error, bool made)
{
    *ok = false;
    const bool includeSubentities = request.includesSubentities();
    const bool includePending = request.includesPendingChanges();
    // When no unsaved change touches the entity, the source's answer stands as it is and the work
    // on changes below is skipped.
    const bool pending = includePending && pendingChangesAffect(entity, includeSubentities);
    const bool storeFilters = sourceCanEvaluate(request, entity);
    GMFetchRequest storeRequest(request);
    storeRequest.setEntity(entity);
    // Faults when asked for and the store does the filtering: only the rows' IDs are read
    // now, and a fault that fires reads its neighbours of this fetch along with it.
    const bool faults = request.returnsObjectsAsFaults() && storeFilters && !m_parent && m_coordinator;
    storeRequest.setResultType(faults ? GMFetchRequestResultType::ManagedObjectID
                                      : GMFetchRequestResultType::ManagedObject);
    // The source cannot run the filter, so it is asked for every row of the entity. Order, offset
    // and limit are taken off with it: cutting before filtering here would lose matches.
    if (!storeFilters) {
        storeRequest.setPredicate(GMPredicate());
        storeRequest.setSortDescriptors({});
        storeRequest.setFetchLimit(0);
        storeRequest.setFetchOffset(0);
    } else if (pending) {
        // Each changed or deleted object may drop out of the store's rows, so that many more are
        // asked for, and the offset is applied later here. For offset 20, limit 10, 3 updated and
        // 2 deleted objects, the store is asked for its first 35 rows. The counts cover all
        // entities, which at worst reads a few rows too many.
        storeRequest.setFetchOffset(0);
        if (request.fetchLimit() > 0)
            storeRequest.setFetchLimit(request.fetchLimit() + request.fetchOffset() + int(m_updated.size()) +
                                       int(m_deleted.size()));
    }
    QList<KZManagedObject *> objects;
    // Only the unsaved changes are looked at in memory, each once: their cost is what they add.
    const bool addChanges = pending || (!storeFilters && includePending);
    // Prepared once for the many evaluations below; when the source has done all the filtering and
    // nothing is added, no predicate is needed.
    const GMPredicate predicate =
        addChanges || !storeFilters ? request.predicate().prepared() : GMPredicate();
    // Objects with changes that are in the result already, so the pass over the changes does not
    // add them twice.
    QSet<KZManagedObject *> taken;
    // A changed object whose changes the filter and the order do not read keeps the store's
    // verdict on it, in the place it had among the changed ones: 40,000 words with a new count
    // of wrong answers cost a fetch of a page's words no look at each.
    QSet<QString> readKeys;
    const bool verdictsHold = storeFilters && pending && keysRead(request, &readKeys);
    // Which of an entity's properties the fetch reads, worked out once per entity: tens of
    // thousands of changed objects cost no look at a key's name each.
    struct PropertiesRead
    {
        quint64 mask = 0;        // of the first 64 slots
        std::vector<size_t> far; // the slots past them
    };
    std::vector<std::pair<const GMEntityDescription *, PropertiesRead>> readByEntity;
    const auto propertiesRead = [&](const GMEntityDescription *own) -> const PropertiesRead & {
        // A plain search, as a fetch meets only the entity and its sub-entities.
        for (const auto &entry : readByEntity)
            if (entry.first == own)
                return entry.second;
        PropertiesRead reads;
        const auto &properties = own->properties();
        for (size_t i = 0; i < properties.size(); ++i) {
            if (!readKeys.contains(properties[i].name()))
                continue;
            // The property in slot 5 sets the bit 1 << 5 = 32, and slots from kChangedMaskBits on
            // go into the list instead, since a shift that far would not fit the mask.
            if (i < KZManagedObject::kChangedMaskBits)
                reads.mask |= quint64(1) << i;
            else
                reads.far.push_back(i);
        }
        readByEntity.emplace_back(own, std::move(reads));
        // The reference points into the vector and is good only until the next entity is added, so
        // callers use it up before asking again.
        return readByEntity.back().second;
    };
    // The object's own mask answers for its first slots: its list of changes is not read.
    const auto verdictHolds = [&](const KZManagedObject *object) {
        // An updated object may keep the store's verdict only if none of its changed properties is
        // one the filter or the order reads. When those keys could not be listed, no verdict holds
        // and each object is evaluated.
        if (!verdictsHold)
            return false;
        const PropertiesRead &reads = propertiesRead(object->m_entity);
        if (object->m_changedMask & reads.mask)
            return false;
        for (size_t i : reads.far) {
            if (object->changedAt(i))
                return false;
        }
        return true;
    };
    // The changed objects the store matched whose verdict holds, in the store's order.
    std::vector<KZManagedObject *> storeMatched;
    std::shared_ptr<GMFaultBatch> batch;
    // Faults made by this fetch share one batch, which fireFaultBatch later uses to read their
    // rows together.
    if (faults) {
        batch = std::make_shared<GMFaultBatch>();
        batch->entity = entity;
    }
    // Every object the source returns passes here and is added, set aside for the pass over the
    // changes, or dropped.
    const auto take = [&](KZManagedObject *object) {
        // An object with a batch from an earlier fetch keeps it, as its index is a place in that
        // batch and not in this one.
        if (faults && object && object->m_fault && !object->m_faultBatch) {
            object->m_faultBatch = batch;
            object->m_faultIndex = qsizetype(batch->objects.size());
            batch->objects.push_back(object);
        }
        // Only an object with changes can be among the updated ones: the others cost no look.
        const bool updated = pending && object && object->m_changedCount > 0 && m_updated.contains(object);
        // The store matched this object on values it still has, so it is kept without evaluating
        // it. It is added with the other updated ones below, not here.
        if (updated && !object->m_deleted && verdictHolds(object))
            storeMatched.push_back(object);
        // With pending changes included, deleted objects are dropped, and updated ones wait for
        // the pass below, which judges them by their present values. When they are not included,
        // both stay in the source's result.
        if (!object || (includePending && (object->m_deleted || updated)))
            return;
        // The source returned unfiltered rows, so the filter is run here on each object.
        if (!storeFilters && !predicate.evaluate(object))
            return;
        objects.append(object);
        if (addChanges && (object->m_inserted || (object->m_changedCount > 0 && m_updated.contains(object))))
            taken.insert(object);
    };
    if (faults) {
        // Each ID becomes a fault: the store keeps no row for each.
        const auto visit = [&](const GMManagedObjectID &first, const qint64 *rows, size_t count) {
            // Room is made in all three lists that each row adds to, before the run is taken.
            reserveMore(objects, count);
            reserveMore(m_allObjects, count);
            reserveMore(batch->objects, count);
            for (size_t i = 0; i < count; ++i)
                take(registerFault(first.withRow(rows[i])));
        };
        // Every run shares its store and entity, so the first ID and the row numbers are enough to
        // make the others. On failure ok is still false and the error is the coordinator's;
        // objects registered by then stay registered as faults.
        if (!m_coordinator->visitObjectIDs(storeRequest, entity, visit, error))
            return {};
    } else {
        GMStoreFetchResult result;
        // Rows whose values nothing here looks at are made into values when first used.
        result.deferValues = storeFilters && !pending && !made;
        // Values may be left unmade only if no filter, no pending change and no caller will read
        // them at once.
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
        // Updated objects come before inserted ones, which fixes their order where the request
        // sets none.
        for (const auto *set : {&m_updated, &m_inserted}) {
            matching.clear();
            // Those whose verdict holds are the ones the store matched (never taken above).
            if (set == &m_updated) {
                matching.reserve(qsizetype(storeMatched.size()));
                // These skip the evaluation but still go through sortBySerial with the rest, so
                // they land where they would have if they had been evaluated.
                matching.append(QList<KZManagedObject *>(storeMatched.cbegin(), storeMatched.cend()));
            }
            set->forEachObjectOf(entity, includeSubentities, [&](KZManagedObject *object) {
                // An object of both sets had its turn with the changed ones.
                if (object->m_deleted || taken.contains(object) ||
                    (set == &m_inserted && m_updated.contains(object)))
                    return;
                // Either the store matched it, and it is in the list already, or the store left it
                // out, and its changes cannot alter that.
                if (set == &m_updated && verdictHolds(object))
                    return;
                if (predicate.evaluate(object))
                    matching.append(object);
            });
            sortBySerial(matching);
            objects.append(matching);
        }
    }
    // If the source filtered and nothing was pending, it has applied order and window itself.
    // Doing it twice would apply the offset twice: with offset 10 and limit 10, the 10 rows
    // returned would all be skipped.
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
    // Objects fetched together are likely to be asked for the same to-many, so they are grouped
    // now for prefetchToMany to read in one go.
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
    // Without pending changes the IDs come straight from the source, and no object is made or
    // registered for them.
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
    // Unsaved changes have to be merged in as objects. Their values are not asked for, so the rows
    // may stay unmade. Objects inserted here contribute temporary IDs.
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
        // With no properties named, each object gives the attributes of its own entity, so the
        // maps of sub-entity objects may have more keys.
        if (names.isEmpty())
            names = object->m_entity->attributeNames();
        QVariantMap record;
        for (const QString &name : names) {
            // objectID is not a property of the model but a name this method answers itself.
            if (name == QLatin1String("objectID")) {
                record.insert(name, QVariant::fromValue(object->m_objectID));
                continue;
            }
            const GMPropertyDescription *property = object->m_entity->propertyNamed(name);
            // A name the entity does not have, like a value that is not set, leaves no key in the
            // map, so readers must expect missing keys.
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
        // Each record is compared with all those kept so far, so the cost grows with the square of
        // the number of distinct records.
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
    // With unsaved changes the maps are built from objects here. Values are asked for at once,
    // since every object is read in full right away.
    GMFetchRequest objectRequest(request);
    objectRequest.setResultType(GMFetchRequestResultType::ManagedObject);
    bool ok = false;
    return dictionariesFromObjects(fetchObjectsInternal(objectRequest, entity, &ok, error, true), request);
}

bool GMManagedObjectContext::visitFetchedValues(const GMFetchRequest &request,
                                                const FetchedValuesVisitor &visit, GMError *error)
{
    return visitFetchedRowsOrValues(request, nullptr, &visit, error);
}

bool GMManagedObjectContext::visitFetchedRows(const GMFetchRequest &request, const FetchedRowVisitor &visit,
                                              GMError *error)
{
    return visitFetchedRowsOrValues(request, &visit, nullptr, error);
}

// Serves both kinds of visitor; exactly one of the two pointers is set. The visitor runs with the
// context's lock held, so it should not wait on another thread that needs this context.
bool GMManagedObjectContext::visitFetchedRowsOrValues(const GMFetchRequest &request,
                                                      const FetchedRowVisitor *visitRow,
                                                      const FetchedValuesVisitor *visitValues, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const GMEntityDescription *entity = entityForRequest(request, error);
    if (!entity)
        return false;
    QList<QVariantMap> dictionaries;
    const bool pending =
        request.includesPendingChanges() && pendingChangesAffect(entity, request.includesSubentities());
    if (!pending && sourceCanEvaluate(request, entity)) {
        GMFetchRequest storeRequest(request);
        storeRequest.setEntity(entity);
        storeRequest.setResultType(GMFetchRequestResultType::Dictionary);
        GMStoreFetchResult result;
        // The source calls the visitor during the fetch if it can. If it cannot, it fills
        // dictionaries instead, and the loop at the end visits those. A row is visited by one way
        // or the other, as the maps stay empty when rows were handed over.
        result.visitValues = visitValues;
        result.visitRow = visitRow;
        if (!sourceFetch(storeRequest, entity, &result, error))
            return false;
        // Stores that cannot hand rows over make their maps.
        dictionaries = std::move(result.dictionaries);
    } else {
        GMError fetchError;
        dictionaries = executeFetchRequestForDictionaries(request, &fetchError);
        if (fetchError.isValid()) {
            GMError::set(error, fetchError);
            return false;
        }
    }
    // The same names in the same order as the request, so a visitor can read by position whichever
    // way the row reached it.
    const QStringList names =
        request.propertiesToFetch().isEmpty() ? entity->attributeNames() : request.propertiesToFetch();
    GMFetchedValuesRow values(names.size());
    for (const QVariantMap &row : std::as_const(dictionaries)) {
        // One buffer is filled again for every row, which is why the values are good for a single
        // call only. A name missing from the map becomes an invalid value.
        for (qsizetype i = 0; i < names.size(); ++i)
            values[i] = row.value(names[i]);
        if (visitRow)
            (*visitRow)(values);
        else
            (*visitValues)(values.data());
    }
    return true;
}

// Gives one entry per key, null where the key is unknown or not a string attribute, so positions
// stay in step with the caller's keys and those texts read as empty.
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
    // With a single part there is just one reader at a time, so the part number can be dropped.
    return readTextsInParts(
        objects, keys, 1, [&](size_t, qsizetype index, const QAnyStringView *texts) { visit(index, texts); },
        error);
}

// Splits the objects in two: those with values in memory are visited at once on the calling
// thread, and faults of saved rows are gathered and read from the file without being filled. The
// lock is held throughout, so the objects cannot change while the parts run.
bool GMManagedObjectContext::readTextsInParts(const QList<KZManagedObject *> &objects,
                                              const QStringList &keys, size_t parts,
                                              const PartTextsVisitor &visit, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    parts = std::max<size_t>(parts, 1);
    const size_t width = size_t(keys.size());
    // own keeps the strings that views points into. Both are overwritten for the next object, so
    // texts must be copied by a visitor that wants to keep them.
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
        // Null and deleted entries are never visited; the index passed to visit is still the place
        // in the caller's list.
        if (!object || object->m_deleted)
            continue;
        const GMManagedObjectID &id = object->m_objectID;
        // A fault has no unsaved values, so the file has its current texts. Temporary IDs have no
        // row there, and objects of another context are read through themselves.
        if (fromFile && object->m_fault && !id.isTemporaryID() && object->m_context == this) {
            // Searched from the back, as the next object mostly belongs to the group added last.
            auto group = std::find_if(groups.rbegin(), groups.rend(),
                                      [&](const Group &g) { return g.first.sharesEntityAndStoreWith(id); });
            if (group == groups.rend()) {
                groups.push_back({id, {}});
                // At most the objects still to come can join, so the list never has to grow.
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
        visit(0, i, views.data());
    }
    // Each part's own views and place among the wanted rows: the parts are visited at once.
    std::vector<std::vector<QAnyStringView>> partViews(parts, std::vector<QAnyStringView>(width));
    for (Group &group : groups) {
        auto byRow = [](const Wanted &a, const Wanted &b) { return a.row < b.row; };
        // Objects from a fetch are often in row order already, and the check is cheaper than
        // sorting them again. The merge below relies on this order.
        if (!std::is_sorted(group.wanted.begin(), group.wanted.end(), byRow))
            std::sort(group.wanted.begin(), group.wanted.end(), byRow);
        std::vector<qint64> rows;
        rows.reserve(group.wanted.size());
        // The same object may be listed twice: its row is read once and visited for each of its
        // indexes.
        for (const Wanted &w : group.wanted)
            if (rows.empty() || rows.back() != w.row)
                rows.push_back(w.row);
        const std::vector<Wanted> &wanted = group.wanted;
        const GMEntityDescription *entity = group.first.entity();
        // Rows in equal runs, and where each run's wanted objects begin.
        const size_t count = std::min(parts, rows.size());
        std::vector<std::vector<qint64>> runs(count);
        std::vector<size_t> next(count);
        for (size_t part = 0; part < count; ++part) {
            // For 10 rows in 3 parts the bounds are 0, 3, 6 and 10, giving runs of 3, 3 and 4
            // rows. Each run starts where the last ended, so no row is left out or read twice.
            const auto from = rows.begin() + qsizetype(rows.size() * part / count);
            const auto to = rows.begin() + qsizetype(rows.size() * (part + 1) / count);
            runs[part].assign(from, to);
            // Finds the run's first row among the wanted objects. As runs share no row, no two
            // parts ever visit the same wanted entry.
            next[part] = size_t(std::lower_bound(wanted.begin(), wanted.end(), *from,
                                                 [](const Wanted &w, qint64 row) { return w.row < row; }) -
                                wanted.begin());
        }
        const bool ok = m_coordinator->readTextsInParts(
            group.first.storeIdentifier(), entity, runs, textAttributes(entity, keys),
            [&](size_t part, qint64 row, const QUtf8StringView *texts) {
                // Each part touches only its own position and its own views, and wanted is only
                // read, so the parts need no lock between them.
                size_t &at = next[part];
                // Skips wanted rows that the file no longer has. This moves forward only, so it
                // depends on each run's rows arriving in ascending order.
                while (at < wanted.size() && wanted[at].row < row)
                    ++at;
                std::vector<QAnyStringView> &mine = partViews[part];
                for (size_t k = 0; k < width; ++k)
                    mine[k] = texts[k];
                for (; at < wanted.size() && wanted[at].row == row; ++at)
                    visit(part, wanted[at].index, mine.data());
            },
            error);
        // A failure stops before the next group; visits already made are not taken back, so the
        // caller should drop what it gathered.
        if (!ok)
            return false;
    }
    return true;
}

// Takes the cheapest of three ways: counting objects when the source cannot filter, the source's
// own count when nothing is pending, or else its IDs corrected for the unsaved changes.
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
    // Only the IDs are read, and no objects are made for the rows. The window is taken off because
    // it can be applied only after the changes are counted in; order does not matter to a number.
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
    // Starting from 12 IDs, one deletion, one updated object that no longer matches and three
    // matching insertions give 12 - 1 - 1 + 3 = 13.
    m_deleted.forEachObjectOf(entity, includeSubentities,
                              [&](const KZManagedObject *object) { ids.remove(object->m_objectID); });
    const GMPredicate predicate = request.predicate().prepared();
    for (const auto *set : {&m_updated, &m_inserted}) {
        set->forEachObjectOf(entity, includeSubentities, [&](KZManagedObject *object) {
            if (object->m_deleted)
                return;
            // The set makes this hold for any case: an updated object that still matches is not
            // counted twice, and one that did not match before is added.
            if (predicate.evaluate(object))
                ids.insert(object->m_objectID);
            else
                ids.remove(object->m_objectID);
        });
    }
    // The window is worked out on the number alone: 25 matches with offset 20 and limit 10 count
    // 5, and an offset past the end counts 0.
    qint64 count = qMax<qint64>(0, ids.size() - request.fetchOffset());
    if (request.fetchLimit() > 0)
        count = qMin<qint64>(count, request.fetchLimit());
    return count;
}

// A failure gives an empty list, like a fetch without results, so callers that must tell them
// apart check the error. A count gives one element when it succeeds, even when it is 0.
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

// A list changed here and in the store meanwhile (another context saved members into it or
// out of it): what the store holds now, with this context's own additions and removals made
// again, instead of this context's list whole, which dropped the other's members.
void GMManagedObjectContext::mergeToManyWithStore(KZManagedObject *object, int index)
{
    const QVariant before = object->originalValue(index);
    auto &slot = object->m_toMany[size_t(index)];
    // Nothing to merge if the list was not loaded or no earlier list was kept to compare with.
    if (!slot || before.metaType() != QMetaType::fromType<QList<KZManagedObject *>>())
        return;
    const QList<KZManagedObject *> original = before.value<QList<KZManagedObject *>>();
    // A copy, because the slot is emptied next so that loadToMany reads the store's list afresh.
    const QList<KZManagedObject *> local = *slot;
    slot.reset();
    loadToMany(object, index);
    if (!slot) {
        slot = std::make_unique<QList<KZManagedObject *>>(local);
        return;
    }
    const QList<KZManagedObject *> stored = *slot;
    QList<KZManagedObject *> merged;
    merged.reserve(stored.size() + local.size());
    // With the original [A, B], a local [A, C] and [A, B, D] in the store: A stays, B goes because
    // it was removed here, and D stays because it is new in the store. The next loop adds C, for
    // [A, D, C].
    for (KZManagedObject *member : stored)
        if (local.contains(member) || !original.contains(member))
            merged.append(member);
    for (KZManagedObject *member : local)
        if (!original.contains(member) && !merged.contains(member))
            merged.append(member);
    *slot = merged;
    // The store's list becomes the new base, so the change now counts as the difference from what
    // is saved, and a second merge does not mistake the other context's members for local ones.
    object->setOriginalValue(index, QVariant::fromValue(stored));
}

// Brings an object up to the store. Without changes to keep it just becomes a fault again;
// otherwise the unchanged properties are replaced in place. Inserted objects have no row to read
// and are left alone, as are null and objects of another context.
void GMManagedObjectContext::refreshObject(KZManagedObject *object, bool mergeChanges)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object || object->m_context != this || object->m_inserted)
        return;
    if (object->m_fault) {
        // A fault holds no values, but it may hold cells from an earlier fetch. Dropping them
        // makes its next use read the store.
        object->m_cells.reset();
        return;
    }
    // A refresh may change any property, so it is counted against all of them.
    countChangeOfAll();
    if (!mergeChanges || !object->hasChanges()) {
        // Any unsaved changes are given up here, so the object must leave the updated set too, or
        // a save would still look at it.
        m_updated.remove(object);
        turnIntoFault(object);
        return;
    }
    GMStoreRow row;
    // Read before anything is touched: if the row cannot be had, the object keeps its values and
    // its version.
    if (!sourceRow(object->m_objectID, &row, nullptr))
        return;
    // Paired with didTurnIntoFault at the end, so the object is told before and after its values
    // are exchanged, though it never becomes a fault on this path.
    object->willTurnIntoFault();
    object->m_version = row.version;
    for (const auto &property : object->m_entity->properties()) {
        const size_t i = size_t(property.index);
        const bool toMany = property.relationship && property.relationship->isToMany();
        // Changed values win over the store's. A changed list is merged instead of kept whole, so
        // members saved by another context survive.
        if (object->changedAt(i)) {
            if (toMany)
                mergeToManyWithStore(object, property.index);
            continue;
        }
        if (toMany) {
            // An unchanged list is only dropped; loadToMany reads it again when it is next asked
            // for.
            object->m_toMany[i].reset();
            continue;
        }
        const QVariant &value = i < row.values.size() ? row.values[i].toVariant() : QVariant();
        if (property.attribute) {
            object->m_values[i] = value;
        } else {
            // The row names the target by ID, and the slot must hold this context's own object for
            // it.
            object->m_values[i] = variantOf(relatedObject(value));
        }
    }
    object->didTurnIntoFault();
}
