/*
 * Caches the highest member number against a change count read from the owner's context. value()
 * looks again when the count has moved, and tookNumber() carries the figure across a change the
 * owner made itself, so a caller reads changeCount() before that change and passes it as `before`.
 */
#include "model/GMHighestMemberNumber.h"

#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"
#include "store/KZManagedObject.h"

#include <algorithm>

quint64 GMHighestMemberNumber::changeCount(const KZManagedObject *owner) const
{
    const GMManagedObjectContext *context = owner->managedObjectContext();
    const GMPropertyDescription *members =
        owner->entity() ? owner->entity()->propertyNamed(m_membersKey) : nullptr;
    if (!context || !members || !members->relationship)
        return 0;
    const GMPropertyDescription *number =
        members->relationship->destinationEntity()->propertyNamed(QStringLiteral("number"));
    // Counts are asked per property, not per owner, so a change under another owner can also cause
    // a new look.
    return context->changeCount(*members) + (number ? context->changeCount(*number) : 0);
}

qint64 GMHighestMemberNumber::value(const KZManagedObject *owner,
                                    const std::function<qint64()> &lookThrough) const
{
    const quint64 counted = changeCount(owner);
    if (m_known && counted == m_counted)
        return m_highest;
    m_highest = std::max<qint64>(0, lookThrough());
    // A count of 0 means no context to ask: nothing is kept then.
    m_counted = changeCount(owner);
    // A change counted during lookThrough() leaves the two counts unequal, and the figure is then
    // returned but not kept.
    m_known = m_counted != 0 && m_counted == counted;
    return m_highest;
}

void GMHighestMemberNumber::tookNumber(const KZManagedObject *owner, qint64 number, quint64 before,
                                       quint64 expected)
{
    const quint64 counted = changeCount(owner);
    // With before 10 and expected 2, a count of 12 keeps the figure; 13 means something else
    // changed too.
    if (!m_known || before != m_counted || counted != before + expected) {
        m_known = false;
        return;
    }
    m_highest = std::max(m_highest, number);
    m_counted = counted;
}
