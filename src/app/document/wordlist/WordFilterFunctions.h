#pragma once

#include "store/GMPredicate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class GMPage;

// The word list's filter: the selected pages, the two groups of the scope bar and the search
// text, as the predicate the list fetches with. Plain functions, so the filter is tested
// without a window.

inline const QString kGMWordsControllerScopeItemAll = QStringLiteral("GMWordsControllerScopeItemAll");
inline const QString kGMWordsControllerScopeItemUnlearned =
    QStringLiteral("GMWordsControllerScopeItemUnlearned");
inline const QString kGMWordsControllerScopeItemLearned =
    QStringLiteral("kGMWordsControllerScopeItemLearned");
inline const QString kGMWordsControllerScopeItemRecentlyLearned =
    QStringLiteral("kGMWordsControllerScopeItemRecentlyLearned");
inline const QString kGMWordsControllerScopeItemDoubles =
    QStringLiteral("kGMWordsControllerScopeItemDoubles");
inline const QString kGMWordsControllerScopeItemMark = QStringLiteral("mark");

// The first group's identifiers in their order.
const QStringList &answerScopeIdentifiers();
// "mark", "1" ... "9", then the group's "All".
const QStringList &tagsIdentifier();

// The predicates of the selected items: the first group's, then the flag and labels ORed.
// The recent scope reaches back to the start of the day a week before now.
QList<GMPredicate> predicatesFromScopeBar(const QStringList &selectedAnswerItems,
                                          const QStringList &selectedTagItems, const QDateTime &now);

// Without pages nothing passes, whatever the scope says. The query is a bound argument of
// the predicate, never part of its text.
GMPredicate wordsFetchPredicate(const QList<GMPage *> &pages, const QList<GMPredicate> &scopePredicates,
                                const QString &filterQuery);

// The user-defaults key of a search category tag: 0 sources, 1 targets, 2 comments.
QString searchCategoryForTag(qint64 tag);
