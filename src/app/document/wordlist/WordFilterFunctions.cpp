/*
 * Turns the state of the filter controls into one predicate for the word list. The two identifier
 * lists fix the order of the scope bar's items, predicatesFromScopeBar translates the selected
 * ones, and wordsFetchPredicate joins the result with the selected pages and the search text.
 * Conditions from the answer group are ANDed with each other and with the rest, while the flag and
 * the labels widen each other within a single ORed condition.
 */
#include "document/wordlist/WordFilterFunctions.h"

#include "foundation/values/DateFunctions.h"
#include "model/GMPage.h"

const QStringList &answerScopeIdentifiers()
{
    static const QStringList identifiers = {
        kGMWordsControllerScopeItemAll, kGMWordsControllerScopeItemUnlearned,
        kGMWordsControllerScopeItemLearned, kGMWordsControllerScopeItemRecentlyLearned,
        kGMWordsControllerScopeItemDoubles};
    return identifiers;
}

const QStringList &tagsIdentifier()
{
    static const QStringList identifiers = [] {
        // The labels are listed as plain decimal strings because predicatesFromScopeBar finds them
        // again with QString::number(label). The list has eleven entries: the mark, nine labels
        // and "All".
        QStringList list = {kGMWordsControllerScopeItemMark};
        for (int label = 1; label <= 9; ++label)
            list.append(QString::number(label));
        list.append(kGMWordsControllerScopeItemAll);
        return list;
    }();
    return identifiers;
}

QList<GMPredicate> predicatesFromScopeBar(const QStringList &selectedAnswerItems,
                                          const QStringList &selectedTagItems, const QDateTime &now)
{
    QList<GMPredicate> predicates;
    // Walking the fixed list instead of the selection makes the order of the predicates
    // independent of the order of the clicks. "All" matches no branch below and so adds no
    // condition.
    for (const QString &item : answerScopeIdentifiers()) {
        if (!selectedAnswerItems.contains(item))
            continue;
        if (item == kGMWordsControllerScopeItemUnlearned)
            predicates.append(GMPredicate::format(QStringLiteral("lastAnswered == NIL")));
        else if (item == kGMWordsControllerScopeItemLearned)
            predicates.append(GMPredicate::format(QStringLiteral("lastAnswered != NIL")));
        else if (item == kGMWordsControllerScopeItemRecentlyLearned)
            predicates.append(GMPredicate::format(QStringLiteral("lastAnswered > %@"),
                                                  {previousWeek(beginningOfDay(now))}));
        else if (item == kGMWordsControllerScopeItemDoubles)
            predicates.append(GMPredicate::format(QStringLiteral("isDouble == YES")));
    }

    QList<GMPredicate> tags;
    if (selectedTagItems.contains(kGMWordsControllerScopeItemMark))
        tags.append(GMPredicate::format(QStringLiteral("mark == YES")));
    QVariantList labels;
    // The selected labels are gathered into one IN test. With "mark", "2" and "5" selected, tags
    // holds two predicates, mark == YES and label IN {2, 5}, which are joined with OR; with "2"
    // alone the single test is added as it is.
    for (int label = 0; label <= 9; ++label)
        if (selectedTagItems.contains(QString::number(label)))
            labels.append(qint32(label));
    if (!labels.isEmpty())
        tags.append(GMPredicate::format(QStringLiteral("label IN %@"), {labels}));
    if (tags.size() == 1)
        predicates.append(tags.first());
    else if (tags.size() > 1)
        predicates.append(GMPredicate::orPredicate(tags));
    return predicates;
}

GMPredicate wordsFetchPredicate(const QList<GMPage *> &pages, const QList<GMPredicate> &scopePredicates,
                                const QString &filterQuery)
{
    QList<GMPredicate> predicates;
    if (!pages.isEmpty()) {
        QVariantList members;
        for (GMPage *page : pages)
            members.append(QVariant::fromValue<KZManagedObject *>(page));
        predicates.append(GMPredicate::format(QStringLiteral("page IN %@"), {members}));
        predicates.append(scopePredicates);
    } else {
        predicates.append(GMPredicate::format(QStringLiteral("page.title == '___dummy___'")));
    }
    if (!filterQuery.isEmpty())
        predicates.append(GMPredicate::format(
            QStringLiteral(
                "sourceWord CONTAINS[cd] %@ OR targetWord CONTAINS[cd] %@ OR comment CONTAINS[cd] %@"),
            {filterQuery, filterQuery, filterQuery}));
    // The query counts as one member of the AND, so its inner ORs cannot widen the choice of
    // pages. One page, two scope predicates and a query make four members; pages alone make one,
    // which is returned without an AND around it.
    return predicates.size() == 1 ? predicates.first() : GMPredicate::andPredicate(predicates);
}

QString searchCategoryForTag(qint64 tag)
{
    switch (tag) {
    case 0:
        return QStringLiteral("LXSearchSources");
    case 1:
        return QStringLiteral("LXSearchTargets");
    case 2:
        return QStringLiteral("LXSearchComments");
    default:
        return {};
    }
}
