#pragma once

#include "store/GMPredicate.h"
#include "store/GMSortDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

class GMEntityDescription;

enum class GMFetchRequestResultType {
    ManagedObject = 0,
    ManagedObjectID = 1,
    Dictionary = 2,
    Count = 4,
};

// What to fetch: an entity (sub-entities included unless switched off), a filter, an order, a
// window of the results and the form they come in.
class GMFetchRequest
{
public:
    GMFetchRequest() = default;
    explicit GMFetchRequest(const QString &entityName) : m_entityName(entityName) {}
    static GMFetchRequest fetchRequestWithEntityName(const QString &entityName)
    {
        return GMFetchRequest(entityName);
    }

    const QString &entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }
    const GMEntityDescription *entity() const { return m_entity; }
    // Set instead of a name when the caller has the description at hand.
    void setEntity(const GMEntityDescription *entity);

    const GMPredicate &predicate() const { return m_predicate; }
    void setPredicate(const GMPredicate &predicate) { m_predicate = predicate; }
    const QList<GMSortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<GMSortDescriptor> &descriptors) { m_sortDescriptors = descriptors; }

    // 0: no limit.
    int fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(int limit) { m_fetchLimit = qMax(0, limit); }
    int fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(int offset) { m_fetchOffset = qMax(0, offset); }

    GMFetchRequestResultType resultType() const { return m_resultType; }
    void setResultType(GMFetchRequestResultType type) { m_resultType = type; }
    // Attribute and to-one names, and "objectID" for each row's ID; dictionary results only.
    const QStringList &propertiesToFetch() const { return m_propertiesToFetch; }
    void setPropertiesToFetch(const QStringList &names) { m_propertiesToFetch = names; }
    bool returnsDistinctResults() const { return m_distinct; }
    void setReturnsDistinctResults(bool distinct) { m_distinct = distinct; }
    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool include) { m_includesSubentities = include; }
    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool include) { m_includesPendingChanges = include; }
    // Off unless asked for: objects are then filled from their rows at once (callers rely on
    // fetch-time hooks). On, a fetch the store filters reads only IDs; an object's values are
    // read when first used, with those of the next objects of the same fetch.
    bool returnsObjectsAsFaults() const { return m_returnsObjectsAsFaults; }
    void setReturnsObjectsAsFaults(bool faults) { m_returnsObjectsAsFaults = faults; }

private:
    QString m_entityName;
    const GMEntityDescription *m_entity = nullptr;
    GMPredicate m_predicate;
    QList<GMSortDescriptor> m_sortDescriptors;
    int m_fetchLimit = 0;
    int m_fetchOffset = 0;
    GMFetchRequestResultType m_resultType = GMFetchRequestResultType::ManagedObject;
    QStringList m_propertiesToFetch;
    bool m_distinct = false;
    bool m_includesSubentities = true;
    bool m_includesPendingChanges = true;
    bool m_returnsObjectsAsFaults = false;
};
