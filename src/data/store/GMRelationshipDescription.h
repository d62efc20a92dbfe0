#pragma once

#include <QString>

class GMEntityDescription;

enum class GMDeleteRule {
    NoAction = 0,
    Nullify = 1,
    Cascade = 2,
    Deny = 3,
};

class GMRelationshipDescription
{
public:
    GMRelationshipDescription(const QString &name, const QString &destinationEntityName, bool toMany,
                              const QString &inverseName, GMDeleteRule deleteRule);

    const QString &name() const { return m_name; }
    GMEntityDescription *entity() const { return m_entity; }
    // Resolved when the model is finished.
    GMEntityDescription *destinationEntity() const { return m_destination; }
    const QString &destinationEntityName() const { return m_destinationName; }
    GMRelationshipDescription *inverseRelationship() const { return m_inverse; }
    const QString &inverseName() const { return m_inverseName; }
    bool isToMany() const { return m_toMany; }
    GMDeleteRule deleteRule() const { return m_deleteRule; }
    bool isTransient() const { return false; }
    bool isOptional() const { return true; }
    // A to-one that most rows leave empty: a new store indexes only the rows that have one,
    // which keeps inserts cheap. Equality lookups use that index all the same.
    bool isMostlyEmpty() const { return m_mostlyEmpty; }
    GMRelationshipDescription &setMostlyEmpty(bool value)
    {
        m_mostlyEmpty = value;
        return *this;
    }

    // A to-many whose inverse is not a to-one keeps its members in a join table; only one
    // side of a many-to-many pair owns that table.
    bool usesJoinTable() const;
    bool ownsJoinTable() const;

private:
    friend class GMEntityDescription;
    friend class GMManagedObjectModel;
    QString m_name;
    QString m_destinationName;
    QString m_inverseName;
    bool m_toMany;
    GMDeleteRule m_deleteRule;
    bool m_mostlyEmpty = false;
    GMEntityDescription *m_entity = nullptr;
    GMEntityDescription *m_destination = nullptr;
    GMRelationshipDescription *m_inverse = nullptr;
};
