/*
 * Keeps the live objects of one context over a coordinator or a parent context, and tracks which
 * are inserted, updated or deleted. A change goes into two kinds of sets: the lasting ones that
 * hasChanges() reads, and the pending ones that processPendingChanges() turns into one
 * notification and empties. Main-queue contexts do this from the event loop, private-queue ones
 * after each performed block. Insertions and deletions also register their reverse with the undo
 * manager. A recursive mutex guards this state, so locked methods can call one another.
 */
#include "store/GMManagedObjectContext.h"

#include "store/GMManagedObjectContextPrivate.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMObjectVariant.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoManager.h"
#include "store/KZManagedObject.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

using namespace GMManagedObjectContextPrivate;

QList<KZManagedObject *> GMManagedObjectContext::sortedBySerial(const QSet<KZManagedObject *> &set)
{
    QList<KZManagedObject *> list(set.cbegin(), set.cend());
    sortBySerial(list);
    return list;
}

// Serials are handed out in rising order as objects join the context, so this gives the sets,
// which have no order of their own, a repeatable one.
void GMManagedObjectContext::sortBySerial(QList<KZManagedObject *> &objects)
{
    std::sort(objects.begin(), objects.end(),
              [](const KZManagedObject *a, const KZManagedObject *b) { return a->m_serial < b->m_serial; });
}

// Made by perform() when a context that is not on the main queue first needs it.
struct GMManagedObjectContext::Worker
{
    GMOperationQueue queue{1};
};

// The shared flag outlives the context: blocks waiting for the main thread hold a weak reference
// to it and look there before they use the context.
GMManagedObjectContext::GMManagedObjectContext(ConcurrencyType type, QObject *parent)
    : QObject(parent), m_concurrencyType(type), m_alive(std::make_shared<bool>(true))
{}

GMManagedObjectContext::~GMManagedObjectContext()
{
    // Blocks queued on the worker may still use the context: let them finish first.
    m_worker.reset();
    *m_alive = false;
    // Locked only after the worker has gone: its blocks take this mutex too, and waiting for them
    // while holding it would never end.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Undo actions hold plain pointers to this context and its objects, so they must go before
    // either does.
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    deleteAllObjects();
}

GMPersistentStoreCoordinator *GMManagedObjectContext::persistentStoreCoordinator() const
{
    return rootCoordinator();
}

// A context draws on either a coordinator or a parent, so setting one clears the other.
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

// Walks up the chain of parents to the one that has a coordinator. The result is null when the
// topmost context has none, and then there is no model and no object can be inserted.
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
    // The action takes the lock itself because it runs later, outside the call that registered it.
    // What it calls registers a reverse in turn: undoing an insertion runs deleteObject(), which
    // registers reinsertObject(), which registers deleteObject() again.
    m_undoManager->registerUndoWithTarget(this, [this, action = std::move(action)] {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        action();
        schedulePendingChanges();
    });
}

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

// Files a new object in the lasting and the pending sets at once. The entry in m_allObjects is
// what owns it: a later deletion only marks the object and leaves it allocated, since undo actions
// still hold its pointer.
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

// Only this pair of ID and object is taken out, so another object registered under the same ID
// stays.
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
    // Defaults go straight into the value slots before the object is recorded, so they are not
    // announced as changes. A default that is not set or that cannot be coerced to the attribute's
    // type leaves the slot as it was.
    for (const auto &property : entity->properties()) {
        if (property.attribute) {
            QVariant value;
            if (property.attribute->defaultValue().isValid() &&
                property.attribute->coerce(property.attribute->defaultValue(), &value))
                object->m_values[size_t(property.index)] = value;
        } else if (property.relationship->isToMany()) {
            // A new object has no row to read its relationships from, so each to-many begins as an
            // empty list. A null list is what turnIntoFault() leaves behind.
            object->m_toMany[size_t(property.index)] = std::make_unique<QList<KZManagedObject *>>();
        }
    }
    recordInsertion(object);
    schedulePendingChanges();
    // Called last, so the hook finds the object registered, with its defaults in place.
    object->awakeFromInsert();
    return object;
}

// The caller owns the result. It has defaults and a temporary ID but no context, and it is in none
// of the sets, so it is neither announced nor counted as a change until insertObject() takes it
// over.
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
    // Accepts only an object without a context whose entity comes from this context's model. The
    // parameter owns the object, so one that is refused is destroyed on return.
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
    ++m_changeSerial;
    registerUndo([this, inserted] { deleteObject(inserted); });
    schedulePendingChanges();
    // The hook runs here and not in temporaryObjectForEntityForName(), so it first sees the object
    // once it belongs to a context.
    inserted->awakeFromInsert();
    return inserted;
}

