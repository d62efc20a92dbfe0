#include "store/GMPersistentStore.h"

#include "store/GMPersistentStoreCoordinator.h"

GMPersistentStore::GMPersistentStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                                     const QVariantMap &options)
    : m_coordinator(coordinator), m_url(url), m_options(options)
{
    m_readOnly = options.value(GMStoreKeys::ReadOnlyOption).toBool();
}

GMPersistentStore::~GMPersistentStore() = default;

const GMManagedObjectModel *GMPersistentStore::managedObjectModel() const
{
    return m_coordinator->managedObjectModel();
}

GMManagedObjectID GMPersistentStore::objectIDFor(const GMEntityDescription *entity, qint64 row) const
{
    return GMManagedObjectID::permanent(entity, identifier(), row);
}

bool GMPersistentStore::relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                                  const GMRelationshipDescription *relationship,
                                                  QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                                  GMError *error)
{
    result->clear();
    for (const GMManagedObjectID &id : objectIDs) {
        if (!relatedObjectIDs(id, relationship, &(*result)[id], error))
            return false;
    }
    return true;
}
