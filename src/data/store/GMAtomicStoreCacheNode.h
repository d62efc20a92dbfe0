#pragma once

#include "store/GMManagedObjectID.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One object of an atomic store, as the store keeps it in memory: attribute values by name,
// and related nodes (GMAtomicStoreCacheNode * for a to-one, QList of them for a to-many).
class GMAtomicStoreCacheNode
{
public:
    GMAtomicStoreCacheNode(const GMManagedObjectID &objectID, const QString &entityName);

    const GMManagedObjectID &objectID() const { return m_objectID; }
    const QString &entityName() const { return m_entityName; }

    QVariantMap &propertyCache() { return m_cache; }
    const QVariantMap &propertyCache() const { return m_cache; }
    void setPropertyCache(const QVariantMap &cache) { m_cache = cache; }
    QVariant valueForKey(const QString &key) const { return m_cache.value(key); }
    void setValue(const QVariant &value, const QString &key);

    GMAtomicStoreCacheNode *nodeForKey(const QString &key) const;
    QList<GMAtomicStoreCacheNode *> nodesForKey(const QString &key) const;

private:
    GMManagedObjectID m_objectID;
    QString m_entityName;
    QVariantMap m_cache;
};

Q_DECLARE_METATYPE(GMAtomicStoreCacheNode *)
Q_DECLARE_METATYPE(QList<GMAtomicStoreCacheNode *>)
