#pragma once

#include "store/GMAtomicStoreCacheNode.h"
#include "store/GMPersistentStore.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QSet>
#include <map>
#include <memory>

// A store that holds a whole file in memory as cache nodes: a subclass reads its file in
// load() (making nodes with generateItemForEntityName, setting values by key and handing
// them over with addCacheNodes) and writes it in writeCacheNodes(). The base itself is the
// store type "GMAtomicStore": no file, nothing loaded. Reference numbers are one sequence
// per store, starting at 1, and serve as the row numbers of the objects' IDs.
class GMAtomicStore : public GMPersistentStore
{
public:
    GMAtomicStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options);
    ~GMAtomicStore() override;

    static QString storeType() { return QStringLiteral("GMAtomicStore"); }
    // Registers the class for its store type; again is harmless.
    static void registerStore() { registerStoreClass<GMAtomicStore>(); }
    template <typename T> static void registerStoreClass()
    {
        GMPersistentStoreCoordinator::registerStoreClass(
            T::storeType(),
            [](GMPersistentStoreCoordinator *c, const QUrl &url, const QVariantMap &options) {
                return std::unique_ptr<GMPersistentStore>(new T(c, url, options));
            },
            [](const QUrl &, GMError *) {
                return QVariantMap{{GMStoreKeys::StoreType, T::storeType()}};
            });
    }

    QString type() const override { return storeTypeName(); }
    // The type of the instance's class; a subclass overrides this with its storeType().
    virtual QString storeTypeName() const { return storeType(); }
    // Made on first request.
    QString identifier() const override;
    void setIdentifier(const QString &identifier) override { m_pIdentifier = identifier; }

    bool load(GMError *error) override;
    virtual void loadMetadata();
    virtual void updateMetadata() {}
    // Writes the store's nodes to its file; nothing for the base.
    virtual bool writeCacheNodes(GMError *error);
    // Where a media file named in the file lies, for stores that keep media beside it.
    virtual QUrl mediaFileURLForFile(const QString &fileName) const;

    // Nodes.
    void addCacheNodes(const QList<GMAtomicStoreCacheNode *> &nodes);
    void willRemoveCacheNodes(const QList<GMAtomicStoreCacheNode *> &nodes);
    QList<GMAtomicStoreCacheNode *> cacheNodes() const;
    GMAtomicStoreCacheNode *cacheNodeForObjectID(const GMManagedObjectID &objectID) const;
    // The node of a reference, found or made (a made node is not yet part of the store).
    GMAtomicStoreCacheNode *cacheNodeForEntity(const GMEntityDescription *entity, qint64 reference);
    GMAtomicStoreCacheNode *generateItemForEntityName(const QString &entityName);
    qint64 generateReferenceDataForEntityName(const QString &entityName);
    GMManagedObjectID objectIDForEntity(const GMEntityDescription *entity, qint64 reference) const;
    qint64 referenceObjectForObjectID(const GMManagedObjectID &objectID) const { return objectID.row(); }
    // Fills a node from a row: the attributes become its whole cache, then the relationships.
    void updateCacheNode(GMAtomicStoreCacheNode *node, const GMStoreRow &row);

    bool canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *entity) const override;
    bool executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                      GMStoreFetchResult *result, GMError *error) override;
    bool rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error) override;
    bool relatedObjectIDs(const GMManagedObjectID &objectID, const GMRelationshipDescription *relationship,
                          QList<GMManagedObjectID> *result, GMError *error) override;
    QVariant bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                        GMError *error) override;
    bool obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                            QList<GMManagedObjectID> *result, GMError *error) override;
    bool save(GMSaveChanges &changes, GMError *error) override;

protected:
    GMStoreRow rowForNode(const GMAtomicStoreCacheNode *node) const;
    // Makes both sides of every relationship agree, the to-one side deciding.
    void reconcileInverses(bool fillToOnesFromToManys);

private:
    const GMEntityDescription *entityOf(const GMAtomicStoreCacheNode *node) const;
    void applyToNode(GMAtomicStoreCacheNode *node, const GMStoreRow &row, const std::vector<int> *indexes);
    bool saveToNodes(GMSaveChanges &changes, GMError *error);

    mutable QString m_pIdentifier;
    qint64 m_lastIndex = 1;
    std::map<qint64, std::unique_ptr<GMAtomicStoreCacheNode>> m_pRefDataToCacheNodeMap;
    QSet<GMAtomicStoreCacheNode *> m_nodes;
};
