// Importing CSV word lists into a library document and saving them, beside the same rows read
// by the same reader and written with plain prepared SQLite inserts in one transaction in the
// same run. Two lists: 100,000 rows in 1,000 lessons, and a dictionary the size of FreeDict's
// German-English one (517,486 pairs with umlauts, 10 to 40 characters, 1,000 pairs a lesson).
// Rows name their lessons in file order, as an exported vocabulary file does.
//
// Memory is the process's peak resident size (getrusage) after each case; the cases run from
// the smallest list to the largest, so each one's figure is its own peak unless an earlier
// case reached higher. Run one case alone (--benchmark_filter) for its own peak.

#include "BenchRatios.h"
#include "foundation/events/GMNotificationCenter.h"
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
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

enum class ListKind { Lessons, Dictionary };

constexpr int kLessonRows = 100000;
constexpr int kLessons = 1000;
constexpr int kDictionaryRows = 517486;
constexpr int kDictionaryRowsPerLesson = 1000;

// German-like and English-like words from fixed syllables, umlauts and ß among them.
struct Words
{
    quint32 state = 12345;
    quint32 next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    QString text(const char *const *syllables, int count)
    {
        const int length = 10 + int(next() % 31);
        QString result;
        while (result.size() < length) {
            if (!result.isEmpty() && next() % 4 == 0)
                result += u' ';
            result += QString::fromUtf8(syllables[next() % quint32(count)]);
        }
        result.truncate(length);
        return result.trimmed();
    }
    QString german()
    {
        static const char *const syllables[] = {"schä", "ü",   "ber",  "öl",  "straß", "ge",   "hä", "en",
                                                "ung",  "mäd", "chen", "für", "groß",  "über", "ei", "wö"};
        return text(syllables, int(std::size(syllables)));
    }
    QString english()
    {
        static const char *const syllables[] = {"the", "ing", "ter", "pro", "ly",   "con", "ment", "ra",
                                                "st",  "ow",  "ea",  "ph",  "tion", "gh",  "a",    "er"};
        return text(syllables, int(std::size(syllables)));
    }
};

struct WordList
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("words.csv"));
    int rows = 0;
    GMCSVColumnMapping mapping;

    explicit WordList(ListKind kind)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QString text;
        if (kind == ListKind::Lessons) {
            rows = kLessonRows;
            mapping = {0, 1, 3, 2, -1};
            const int perLesson = kLessonRows / kLessons;
            for (int i = 0; i < rows; ++i)
                text += QStringLiteral("\"Quelle %1\";\"target %1, more\";Lesson %2;a comment %1\n")
                            .arg(i)
                            .arg(i / perLesson);
        } else {
            rows = kDictionaryRows;
            mapping = {0, 1, -1, 2, -1};
            Words words;
            for (int i = 0; i < rows; ++i)
                text += QStringLiteral("\"%1\";\"%2\";%3\n")
                            .arg(words.german(), words.english())
                            .arg(i / kDictionaryRowsPerLesson);
        }
        file.write(text.toUtf8());
    }

    QList<QStringList> read() const
    {
        CSVParser parser;
        auto result = parser.parseURL(path);
        if (!result || result->size() != rows)
            qFatal("the word list did not read back");
        return std::move(*result);
    }
};

WordList &wordList(ListKind kind)
{
    static WordList lessons(ListKind::Lessons);
    if (kind == ListKind::Lessons)
        return lessons;
    static WordList dictionary(ListKind::Dictionary);
    return dictionary;
}

ListKind kindOf(const benchmark::State &state)
{
    return ListKind(state.range(0));
}

