// Choosing the words to test over 200,000 words in 2,000 selected pages, each figure beside a
// plain SQL query that selects the same rows from the same file in the same run (the ratio is
// the figure to watch).

#include "BenchRatios.h"
#include "VocabularyBenchLibrary.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/DateFunctions.h"
#include "model/preset/GMPreset.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using VocabularyBench::library;
using VocabularyBench::OpenLibrary;

const QDateTime kNow(QDate(2026, 1, 20), QTime(12, 0), Qt::UTC);

struct Plain
{
    sqlite3 *db = nullptr;
    Plain() { sqlite3_open_v2(library().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Plain() { sqlite3_close_v2(db); }
    sqlite3_stmt *prepare(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        return s;
    }
};

// The selected pages' words, as the fetch behind a preset without filters reads them.
constexpr const char *kSelectedWordsSQL = "SELECT Z_PK FROM Word WHERE page IN "
                                          "(SELECT Z_PK FROM Source WHERE document = ?1 AND selected = 1)";
// Flagged words of labels 2 and 3 not answered for two weeks, the 20 most difficult.
constexpr const char *kNarrowedWordsSQL =
    "SELECT Z_PK FROM Word WHERE page IN "
    "(SELECT Z_PK FROM Source WHERE document = ?1 AND selected = 1) "
    "AND mark = 1 AND label IN (2, 3) AND (lastAnswered IS NULL OR lastAnswered <= ?2) "
    "ORDER BY (IFNULL(wrong, 0) * 0.5 + IFNULL(persistentDifficulty, 0) - IFNULL(right, 0)) DESC LIMIT 20";

void narrow(GMPreset *preset)
{
    preset->setTestMarked(true);
    preset->setLabelsToTest(GMIndexSet::withIndexes({0, 3, 4}));
    preset->setTestOldWords(true);
    preset->setTestOldUnit(GMTestOldUnit::Weeks);
    preset->setTestOldNumber(2);
    preset->setTestLimit(true);
    preset->setTestLimitWhat(GMTestLimitWhat::MostDifficultWords);
    preset->setTestLimitNumber(20);
}

void runStore(benchmark::State &state, bool narrowed)
{
    GMScopedClock clock(kNow);
    OpenLibrary open;
    qsizetype count = 0;
    for (auto _ : state) {
        // A fresh context each time, as a test started after loading sees the store; emptying
        // the last one is not part of the choice.
        state.PauseTiming();
        open.context.reset();
        state.ResumeTiming();
        GMData *document = open.document();
        GMPreset *preset = GMPreset::insertNewObjectInContext(&open.context);
        preset->setDocument(document);
        if (narrowed)
            narrow(preset);
        const auto words = preset->wordsToLearnInPages(document->selectedPages());
        count = words ? words->size() : 0;
        benchmark::DoNotOptimize(count);
    }
    state.counters["words"] = double(count);
}

void runSQL(benchmark::State &state, bool narrowed)
{
    GMScopedClock clock(kNow);
    qint64 documentRow = 0;
    {
        OpenLibrary open;
        documentRow = open.document()->objectID().row();
    }
    Plain plain;
    sqlite3_stmt *s = plain.prepare(narrowed ? kNarrowedWordsSQL : kSelectedWordsSQL);
    // Stored dates are seconds since the reference date.
    const QDateTime cutOff = beginningOfDay(kNow).addSecs(-7 * 2 * 86400 + 86400);
    const double cutOffSeconds = double(GMClock::referenceDate().msecsTo(cutOff)) / 1000.0;
    qsizetype count = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(s, 1, documentRow);
        if (narrowed)
            sqlite3_bind_double(s, 2, cutOffSeconds);
        QList<qint64> rows;
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.append(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
        count = rows.size();
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(s);
    state.counters["words"] = double(count);
}

// The same choice in a context that holds the same 40,000 words loaded, unchanged or each
// with an unsaved change: the changes should cost what they add. Both contexts are warm, so
// the two figures compare like with like.
void warmChoice(benchmark::State &state, bool change)
{
    GMScopedClock clock(kNow);
    OpenLibrary open;
    GMData *document = open.document();
    GMFetchRequest request(GMWord::classEntityName());
    request.setFetchLimit(40000);
    int changed = 0;
    for (KZManagedObject *word : open.context.executeFetchRequest(request)) {
        auto *loaded = static_cast<GMWord *>(word);
        if (change) {
            loaded->setWrong(7);
            ++changed;
        } else {
            benchmark::DoNotOptimize(loaded->wrong());
        }
    }
    GMPreset *preset = GMPreset::insertNewObjectInContext(&open.context);
    preset->setDocument(document);
    qsizetype count = 0;
    for (auto _ : state) {
        const auto words = preset->wordsToLearnInPages(document->selectedPages());
        count = words ? words->size() : 0;
        benchmark::DoNotOptimize(count);
    }
    state.counters["words"] = double(count);
    state.counters["unsaved"] = double(changed);
}

void BM_SelectedPages_Preset_40000Loaded(benchmark::State &state)
{
    warmChoice(state, false);
}

void BM_SelectedPages_Preset_40000Unsaved(benchmark::State &state)
{
    warmChoice(state, true);
}

void BM_SelectedPages_Preset(benchmark::State &state)
{
    runStore(state, false);
}
void BM_SelectedPages_SQL(benchmark::State &state)
{
    runSQL(state, false);
}
void BM_FlaggedOldMostDifficult_Preset(benchmark::State &state)
{
    runStore(state, true);
}
void BM_FlaggedOldMostDifficult_SQL(benchmark::State &state)
{
    runSQL(state, true);
}

} // namespace

BENCHMARK(BM_SelectedPages_Preset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedPages_SQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedPages_Preset_40000Loaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedPages_Preset_40000Unsaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlaggedOldMostDifficult_Preset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlaggedOldMostDifficult_SQL)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();
    BenchRatios::run({
        {"words to test, no filters", "BM_SelectedPages_Preset", "BM_SelectedPages_SQL", 2.0},
        {"words to test, warm context", "BM_SelectedPages_Preset_40000Loaded", "BM_SelectedPages_SQL", 0},
        {"words to test, 40,000 unsaved changes", "BM_SelectedPages_Preset_40000Unsaved",
         "BM_SelectedPages_Preset_40000Loaded", 1.5},
        {"words to test, flagged old difficult", "BM_FlaggedOldMostDifficult_Preset",
         "BM_FlaggedOldMostDifficult_SQL", 0},
    });
    benchmark::Shutdown();
    return 0;
}
