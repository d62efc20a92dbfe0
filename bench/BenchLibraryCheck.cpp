// What reading every page of every table costs a launch over a library of 200,000 words:
// beside SQLite's own quick check of the same file (the thorough check it stands in for) and
// beside opening the store, in the same run.

#include "BenchRatios.h"
#include "VocabularyBenchLibrary.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using VocabularyBench::library;

void BM_CheckTablePages_Store(benchmark::State &state)
{
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    auto *store = static_cast<GMSQLiteStore *>(
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(library().path), {}));
    for (auto _ : state) {
        if (!store->checkTablePages())
            state.SkipWithError("the library did not pass its own check");
    }
}

void BM_QuickCheck_SQLite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(library().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
}

void BM_Open_Store(benchmark::State &state)
{
    for (auto _ : state) {
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        benchmark::DoNotOptimize(
            coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(library().path), {}));
    }
}

} // namespace

BENCHMARK(BM_CheckTablePages_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCheck_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Store)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();
    BenchRatios::run({
        {"every table's pages, 200,000 words", "BM_CheckTablePages_Store", "BM_QuickCheck_SQLite", 0.5},
        {"the same beside opening the store", "BM_CheckTablePages_Store", "BM_Open_Store", 0},
    });
    benchmark::Shutdown();
    return 0;
}
