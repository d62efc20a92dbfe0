/*
 * Works out, from a relationship and its inverse, whether a join table is needed and which side
 * has charge of it.
 */
#include "store/GMRelationshipDescription.h"

#include "store/GMEntityDescription.h"

GMRelationshipDescription::GMRelationshipDescription(const QString &name,
                                                     const QString &destinationEntityName, bool toMany,
                                                     const QString &inverseName, GMDeleteRule deleteRule)
    : m_name(name), m_destinationName(destinationEntityName), m_inverseName(inverseName), m_toMany(toMany),
      m_deleteRule(deleteRule)
{}

bool GMRelationshipDescription::usesJoinTable() const
{
    return m_toMany && (!m_inverse || m_inverse->isToMany());
}

bool GMRelationshipDescription::ownsJoinTable() const
{
    if (!usesJoinTable())
        return false;
    if (!m_inverse)
        return true;
    // Both sides compare the same two names from opposite ends: "Author.books" sorts before
    // "Book.authors", so the first side answers true and the second false.
    const QString mine = m_entity->name() + QLatin1Char('.') + m_name;
    const QString theirs = m_inverse->entity()->name() + QLatin1Char('.') + m_inverse->name();
    return mine < theirs;
}
