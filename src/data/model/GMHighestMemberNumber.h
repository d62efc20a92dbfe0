#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class KZManagedObject;

// The highest "number" among the members of one to-many of an object (a page's words, a
// chapter's children), and 0 for none: looked for through every member only when a member or
// a number may have changed since the last look, so that appending members one by one to a
// long list costs no look at the members before them.
class GMHighestMemberNumber
{
public:
    explicit GMHighestMemberNumber(QString membersKey) : m_membersKey(std::move(membersKey)) {}

    qint64 value(const KZManagedObject *owner, const std::function<qint64()> &lookThrough) const;
    // The count of changes that may move the figure; 0 without a context.
    quint64 changeCount(const KZManagedObject *owner) const;
    // After a change of the owner's own that made `expected` counted changes and left a member
    // numbered `number`: the figure is kept when nothing else was counted since `before` (taken
    // while the figure was known), else looked for again next time.
    void tookNumber(const KZManagedObject *owner, qint64 number, quint64 before, quint64 expected);

private:
    QString m_membersKey;
    mutable qint64 m_highest = 0;
    mutable quint64 m_counted = 0;
    mutable bool m_known = false;
};
