// Which words of a document a test uses, and the texts and answers the preset list shows
// about them.

#include "foundation/text/GMLocalizedString.h"
#include "model/preset/GMPreset.h"

#include "foundation/log/GMLog.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/ArrayFunctions.h"
#include "foundation/values/DateFunctions.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"

#include <algorithm>

namespace {

// The cut-off of "not answered for a while": words answered at or before it count as old.
QDateTime oldWordsCutOff(qint64 number, GMTestOldUnit unit)
{
    // No answer is older than the year 1. A larger number, from a damaged or foreign preset,
    // would overflow or leave the range of local dates, and then match every word.
    const QDateTime earliest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // The clock is read once, so every cut-off below derives from the same moment.
    const QDateTime now = GMClock::now();
    const QDateTime today = beginningOfDay(now);
    if (unit == GMTestOldUnit::Days || unit == GMTestOldUnit::Weeks) {
        const qint64 days = unit == GMTestOldUnit::Days ? 1 : 7;
        // The number of whole days or weeks between the year 1 and today. Comparing against it
        // first keeps the multiplication below from overflowing.
        const qint64 reach = (today.toSecsSinceEpoch() - earliest.toSecsSinceEpoch()) / (86400 * days);
        if (number > reach)
            return earliest;
        // Today counts as the first day, hence the one day added back. With today at 10 May, 1 day
        // gives 10 May 0:00, 3 days give 8 May and 1 week gives 4 May. A number of 0 gives the
        // start of tomorrow.
        return today.addSecs(-days * number * 86400 + 86400);
    }
    // Units other than days and weeks are counted in months, from the start of the current one.
    QDateTime cutOff = beginningOfMonth(now);
    // Months counted from the year 0: May 2024 gives 2024 * 12 + 5 = 24293. The limit also bounds
    // the loop below, which takes one step per month.
    const qint64 reach = qint64(cutOff.date().year()) * 12 + cutOff.date().month();
    if (number > reach)
        return earliest;
    // The current month counts as the first, so the loop runs one time less than the number: in
    // May, 1 stays at 1 May and 3 goes back to 1 March.
    for (qint64 i = 1; i < number; ++i)
        cutOff = previousMonth(cutOff);
    return cutOff;
}

} // namespace

// Builds the conditions that the store can check by itself. The review filter and the limit are
// not among them; wordsToLearnInPages and countOfWordsToLearnInPages apply those afterwards. No
// page list means the whole document, whereas an empty list matches no word.
GMPredicate GMPreset::predicateForWordsToBeTestedInPages(const std::optional<QList<GMPage *>> &pages) const
{
    QList<GMPredicate> conditions;
    if (pages)
        conditions.append(GMPredicate::format(QStringLiteral("page IN %@"), {*pages}));
    else
        conditions.append(GMPredicate::format(QStringLiteral("page.document = %@"), {document()}));

    if (isTestMarked()) {
        const GMIndexSet labels = labelsToTest();
        if (labels.contains(0))
            conditions.append(GMPredicate::format(QStringLiteral("mark == 1")));
        if (!labels.isEmpty()) {
            QVariantList values;
            // Index 0 stands for the flag and is left out here; the others are one higher than the
            // stored label, so index 3 looks for label 2.
            for (qint64 index : labels.indexes()) {
                if (index > 0)
                    values.append(qlonglong(index - 1));
            }
            // With only the flag chosen the list is empty, and an IN condition on an empty list
            // would match no word at all.
            if (!values.isEmpty())
                conditions.append(GMPredicate::format(QStringLiteral("label IN %@"), {values}));
        }
    }

    // Words that were never answered have no date to compare and are taken as old through the NULL
    // test.
    if (isTestOldWords()) {
        const QDateTime cutOff = oldWordsCutOff(testOldNumber(), testOldUnit());
        conditions.append(
            GMPredicate::format(QStringLiteral("lastAnswered == NULL OR lastAnswered <= %@"), {cutOff}));
    }
    return conditions.size() == 1 ? conditions.first() : GMPredicate::andPredicate(conditions);
}

