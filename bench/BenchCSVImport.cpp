// Importing a CSV word list of 100,000 rows in 100 pages into a library document and saving
// it, beside the same rows read by the same reader and written with plain prepared SQLite
// inserts in one transaction (the ratio is the figure to watch).

#include "foundation/GMNotificationCenter.h"
#include "interchange/csv/CSVImport.h"
#include "interchange/csv/CSVParser.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kRows = 100000;
constexpr int kPages = 100;

struct WordList
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("words.csv"));

    WordList()
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray text;
        for (int i = 0; i < kRows; ++i)
            text += QStringLiteral("\"Quelle %1\";\"target %1, more\";Page %2;a comment %1\n")
                        .arg(i)
                        .arg(i % kPages)
                        .toUtf8();
        file.write(text);
    }
};

WordList &wordList()
{
    static WordList instance;
    return instance;
}

QList<QStringList> readRows()
{
    CSVParser parser;
    auto rows = parser.parseURL(wordList().path);
    if (!rows || rows->size() != kRows)
        qFatal("the word list did not read back");
    return std::move(*rows);
}

// Milliseconds summed over the iterations, shown per iteration.
void perIteration(benchmark::State &state, const char *name, qint64 milliseconds)
{
    state.counters[name] = benchmark::Counter(double(milliseconds), benchmark::Counter::kAvgIterations);
}

void reportMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// A new library file with its context, as the import finds it.
struct EmptyLibrary
{
    QTemporaryDir dir;
    GMPersistentStoreCoordinator coordinator{GMDataModel::sharedModel()};
    GMManagedObjectContext context;

    EmptyLibrary()
    {
        coordinator.addPersistentStore(
            GMSQLiteStoreType, {}, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Glossmere.sqlite"))), {});
        context.setPersistentStoreCoordinator(&coordinator);
    }
};

void BM_ImportCSV_Store(benchmark::State &state)
{
    wordList();
    qint64 readMs = 0;
    qint64 importMs = 0;
    qint64 saveMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyLibrary fresh;
        GMManagedObjectContext &context = fresh.context;
        GMData *document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Imported"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
        context.save();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        const QList<QStringList> rows = readRows();
        readMs += clock.restart();
        const auto report =
            importCSV(document, rows, wordList().dir.path(), {0, 1, 3, 2, -1}, nullptr, nullptr);
        importMs += clock.restart();
        GMError error;
        const bool saved = context.save(&error);
        saveMs += clock.elapsed();
        if (report.wordCount != kRows || !saved)
            qFatal("import failed: %s", qPrintable(error.description()));

        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    // Where the time goes: reading the file, making the objects, saving them.
    perIteration(state, "read_ms", readMs);
    perIteration(state, "import_ms", importMs);
    perIteration(state, "save_ms", saveMs);
    reportMemory(state);
}

// The program's own path: the rows go into a private context of their own on the library's
// file, filled and saved on a worker; the library's context then takes in the saved changes.
void BM_ImportCSV_ThroughImportContext(benchmark::State &state)
{
    wordList();
    qint64 importMs = 0;
    qint64 saveMs = 0;
    qint64 mergeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyLibrary fresh;
        GMManagedObjectContext &library = fresh.context;
        GMPersistentStoreCoordinator &coordinator = fresh.coordinator;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        const QList<QStringList> rows = readRows();
        GMManagedObjectContext importing(GMManagedObjectContext::PrivateQueueConcurrencyType);
        importing.setPersistentStoreCoordinator(&coordinator);
        qint64 words = 0;
        GMError error;
        bool saved = false;
        QVariantMap changes;
        QObject observer;
        GMNotificationCenter::defaultCenter().addObserver(
            &observer, GMManagedObjectContextDidSaveNotification, &importing,
            [&changes](const GMNotification &notification) { changes = notification.userInfo; });
        std::thread worker([&] {
            importing.performAndWait([&] {
                words = importCSVAsNewDocument(&importing, QStringLiteral("Imported"), rows,
                                               wordList().dir.path(), {0, 1, 3, 2, -1}, {}, {}, &error)
                            .report.wordCount;
                importMs += clock.restart();
                saved = importing.save(&error);
                saveMs += clock.restart();
            });
        });
        worker.join();
        GMNotificationCenter::defaultCenter().removeObserver(&observer);
        clock.restart();
        library.mergeChangesFromContextDidSaveUserInfo(changes);
        mergeMs += clock.elapsed();
        if (words != kRows || !saved)
            qFatal("import failed: %s", qPrintable(error.description()));

        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    // Wall time of reading and making the objects, of their save, and of the library's context
    // taking in the saved changes.
    perIteration(state, "import_ms", importMs);
    perIteration(state, "save_ms", saveMs);
    perIteration(state, "merge_ms", mergeMs);
    reportMemory(state);
}

void BM_ImportCSV_SQLite(benchmark::State &state)
{
    wordList();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("plain.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE page (id INTEGER PRIMARY KEY, title TEXT, number INTEGER);"
                     "CREATE TABLE word (id INTEGER PRIMARY KEY, page INTEGER, number INTEGER,"
                     " sourceWord TEXT, targetWord TEXT, comment TEXT);",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();

        const QList<QStringList> rows = readRows();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insertPage = nullptr;
        sqlite3_stmt *insertWord = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO page (title, number) VALUES (?, ?)", -1, &insertPage, nullptr);
        sqlite3_prepare_v2(
            db, "INSERT INTO word (page, number, sourceWord, targetWord, comment) VALUES (?, ?, ?, ?, ?)", -1,
            &insertWord, nullptr);
        QHash<QString, std::pair<sqlite3_int64, sqlite3_int64>> pages; // id, next word number
        for (const QStringList &row : rows) {
            auto it = pages.find(row[2]);
            if (it == pages.end()) {
                const QByteArray title = row[2].toUtf8();
                sqlite3_bind_text(insertPage, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(insertPage, 2, pages.size() + 1);
                sqlite3_step(insertPage);
                sqlite3_reset(insertPage);
                it = pages.insert(row[2], {sqlite3_last_insert_rowid(db), 1});
            }
            const QByteArray source = row[0].toUtf8();
            const QByteArray target = row[1].toUtf8();
            const QByteArray comment = row[3].toUtf8();
            sqlite3_bind_int64(insertWord, 1, it->first);
            sqlite3_bind_int64(insertWord, 2, it->second++);
            sqlite3_bind_text(insertWord, 3, source.constData(), int(source.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertWord, 4, target.constData(), int(target.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertWord, 5, comment.constData(), int(comment.size()), SQLITE_TRANSIENT);
            sqlite3_step(insertWord);
            sqlite3_reset(insertWord);
        }
        sqlite3_finalize(insertPage);
        sqlite3_finalize(insertWord);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    reportMemory(state);
}

} // namespace

BENCHMARK(BM_ImportCSV_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
// The import runs on a worker: its CPU time is counted with the process's.
BENCHMARK(BM_ImportCSV_ThroughImportContext)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ImportCSV_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