void GMManagedObjectContext::deleteObject(KZManagedObject *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!object || object->m_context != this || object->m_deleted)
        return;
    // An object that is neither inserted nor registered is no longer part of the context, so there
    // is nothing to delete.
    if (!object->m_inserted && !object->m_registered)
        return;
    deleteObjectInternal(object);
    schedulePendingChanges();
}

// Marks the object deleted, then follows its relationships by their delete rules, and files it for
// the next announcement last. The public deleteObject() checks the object and schedules that
// announcement once, however many objects a cascade takes along.
void GMManagedObjectContext::deleteObjectInternal(KZManagedObject *object)
{
    countChangeOfAll();
    // The hook and the walk over the relationships below read the object's values, so a fault is
    // filled first.
    object->ensureLoaded();
    object->prepareForDeletion();
    const bool wasInserted = object->m_inserted;
    // Set before the relationships are followed, which ends cycles: if A cascades to B and B back
    // to A, the walk from B finds A already deleted and passes over it.
    object->m_deleted = true;
    // An object that was still an insertion leaves no entry in m_deleted. A saved one moves from
    // the updated set to the deleted one. Each case needs its own way back, hence the two undo
    // actions.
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
        // An insertion not yet announced is dropped without a word: inserted and deleted in one
        // round, the object appears in neither list. If the insertion was announced earlier, the
        // deletion must be announced too.
        if (!m_pendingInserted.remove(object))
            m_pendingDeleted.insert(object);
        // An inserted object leaves the register at once, while a saved one stays in it.
        // undeleteObject() reads this to tell whether the object still has its place there.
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
    // If the deletion has not been announced yet, taking it out here means that observers never
    // hear of it.
    m_pendingDeleted.remove(object);
    if (!object->m_registered) {
        // Its row went with a save: it comes back as a new row under the same number.
        object->m_inserted = true;
        m_inserted.insert(object);
        registerObject(object);
        m_pendingInserted.insert(object);
    } else {
        // Deleting took the object out of the updated set, so one with changes from before the
        // deletion must be put back.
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
    // Mirrors the deletion. If the deletion is still waiting to be announced, the two cancel out,
    // as observers still know the object. Otherwise it is announced as an insertion.
    if (!m_pendingDeleted.remove(object))
        m_pendingInserted.insert(object);
    registerUndo([this, object] { deleteObject(object); });
    schedulePendingChanges();
}

// Looks only among registered objects and takes the ID as given; unlike objectWithID(), it neither
// translates the ID nor makes an object.
KZManagedObject *GMManagedObjectContext::objectRegisteredForID(const GMManagedObjectID &objectID) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_registered.value(objectID);
}

// Contexts may use different models, each with its own entity descriptions. An ID from another
// model is rebuilt on the entity of the same name here, and comes back invalid if this model has
// none. Without a model, or with an invalid ID, the argument is returned unchanged.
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
    // For a permanent ID whose entity has no sub-entities the class is already certain, so a fault
    // is made without asking the store. The object returned may therefore stand for a row that
    // does not exist; existingObjectWithID() is the call that checks.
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
    // A registered object counts as existing if it is filled or its row has already been read into
    // m_cells. A plain fault proves nothing, so its row is looked up below.
    if (registered && (!registered->m_fault || registered->m_cells))
        return registered;
    GMStoreRow row;
    GMError rowError;
    if (!objectID.isValid() || !sourceRow(objectID, &row, &rowError)) {
        // An error from the source is passed on as it is. The general one is made only when the
        // lookup failed without giving a reason, or the ID was not valid here.
        if (rowError.isValid())
            GMError::set(error, rowError);
        else
            GMError::set(error, kCocoaDomain, 133000,
                         QStringLiteral("The object %1 does not exist").arg(objectID.URIString()));
        return nullptr;
    }
    return registerRow(row);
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

// Comes in no fixed order, unlike the lists of inserted, updated and deleted objects, which are
// sorted by serial.
QList<KZManagedObject *> GMManagedObjectContext::registeredObjects() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_registered.values();
}

// Inserted and deleted objects are in sets of their own, so only the others are filed here. When
// isUpdated() no longer holds, the object leaves the updated set. Without notify, or during a
// merge, the set is still kept right but nothing is queued for announcement.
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

// Any number of changes before the event loop next runs share one queued call. Without an
// application object nothing is queued. Qt drops the call if the context is destroyed first.
void GMManagedObjectContext::schedulePendingChanges()
{
    if (m_pendingScheduled || m_concurrencyType != MainQueueConcurrencyType || !QCoreApplication::instance())
        return;
    m_pendingScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                // Cleared before the announcement, so changes made by observers can queue a round
                // of their own.
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                m_pendingScheduled = false;
            }
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

