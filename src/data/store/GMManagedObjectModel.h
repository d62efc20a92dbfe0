#pragma once

#include "store/GMEntityDescription.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

// The entities of a store, built in code once. Add the entities, then finish() resolves
// parents, destinations and inverses; a finished model does not change.
class GMManagedObjectModel
{
public:
    GMManagedObjectModel();
    ~GMManagedObjectModel();
    GMManagedObjectModel(const GMManagedObjectModel &) = delete;
    GMManagedObjectModel &operator=(const GMManagedObjectModel &) = delete;

    // A new entity; parentName names an entity added before or after it.
    GMEntityDescription &addEntity(const QString &name, const QString &className = {},
                                   const QString &parentName = {});
    bool finish(QString *problem = nullptr);
    bool isFinished() const { return m_finished; }

    QList<GMEntityDescription *> entities() const;
    GMEntityDescription *entityNamed(const QString &name) const;
    QStringList entityNames() const;

    QStringList versionIdentifiers() const { return m_versionIdentifiers; }
    void setVersionIdentifiers(const QStringList &identifiers) { m_versionIdentifiers = identifiers; }
    // A hash of every entity's stored shape; equal hashes mean stores need no migration.
    QByteArray versionHash() const;

private:
    std::vector<std::unique_ptr<GMEntityDescription>> m_entities;
    QHash<QString, GMEntityDescription *> m_byName;
    QStringList m_versionIdentifiers;
    bool m_finished = false;
};
