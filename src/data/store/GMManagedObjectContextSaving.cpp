/*
 * Carries a context's pending changes into its parent context or, without a parent, through the
 * coordinator to the store, and takes in what another context has saved. A save settles pending
 * changes, runs the willSave hooks and validates before it hands anything over. On the way to the
 * store it first obtains permanent IDs, then lends the inserted objects' values to the change set
 * and takes them back afterwards. Both ways end in the same bookkeeping, which clears change
 * marks, moves versions on and builds the user info that another context can merge by object ID.
 * The steps share the context's recursive mutex, so they can call one another while it is held.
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

namespace {

// Tells which properties go into a row: attributes unless transient, to-one relationships, and
// to-many relationships whose side owns the join table. Other to-many lists are left out of the
// row.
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
    // With a null object nothing is announced. With a list, the will call is held back too, so
    // that both calls are made together later on the parent's thread.
    MergedAnnouncement(KZManagedObject *object, const QString &key, Later *later)
        : m_object(object), m_key(key), m_later(later)
    {
        if (m_object && !m_later)
            m_object->willChangeValueForKey(m_key);
    }
    // Runs at the end of the loop body that sets the key, so the did call or the list entry comes
    // after the new value is in place, also when the body leaves by continue.
    ~MergedAnnouncement()
    {
        if (!m_object)
            return;
        if (m_later)
            m_later->emplace_back(m_object, m_key);
        else
            m_object->didChangeValueForKey(m_key);
    }
    // A copy would announce the same key a second time when destroyed.
    MergedAnnouncement(const MergedAnnouncement &) = delete;
    MergedAnnouncement &operator=(const MergedAnnouncement &) = delete;

private:
    KZManagedObject *m_object;
    QString m_key;
    Later *m_later;
};

} // namespace

// Replaces temporary IDs with permanent ones from the root coordinator. Null objects, objects of
// other contexts and objects that already have a permanent ID are passed over, so the call can be
// repeated; with nothing left to do it succeeds even without a coordinator.
bool GMManagedObjectContext::obtainPermanentIDsForObjects(const QList<KZManagedObject *> &objects,
                                                          GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QList<KZManagedObject *> temporary;
    // Kept in step with the temporary list: the ID at position i is made for the entity at i and
    // given to the object at i.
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
    // The IDs are obtained before an object is touched, so a failure here leaves the objects with
    // their temporary IDs.
    if (!coordinator->obtainPermanentIDs(entities, &ids, error))
        return false;
    for (qsizetype i = 0; i < temporary.size(); ++i) {
        KZManagedObject *object = temporary.at(i);
        // The registry is looked up by ID. The object must leave it under the old ID and enter it
        // under the new one, or later lookups by the permanent ID would miss it. Objects that were
        // not registered stay so.
        const bool registered = object->m_registered;
        if (registered)
            unregisterObject(object);
        object->m_objectID = ids.at(i);
        if (registered)
            registerObject(object);
    }
    return true;
}

// Gathers every problem before reporting, rather than stopping at the first. Deleted objects are
// checked against deny rules, inserted and updated ones for required attributes without a value. A
// single problem is returned as it is; several are wrapped in one error with the list under its
// details key.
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
                // A target deleted in the same save does not stand in the way. With three targets
                // of which two are deleted, the third blocks the deletion, and the break keeps it
                // to one problem per relationship however many targets remain.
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

// Fills the change set for the store. Inserted objects lend their values by move instead of being
// copied, so until returnLentRows runs their value slots are empty and must not be read. The lent
// lists remember what is needed to put the objects back, because to-one pointers are overwritten
// with IDs in the rows.
bool GMManagedObjectContext::buildSaveChanges(GMSaveChanges *changes,
                                              const QList<KZManagedObject *> &inserted, LentRows *lent,
                                              GMError *)
{
    // A target that is being deleted is written as no target, so the row does not point at a row
    // removed by the same save.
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
    // Counts the set to-ones apart from the others: there is one flag per to-one but a pointer
    // only for those with a target. Both counts are upper bounds, as objects that cannot lend add
    // to neither list.
    size_t setToOnes = 0;
    for (const KZManagedObject *object : inserted) {
        for (const GMPropertyDescription *property : object->m_entity->relationshipProperties()) {
            if (property->relationship->isToMany())
                continue;
            ++toOnes;
            const size_t i = size_t(property->index);
            // Storage is ensured only in the loop further down, so an object may still have fewer
            // slots than its entity has properties; a missing slot counts as unset.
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
            // Called for its effect: reading the slot loads the bytes in place. The check after it
            // sees whether that worked.
            object->slotValue(property);
            if (GMStoreRow::isUnloaded(object->m_values[i]))
                lendable = false;
        }
        if (lendable) {
            GMStoreRow row;
            row.objectID = object->m_objectID;
            // From here the object has no values of its own. Its to-many lists are kept apart from
            // them and can still be read below.
            row.values = std::move(object->m_values);
            for (const auto &property : object->m_entity->properties()) {
                if (!property.relationship)
                    continue;
                const size_t i = size_t(property.index);
                if (!property.relationship->isToMany()) {
                    KZManagedObject *target = objectIn(row.values[i]);
                    // Flags and pointers are noted before the slot is overwritten with an ID.
                    // To-ones holding A, nothing and B add the flags 1, 0, 1 and the pointers A,
                    // B. The order is that of the entity's properties, which returnLentRows walks
                    // again.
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
        // The object keeps its own values and the store gets a copy of the stored properties.
        // Slots of other properties stay invalid in the row.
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
        // A null entry keeps this list at the same positions as the inserted rows and tells
        // returnLentRows that there is nothing to give back.
        lent->objects.push_back(nullptr);
        changes->inserted.push_back(std::move(row));
    }
    changes->updated.reserve(size_t(m_updated.size()));
    for (const auto *set : {&m_updated}) {
        for (KZManagedObject *object : sortedBySerial(*set)) {
            GMSaveChanges::Update update;
            update.row.objectID = object->m_objectID;
            // The version this context last knew goes along with the row, while the object's own
            // version moves on only in finishSave.
            update.row.version = object->m_version;
            // Slots up to the last changed one: stores read the changed ones alone.
            size_t kept = object->m_changed.size();
            // With change marks 0, 1, 0, 1, 0, 0 this stops at 4: slots 0 to 3 are sent and the
            // last two are dropped. The break below relies on properties being listed by rising
            // index.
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
                // Kept in step with the changed list, one entry per changed property.
                // Relationships, and attributes without a valid original, get an empty entry so
                // that the positions still match.
                if (m_mergePolicy == GMMergePolicyType::MergeByPropertyStoreTrump) {
                    const QVariant original = object->originalValue(property.index);
                    update.original.push_back(property.attribute && original.isValid()
                                                  ? std::optional<QVariant>(original)
                                                  : std::nullopt);
                }
            }
            changes->updated.push_back(std::move(update));
        }
    }
    for (KZManagedObject *object : deletedObjects())
        changes->deleted.push_back(object->m_objectID);
    return true;
}

// Undoes the lending of buildSaveChanges and must run whether or not the store accepted the
// changes, since the objects have no values until then. It depends on the inserted rows still
// being in the order in which they were built.
void GMManagedObjectContext::returnLentRows(GMSaveChanges &changes, LentRows &lent)
{
    // Two cursors: the first moves on at every to-one, the second only at those that had a target.
    // For flags 1, 0, 1 the slots get pointer 0, nothing, then pointer 1.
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
            // The slot may hold the ID list made for the store; the object's own list lives in
            // m_toMany, so the slot is emptied.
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

// Resets the marks, the mask, the count and the kept originals together, since they describe the
// same set of changes. The values themselves stay.
void GMManagedObjectContext::clearChanges(KZManagedObject *object)
{
    std::fill(object->m_changed.begin(), object->m_changed.end(), 0);
    object->m_changedMask = 0;
    object->m_original.clear();
    object->m_changedCount = 0;
}

// Brings the context's books in line with a save that succeeded. The order matters: changed names
// are read before the marks are cleared, the sets are emptied before conflicting objects are
// refreshed, and the didSave hooks run when the objects are already in their saved state.
void GMManagedObjectContext::finishSave(const GMSaveChanges &changes, QVariantMap *userInfo,
                                        const QList<KZManagedObject *> *insertedInOrder)
{
    // Copies, because the members are emptied halfway through while the hooks and the user info
    // still need the objects.
    const QSet<KZManagedObject *> inserted = m_inserted.all();
    const QSet<KZManagedObject *> updated = m_updated.all();
    const QSet<KZManagedObject *> deleted = m_deleted.all();
    for (KZManagedObject *object : inserted) {
        object->m_inserted = false;
        clearChanges(object);
        // Without a version from the store, as after a save into a parent, a new object starts at
        // 1. An updated one below goes up by one, from 3 to 4 for example.
        object->m_version = changes.versions.value(object->m_objectID, 1);
    }
    QHash<KZManagedObject *, QStringList> changedProperties;
    changedProperties.reserve(updated.size());
    for (KZManagedObject *object : updated) {
        QStringList &names = changedProperties[object];
        for (const auto &property : object->m_entity->properties())
            if (size_t(property.index) < object->m_changed.size() &&
                object->m_changed[size_t(property.index)])
                names.append(property.name());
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
    if (!changedProperties.isEmpty())
        userInfo->insert(GMUpdatedPropertiesKey, QVariant::fromValue(changedProperties));
}

// Returns true without posting anything when there is nothing to save. A failure leaves the change
// sets in place, so the save can be tried again, but the will-save notification and the willSave
// hooks have run by then and will run again.
bool GMManagedObjectContext::save(GMError *error)
{
    // Comes before the test for changes, so that it judges the settled state.
    processPendingChanges();
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (!hasChanges())
        return true;
    GMNotificationCenter::defaultCenter().post(GMManagedObjectContextWillSaveNotification, this);
    for (const auto *set : {&m_inserted, &m_updated}) {
        for (KZManagedObject *object : sortedBySerial(*set))
            object->willSave();
    }
    // Placed after the hooks, so that values they set are checked as well, and before permanent
    // IDs are asked for.
    if (!validateForSave(error))
        return false;
    QVariantMap userInfo;
    if (m_parent) {
        // Into the parent, not to disk; the parent's own save writes it.
        if (!m_parent->applyChildChanges(this, error))
            return false;
        // An empty change set has no versions and no conflicts: versions take their defaults and
        // no object is refreshed.
        finishSave(GMSaveChanges(), &userInfo);
    } else {
        if (!m_coordinator) {
            GMError::set(error, kCocoaDomain, 134060,
                         QStringLiteral("The context has no persistent store coordinator"));
            return false;
        }
        // One list serves the IDs, the rows and the user info, so that they agree on the order of
        // the new objects.
        const QList<KZManagedObject *> inserted = insertedObjects();
        if (!obtainPermanentIDsForObjects(inserted, error))
            return false;
        GMSaveChanges changes;
        changes.mergePolicy = m_mergePolicy;
        LentRows lent;
        const bool built = buildSaveChanges(&changes, inserted, &lent, error);
        const bool saved = built && m_coordinator->save(changes, error);
        // Not tied to the result above: objects that lent their values need them back after a
        // failed build or a refused save, and before finishSave calls their hooks.
        returnLentRows(changes, lent);
        if (!saved)
            return false;
        finishSave(changes, &userInfo, &inserted);
    }
    // Changes made by willSave hooks went with the save; observers hear of the save alone.
    m_pendingInserted.clear();
    clearKeepingRoom(m_pendingUpdated);
    m_pendingDeleted.clear();
    // Observers may merge this save into other contexts, which lock their own mutexes. Releasing
    // this one first avoids holding two at once on their behalf.
    lock.unlock();
    GMNotificationCenter::defaultCenter().post(GMManagedObjectContextDidSaveNotification, this, userInfo);
    return true;
}

// Runs on the parent and repeats the child's changes on the parent's own objects, matched by ID.
// Missing inserted objects are all made first, then values and relationships are copied, then
// deletions follow. The parent is left with unsaved changes of its own.
bool GMManagedObjectContext::applyChildChanges(GMManagedObjectContext *child, GMError *)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    const QList<KZManagedObject *> inserted = child->insertedObjects();
    const QList<KZManagedObject *> updated = child->updatedObjects();
    const QList<KZManagedObject *> deleted = child->deletedObjects();
    QSet<KZManagedObject *> made;
    for (KZManagedObject *c : inserted) {
        // An object the parent already knows is not made twice; the second pass still copies the
        // child's values into it.
        if (m_registered.contains(c->m_objectID))
            continue;
        KZManagedObject *p = c->m_entity->makeObject();
        prepareObject(p, this, c->m_entity, c->m_objectID);
        made.insert(p);
        for (const auto &property : c->m_entity->properties()) {
            // An empty list stands for one that has been read and holds nothing. A null slot would
            // mean a list not read yet, which a new object has no reason to be.
            if (property.relationship && property.relationship->isToMany())
                p->m_toMany[size_t(property.index)] = std::make_unique<QList<KZManagedObject *>>();
        }
        recordInsertion(p);
    }
    // Since the new objects exist by now, two inserted objects that refer to each other are both
    // found here, whichever came first.
    auto counterpart = [this](KZManagedObject *c) { return c ? objectWithID(c->m_objectID) : nullptr; };
    // The parent's objects announce what the child changed in them, as sets of their own would:
    // a window's title follows a page renamed through the HTTP interface. A worker saving into
    // the main context leaves the announcements to the main thread, where that context's
    // observers live.
    auto *later =
        m_concurrencyType == MainQueueConcurrencyType && !GMIsMainThread() && QCoreApplication::instance()
            ? &m_mergedAnnouncements
            : nullptr;
    // Taken before this merge adds its own entries. If entries are waiting, a delivery is already
    // queued and will take the new ones too: saves leaving 3 and then 2 keys before it runs need
    // one call for all 5.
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
                // Inserted objects hand over every property, updated ones only those the child
                // changed, so other changes in the parent survive.
                if (!all && !c->changedAt(i))
                    continue;
                const MergedAnnouncement announcement(announced, property.name(), later);
                if (property.attribute) {
                    // Bytes the child never read say nothing new, so the parent keeps its own
                    // value.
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
                    // With A, B, C in the parent and B, D wanted, A and C are taken out first,
                    // then the wanted ones are added.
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
    // Deletions come last, so an object the child moved away from a deleted one has already been
    // moved in the parent.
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

// Runs through the event loop of the context's thread, after the merge that queued it. The values
// are already set by then, so a will call made here finds the new value in place.
void GMManagedObjectContext::announceMergedChanges()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Observers may merge again, or set keys that announce themselves.
    std::vector<std::pair<KZManagedObject *, QString>> announcements;
    // Walking a list of its own keeps the loop valid while observers add entries. The member left
    // empty also lets the next merge see that it must queue a new delivery.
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

// Takes in a save made elsewhere, by ID and in this order: updated objects are refreshed, inserted
// ones are brought in, lists that may have changed members are dropped or merged, and deleted
// objects are detached. IDs of updated or deleted objects not registered here are ignored.
void GMManagedObjectContext::mergeChangesFromContextDidSaveUserInfo(const QVariantMap &userInfo)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    countChangeOfAll();
    m_merging = true;
    QSet<KZManagedObject *> inserted, updated, deleted;
    // Lists here that hold saved objects through the inverse of one of their to-ones: the save
    // may have moved an object into one or out of one without naming either as changed.
    // Read again, or merged with the store where this context changed them, once per merge
    // rather than by reading every saved object.
    QSet<const GMRelationshipDescription *> movable;
    // If a word has a to-one page whose inverse is the page's list of words, moving the word from
    // page A to page B names only the word. Noting the inverse makes the lists of both pages
    // suspect.
    const auto noteMovable = [&movable](const KZManagedObject *object) {
        for (const auto &property : object->m_entity->properties())
            if (property.relationship && !property.relationship->isToMany() &&
                property.relationship->inverseRelationship() &&
                property.relationship->inverseRelationship()->isToMany())
                movable.insert(property.relationship->inverseRelationship());
    };
    for (const auto &id : userInfo.value(GMUpdatedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        KZManagedObject *object = m_registered.value(id);
        if (!object)
            continue;
        refreshObject(object, true);
        noteMovable(object);
        updated.insert(object);
    }
    for (const auto &id : userInfo.value(GMInsertedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        if (KZManagedObject *object = objectWithID(id)) {
            noteMovable(object);
            inserted.insert(object);
        }
    }
    if (!movable.isEmpty()) {
        for (KZManagedObject *holder : m_registered.values()) {
            // A fault can hold a list read before, by a batch for its neighbours.
            if (!holder)
                continue;
            for (const GMRelationshipDescription *list : std::as_const(movable)) {
                if (!holder->m_entity->isKindOfEntity(list->entity()))
                    continue;
                const int index = holder->m_entity->propertyNamed(list->name())->index;
                if (size_t(index) >= holder->m_toMany.size())
                    continue;
                auto &slot = holder->m_toMany[size_t(index)];
                if (!slot)
                    continue;
                // A list changed here holds unsaved members and is merged with the store. An
                // unchanged one is simply dropped, to be read again when needed.
                if (holder->changedAt(size_t(index)))
                    mergeToManyWithStore(holder, index);
                else
                    slot.reset();
            }
        }
    }
    for (const auto &id : userInfo.value(GMDeletedObjectIDsKey).value<QList<GMManagedObjectID>>()) {
        KZManagedObject *object = m_registered.value(id);
        // An object also deleted in this context is left as it is, among this context's own
        // deletions.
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
                // The object is taken out of its targets by writing their slots directly, not
                // through setters, so this clean-up is not recorded as a change of theirs.
                for (KZManagedObject *target : targets) {
                    if (target->m_fault)
                        continue;
                    if (inverse->isToMany()) {
                        if (target->m_toMany[size_t(inv)])
                            target->m_toMany[size_t(inv)]->removeAll(object);
                    } else if (objectIn(target->m_values[size_t(inv)]) == object) {
                        // Cleared only if it still points at the deleted object; a target given
                        // another partner in the meantime keeps it.
                        target->m_values[size_t(inv)] = QVariant();
                    }
                }
            }
        }
        // Unsaved changes to an object deleted elsewhere are dropped, so the next save does not
        // try to write them.
        m_inserted.remove(object);
        m_updated.remove(object);
        object->m_deleted = true;
        object->willTurnIntoFault();
        unregisterObject(object);
        deleted.insert(object);
    }
    m_merging = false;
    // A save that concerned no object here ends without a notification.
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    const QVariantMap changes = userInfoFor(inserted, updated, deleted);
    // The user info is complete by now, so observers are told without the lock taken above.
    lock.unlock();
    postObjectsDidChange(changes);
}
