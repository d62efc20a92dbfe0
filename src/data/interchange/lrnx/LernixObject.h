#pragma once

#include "store/GMManagedObjectID.h"

#include <QList>
#include <QString>
#include <QVariant>

class GMAtomicStoreCacheNode;
class KZManagedObject;

// What a record of the older package writes from: a managed object of a document (the
// export) or a cache node of the package's store (its own saving). Both answer values and
// related objects by key, so that one encoder serves both.
class LernixObject
{
public:
    LernixObject() = default;
    LernixObject(const KZManagedObject *object) : m_object(object) {}
    LernixObject(const GMAtomicStoreCacheNode *node) : m_node(node) {}

    bool isNull() const { return !m_object && !m_node; }
    explicit operator bool() const { return !isNull(); }
    const KZManagedObject *managedObject() const { return m_object; }
    const GMAtomicStoreCacheNode *cacheNode() const { return m_node; }

    QString entityName() const;
    GMManagedObjectID objectID() const;
    // Attributes; an invalid value when the object has none.
    QVariant value(const QString &key) const;
    LernixObject object(const QString &key) const;
    QList<LernixObject> objects(const QString &key) const;
    // objects(key) ordered by their "number", ascending.
    QList<LernixObject> objectsByNumber(const QString &key) const;

    bool operator==(const LernixObject &other) const
    {
        return m_object == other.m_object && m_node == other.m_node;
    }

private:
    const KZManagedObject *m_object = nullptr;
    const GMAtomicStoreCacheNode *m_node = nullptr;
};
