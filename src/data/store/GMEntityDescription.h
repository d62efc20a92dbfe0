#pragma once

#include "store/GMAttributeDescription.h"
#include "store/GMRelationshipDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class GMManagedObjectModel;
class KZManagedObject;

// One property of an entity: exactly one of the two is set. Inherited properties come first
// and keep their index in every sub-entity, so a value slot means the same down the tree.
struct GMPropertyDescription
{
    GMAttributeDescription *attribute = nullptr;
    GMRelationshipDescription *relationship = nullptr;
    int index = -1;

    const QString &name() const { return attribute ? attribute->name() : relationship->name(); }
};

class GMEntityDescription
{
public:
    using ObjectFactory = std::function<KZManagedObject *()>;

    GMEntityDescription(const QString &name, const QString &className = {});
    ~GMEntityDescription();
    GMEntityDescription(const GMEntityDescription &) = delete;
    GMEntityDescription &operator=(const GMEntityDescription &) = delete;

    const QString &name() const { return m_name; }
    const QString &managedObjectClassName() const { return m_className; }
    GMManagedObjectModel *managedObjectModel() const { return m_model; }

    bool isAbstract() const { return m_abstract; }
    GMEntityDescription &setAbstract(bool abstract);
    GMEntityDescription *superentity() const { return m_superentity; }
    const QList<GMEntityDescription *> &subentities() const { return m_subentities; }
    GMEntityDescription *rootEntity() const;
    // This entity or one below it.
    bool isKindOfEntity(const GMEntityDescription *entity) const;
    // This entity and every entity below it, this one first.
    QList<const GMEntityDescription *> selfAndSubentities() const;

    // Building (before the model is finished).
    GMAttributeDescription &addAttribute(const QString &name, GMAttributeType type);
    GMRelationshipDescription &addRelationship(const QString &name, const QString &destinationEntityName,
                                               bool toMany, const QString &inverseName = {},
                                               GMDeleteRule deleteRule = GMDeleteRule::Nullify);
    GMEntityDescription &setObjectFactory(ObjectFactory factory);
    KZManagedObject *makeObject() const;

    // Introspection in a stable order: inherited properties first, then the entity's own,
    // each in the order they were added.
    const std::vector<GMPropertyDescription> &properties() const { return m_properties; }
    QList<GMAttributeDescription *> attributes() const;
    QList<GMRelationshipDescription *> relationships() const;
    QStringList attributeNames() const;
    QStringList relationshipNames() const;
    const GMPropertyDescription *propertyNamed(const QString &name) const;
    GMAttributeDescription *attributeNamed(const QString &name) const;
    GMRelationshipDescription *relationshipNamed(const QString &name) const;
    int propertyCount() const { return int(m_properties.size()); }
    // The relationships among properties(), in its order.
    const std::vector<const GMPropertyDescription *> &relationshipProperties() const
    {
        return m_relationshipProperties;
    }
    // Whether any property, inherited or its own, is a to-many relationship.
    bool hasToMany() const { return m_hasToMany; }

    // A hash of what the store keeps of this entity.
    QByteArray versionHash() const;

private:
    friend class GMManagedObjectModel;
    void finish(GMManagedObjectModel *model);

    QString m_name;
    QString m_className;
    QString m_superentityName;
    bool m_abstract = false;
    GMManagedObjectModel *m_model = nullptr;
    GMEntityDescription *m_superentity = nullptr;
    QList<GMEntityDescription *> m_subentities;
    std::vector<std::unique_ptr<GMAttributeDescription>> m_ownAttributes;
    std::vector<std::unique_ptr<GMRelationshipDescription>> m_ownRelationships;
    std::vector<int> m_ownOrder; // >= 0: attribute index, < 0: -(relationship index) - 1
    std::vector<GMPropertyDescription> m_properties;
    std::vector<const GMPropertyDescription *> m_relationshipProperties;
    QHash<QString, int> m_propertyIndex;
    bool m_hasToMany = false;
    ObjectFactory m_factory;
};
