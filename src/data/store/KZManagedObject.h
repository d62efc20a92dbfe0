#pragma once

#include "store/GMManagedObjectID.h"
#include "store/GMValueSlot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <vector>

class GMManagedObjectContext;
class GMEntityDescription;
struct GMPropertyDescription;
class GMRelationshipDescription;

// Base of every entity class. An object belongs to the context that made it (never delete
// one by hand); its values are read by key, type-checked when set, and relationships stay
// in step with their inverses. Values of a row are read on first use (a fault) and bytes
// only when asked for.
struct GMFaultBatch;
class GMStoreRowCells;

class KZManagedObject
{
public:
    KZManagedObject();
    virtual ~KZManagedObject();
    KZManagedObject(const KZManagedObject &) = delete;
    KZManagedObject &operator=(const KZManagedObject &) = delete;

    GMManagedObjectContext *managedObjectContext() const { return m_context; }
    const GMEntityDescription *entity() const { return m_entity; }
    QString entityName() const;
    GMManagedObjectID objectID() const { return m_objectID; }

    bool isInserted() const { return m_inserted; }
    bool isUpdated() const;
    bool isDeleted() const { return m_deleted; }
    // Whether its values are still to be made (also while a fetched row waits for first use).
    bool isFault() const { return m_fault; }
    // Makes the values, and wakes the object, as a first read of a value does: for subclasses
    // that keep values derived on waking.
    void willAccessValues() const { ensureLoaded(); }
    // Whether any key of the object is observed (announcing changes then costs something).
    bool hasKeyObservers() const { return m_observed; }
    bool hasChanges() const { return m_inserted || m_deleted || isUpdated(); }
    // Modelled keys changed since the last save, in model order.
    QStringList changedKeys() const;
    QVariantMap changedValues() const;
    // The values as last saved (or read) for the keys; all attributes and to-ones when empty.
    QVariantMap committedValuesForKeys(const QStringList &keys = {}) const;

    // Key-value access. A to-one reads as KZManagedObject*, a to-many as
    // QList<KZManagedObject *>; keys outside the model are kept beside the object, never
    // saved and never a change. Subclasses add computed keys here.
    virtual QVariant value(const QString &key) const;
    virtual bool setValue(const QVariant &value, const QString &key);
    QVariant valueForKeyPath(const QString &keyPath) const;
    // A property of the object's own entity, found by its description instead of its name: what
    // value() of its name gives, without the keys a subclass computes (none of them is modelled).
    QVariant modelledValue(const GMPropertyDescription &property) const;
    // The same for the entity's own relationships, as object() and objects() give them.
    KZManagedObject *modelledObject(const GMPropertyDescription &property) const;
    QList<KZManagedObject *> modelledObjects(const GMPropertyDescription &property) const;
    QVariantMap dictionaryWithValuesForKeys(const QStringList &keys) const;

    // Sets a modelled value without telling observers or the undo manager and without
    // touching the inverse; the change is saved like any other.
    QVariant primitiveValue(const QString &key) const;
    bool setPrimitiveValue(const QVariant &value, const QString &key);

    KZManagedObject *object(const QString &key) const;
    QList<KZManagedObject *> objects(const QString &key) const;
    bool setObject(KZManagedObject *object, const QString &key);
    bool setObjects(const QList<KZManagedObject *> &objects, const QString &key);
    bool addObject(KZManagedObject *object, const QString &key);
    bool removeObject(KZManagedObject *object, const QString &key);

    // Changes of these keys are kept and saved along with other changes, but on their own
    // never make the object (or its context) dirty.
    virtual bool contextShouldIgnoreChangesForKey(const QString &key) const;

    // Change announcements around a value's change, for observers of single keys (see
    // GMKeyValueObserving.h). Sets of modelled keys through setValue, addObject and
    // removeObject announce themselves; derived keys are announced by the class that
    // derives them. Subclasses that override call the inherited behaviour.
    virtual void willChangeValueForKey(const QString &key);
    virtual void didChangeValueForKey(const QString &key);

    // Life cycle, at the platform's moments.
    virtual void awakeFromInsert();
    virtual void awakeFromFetch();
    virtual void willTurnIntoFault();
    virtual void didTurnIntoFault();
    virtual void prepareForDeletion();
    virtual void willSave();
    virtual void didSave();

