/*
 * Describes one kind of object and its place in a tree of entities. Attributes and relationships
 * are first collected as the entity's own; finish() then joins them to the inherited ones in a
 * single indexed list. Lookups, name lists and the version hash read that list, so they see
 * nothing before finish() has run, and properties added afterwards do not appear. Questions of
 * kinship and object creation follow the superentity links instead.
 */
#include "store/GMEntityDescription.h"

#include "store/KZManagedObject.h"

#include <QCryptographicHash>

GMEntityDescription::GMEntityDescription(const QString &name, const QString &className)
    : m_name(name), m_className(className.isEmpty() ? QStringLiteral("KZManagedObject") : className)
{}

GMEntityDescription::~GMEntityDescription() = default;

GMEntityDescription &GMEntityDescription::setAbstract(bool abstract)
{
    m_abstract = abstract;
    return *this;
}

GMEntityDescription *GMEntityDescription::rootEntity() const
{
    auto *entity = const_cast<GMEntityDescription *>(this);
    while (entity->m_superentity)
        entity = entity->m_superentity;
    return entity;
}

// Walks upwards, so an entity is a kind of itself and of each entity above it, but not of those
// below.
bool GMEntityDescription::isKindOfEntity(const GMEntityDescription *entity) const
{
    for (const GMEntityDescription *e = this; e; e = e->m_superentity) {
        if (e == entity)
            return true;
    }
    return false;
}

// Depth first, with each entity ahead of its own subentities.
QList<const GMEntityDescription *> GMEntityDescription::selfAndSubentities() const
{
    QList<const GMEntityDescription *> result{this};
    for (const GMEntityDescription *sub : m_subentities)
        result += sub->selfAndSubentities();
    return result;
}

GMAttributeDescription &GMEntityDescription::addAttribute(const QString &name, GMAttributeType type)
{
    m_ownAttributes.push_back(std::make_unique<GMAttributeDescription>(name, type));
    m_ownAttributes.back()->m_entity = this;
    // The order of declaration is kept in one list of ints: an attribute as its index, a
    // relationship as minus its index minus one. Attribute, relationship, attribute gives 0, -1,
    // 1. The shift by one keeps the first relationship apart from attribute 0.
    m_ownOrder.push_back(int(m_ownAttributes.size()) - 1);
    return *m_ownAttributes.back();
}

GMRelationshipDescription &GMEntityDescription::addRelationship(const QString &name,
                                                                const QString &destinationEntityName,
                                                                bool toMany, const QString &inverseName,
                                                                GMDeleteRule deleteRule)
{
    m_ownRelationships.push_back(std::make_unique<GMRelationshipDescription>(
        name, destinationEntityName, toMany, inverseName, deleteRule));
    m_ownRelationships.back()->m_entity = this;
    m_ownOrder.push_back(-int(m_ownRelationships.size()));
    // The description lives on the heap, so this reference stays good when the vector grows.
    return *m_ownRelationships.back();
}

GMEntityDescription &GMEntityDescription::setObjectFactory(ObjectFactory factory)
{
    m_factory = std::move(factory);
    return *this;
}

// The nearest factory going upwards wins, so an entity without one makes the objects of its
// superentity. The class name is not consulted.
KZManagedObject *GMEntityDescription::makeObject() const
{
    for (const GMEntityDescription *e = this; e; e = e->m_superentity) {
        if (e->m_factory)
            return e->m_factory();
    }
    return new KZManagedObject;
}

QList<GMAttributeDescription *> GMEntityDescription::attributes() const
{
    QList<GMAttributeDescription *> result;
    for (const auto &property : m_properties) {
        if (property.attribute)
            result.append(property.attribute);
    }
    return result;
}

QList<GMRelationshipDescription *> GMEntityDescription::relationships() const
{
    QList<GMRelationshipDescription *> result;
    for (const auto &property : m_properties) {
        if (property.relationship)
            result.append(property.relationship);
    }
    return result;
}

QStringList GMEntityDescription::attributeNames() const
{
    QStringList result;
    for (const auto *attribute : attributes())
        result.append(attribute->name());
    return result;
}

QStringList GMEntityDescription::relationshipNames() const
{
    QStringList result;
    for (const auto *relationship : relationships())
        result.append(relationship->name());
    return result;
}

const GMPropertyDescription *GMEntityDescription::propertyNamed(const QString &name) const
{
    const auto it = m_propertyIndex.constFind(name);
    // Points into m_properties, so that vector must not change once pointers have been handed out.
    return it == m_propertyIndex.cend() ? nullptr : &m_properties[size_t(*it)];
}

// Null both for an unknown name and for one that names a relationship.
GMAttributeDescription *GMEntityDescription::attributeNamed(const QString &name) const
{
    const auto *property = propertyNamed(name);
    return property ? property->attribute : nullptr;
}

GMRelationshipDescription *GMEntityDescription::relationshipNamed(const QString &name) const
{
    const auto *property = propertyNamed(name);
    return property ? property->relationship : nullptr;
}

void GMEntityDescription::finish(GMManagedObjectModel *model)
{
    // A filled list marks the entity as finished, so subentities can each call this on a shared
    // superentity.
    if (!m_properties.empty())
        return;
    m_model = model;
    if (m_superentity) {
        // The superentity comes first, whatever order the model calls in, because its list is
        // copied. Inherited properties thus keep their index: with three of them at 0 to 2, the
        // first own property gets 3.
        m_superentity->finish(model);
        m_properties = m_superentity->m_properties;
    }
    for (const int order : m_ownOrder) {
        GMPropertyDescription property;
        if (order >= 0)
            property.attribute = m_ownAttributes[size_t(order)].get();
        else
            property.relationship = m_ownRelationships[size_t(-order - 1)].get();
        property.index = int(m_properties.size());
        m_properties.push_back(property);
    }
    // A second pass, because it stores addresses of elements: taken while the vector was still
    // growing, they could dangle after a reallocation.
    for (const auto &property : m_properties) {
        m_propertyIndex.insert(property.name(), property.index);
        m_hasToMany = m_hasToMany || (property.relationship && property.relationship->isToMany());
        if (property.relationship)
            m_relationshipProperties.push_back(&property);
    }
}

// Covers name, superentity, abstractness and the stored properties, inherited ones included, in
// list order, so reordering them changes the hash. Defaults, optional flags, transformer names and
// delete rules are left out and can change without affecting it.
QByteArray GMEntityDescription::versionHash() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(m_name.toUtf8());
    hash.addData(m_superentity ? m_superentity->name().toUtf8() : QByteArray("-"));
    hash.addData(m_abstract ? "A" : "C");
    for (const auto &property : m_properties) {
        if (property.attribute) {
            // Adding or removing a transient attribute leaves the hash as it was.
            if (property.attribute->isTransient())
                continue;
            // A String attribute called title adds "a:title:700;". Any change to this text or to
            // the one for relationships changes the hashes of entities that have such properties.
            hash.addData(QStringLiteral("a:%1:%2;")
                             .arg(property.attribute->name())
                             .arg(int(property.attribute->attributeType()))
                             .toUtf8());
        } else {
            const auto *r = property.relationship;
            hash.addData(QStringLiteral("r:%1:%2:%3:%4;")
                             .arg(r->name(), r->destinationEntityName(), r->inverseName())
                             .arg(r->isToMany() ? 1 : 0)
                             .toUtf8());
        }
    }
    return hash.result();
}