// Builds matching lists of objects and IDs, so position 2 in one belongs to position 2 in the
// other. A set without members leaves out its keys, so a missing key means none of that kind.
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
    // The caller's order is used only if it has as many objects as the set; otherwise the objects
    // are sorted by serial.
    add(inserted, GMInsertedObjectsKey, GMInsertedObjectIDsKey,
        insertedInOrder && insertedInOrder->size() == inserted.size() ? insertedInOrder : nullptr);
    add(updated, GMUpdatedObjectsKey, GMUpdatedObjectIDsKey);
    add(deleted, GMDeletedObjectsKey, GMDeletedObjectIDsKey);
    if (!deleted.isEmpty()) {
        QStringList syncIDs;
        // Uses the same order as the deleted objects above. An entity without this attribute adds
        // an empty string, so the positions still agree.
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
    // Each object is reported under its strongest change. With A inserted and then edited, and B
    // only edited, A is listed as inserted and B alone as updated.
    QSet<KZManagedObject *> updated = m_pendingUpdated;
    for (KZManagedObject *object : std::as_const(m_pendingInserted))
        updated.remove(object);
    for (KZManagedObject *object : std::as_const(m_pendingDeleted))
        updated.remove(object);
    const QVariantMap userInfo = userInfoFor(m_pendingInserted, updated, m_pendingDeleted);
    // Emptied before the lock is let go, so what observers or other threads change from then on
    // belongs to the next round and is not lost.
    m_pendingInserted.clear();
    clearKeepingRoom(m_pendingUpdated);
    m_pendingDeleted.clear();
    lock.unlock();
    postObjectsDidChange(userInfo);
}

void GMManagedObjectContext::turnIntoFault(KZManagedObject *object)
{
    countChangeOfAll();
    // A row kept unmade is dropped: the fault reads the store afresh.
    object->m_cells.reset();
    // An inserted object has no stored row to be read again, so its values must stay.
    if (object->m_inserted || object->m_fault)
        return;
    // The hook runs before the values are wiped and can still read them.
    object->willTurnIntoFault();
    std::fill(object->m_values.begin(), object->m_values.end(), QVariant());
    for (auto &list : object->m_toMany)
        list.reset();
    clearChanges(object);
    object->m_fault = true;
    object->m_faultBatch.reset();
    object->didTurnIntoFault();
}

// Drops every unsaved change without announcing it: with the pending sets emptied, a call that is
// already queued finds nothing to report.
void GMManagedObjectContext::rollback()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    // Insertions have no row to go back to. They are marked deleted and taken from the register
    // but not freed, so pointers to them last until reset() or the end of the context.
    for (KZManagedObject *object : sortedBySerial(m_inserted)) {
        object->m_inserted = false;
        object->m_deleted = true;
        unregisterObject(object);
    }
    QList<KZManagedObject *> changed = sortedBySerial(m_updated) + sortedBySerial(m_deleted);
    // Also finds filled objects that carry change marks without being in the updated set, so their
    // values are dropped as well.
    for (KZManagedObject *object : m_registered.values()) {
        if (!object->m_fault &&
            std::any_of(object->m_changed.begin(), object->m_changed.end(), [](char c) { return c != 0; }))
            changed.append(object);
    }
    for (KZManagedObject *object : changed) {
        object->m_deleted = false;
        // turnIntoFault() returns early for an object marked as a fault; clearing the mark makes
        // sure that the values and change marks are wiped.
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

// Frees every object the context owns, so pointers handed out earlier are no longer valid. The
// other sets hold the same pointers and must be emptied with the list.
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
    // The hooks are called in a pass of their own while all objects still exist, since one may
    // look at another object.
    for (KZManagedObject *object : m_registered.values()) {
        if (!object->m_fault)
            object->willTurnIntoFault();
    }
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
    deleteAllObjects();
}

// MARK: - Concurrency

void GMManagedObjectContext::perform(std::function<void()> block)
{
    if (!block)
        return;
    std::weak_ptr<bool> alive = m_alive;
    if (m_concurrencyType == MainQueueConcurrencyType) {
        // The context may be destroyed before the main thread gets to the block, so the flag is
        // checked when the block runs, not when it is handed over.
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

// Runs the block at once on the calling thread, holding the lock. The mutex is recursive, so a
// block may call this again on the same context.
void GMManagedObjectContext::performAndWait(const std::function<void()> &block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        block();
    }
    // Comes after the lock is released, so observers run without it, unless an outer call on this
    // thread still holds it. Main-queue contexts leave this to the queued call.
    if (m_concurrencyType == PrivateQueueConcurrencyType)
        processPendingChanges();
}
