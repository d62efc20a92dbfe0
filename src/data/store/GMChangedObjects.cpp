/*
 * Holds each object in one overall set and in a set for its entity, and changes both together, so
 * that questions about an entity walk the entities present and not every object.
 */
#include "store/GMChangedObjects.h"

#include "store/GMEntityDescription.h"
#include "store/KZManagedObject.h"

void GMChangedObjects::insert(KZManagedObject *object)
{
    // Growth of the set shows that the object is new; a repeated insert leaves the buckets alone.
    const qsizetype before = m_all.size();
    m_all.insert(object);
    if (m_all.size() != before)
        m_byEntity[object->entity()].insert(object);
}

void GMChangedObjects::remove(KZManagedObject *object)
{
    if (!m_all.remove(object))
        return;
    // The bucket is found through the object, which must therefore still be alive and of the
    // entity it was inserted with.
    const auto bucket = m_byEntity.find(object->entity());
    if (bucket == m_byEntity.end())
        return;
    bucket.value().remove(object);
    if (bucket.value().isEmpty())
        m_byEntity.erase(bucket);
}

void GMChangedObjects::clear()
{
    m_all.clear();
    m_byEntity.clear();
}

void GMChangedObjects::clearKeepingRoom()
{
    const qsizetype size = m_all.size();
    if (size == 0)
        return;
    clear();
    if (size <= 4096)
        m_all.reserve(size);
}

bool GMChangedObjects::hasObjectsOf(const GMEntityDescription *entity, bool includeSubentities) const
{
    for (auto bucket = m_byEntity.cbegin(); bucket != m_byEntity.cend(); ++bucket) {
        if (matches(bucket.key(), entity, includeSubentities))
            return true;
    }
    return false;
}

bool GMChangedObjects::matches(const GMEntityDescription *own, const GMEntityDescription *entity,
                               bool includeSubentities)
{
    return includeSubentities ? own->isKindOfEntity(entity) : own == entity;
}
