/*
 * Keeps a whole store in memory as cache nodes and answers fetches from them, while loading and
 * writing the file are left to load() and writeCacheNodes(). Two containers share the state:
 * m_pRefDataToCacheNodeMap owns the nodes by reference number, and m_nodes holds those that count
 * as stored. A node in the map alone is a placeholder, made because a relationship named it or a
 * loader asked for it. Loaded nodes become visible through addCacheNodes(); saved rows go through
 * save(), which changes the nodes, rebuilds inverse relationships, writes, and puts the old state
 * back on failure.
 */
#include "store/GMAtomicStore.h"

#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"

#include <QUuid>

GMAtomicStore::GMAtomicStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                             const QVariantMap &options)
    : GMPersistentStore(coordinator, url, options)
{
    loadMetadata();
}

GMAtomicStore::~GMAtomicStore() = default;

QString GMAtomicStore::identifier() const
{
    // The first call fixes the identifier for this object's life, since object IDs are built from
    // it. A value put into m_identifier later is no longer picked up here.
    if (m_pIdentifier.isEmpty())
        m_pIdentifier = m_identifier.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                               : m_identifier;
    return m_pIdentifier;
}

void GMAtomicStore::loadMetadata()
{
    m_metadata = {{GMStoreKeys::StoreType, storeTypeName()}};
}

bool GMAtomicStore::load(GMError *)
{
    return true;
}

// Writes nothing and reports success. save() takes this result as that of the whole save, so false
// from here undoes the node changes.
bool GMAtomicStore::writeCacheNodes(GMError *)
{
    return true;
}

QUrl GMAtomicStore::mediaFileURLForFile(const QString &) const
{
    return {};
}

const GMEntityDescription *GMAtomicStore::entityOf(const GMAtomicStoreCacheNode *node) const
{
    return managedObjectModel()->entityNamed(node->entityName());
}

// Add nodes that belong together in one call when possible: the inverses of the whole store are
// worked out again each time. The map is not filled here, so a node it does not hold cannot be
// found by object ID.
void GMAtomicStore::addCacheNodes(const QList<GMAtomicStoreCacheNode *> &nodes)
{
    for (GMAtomicStoreCacheNode *node : nodes)
        m_nodes.insert(node);
    reconcileInverses(true);
}

// Only m_nodes lets go of the nodes; the map still owns them, so their pointers stay valid and
// save() can bring them back.
void GMAtomicStore::willRemoveCacheNodes(const QList<GMAtomicStoreCacheNode *> &nodes)
{
    for (GMAtomicStoreCacheNode *node : nodes)
        m_nodes.remove(node);
    // Nothing may keep pointing at a node that left the store.
    for (GMAtomicStoreCacheNode *node : std::as_const(m_nodes)) {
        for (auto it = node->propertyCache().begin(); it != node->propertyCache().end();) {
            if (it.value().metaType() == QMetaType::fromType<GMAtomicStoreCacheNode *>() &&
                nodes.contains(it.value().value<GMAtomicStoreCacheNode *>())) {
                // erase() returns the following entry, so the loop continues without stepping on,
                // which would skip one.
                it = node->propertyCache().erase(it);
                continue;
            }
            if (it.value().metaType() == QMetaType::fromType<QList<GMAtomicStoreCacheNode *>>()) {
                auto list = it.value().value<QList<GMAtomicStoreCacheNode *>>();
                list.removeIf([&nodes](GMAtomicStoreCacheNode *n) { return nodes.contains(n); });
                // The list read from the QVariant is a copy, so the shortened one has to be stored
                // back.
                it.value() = QVariant::fromValue(list);
            }
            ++it;
        }
    }
}

QList<GMAtomicStoreCacheNode *> GMAtomicStore::cacheNodes() const
{
    QList<GMAtomicStoreCacheNode *> nodes(m_nodes.cbegin(), m_nodes.cend());
    // A QSet has no stable order. Sorting by reference number gives fetches the same order each
    // time, which offsets and limits depend on, and makes rebuilt relationship lists repeatable.
    std::sort(nodes.begin(), nodes.end(),
              [](const GMAtomicStoreCacheNode *a, const GMAtomicStoreCacheNode *b) {
                  return a->objectID().row() < b->objectID().row();
              });
    return nodes;
}

