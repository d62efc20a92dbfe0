/*
 * Builds a set of entity descriptions and ties them together by name. Entities are added with
 * plain names for their parents and relationship ends; finish() then turns those names into
 * pointers in three passes. The other methods read the owned list, or the name table that points
 * into it.
 */
#include "store/GMManagedObjectModel.h"

#include <QCryptographicHash>

GMManagedObjectModel::GMManagedObjectModel() = default;
GMManagedObjectModel::~GMManagedObjectModel() = default;

GMEntityDescription &GMManagedObjectModel::addEntity(const QString &name, const QString &className,
                                                     const QString &parentName)
{
    // Each entity sits in its own heap block, so the reference handed back and the pointer in
    // m_byName stay good while the vector grows.
    m_entities.push_back(std::make_unique<GMEntityDescription>(name, className));
    auto *entity = m_entities.back().get();
    entity->m_superentityName = parentName;
    m_byName.insert(name, entity);
    return *entity;
}

bool GMManagedObjectModel::finish(QString *problem)
{
    // A second run would append each child to its parent's subentities again.
    if (m_finished)
        return true;
    auto fail = [problem](const QString &text) {
        if (problem)
            *problem = text;
        return false;
    };
    // All parent links are in place before the first entity's own finish() runs, so a child may be
    // added before its parent.
    for (const auto &entity : m_entities) {
        if (entity->m_superentityName.isEmpty())
            continue;
        GMEntityDescription *parent = m_byName.value(entity->m_superentityName);
        if (!parent)
            return fail(QStringLiteral("unknown parent entity %1 of %2")
                            .arg(entity->m_superentityName, entity->name()));
        entity->m_superentity = parent;
        parent->m_subentities.append(entity.get());
    }
    for (const auto &entity : m_entities)
        entity->finish(this);
    for (const auto &entity : m_entities) {
        for (const auto &relationship : entity->m_ownRelationships) {
            relationship->m_destination = m_byName.value(relationship->destinationEntityName());
            if (!relationship->m_destination)
                return fail(
                    QStringLiteral("unknown destination %1 of %2.%3")
                        .arg(relationship->destinationEntityName(), entity->name(), relationship->name()));
            // An empty inverse name is allowed; a given one must exist on the destination resolved
            // just above.
            if (!relationship->inverseName().isEmpty()) {
                relationship->m_inverse =
                    relationship->m_destination->relationshipNamed(relationship->inverseName());
                if (!relationship->m_inverse)
                    return fail(QStringLiteral("unknown inverse %1 of %2.%3")
                                    .arg(relationship->inverseName(), entity->name(), relationship->name()));
            }
        }
    }
    m_finished = true;
    return true;
}

QList<GMEntityDescription *> GMManagedObjectModel::entities() const
{
    QList<GMEntityDescription *> result;
    for (const auto &entity : m_entities)
        result.append(entity.get());
    return result;
}

GMEntityDescription *GMManagedObjectModel::entityNamed(const QString &name) const
{
    return m_byName.value(name);
}

QStringList GMManagedObjectModel::entityNames() const
{
    QStringList result;
    for (const auto &entity : m_entities)
        result.append(entity->name());
    return result;
}

QByteArray GMManagedObjectModel::versionHash() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Entities feed the digest in the order they were added, so another order gives another hash.
    // The 32 hex digits kept are the first 16 of its 32 bytes.
    for (const auto &entity : m_entities)
        hash.addData(entity->versionHash());
    return hash.result().toHex().left(32);
}
