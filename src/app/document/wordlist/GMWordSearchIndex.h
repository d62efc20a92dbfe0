#pragma once

#include "store/GMManagedObjectID.h"
#include "store/GMPredicate.h"
#include "store/GMSortDescriptor.h"

#include <QList>
#include <QString>
#include <vector>

class GMManagedObjectContext;

// The texts of the words a list shows before a search, read once and folded as the store
// folds for CONTAINS[cd], so that each typed letter searches them in memory instead of asking
// the store to fold every text again. Its owner drops it when a word changes.
class GMWordSearchIndex
{
public:
    // The words of the predicate in the descriptors' order; false (and empty) when the fetch
    // fails.
    bool build(GMManagedObjectContext *context, const GMPredicate &predicate,
               const QList<GMSortDescriptor> &sortDescriptors);
    void clear();
    bool isBuilt() const { return m_built; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The words whose source, target or comment contains the text, case and accents aside,
    // in the index's order.
    QList<GMManagedObjectID> objectIDsContaining(const QString &text) const;

private:
    struct Entry
    {
        GMManagedObjectID objectID;
        QString source;
        QString target;
        QString comment;
    };
    std::vector<Entry> m_entries;
    bool m_built = false;
};