GMAtomicStoreCacheNode *GMAtomicStore::cacheNodeForObjectID(const GMManagedObjectID &objectID) const
{
    const auto it = m_pRefDataToCacheNodeMap.find(objectID.row());
    // Being in the map is not enough: placeholders and removed nodes are still there, and must
    // read as absent.
    if (it == m_pRefDataToCacheNodeMap.end() || !m_nodes.contains(it->second.get()))
        return nullptr;
    return it->second.get();
}

GMManagedObjectID GMAtomicStore::objectIDForEntity(const GMEntityDescription *entity, qint64 reference) const
{
    return GMManagedObjectID::permanent(entity, identifier(), reference);
}

// Finds or makes the node for a reference, without adding it to m_nodes. This lets a relationship
// point at an object that is loaded later. The key is the number alone, so references must be
// unique across all entities: if 7 is already taken, that node comes back whatever entity is
// passed.
GMAtomicStoreCacheNode *GMAtomicStore::cacheNodeForEntity(const GMEntityDescription *entity, qint64 reference)
{
    if (reference <= 0 || !entity)
        return nullptr;
    auto &slot = m_pRefDataToCacheNodeMap[reference];
    if (!slot)
        slot = std::make_unique<GMAtomicStoreCacheNode>(objectIDForEntity(entity, reference), entity->name());
    return slot.get();
}

qint64 GMAtomicStore::generateReferenceDataForEntityName(const QString &)
{
    // One counter serves all entities, as the node map needs; the entity name plays no part.
    return m_lastIndex++;
}

// The node returned is only a placeholder until it is passed to addCacheNodes(); fetches do not
// see it before that.
GMAtomicStoreCacheNode *GMAtomicStore::generateItemForEntityName(const QString &entityName)
{
    const GMEntityDescription *entity = managedObjectModel()->entityNamed(entityName);
    if (!entity)
        return nullptr;
    return cacheNodeForEntity(entity, generateReferenceDataForEntityName(entityName));
}

GMStoreRow GMAtomicStore::rowForNode(const GMAtomicStoreCacheNode *node) const
{
    const GMEntityDescription *entity = entityOf(node);
    GMStoreRow row;
    row.objectID = node->objectID();
    // Values sit at their property's index, so the row has a slot for every property, including
    // those left unset below.
    row.values.resize(size_t(entity->propertyCount()));
    for (const auto &property : entity->properties()) {
        const size_t i = size_t(property.index);
        const QVariant value = node->valueForKey(property.name());
        if (property.attribute) {
            QVariant coerced;
            // A transient attribute, or a value that cannot be coerced to the attribute's type,
            // leaves its slot unset instead of failing the row.
            if (!property.attribute->isTransient() && property.attribute->coerce(value, &coerced))
                row.values[i] = coerced;
        } else if (!property.relationship->isToMany()) {
            if (GMAtomicStoreCacheNode *target = node->nodeForKey(property.name()))
                row.values[i] = QVariant::fromValue(target->objectID());
        } else {
            QList<GMManagedObjectID> ids;
            for (GMAtomicStoreCacheNode *target : node->nodesForKey(property.name())) {
                // Targets that are only placeholders or were removed are left out, so the list
                // names stored objects only.
                if (m_nodes.contains(target))
                    ids.append(target->objectID());
            }
            row.values[i] = QVariant::fromValue(ids);
        }
    }
    return row;
}

