#include "document/wordlist/GMWordSearchIndex.h"

#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/PredicateFunctions.h"

namespace {

constexpr int kFoldOptions = GMCaseInsensitive | GMDiacriticInsensitive;

} // namespace

bool GMWordSearchIndex::build(GMManagedObjectContext *context, const GMPredicate &predicate,
                              const QList<GMSortDescriptor> &sortDescriptors)
{
    clear();
    if (!context)
        return false;
    GMFetchRequest request(GMWord::entityName());
    request.setPredicate(predicate);
    request.setSortDescriptors(sortDescriptors);
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({QStringLiteral("objectID"), QStringLiteral("sourceWord"),
                                  QStringLiteral("targetWord"), QStringLiteral("comment")});
    GMError error;
    const QList<QVariantMap> rows = context->executeFetchRequestForDictionaries(request, &error);
    if (error.isValid())
        return false;
    m_entries.reserve(rows.size());
    for (const QVariantMap &row : rows) {
        m_entries.push_back({row.value(QStringLiteral("objectID")).value<GMManagedObjectID>(),
                             GMFoldString(row.value(QStringLiteral("sourceWord")).toString(), kFoldOptions),
                             GMFoldString(row.value(QStringLiteral("targetWord")).toString(), kFoldOptions),
                             GMFoldString(row.value(QStringLiteral("comment")).toString(), kFoldOptions)});
    }
    m_built = true;
    return true;
}

void GMWordSearchIndex::clear()
{
    m_entries.clear();
    m_built = false;
}

QList<GMManagedObjectID> GMWordSearchIndex::objectIDsContaining(const QString &text) const
{
    QList<GMManagedObjectID> found;
    const QString folded = GMFoldString(text, kFoldOptions);
    for (const Entry &entry : m_entries) {
        if (entry.source.contains(folded) || entry.target.contains(folded) || entry.comment.contains(folded))
            found.append(entry.objectID);
    }
    return found;
}
