#pragma once

#include <QHash>
#include <QSet>

class GMEntityDescription;
class KZManagedObject;

// A context's inserted, updated or deleted objects, kept by entity as well: a fetch looks only
// at the changed objects of its own entity, so that 100,000 unsaved words cost a fetch of pages
// nothing.
class GMChangedObjects
{
public:
    using const_iterator = QSet<KZManagedObject *>::const_iterator;

    void insert(KZManagedObject *object);
    void remove(KZManagedObject *object);
    bool contains(KZManagedObject *object) const { return m_all.contains(object); }
    bool isEmpty() const { return m_all.isEmpty(); }
    qsizetype size() const { return m_all.size(); }
    void clear();
    // Keeps room for as many (up to a bound): a document saved again and again after similar
    // edits need not grow its sets from nothing each time.
    void clearKeepingRoom();
    const_iterator begin() const { return m_all.cbegin(); }
    const_iterator end() const { return m_all.cend(); }
    const QSet<KZManagedObject *> &all() const { return m_all; }

    // Whether a member is of the entity, or of one below it when includeSubentities.
    bool hasObjectsOf(const GMEntityDescription *entity, bool includeSubentities) const;
    // visit(object) for each such member, in no set order.
    template <typename Visit>
    void forEachObjectOf(const GMEntityDescription *entity, bool includeSubentities, Visit visit) const
    {
        for (auto bucket = m_byEntity.cbegin(); bucket != m_byEntity.cend(); ++bucket) {
            if (!matches(bucket.key(), entity, includeSubentities))
                continue;
            for (KZManagedObject *object : bucket.value())
                visit(object);
        }
    }

private:
    static bool matches(const GMEntityDescription *own, const GMEntityDescription *entity,
                        bool includeSubentities);

    QSet<KZManagedObject *> m_all;
    // Never holds an empty set: the entities a fetch asks about are few.
    QHash<const GMEntityDescription *, QSet<KZManagedObject *>> m_byEntity;
};