// Copies a row into a node, turning object IDs into node pointers. With indexes only the listed
// properties change; with null the cache is emptied and filled from the whole row.
void GMAtomicStore::applyToNode(GMAtomicStoreCacheNode *node, const GMStoreRow &row,
                                const std::vector<int> *indexes)
{
    const GMEntityDescription *entity = row.objectID.entity();
    auto nodeFor = [this](const GMManagedObjectID &id) { return cacheNodeForEntity(id.entity(), id.row()); };
    auto apply = [&](const GMPropertyDescription &property) {
        const size_t i = size_t(property.index);
        // A row shorter than the property list counts as having no value for the rest.
        const QVariant &value = i < row.values.size() ? row.values[i].toVariant() : QVariant();
        if (property.attribute) {
            if (!property.attribute->isTransient())
                node->setValue(value, property.name());
        } else if (!property.relationship->isToMany()) {
            const auto id = value.value<GMManagedObjectID>();
            // The target may not exist yet; the lookup then makes a placeholder, which a later
            // insert of the same reference fills.
            node->setValue(id.isValid() ? QVariant::fromValue(nodeFor(id)) : QVariant(), property.name());
        } else if (value.metaType() == QMetaType::fromType<QList<GMManagedObjectID>>()) {
            // A to-many slot without an ID list is passed over, so in a partial update the node
            // keeps its present list.
            QList<GMAtomicStoreCacheNode *> nodes;
            for (const auto &id : value.value<QList<GMManagedObjectID>>())
                nodes.append(nodeFor(id));
            node->setValue(QVariant::fromValue(nodes), property.name());
        }
    };
    if (indexes) {
        for (const int index : *indexes)
            apply(entity->properties()[size_t(index)]);
        return;
    }
    // Attributes first: they replace the whole cache, relationships follow.
    QVariantMap cache;
    node->setPropertyCache(cache);
    for (const auto &property : entity->properties()) {
        if (property.attribute)
            apply(property);
    }
    for (const auto &property : entity->properties()) {
        if (property.relationship)
            apply(property);
    }
}

void GMAtomicStore::updateCacheNode(GMAtomicStoreCacheNode *node, const GMStoreRow &row)
{
    applyToNode(node, row, nullptr);
}

// Makes both sides of each relationship agree. One side is taken as the truth, the lists of the
// other are collected from it in derived, and these then replace what the nodes held.
void GMAtomicStore::reconcileInverses(bool fillToOnesFromToManys)
{
    const QList<GMAtomicStoreCacheNode *> nodes = cacheNodes();
    if (fillToOnesFromToManys) {
        // A loader may have set only the to-many side.
        for (GMAtomicStoreCacheNode *node : nodes) {
            for (const auto *relationship : entityOf(node)->relationships()) {
                const auto *inverse = relationship->inverseRelationship();
                if (!relationship->isToMany() || !inverse || inverse->isToMany())
                    continue;
                for (GMAtomicStoreCacheNode *target : node->nodesForKey(relationship->name())) {
                    // A to-one that is already set wins over the list. If two owners list the same
                    // target, the one with the lower reference gets it, as nodes are visited in
                    // that order.
                    if (!target->nodeForKey(inverse->name()))
                        target->setValue(QVariant::fromValue(node), inverse->name());
                }
            }
        }
    }
    // To-many sides with a to-one inverse follow the to-ones; many-to-many follow the owner.
    QHash<GMAtomicStoreCacheNode *, QHash<QString, QList<GMAtomicStoreCacheNode *>>> derived;
    for (GMAtomicStoreCacheNode *node : nodes) {
        for (const auto *relationship : entityOf(node)->relationships()) {
            const auto *inverse = relationship->inverseRelationship();
            if (!inverse || !inverse->isToMany())
                continue;
            if (!relationship->isToMany()) {
                if (GMAtomicStoreCacheNode *target = node->nodeForKey(relationship->name());
                    target && m_nodes.contains(target))
                    derived[target][inverse->name()].append(node);
            } else if (relationship->ownsJoinTable()) {
                for (GMAtomicStoreCacheNode *target : node->nodesForKey(relationship->name()))
                    derived[target][inverse->name()].append(node);
            }
        }
    }
    // Lists are replaced even when nothing was collected. If node 5 now points at 3 instead of 2,
    // node 2 gets a list without 5, possibly empty, and node 3 gains it. The owning side of a
    // many-to-many is skipped, being the source.
    for (GMAtomicStoreCacheNode *node : nodes) {
        for (const auto *relationship : entityOf(node)->relationships()) {
            const auto *inverse = relationship->inverseRelationship();
            if (!relationship->isToMany() || !inverse ||
                (inverse->isToMany() && relationship->ownsJoinTable()))
                continue;
            node->setValue(QVariant::fromValue(derived.value(node).value(relationship->name())),
                           relationship->name());
        }
    }
}

