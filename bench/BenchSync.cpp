// Synchronisation against the same work done locally: the first merge of a library into an
// empty one beside the import of the same words, the same merge at three sizes for how it
// grows, and a save of many new words with synchronisation on beside the same save with it off.

#include "BenchRatios.h"

#include "model/GMDataModel.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncFileSystems.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace {

constexpr int kWordsPerPage = 100;

struct Store
{
    GMPersistentStoreCoordinator coordinator{GMDataModel::sharedModel()};
    GMManagedObjectContext context;
    explicit Store(const QString &path)
    {
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        context.setPersistentStoreCoordinator(&coordinator);
    }
};

// Pages of a hundred words each, as a user's library holds them; one save.
void fill(GMManagedObjectContext &context, int words, int first = 0)
{
    KZManagedObject *page = nullptr;
    for (int i = 0; i < words; ++i) {
        if (i % kWordsPerPage == 0) {
            page = context.insertNewObjectForEntityForName(QStringLiteral("Page"));
            page->setValue(QStringLiteral("page %1").arg((first + i) / kWordsPerPage),
                           QStringLiteral("title"));
        }
        KZManagedObject *word = context.insertNewObjectForEntityForName(QStringLiteral("Word"));
        word->setValue(QStringLiteral("source %1").arg(first + i), QStringLiteral("sourceWord"));
        word->setValue(QStringLiteral("target %1").arg(first + i), QStringLiteral("targetWord"));
        word->setValue(i % 7, QStringLiteral("right"));
        word->setObject(page, QStringLiteral("page"));
    }
    context.save();
}

GMError await(const std::function<void(const GMSyncDataSetInterface::Completion &)> &call)
{
    bool done = false;
    GMError result;
    call([&](const GMError &error) {
        result = error;
        done = true;
    });
    // Waiting, not spinning: the figures are the process's CPU time.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return result;
}

std::unique_ptr<GMSyncDataSet> dataSet(const QString &storePath, const QString &folder,
                                       GMPersistentStoreCoordinator *coordinator)
{
    return std::make_unique<GMSyncDataSet>(
        QStringLiteral("SyncedData"), QUrl::fromLocalFile(storePath),
        GMSyncEngine::makeZipFileSystem(GMSyncFileSystems::makeFolderFileSystem(folder)), coordinator);
}

// A sync folder that a library of this many words has been sent to, made once per size.
struct FilledRemote
{
    QTemporaryDir dir;
    QString folder;
    explicit FilledRemote(int words)
    {
        folder = dir.filePath(QStringLiteral("remote"));
        QDir().mkpath(folder);
        const QString path = dir.filePath(QStringLiteral("sender.sqlite"));
        Store sender(path);
        fill(sender.context, words);
        auto set = dataSet(path, folder, &sender.coordinator);
        if (await([&](const auto &done) { set->attach(done); }).isValid() ||
            await([&](const auto &done) { set->merge(done); }).isValid())
            std::abort();
        set->dismantle();
    }
};

FilledRemote &remote(int words)
{
    static std::map<int, std::unique_ptr<FilledRemote>> remotes;
    std::unique_ptr<FilledRemote> &entry = remotes[words];
    if (!entry)
        entry = std::make_unique<FilledRemote>(words);
    return *entry;
}

// An empty library attaches to the filled folder and merges: everything arrives.
void BM_FirstMerge(benchmark::State &state)
{
    const int words = int(state.range(0));
    FilledRemote &filled = remote(words);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receiver%1.sqlite").arg(++round));
        auto store = std::make_unique<Store>(path);
        state.ResumeTiming();
        auto set = dataSet(path, filled.folder, &store->coordinator);
        if (await([&](const auto &done) { set->attach(done); }).isValid() ||
            await([&](const auto &done) { set->merge(done); }).isValid())
            state.SkipWithError("merge failed");
        set->dismantle();
        state.PauseTiming();
        if (store->context.countForFetchRequest(GMFetchRequest(QStringLiteral("Word"))) != words)
            state.SkipWithError("not every word arrived");
        set.reset();
        store.reset();
        state.ResumeTiming();
    }
}

// The same words written into an empty library in one save, as an import does.
void BM_LocalImport(benchmark::State &state)
{
    const int words = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        Store store(dir.filePath(QStringLiteral("import.sqlite")));
        fill(store.context, words);
    }
}

constexpr int kSavedWords = 10000;

// New words saved into a library of a thousand words: what the saving thread spends, with the
// data set recording or without one.
void saveNewWords(benchmark::State &state, bool synchronised)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite"));
        const QString folder = dir.filePath(QStringLiteral("remote"));
        QDir().mkpath(folder);
        auto store = std::make_unique<Store>(path);
        fill(store->context, 1000);
        std::unique_ptr<GMSyncDataSet> set;
        if (synchronised) {
            set = dataSet(path, folder, &store->coordinator);
            if (await([&](const auto &done) { set->attach(done); }).isValid())
                state.SkipWithError("attach failed");
        }
        state.ResumeTiming();
        fill(store->context, kSavedWords, 1000 + 1000 * ++round);
        state.PauseTiming();
        if (set)
            set->dismantle();
        set.reset();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_Save10000_SyncOn(benchmark::State &state)
{
    saveNewWords(state, true);
}
void BM_Save10000_SyncOff(benchmark::State &state)
{
    saveNewWords(state, false);
}

} // namespace

BENCHMARK(BM_FirstMerge)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_LocalImport)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_FirstMerge)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Save10000_SyncOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save10000_SyncOff)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"first merge of 200,000 words", "BM_FirstMerge/200000/iterations:1/process_time",
         "BM_LocalImport/200000/iterations:1/process_time", 3.0},
        {"first merge, 4,000 against 2,000", "BM_FirstMerge/4000/iterations:3/process_time",
         "BM_FirstMerge/2000/iterations:3/process_time", 2.4},
        {"first merge, 8,000 against 2,000", "BM_FirstMerge/8000/iterations:3/process_time",
         "BM_FirstMerge/2000/iterations:3/process_time", 4.8},
        {"save 10,000 new words, sync on", "BM_Save10000_SyncOn/iterations:3",
         "BM_Save10000_SyncOff/iterations:3", 1.5},
    });
    benchmark::Shutdown();
    return 0;
}
