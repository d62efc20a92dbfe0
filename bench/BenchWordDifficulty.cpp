// Word scheduling over a library of 200,000 words in 2,000 pages of one document: a word's
// first use computes its difficulty once, sorting and weighting then read the cache, and the
// review filter asks each word for its next review once.

#include "BenchRatios.h"
#include "VocabularyBenchLibrary.h"
#include "foundation/threads/GMClock.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using VocabularyBench::library;
using VocabularyBench::OpenLibrary;

void BM_FetchAll(benchmark::State &state)
{
    library();
    for (auto _ : state) {
        OpenLibrary open;
        const QList<GMWord *> words = GMWord::allObjectsInContext(&open.context).value_or(QList<GMWord *>());
        // Every word's difficulty, which its first use computes.
        double sum = 0;
        for (const GMWord *word : words)
            sum += word->difficulty();
        benchmark::DoNotOptimize(sum);
    }
}

// The same columns read with plain SQLite into plain structs: texts as texts, the rest as
// numbers.
struct PlainWord
{
    qint64 pk = 0;
    std::vector<QString> texts;
    std::vector<double> numbers;
};

void BM_FetchAll_SQLite(benchmark::State &state)
{
    library();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(library().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Word", -1, &s, nullptr);
    for (auto _ : state) {
        std::vector<PlainWord> words;
        while (sqlite3_step(s) == SQLITE_ROW) {
            PlainWord word;
            word.pk = sqlite3_column_int64(s, 0);
            const int columns = sqlite3_column_count(s);
            for (int c = 1; c < columns; ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    word.texts.push_back(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                          sqlite3_column_bytes(s, c)));
                else
                    word.numbers.push_back(sqlite3_column_double(s, c));
            }
            words.push_back(std::move(word));
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(words.front().pk);
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
}

// Every word's difficulty computed once, as a fetch whose words are all used leaves them.
QList<GMWord *> allWordsUsed(GMManagedObjectContext *context)
{
    const QList<GMWord *> words = GMWord::allObjectsInContext(context).value_or(QList<GMWord *>());
    double sum = 0;
    for (const GMWord *word : words)
        sum += word->difficulty();
    benchmark::DoNotOptimize(sum);
    return words;
}

void BM_SortByDifficulty(benchmark::State &state)
{
    OpenLibrary open;
    const QList<GMWord *> fetched = allWordsUsed(&open.context);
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
    const QList<GMWord *> words = allWordsUsed(&open.context);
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
BENCHMARK(BM_FetchAll_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDifficulty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewFilter)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({{"fetch all 200,000 words (difficulty)", "BM_FetchAll", "BM_FetchAll_SQLite", 3.0}});
    benchmark::Shutdown();
    return 0;
}
