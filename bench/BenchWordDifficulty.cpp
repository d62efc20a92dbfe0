// Word scheduling over a library of 200,000 words in 2,000 pages of one document: fetching
// computes each word's difficulty once, sorting and weighting then read the cache, and the
// review filter asks each word for its next review once.

#include "VocabularyBenchLibrary.h"
#include "foundation/GMClock.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using VocabularyBench::library;
using VocabularyBench::OpenLibrary;

void BM_FetchAll(benchmark::State &state)
{
    library();
    for (auto _ : state) {
        OpenLibrary open;
        const QList<GMWord *> words = GMWord::allObjectsInContext(&open.context).value_or(QList<GMWord *>());
        benchmark::DoNotOptimize(words.first()->difficulty());
    }
}

void BM_SortByDifficulty(benchmark::State &state)
{
    OpenLibrary open;
    const QList<GMWord *> fetched = GMWord::allObjectsInContext(&open.context).value_or(QList<GMWord *>());
    for (auto _ : state) {
        QList<GMWord *> words = fetched;
        std::stable_sort(words.begin(), words.end(),
                         [](const GMWord *a, const GMWord *b) { return a->difficulty() > b->difficulty(); });
        benchmark::DoNotOptimize(words.first());
    }
}

void BM_ReviewFilter(benchmark::State &state)
{
    OpenLibrary open;
    const QList<GMWord *> words = GMWord::allObjectsInContext(&open.context).value_or(QList<GMWord *>());
    GMScopedClock clock(QDateTime(QDate(2026, 1, 20), QTime(12, 0), Qt::UTC));
    for (auto _ : state) {
        const QDateTime now = GMClock::now();
        qsizetype due = 0;
        for (const GMWord *word : words)
            due += word->nextReview() <= now ? 1 : 0;
        benchmark::DoNotOptimize(due);
    }
}

} // namespace

BENCHMARK(BM_FetchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDifficulty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewFilter)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
