/*
 * Keeps an object's attributes and its links to other nodes in one map, where the exact stored
 * type alone tells them apart: asking for a to-many key as a single node gives nullptr.
 */
#include "store/GMAtomicStoreCacheNode.h"

GMAtomicStoreCacheNode::GMAtomicStoreCacheNode(const GMManagedObjectID &objectID, const QString &entityName)
    : m_objectID(objectID), m_entityName(entityName)
{}

void GMAtomicStoreCacheNode::setValue(const QVariant &value, const QString &key)
{
    // A null is kept as an absent key, so valueForKey gives an invalid QVariant for it.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        m_cache.remove(key);
    else
        m_cache.insert(key, value);
}

GMAtomicStoreCacheNode *GMAtomicStoreCacheNode::nodeForKey(const QString &key) const
{
    const QVariant value = m_cache.value(key);
    return value.metaType() == QMetaType::fromType<GMAtomicStoreCacheNode *>()
               ? value.value<GMAtomicStoreCacheNode *>()
               : nullptr;
}

QList<GMAtomicStoreCacheNode *> GMAtomicStoreCacheNode::nodesForKey(const QString &key) const
{
    const QVariant value = m_cache.value(key);
    return value.metaType() == QMetaType::fromType<QList<GMAtomicStoreCacheNode *>>()
               ? value.value<QList<GMAtomicStoreCacheNode *>>()
               : QList<GMAtomicStoreCacheNode *>();
}
