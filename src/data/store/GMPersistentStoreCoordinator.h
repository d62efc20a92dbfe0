#pragma once

#include "foundation/log/GMError.h"
#include "store/GMPersistentStore.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class GMManagedObjectModel;

inline const QString GMSQLiteStoreType = QStringLiteral("SQLite");
inline const QString GMInMemoryStoreType = QStringLiteral("InMemory");

// Joins a model to its stores. Contexts reach the stores only through it; every store call
// runs under its lock, so contexts on several threads may share one coordinator.
class GMPersistentStoreCoordinator
{
public:
    using StoreFactory = std::function<std::unique_ptr<GMPersistentStore>(
        GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options)>;
    using MetadataReader = std::function<QVariantMap(const QUrl &url, GMError *error)>;

    explicit GMPersistentStoreCoordinator(const GMManagedObjectModel *model);
    ~GMPersistentStoreCoordinator();
    GMPersistentStoreCoordinator(const GMPersistentStoreCoordinator &) = delete;
    GMPersistentStoreCoordinator &operator=(const GMPersistentStoreCoordinator &) = delete;

    const GMManagedObjectModel *managedObjectModel() const { return m_model; }

    // Store types by name; registering a type again replaces it.
    static void registerStoreClass(const QString &storeType, StoreFactory factory,
                                   MetadataReader metadata = {});
    static QStringList registeredStoreTypes();
    static QVariantMap metadataForPersistentStoreOfType(const QString &storeType, const QUrl &url,
                                                        GMError *error = nullptr);

    GMPersistentStore *addPersistentStore(const QString &storeType, const QString &configuration,
                                          const QUrl &url, const QVariantMap &options,
                                          GMError *error = nullptr);
    bool removePersistentStore(GMPersistentStore *store, GMError *error = nullptr);
    QList<GMPersistentStore *> persistentStores() const;
    GMPersistentStore *persistentStoreForIdentifier(const QString &identifier) const;
    GMPersistentStore *persistentStoreForURL(const QUrl &url) const;

    QVariantMap metadataForPersistentStore(GMPersistentStore *store) const;
    void setMetadata(const QVariantMap &metadata, GMPersistentStore *store);

    // "x-coredata://<store>/<Entity>/p<row>" or ".../t<key>"; an empty ID when the text names
    // no store or entity of this coordinator.
    GMManagedObjectID managedObjectIDForURIRepresentation(const QUrl &uri) const;

    std::recursive_mutex &mutex() const { return m_mutex; }

    // Routing for contexts (the lock is taken inside).
    GMPersistentStore *storeForObjectID(const GMManagedObjectID &objectID) const;
    bool executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                      GMStoreFetchResult *result, GMError *error);
    // Store after store, as executeFetch joins their rows.
    bool visitObjectIDs(const GMFetchRequest &request, const GMEntityDescription *entity,
                        const GMPersistentStore::ObjectIDVisitor &visit, GMError *error);
    bool canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *entity) const;
    bool rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error);
    bool relatedObjectIDs(const GMManagedObjectID &objectID, const GMRelationshipDescription *relationship,
                          QList<GMManagedObjectID> *result, GMError *error);
    // Answers the objects of the first one's store; the others get no entry.
    bool relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                   const GMRelationshipDescription *relationship,
                                   QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                   GMError *error);
    QVariant bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                        GMError *error);
    // Rows of a store this coordinator does not have are not visited.
    bool readTexts(const QString &storeIdentifier, const GMEntityDescription *entity,
                   const std::vector<qint64> &rows, const QList<const GMPropertyDescription *> &attributes,
                   const GMPersistentStore::TextRowVisitor &visit, GMError *error);
    bool readTextsInParts(const QString &storeIdentifier, const GMEntityDescription *entity,
                          const std::vector<std::vector<qint64>> &parts,
                          const QList<const GMPropertyDescription *> &attributes,
                          const GMPersistentStore::PartTextRowVisitor &visit, GMError *error);
    bool obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                            QList<GMManagedObjectID> *result, GMError *error);
    bool save(GMSaveChanges &changes, GMError *error);

private:
    const GMManagedObjectModel *m_model;
    std::vector<std::unique_ptr<GMPersistentStore>> m_stores;
    mutable std::recursive_mutex m_mutex;
};