// Milliseconds summed over the iterations, shown per iteration.
void perIteration(benchmark::State &state, const char *name, qint64 milliseconds)
{
    state.counters[name] = benchmark::Counter(double(milliseconds), benchmark::Counter::kAvgIterations);
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void reportMemory(benchmark::State &state)
{
    state.counters["peak_MB"] = peakMB();
}

// What the user waits for, per case (the list), for the targets printed at the end.
struct Figures
{
    double wallMs = 0;
    double peakMB = 0;
};
std::map<std::pair<std::string, int>, Figures> &figures()
{
    static std::map<std::pair<std::string, int>, Figures> instance;
    return instance;
}
void record(const char *name, const benchmark::State &state, qint64 wallMs)
{
    figures()[{name, int(state.range(0))}] = {double(wallMs) / double(state.iterations()), peakMB()};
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

// Into a document of the library's own context, as a main window imports into its document.
void BM_ImportCSV_Store(benchmark::State &state)
{
    const WordList &list = wordList(kindOf(state));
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
        const QList<QStringList> rows = list.read();
        readMs += clock.restart();
        const auto report = importCSV(document, rows, list.dir.path(), list.mapping, nullptr, nullptr);
        importMs += clock.restart();
        GMError error;
        const bool saved = context.save(&error);
        saveMs += clock.elapsed();
        if (report.wordCount != list.rows || !saved)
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
    record("store", state, readMs + importMs + saveMs);
}

// The program's own path: the rows go into a private context of their own on the library's
// file, filled and saved on a worker; the library's context then takes in the saved changes.
void BM_ImportCSV_ThroughImportContext(benchmark::State &state)
{
    const WordList &list = wordList(kindOf(state));
    qint64 importMs = 0;
    qint64 saveMs = 0;
    qint64 mergeMs = 0;
    qint64 wallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyLibrary fresh;
        GMManagedObjectContext &library = fresh.context;
        GMPersistentStoreCoordinator &coordinator = fresh.coordinator;
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        QElapsedTimer clock;
        clock.start();
        QList<QStringList> rows = list.read();
        GMManagedObjectContext importing(GMManagedObjectContext::PrivateQueueConcurrencyType);
        importing.setPersistentStoreCoordinator(&coordinator);
        qint64 words = 0;
        GMError error;
        bool saved = false;
        QVariantMap changes;
        QObject observer;
        // As the program does: the saved objects by ID, the import's own objects let go before
        // the library's context takes them in.
        GMNotificationCenter::defaultCenter().addObserver(
            &observer, GMManagedObjectContextDidSaveNotification, &importing,
            [&changes](const GMNotification &notification) {
                for (const QString &key :
                     {GMInsertedObjectIDsKey, GMUpdatedObjectIDsKey, GMDeletedObjectIDsKey})
                    if (notification.userInfo.contains(key))
                        changes.insert(key, notification.userInfo.value(key));
            });
        std::thread worker([&] {
            importing.performAndWait([&] {
                words = importCSVAsNewDocument(&importing, QStringLiteral("Imported"), std::move(rows),
                                               list.dir.path(), list.mapping, {}, {}, &error)
                            .report.wordCount;
                importMs += clock.restart();
                saved = importing.save(&error);
                importing.reset();
                saveMs += clock.restart();
            });
        });
        worker.join();
        GMNotificationCenter::defaultCenter().removeObserver(&observer);
        clock.restart();
        library.mergeChangesFromContextDidSaveUserInfo(changes);
        mergeMs += clock.elapsed();
        wallMs += wall.elapsed();
        if (words != list.rows || !saved)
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
    record("import context", state, wallMs);
}

void BM_ImportCSV_SQLite(benchmark::State &state)
{
    const WordList &list = wordList(kindOf(state));
    const qsizetype lesson = qsizetype(list.mapping.lesson);
    const qsizetype comment = qsizetype(list.mapping.comment);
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

        const QList<QStringList> rows = list.read();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insertPage = nullptr;
        sqlite3_stmt *insertWord = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO page (title, number) VALUES (?, ?)", -1, &insertPage, nullptr);
        sqlite3_prepare_v2(
            db, "INSERT INTO word (page, number, sourceWord, targetWord, comment) VALUES (?, ?, ?, ?, ?)", -1,
            &insertWord, nullptr);
        QHash<QString, std::pair<sqlite3_int64, sqlite3_int64>> pages; // id, next word number
        for (const QStringList &row : rows) {
            auto it = pages.find(row[lesson]);
            if (it == pages.end()) {
                const QByteArray title = row[lesson].toUtf8();
                sqlite3_bind_text(insertPage, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(insertPage, 2, pages.size() + 1);
                sqlite3_step(insertPage);
                sqlite3_reset(insertPage);
                it = pages.insert(row[lesson], {sqlite3_last_insert_rowid(db), 1});
            }
            const QByteArray source = row[0].toUtf8();
            const QByteArray target = row[1].toUtf8();
            sqlite3_bind_int64(insertWord, 1, it->first);
            sqlite3_bind_int64(insertWord, 2, it->second++);
            sqlite3_bind_text(insertWord, 3, source.constData(), int(source.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertWord, 4, target.constData(), int(target.size()), SQLITE_TRANSIENT);
            if (comment >= 0) {
                const QByteArray text = row[comment].toUtf8();
                sqlite3_bind_text(insertWord, 5, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insertWord, 5);
            }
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

// The reader alone, from the file to its rows: how much the process's peak resident size grows
// over the file's size, for the two word lists and for two floods of 16 MiB, one of blank lines
// and one of "x;;;;;;;;" lines. The peak is reset before each case (/proc/self/clear_refs), so
// each case has its own whatever ran before.
constexpr qint64 kFloodBytes = qint64(16) << 20;

struct Flood
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("flood.csv"));

    explicit Flood(const QByteArray &line)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray block = line.repeated(int((1 << 20) / line.size()));
        while (file.size() < kFloodBytes)
            file.write(block);
    }
};

QString readCasePath(int kind)
{
    switch (kind) {
    case 0:
        return wordList(ListKind::Lessons).path;
    case 1:
        return wordList(ListKind::Dictionary).path;
    case 2: {
        static Flood blankLines("\n");
        return blankLines.path;
    }
    default: {
        static Flood separators("x;;;;;;;;\n");
        return separators.path;
    }
    }
}

qint64 statusKB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Megabytes by case, for the memory table printed at the end.
std::map<std::string, double> &readMemory()
{
    static std::map<std::string, double> instance;
    return instance;
}

void BM_ReadCSV_PeakMemory(benchmark::State &state)
{
    const QString path = readCasePath(int(state.range(0)));
    const double fileMB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    double growthMB = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = statusKB("VmRSS:");
        resetPeak();
        {
            CSVParser parser;
            const auto result = parser.readFile(path);
            if (!result)
                qFatal("the file did not read");
            benchmark::DoNotOptimize(result->rows.size());
        }
        growthMB = std::max(growthMB, double(statusKB("VmHWM:") - before) / 1024.0);
    }
    state.counters["file_MB"] = fileMB;
    state.counters["peak_growth_MB"] = growthMB;
    state.counters["times_file"] = growthMB / fileMB;
    const std::string name = "read/" + std::to_string(state.range(0));
    readMemory()[name] = growthMB;
    readMemory()[name + "/file"] = fileMB;
}

// Cases: the list (0: 100,000 rows in 1,000 lessons, 1: the dictionary), smallest first.
void lists(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgName("list")->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

// Cases: 0 and 1 the word lists, 2 the blank lines, 3 the "x;;;;;;;;" lines.
BENCHMARK(BM_ReadCSV_PeakMemory)
    ->ArgName("file")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ImportCSV_SQLite)->Apply(lists)->Arg(0);
BENCHMARK(BM_ImportCSV_Store)->Apply(lists)->Arg(0);
// The import runs on a worker: its CPU time is counted with the process's.
BENCHMARK(BM_ImportCSV_ThroughImportContext)->Apply(lists)->Arg(0)->MeasureProcessCPUTime();
BENCHMARK(BM_ImportCSV_SQLite)->Apply(lists)->Arg(1);
BENCHMARK(BM_ImportCSV_Store)->Apply(lists)->Arg(1);
BENCHMARK(BM_ImportCSV_ThroughImportContext)->Apply(lists)->Arg(1)->MeasureProcessCPUTime();

// The targets are absolute: the other program took 38 to 45 s for the 100,000 rows in lessons
// (a twentieth of its best is 1.9 s).
void printTargets()
{
    struct Target
    {
        const char *label;
        const char *path;
        int list;
        double ms;
        double mb;
    };
    const Target targets[] = {
        {"100,000 rows in 1,000 lessons", "import context", 0, 1900, 300},
        {"517,486 dictionary pairs", "import context", 1, 15000, 800},
    };
    std::printf("\n%-32s %-16s %10s %10s %9s %9s %s\n", "target (wall)", "path", "ms", "target", "peak MB",
                "target", "");
    for (const Target &target : targets) {
        const auto it = figures().find({target.path, target.list});
        if (it == figures().end())
            continue;
        const Figures &f = it->second;
        std::printf("%-32s %-16s %10.0f %10.0f %9.0f %9.0f %s\n", target.label, target.path, f.wallMs,
                    target.ms, f.peakMB, target.mb,
                    f.wallMs <= target.ms && f.peakMB <= target.mb ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"100,000 rows, 1,000 lessons, store", "BM_ImportCSV_Store/list:0/iterations:1",
         "BM_ImportCSV_SQLite/list:0/iterations:1", 0},
        {"the same, through the import context",
         "BM_ImportCSV_ThroughImportContext/list:0/iterations:1/process_time",
         "BM_ImportCSV_SQLite/list:0/iterations:1", 0},
        {"517,486 dictionary pairs, store", "BM_ImportCSV_Store/list:1/iterations:1",
         "BM_ImportCSV_SQLite/list:1/iterations:1", 0},
        {"the same, through the import context",
         "BM_ImportCSV_ThroughImportContext/list:1/iterations:1/process_time",
         "BM_ImportCSV_SQLite/list:1/iterations:1", 0},
    });
    printTargets();
    // The reader's peak over the file's size: under four times it is the target.
    BenchRatios::print(readMemory(),
                       {
                           {"read 100,000 rows in lessons", "read/0", "read/0/file", 4},
                           {"read 517,486 dictionary pairs", "read/1", "read/1/file", 4},
                           {"read 16 MiB of blank lines", "read/2", "read/2/file", 4},
                           {"read 16 MiB of x;;;;;;;; lines", "read/3", "read/3/file", 4},
                       },
                       "peak MB", 1.0);
    benchmark::Shutdown();
    return 0;
}
