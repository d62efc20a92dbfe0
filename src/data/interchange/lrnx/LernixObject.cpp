/*
 * Forwards questions about an entity, its values and its relations to whichever pointer is set,
 * the cache node or the managed object. A null object answers with empty results, so calls can be
 * chained over a missing relation without checks.
 */
#include "interchange/lrnx/LernixObject.h"

#include "store/GMAtomicStoreCacheNode.h"
#include "store/KZManagedObject.h"

#include <algorithm>

QString LernixObject::entityName() const
{
    if (m_node)
        return m_node->entityName();
    return m_object ? m_object->entityName() : QString();
}

GMManagedObjectID LernixObject::objectID() const
{
    if (m_node)
        return m_node->objectID();
    return m_object ? m_object->objectID() : GMManagedObjectID();
}

QVariant LernixObject::value(const QString &key) const
{
    QVariant found;
    if (m_node)
        found = m_node->valueForKey(key);
    else if (m_object)
        found = m_object->value(key);
    // A typed null becomes an invalid variant, so callers can test isValid() for both kinds of
    // source.
    return found.isNull() ? QVariant() : found;
}

LernixObject LernixObject::object(const QString &key) const
{
    if (m_node)
        return LernixObject(m_node->nodeForKey(key));
    return m_object ? LernixObject(m_object->object(key)) : LernixObject();
}

QList<LernixObject> LernixObject::objects(const QString &key) const
{
    QList<LernixObject> result;
    if (m_node) {
        for (const GMAtomicStoreCacheNode *node : m_node->nodesForKey(key))
            result.append(LernixObject(node));
    } else if (m_object) {
        for (const KZManagedObject *object : m_object->objects(key))
            result.append(LernixObject(object));
    }
    return result;
}

QList<LernixObject> LernixObject::objectsByNumber(const QString &key) const
{
    QList<LernixObject> result = objects(key);
    // A missing number converts to 0 and sorts among the zeros. Equal numbers keep the order
    // objects() gave: 2, 0, none, 1 becomes 0, none, 1, 2.
    std::stable_sort(result.begin(), result.end(), [](const LernixObject &a, const LernixObject &b) {
        return a.value(QStringLiteral("number")).toLongLong() <
               b.value(QStringLiteral("number")).toLongLong();
    });
    return result;
}