// Works in a fixed order: fetch, sort by difficulty, drop words not yet due, then cut to the
// limit. The result is empty-handed (nullopt) without a context or after a failed fetch, which
// differs from an empty list, meaning that no word matched.
std::optional<QList<GMWord *>>
GMPreset::wordsToLearnInPages(const std::optional<QList<GMPage *>> &pages,
                              const std::optional<GMPredicate> &limitPredicate) const
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return std::nullopt;
    GMPredicate predicate = predicateForWordsToBeTestedInPages(pages);
    if (limitPredicate)
        predicate = GMPredicate::andPredicate({predicate, *limitPredicate});

    GMFetchRequest request(GMWord::classEntityName());
    request.setPredicate(predicate);
    request.setReturnsObjectsAsFaults(true);
    GMError error;
    const QList<KZManagedObject *> fetched = context->executeFetchRequest(request, &error);
    if (error.isValid()) {
        GMDataLogError(QStringLiteral("!! could not fetch words: %1").arg(error.description()));
        return std::nullopt;
    }
    QList<GMWord *> words;
    words.reserve(fetched.size());
    // The cast relies on the request naming the entity of GMWord, so other objects cannot be in
    // the result.
    for (KZManagedObject *object : fetched)
        words.append(static_cast<GMWord *>(object));

    // Difficulty is derived (and cached per word), so the most difficult words are ordered here
    // rather than in the store.
    if (isTestLimit() && testLimitWhat() == GMTestLimitWhat::MostDifficultWords)
        std::stable_sort(words.begin(), words.end(),
                         [](const GMWord *a, const GMWord *b) { return a->difficulty() > b->difficulty(); });

    // Must come before the limit. With 100 words, 30 of them due, and a limit of 20, this order
    // gives 20 due words; cutting first could leave far fewer. Removing keeps the order of the
    // rest, so the sorting by difficulty survives.
    if (isTestWordsToReview()) {
        const QDateTime now = GMClock::now();
        words.removeIf([&now](GMWord *word) { return !(word->nextReview() <= now); });
    }

    // Shuffling before the cut is what makes the choice random; otherwise the first words of the
    // list are kept.
    if (isTestLimit()) {
        if (testLimitWhat() == GMTestLimitWhat::RandomWords)
            words = shuffledArray(words);
        // A limit of 0 or less counts as 1. The minimum with the list's size matters as well:
        // resizing to more than there are would append null pointers.
        const qsizetype keep = std::min<qsizetype>(words.size(), std::max<qint64>(1, testLimitNumber()));
        words.resize(keep);
    }
    return words;
}

// Sorting and shuffling do not alter how many words remain, so the store can count without loading
// any. A failure gives 0, the same as no matching words.
qint64 GMPreset::countOfWordsToLearnInPages(const std::optional<QList<GMPage *>> &pages,
                                            const std::optional<GMPredicate> &limitPredicate) const
{
    // Only the review filter needs the words themselves; the rest is counted by the store.
    GMManagedObjectContext *context = managedObjectContext();
    if (context && !isTestWordsToReview()) {
        GMPredicate predicate = predicateForWordsToBeTestedInPages(pages);
        if (limitPredicate)
            predicate = GMPredicate::andPredicate({predicate, *limitPredicate});
        GMFetchRequest request(GMWord::classEntityName());
        request.setPredicate(predicate);
        GMError error;
        const qint64 count = context->countForFetchRequest(request, &error);
        // A negative count is the sign of a failed request.
        if (count < 0) {
            GMDataLogError(QStringLiteral("!! could not count words: %1").arg(error.description()));
            return 0;
        }
        // The same bounds as in wordsToLearnInPages, to be changed together. With 12 matches a
        // limit of 5 gives 5, a limit of 0 gives 1, and 0 matches stay 0.
        return isTestLimit() ? std::min<qint64>(count, std::max<qint64>(1, testLimitNumber())) : count;
    }
    const auto words = wordsToLearnInPages(pages, limitPredicate);
    return words ? words->size() : 0;
}

bool GMPreset::canStartTestWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate)
{
    // The cache is an optional, so a stored "false" counts as an answer too and is not worked out
    // again.
    if (m_canStartTestCache)
        return *m_canStartTestCache;
    GMData *data = document();
    const QList<GMPage *> pages = data ? data->selectedPages() : QList<GMPage *>();
    // Returns without filling the cache, so the next call looks at the selection again.
    if (pages.isEmpty())
        return false;
    m_canStartTestCache = countOfWordsToLearnInPages(pages, limitPredicate) > 0;
    return *m_canStartTestCache;
}

QString GMPreset::pageSelectionStringWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate)
{
    // An empty text means that nothing is cached yet.
    if (!m_pageSelectionCache.isEmpty())
        return m_pageSelectionCache;
    GMData *data = document();
    const QList<GMPage *> pages = data ? data->selectedPages() : QList<GMPage *>();
    const qint64 count = pages.size();
    const QString pagesPart = count == 1 ? GMLocalizedFormat("%d page selected", {1})
                                         : GMLocalizedFormat("%d pages selected", {count});
    // Without pages the text ends here, with no word count, and is not cached.
    if (count == 0)
        return pagesPart;
    const QString wordsPart = wordsToTestStringWithPages(pages, limitPredicate);
    const QString text = GMLocalizedFormat("pages: %@ and words: %@", {pagesPart, wordsPart});
    m_pageSelectionCache = text;
    return text;
}

// Compares the words left by the filters with all words of the pages. 12 out of 40 reads "12 of 40
// words to test", all 40 reads "40 words to test". The singular form depends on the total, not on
// the words left.
QString GMPreset::wordsToTestStringWithPages(const std::optional<QList<GMPage *>> &pages,
                                             const std::optional<GMPredicate> &limitPredicate) const
{
    GMData *data = document();
    const qint64 total = data ? data->countOfWordInPages(pages) : 0;
    const qint64 k = countOfWordsToLearnInPages(pages, limitPredicate);
    if (total == 1)
        return k == 1 ? GMLocalizedFormat("%d word to test", {1})
                      : GMLocalizedFormat("%d of %d word to test", {k, 1});
    return k == total ? GMLocalizedFormat("%d words to test", {k})
                      : GMLocalizedFormat("%d of %d words to test", {k, total});
}

QString GMPreset::wordsToTestStringWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate) const
{
    GMData *data = document();
    // Without a document an empty list is passed and not nullopt, which would stand for the whole
    // document.
    return wordsToTestStringWithPages(data ? data->selectedPages() : QList<GMPage *>(), limitPredicate);
}
