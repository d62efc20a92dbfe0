#pragma once

#include "archive/GMKeyedUnarchiver.h"

#include <QList>
#include <QSet>

class GMAtomicStore;
class GMAtomicStoreCacheNode;

// Decodes the older package's "Data" archive straight into cache nodes of the store that is
// loading: the outline's records make nodes, the stack tells each record which node
// encloses it, and every node a record hands in is collected for the store. Only the
// records' classes and the platform's standard value classes are accepted.
class NSStoreKeyedUnarchiver : public GMKeyedUnarchiver
{
public:
    NSStoreKeyedUnarchiver(const QByteArray &data, GMAtomicStore *store, const Limits &limits = Limits());

    // The decoded root (a node for a document record); the collected nodes go to cacheNodes.
    // Nothing, with the error, when the archive cannot be read.
    static QVariant unarchiveObject(const QByteArray &data, GMAtomicStore *store,
                                    QList<GMAtomicStoreCacheNode *> *cacheNodes = nullptr,
                                    GMError *error = nullptr,
                                    const GMCancellationFlag &cancel = GMCancellationFlag());

    GMAtomicStoreCacheNode *generateItemForEntityName(const QString &entityName);
    qint64 generateReferenceDataForEntityName(const QString &entityName);

    void addItem(GMAtomicStoreCacheNode *node);
    QList<GMAtomicStoreCacheNode *> items() const { return m_items; }

    void pushCurrentItem(GMAtomicStoreCacheNode *node) { m_currentItemStack.append(node); }
    void popCurrentItem();
    GMAtomicStoreCacheNode *currentItem() const;

    GMAtomicStore *atomicStore() const { return m_atomicStore; }

    // Whether the node is met in a list of children or words for the first time. An archive
    // refers to a record once per place; a record placed twice would make the outline a graph
    // whose paths grow exponentially with its depth.
    bool placeOnce(GMAtomicStoreCacheNode *node)
    {
        return !m_placed.contains(node) && (m_placed.insert(node), true);
    }

private:
    QSet<GMAtomicStoreCacheNode *> m_placed;
    QList<GMAtomicStoreCacheNode *> m_currentItemStack;
    QList<GMAtomicStoreCacheNode *> m_items;
    QSet<GMAtomicStoreCacheNode *> m_itemSet;
    // Not owned: the store runs the decoding inside its own load.
    GMAtomicStore *m_atomicStore;
};