bool GMAtomicStore::canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *) const
{
    // Whole files are small: the context filters and orders the objects.
    return !request.predicate().isValid() && request.sortDescriptors().isEmpty();
}

bool GMAtomicStore::executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                                 GMStoreFetchResult *result, GMError *)
{
    qint64 skipped = 0;
    for (GMAtomicStoreCacheNode *node : cacheNodes()) {
        const GMEntityDescription *nodeEntity = entityOf(node);
        if (!nodeEntity ||
            !(request.includesSubentities() ? nodeEntity->isKindOfEntity(entity) : nodeEntity == entity))
            continue;
        // Only nodes of a matching entity are counted. With an offset of 2, the tests 0 < 2 and 1
        // < 2 skip two of them and the third is used.
        if (skipped++ < request.fetchOffset())
            continue;
        if (request.fetchLimit() > 0 && qint64(result->rows.size()) + result->count >= request.fetchLimit())
            break;
        switch (request.resultType()) {
        case GMFetchRequestResultType::Count:
            ++result->count;
            break;
        case GMFetchRequestResultType::Dictionary: {
            const GMStoreRow row = rowForNode(node);
            QVariantMap record;
            QStringList names = request.propertiesToFetch();
            if (names.isEmpty())
                names = nodeEntity->attributeNames();
            for (const QString &name : names) {
                if (name == QLatin1String("objectID")) {
                    record.insert(name, QVariant::fromValue(row.objectID));
                } else if (const auto *property = nodeEntity->propertyNamed(name)) {
                    // Unset values get no key in the record, and names the entity does not know
                    // are ignored.
                    if (row.values[size_t(property->index)].isValid())
                        record.insert(name, row.values[size_t(property->index)]);
                }
            }
            // Distinct compares the finished records, so two objects that agree in all requested
            // properties give one.
            if (!request.returnsDistinctResults() || !result->dictionaries.contains(record))
                result->dictionaries.append(record);
            break;
        }
        default:
            result->rows.push_back(rowForNode(node));
            break;
        }
    }
    return true;
}

bool GMAtomicStore::rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *)
{
    GMAtomicStoreCacheNode *node = cacheNodeForObjectID(objectID);
    // References do not tell entities apart, so the node found may be of another kind than the ID
    // asks for. Either case returns false without setting an error.
    if (!node || !entityOf(node)->isKindOfEntity(objectID.entity()))
        return false;
    *row = rowForNode(node);
    return true;
}

// An unknown object gives an empty list and still true, so the result alone does not show whether
// the object exists.
bool GMAtomicStore::relatedObjectIDs(const GMManagedObjectID &objectID,
                                     const GMRelationshipDescription *relationship,
                                     QList<GMManagedObjectID> *result, GMError *)
{
    result->clear();
    if (GMAtomicStoreCacheNode *node = cacheNodeForObjectID(objectID)) {
        for (GMAtomicStoreCacheNode *target : node->nodesForKey(relationship->name())) {
            if (m_nodes.contains(target))
                result->append(target->objectID());
        }
    }
    return true;
}

QVariant GMAtomicStore::bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                                   GMError *)
{
    GMAtomicStoreCacheNode *node = cacheNodeForObjectID(objectID);
    // The value comes straight from the node, without the coercion that rowForNode() applies.
    return node ? node->valueForKey(attribute->name()) : QVariant();
}

