// Opening the outline of a document of 2,000 pages and 200,000 words: the paths repaired as
// after loading, the sidebar's tree built and every page's title and word count read. Beside
// it the same rows read by plain SQL in the same run, and the tree walked node by node (each
// page read by itself, as before the outline was read in one look).

#include "BenchRatios.h"
#include "VocabularyBenchLibrary.h"
#include "document/sidebar/GMPageOutlineModel.h"

#include <QApplication>
#include <QHash>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using VocabularyBench::library;
using VocabularyBench::OpenLibrary;

// Every row of the tree the sidebar shows, with its title and word count.
qint64 readTree(const GMPageOutlineModel &model, const QModelIndex &parent)
{
    qint64 total = 0;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        total += model.data(index, Qt::DisplayRole).toString().size();
        total += model.data(index, GMPageOutlineModel::WordCountRole).toLongLong();
        total += readTree(model, index);
    }
    return total;
}

void runOutline(benchmark::State &state, bool oneLook)
{
    OpenLibrary open;
    qint64 total = 0;
    for (auto _ : state) {
        // A fresh context each time, as a document just opened; emptying the last one is not
        // part of the opening.
        state.PauseTiming();
        open.context.reset();
        state.ResumeTiming();
        GMData *document = open.document();
        if (oneLook)
            document->fixHierarchyPaths();
        else
            document->rootChapter()->updateHierarchyPath();
        GMPageOutlineModel model;
        model.reload(document);
        total = readTree(model, QModelIndex());
        benchmark::DoNotOptimize(total);
    }
    state.counters["read"] = double(total);
}

void BM_Outline_Open(benchmark::State &state)
{
    runOutline(state, true);
}

void BM_Outline_NodeByNode(benchmark::State &state)
{
    runOutline(state, false);
}

// The same rows in plain SQL: the document's nodes with their paths, the pages' words.
void BM_Outline_SQL(benchmark::State &state)
{
    qint64 documentRow = 0;
    {
        OpenLibrary open;
        documentRow = open.document()->objectID().row();
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(library().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *nodes = nullptr;
    sqlite3_stmt *words = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Z_PK, Z_ENT, parent, number, title, hierarchyPath, hierarchyLevel, "
                           "selected FROM Source WHERE document = ?1",
                           -1, &nodes, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT Z_PK, page FROM Word WHERE page IN "
                           "(SELECT Z_PK FROM Source WHERE document = ?1)",
                           -1, &words, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    struct Node
    {
        qint64 parent;
        QString title, path;
        QList<qint64> words;
    };
    qint64 total = 0;
    for (auto _ : state) {
        QHash<qint64, Node> tree;
        sqlite3_bind_int64(nodes, 1, documentRow);
        while (sqlite3_step(nodes) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(nodes, column)),
                                         sqlite3_column_bytes(nodes, column));
            };
            tree.insert(sqlite3_column_int64(nodes, 0),
                        {sqlite3_column_int64(nodes, 2), text(4), text(5), {}});
        }
        sqlite3_reset(nodes);
        sqlite3_bind_int64(words, 1, documentRow);
        while (sqlite3_step(words) == SQLITE_ROW)
            tree[sqlite3_column_int64(words, 1)].words.append(sqlite3_column_int64(words, 0));
        sqlite3_reset(words);
        QList<const Node *> ordered;
        for (const Node &node : std::as_const(tree))
            ordered.append(&node);
        std::sort(ordered.begin(), ordered.end(),
                  [](const Node *a, const Node *b) { return GMSource::hierarchyPathLess(a->path, b->path); });
        total = 0;
        for (const Node *node : std::as_const(ordered))
            total += node->title.size() + node->words.size();
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(nodes);
    sqlite3_finalize(words);
    sqlite3_close_v2(db);
    state.counters["read"] = double(total);
}

} // namespace

BENCHMARK(BM_Outline_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline_NodeByNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline_SQL)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();
    BenchRatios::run({
        {"open the outline of 2,000 pages", "BM_Outline_Open", "BM_Outline_SQL", 0},
        {"the same, node by node", "BM_Outline_NodeByNode", "BM_Outline_SQL", 0},
        {"outline, one look against node by node", "BM_Outline_Open", "BM_Outline_NodeByNode", 0},
    });
    benchmark::Shutdown();
    return 0;
}
