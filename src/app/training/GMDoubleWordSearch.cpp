#include "training/GMDoubleWordSearch.h"

#include "foundation/threads/GMMainThread.h"
#include "model/GMData.h"

#include <QHash>
#include <cmath>

namespace {

LernixSilentTester doubleSearchComparator(GMData *data, const QString &language)
{
    Q_ASSERT(GMIsMainThread());
    LernixSilentTester comparator(data);
    comparator.setLanguage(language);
    return comparator;
}

// The words of one bucket (texts some tree holds), in list order, and how many of them are
// marked already: a later word meeting the bucket marks every earlier one, each only once.
struct DoubleSearchBucket
{
    QList<qsizetype> words;
    qsizetype marked = 0;
};

} // namespace

GMDoubleWordSearch::GMDoubleWordSearch(GMData *data)
    : GMDoubleWordSearch(doubleSearchComparator(data, data ? data->sourceLanguage() : QString()),
                         doubleSearchComparator(data, data ? data->targetLanguage() : QString()))
{}

GMDoubleWordSearch::GMDoubleWordSearch(LernixSilentTester sourceComparator,
                                       LernixSilentTester targetComparator)
    : m_comparators{std::move(sourceComparator), std::move(targetComparator)}
{}

std::optional<QSet<qsizetype>> GMDoubleWordSearch::doubleWordsIn(const QStringList &sourceTexts,
                                                                 const QStringList &targetTexts,
                                                                 const GMCancellationFlag &cancel,
                                                                 const Progress &progress) const
{
    const qsizetype n = std::min(sourceTexts.size(), targetTexts.size());
    const QStringList *texts[2] = {&sourceTexts, &targetTexts};
    QSet<qsizetype> doubles;
    int reported = -1;
    const auto report = [&](int pass, qsizetype done) {
        // A thousand steps at most: each report is a hop to the main thread.
        const int step = int(std::floor(1000.0 * double(pass * n + done) / double(2 * n)));
        if (progress && step != reported) {
            reported = step;
            progress(float(step) / 1000.0f);
        }
    };
    // Word j doubles an earlier word i when a text of i's variant tree is among the texts j
    // is compared as (isGenericString). Looking those texts up among the earlier trees' texts
    // gives the pairs the pairwise comparison would, without comparing every pair.
    for (int pass = 0; pass < 2; ++pass) {
        const LernixSilentTester &comparator = m_comparators[pass];
        const QStringList &list = *texts[pass];
        QHash<QString, DoubleSearchBucket> trees;
        for (qsizetype j = 0; j < n; ++j) {
            if (cancel.isCancelled())
                return std::nullopt;
            const QString &text = list.at(j);
            // A word without a text in this part is never a double in this pass.
            if (text.isEmpty()) {
                report(pass, j + 1);
                continue;
            }
            for (const QString &compared : comparator.comparedTexts(text)) {
                auto bucket = trees.find(compared);
                if (bucket == trees.end() || bucket->words.isEmpty())
                    continue;
                doubles.insert(j);
                for (; bucket->marked < bucket->words.size(); ++bucket->marked)
                    doubles.insert(bucket->words.at(bucket->marked));
            }
            for (const QString &treeText : comparator.fullGenericAnswerString(text).texts()) {
                DoubleSearchBucket &bucket = trees[treeText];
                // A word's own tree may name one text twice; the word is in its bucket once.
                if (bucket.words.isEmpty() || bucket.words.constLast() != j)
                    bucket.words.append(j);
            }
            report(pass, j + 1);
        }
    }
    if (cancel.isCancelled())
        return std::nullopt;
    return doubles;
}