// Only reserves reference numbers; the nodes are made when the rows arrive in save(). A failed
// save does not turn the counter back, so numbers handed out are not used twice.
bool GMAtomicStore::obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                                       QList<GMManagedObjectID> *result, GMError *)
{
    result->clear();
    for (const GMEntityDescription *entity : entities)
        result->append(objectIDForEntity(entity, generateReferenceDataForEntityName(entity->name())));
    return true;
}

bool GMAtomicStore::save(GMSaveChanges &changes, GMError *error)
{
    // The file is written from the nodes, so they change first; a failed write puts them
    // back, or a rollback would show the failed changes again and the next save write them.
    // Caches are implicitly shared: the copy costs a pointer per node.
    const QSet<GMAtomicStoreCacheNode *> nodesBefore = m_nodes;
    QHash<qint64, QVariantMap> cachesBefore;
    cachesBefore.reserve(qsizetype(m_pRefDataToCacheNodeMap.size()));
    for (const auto &[reference, node] : m_pRefDataToCacheNodeMap)
        cachesBefore.insert(reference, node->propertyCache());
    const QVariantMap metadataBefore = m_metadata;
    if (saveToNodes(changes, error))
        return true;
    // The saved pointers are still good, because saveToNodes() removes nodes from the set but
    // never from the map.
    m_nodes = nodesBefore;
    for (auto it = m_pRefDataToCacheNodeMap.begin(); it != m_pRefDataToCacheNodeMap.end();) {
        const auto before = cachesBefore.constFind(it->first);
        if (before == cachesBefore.cend()) {
            // A reference without a saved cache was made during this save, as an inserted row or a
            // relationship's placeholder. No restored node points at it once the old caches are
            // back.
            it = m_pRefDataToCacheNodeMap.erase(it);
            continue;
        }
        it->second->setPropertyCache(*before);
        ++it;
    }
    m_metadata = metadataBefore;
    // Versions are filled in before the write, so after a failure they would announce changes that
    // did not happen.
    changes.versions.clear();
    return false;
}

bool GMAtomicStore::saveToNodes(GMSaveChanges &changes, GMError *error)
{
    // Runs after save() has copied the metadata, so a failed write undoes this as well.
    updateMetadata();
    QList<GMAtomicStoreCacheNode *> added;
    for (const GMStoreRow &row : changes.inserted) {
        // A new node replaces whatever a relationship lookup made for the reference.
        auto &slot = m_pRefDataToCacheNodeMap[row.objectID.row()];
        // An existing node is kept, so pointers other nodes hold to it stay valid; applyToNode()
        // below replaces its whole cache. All inserted rows get their nodes first, so they can
        // refer to each other in any order.
        if (!slot)
            slot = std::make_unique<GMAtomicStoreCacheNode>(row.objectID, row.objectID.entityName());
        added.append(slot.get());
    }
    for (qsizetype i = 0; i < added.size(); ++i) {
        m_nodes.insert(added.at(i));
        applyToNode(added.at(i), changes.inserted[size_t(i)], nullptr);
        changes.versions.insert(changes.inserted[size_t(i)].objectID, 1);
    }
    for (const auto &update : changes.updated) {
        if (GMAtomicStoreCacheNode *node = cacheNodeForObjectID(update.row.objectID)) {
            applyToNode(node, update.row, &update.changed);
            // An insert starts at version 1 and an update adds one to the version it was given, 3
            // becoming 4. An update whose object is not stored is skipped and reports no version.
            changes.versions.insert(update.row.objectID, update.row.version + 1);
        }
    }
    QList<GMAtomicStoreCacheNode *> removed;
    for (const auto &id : changes.deleted) {
        if (GMAtomicStoreCacheNode *node = cacheNodeForObjectID(id))
            removed.append(node);
    }
    // Removal follows the updates, so a reference an update has just set to a deleted object is
    // cleared too. One call for all of them means one pass over the remaining nodes.
    if (!removed.isEmpty())
        willRemoveCacheNodes(removed);
    // False, because the to-one sides are now the truth. If node 5 has just been detached from 2,
    // the old list of 2 still names 5, and filling from it would attach 5 again.
    reconcileInverses(false);
    return writeCacheNodes(error);
}