    // Typed reads for the entity classes; an absent value reads as 0, no or empty.
    QString stringValue(const QString &key) const { return value(key).toString(); }
    qint64 integerValue(const QString &key) const { return value(key).toLongLong(); }
    double doubleValue(const QString &key) const { return value(key).toDouble(); }
    bool boolValue(const QString &key) const { return value(key).toBool(); }
    QDateTime dateValue(const QString &key) const { return value(key).toDateTime(); }
    QByteArray dataValue(const QString &key) const { return value(key).toByteArray(); }

private:
    friend class GMManagedObjectContext;
    friend class GMKeyValueRegistry;

    enum SetMode { Notify, Primitive, Restore };

    void ensureLoaded() const;
    // The value slots; a fault goes without them until it is filled.
    void ensureStorage() const
    {
        if (!m_hasStorage)
            allocateStorage();
    }
    void allocateStorage() const;
    // The slots with these values, one per property.
    void allocateStorage(GMValueSlots &&values) const;
    QVariant slotValue(const GMPropertyDescription &property) const;
    QList<KZManagedObject *> &toManyList(int index) const;
    bool setAttribute(const GMPropertyDescription &property, const QVariant &value, SetMode mode);
    bool setToOne(const GMPropertyDescription &property, KZManagedObject *target, SetMode mode);
    bool setToMany(const GMPropertyDescription &property, const QList<KZManagedObject *> &targets,
                   SetMode mode);
    // One side of a relationship change, with change recording but no inverse upkeep.
    void rawSetToOne(int index, KZManagedObject *target, SetMode mode);
    void rawAddToMany(int index, KZManagedObject *target, SetMode mode);
    // The same for a target known not to be in the list yet.
    void rawAppendToMany(int index, KZManagedObject *target, SetMode mode);
    void rawRemoveFromToMany(int index, KZManagedObject *target, SetMode mode);
    // This object's side of the inverse relationship on another object, kept in step.
    void leaveInverse(KZManagedObject *other, const GMRelationshipDescription *inverse, int inv,
                      SetMode mode);
    void joinInverse(KZManagedObject *target, const GMPropertyDescription &property,
                     const GMRelationshipDescription *inverse, int inv, SetMode mode);
    void recordChange(int index, const QVariant &oldValue, SetMode mode);
    bool checkRelationshipTarget(const GMPropertyDescription &property, KZManagedObject *target) const;

    GMManagedObjectContext *m_context = nullptr;
    const GMEntityDescription *m_entity = nullptr;
    GMManagedObjectID m_objectID;
    mutable GMValueSlots m_values;
    mutable std::vector<std::unique_ptr<QList<KZManagedObject *>>> m_toMany;
    // 1: a change, 2: a change of an ignored key; made with the first change.
    mutable std::vector<char> m_changed;
    bool changedAt(size_t index) const { return index < m_changed.size() && m_changed[index]; }
    // Which of the first 64 slots have a change, kept with m_changed: a fetch among tens of
    // thousands of changed objects asks it without reading each one's list.
    mutable quint64 m_changedMask = 0;
    static constexpr size_t kChangedMaskBits = 64;
    void markChanged(size_t index, bool changed) const
    {
        if (index < kChangedMaskBits)
            m_changedMask =
                changed ? m_changedMask | (quint64(1) << index) : m_changedMask & ~(quint64(1) << index);
    }
    // Saved values of the changed slots: a handful at most, so a short list beats a table.
    std::vector<std::pair<int, QVariant>> m_original;
    QVariant originalValue(int index) const;
    void setOriginalValue(int index, const QVariant &value);
    void forgetOriginalValue(int index);
    QVariantMap m_unmodelled;
    // The row a fetch read for this fault, made into values when first used.
    std::unique_ptr<GMStoreRowCells> m_cells;
    // The fetch that returned this object as a fault: firing it reads its neighbours too.
    std::shared_ptr<const GMFaultBatch> m_faultBatch;
    qsizetype m_faultIndex = 0;
    // The objects fetched or listed together with this one: reading one's to-many reads theirs.
    std::shared_ptr<const GMFaultBatch> m_siblings;
    qint64 m_version = 0;
    quint64 m_serial = 0;
    int m_changedCount = 0;
    mutable bool m_fault = false;
    mutable bool m_hasStorage = false;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_registered = false;
    bool m_observed = false; // somebody observes a key: the registry knows this object
};

Q_DECLARE_METATYPE(KZManagedObject *)
Q_DECLARE_METATYPE(QList<KZManagedObject *>)
