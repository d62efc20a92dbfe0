// Importing an XML vocabulary file of 100,000 words in 1,000 pages into the library (the
// file read through its store, the document copied into a child of the library's main
// context, saved there and then into the library's SQLite file), beside reading the same
// file through its store alone; and the same for a native package of 100,000 words (its
// store snapshotted privately, copied and saved), beside fetching its words from the package.

#include "BenchRatios.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/ImportDocumentOperation.h"
#include "interchange/xml/XordaAtomicStore.h"
#include "interchange/xml/XordaWriter.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Words per page is the integer quotient kWords / kPages, here 100, and both fixtures use it for
// page breaks and word numbers. Keep kWords a multiple of kPages: with 999 pages the quotient
// would still be 100 and 1,000 pages would be made. More pages than words would make it zero, and
// the modulo below would divide by zero.
constexpr int kWords = 100000;
constexpr int kPages = 1000;

// Puts the application directory in a folder the benchmark picks, so an import works on a
// temporary library. The benchmarks set folder before they first ask for managedObjectContext();
// left empty, the URL would be empty too.
class BenchManager : public GMDatabaseAndSyncManager
{
public:
    QString folder;
    QUrl applicationDirectoryURL() const override { return QUrl::fromLocalFile(folder); }
};

// Builds the document in an in-memory store and writes it out once. The file lasts only as long as
// this object, since QTemporaryDir removes its folder when destroyed.
struct VocabularyFile
{
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it.
    QString path = dir.filePath(QStringLiteral("Bench.xorda"));

    VocabularyFile()
    {
        // Declared before the context that points at it, so that it is destroyed after it.
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        coordinator.addPersistentStore(GMInMemoryStoreType, {}, QUrl(), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Bench"));
        document->setSourceLanguage(QStringLiteral("Deutsch"));
        document->setTargetLanguage(QStringLiteral("Français"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        document->setRootChapter(root);
        GMPage *page = nullptr;
        for (int i = 0; i < kWords; ++i) {
            // True at i = 0, 100, 200 and so on. The first pass already makes a page, so page is
            // never null when a word is attached to it.
            if (i % (kWords / kPages) == 0) {
                page = GMPage::insertNewObjectInContext(&context);
                page->setTitle(QStringLiteral("Seite %1").arg(i / (kWords / kPages)));
                // Pages count from 0 to 999, while the word numbers below run from 1 to 100 within
                // each page.
                page->setNumber(i / (kWords / kPages));
                page->setParent(root);
            }
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("Quelle %1").arg(i));
            word->setTargetWord(QStringLiteral("cible %1, encore").arg(i));
            // Only odd words get a comment, so the data holds both filled and unset comments.
            if (i % 2)
                word->setComment(QStringLiteral("Kommentar %1").arg(i));
            // Word 250 lands on page 2 with number 250 % 100 + 1 = 51.
            word->setNumber(i % (kWords / kPages) + 1);
            word->setPage(page);
        }
        // The writer is handed the live objects; the context is not saved first.
        if (!XordaWriteDocument(document, path))
            qFatal("could not write the vocabulary file");
        // Registered along with building the file, so a benchmark has to call vocabularyFile()
        // before it opens the file by XordaAtomicStore::storeType().
        XordaAtomicStore::registerStore();
    }
};

// The same words in a native package: its SQLite store under "StoreContent".
struct NativePackage
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Bench.glosm"));
    QString store = path + QStringLiteral("/StoreContent/persistentStore");

    NativePackage()
    {
        // SQLite creates a database file but not the directories above it, so the package folder
        // and StoreContent have to exist before the store is added.
        QDir().mkpath(QFileInfo(store).path());
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        if (!coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(store), {}))
            qFatal("could not make the package");
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Bench"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setDocument(document);
        document->setRootChapter(root);
        GMPage *page = nullptr;
        for (int i = 0; i < kWords; ++i) {
            if (i % (kWords / kPages) == 0) {
                page = GMPage::insertNewObjectInContext(&context);
                page->setTitle(QStringLiteral("Seite %1").arg(i / (kWords / kPages)));
                page->setNumber(i / (kWords / kPages));
                page->setDocument(document);
                page->setParent(root);
            }
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("Quelle %1").arg(i));
            word->setTargetWord(QStringLiteral("cible %1, encore").arg(i));
            if (i % 2)
                word->setComment(QStringLiteral("Kommentar %1").arg(i));
            word->setNumber(i % (kWords / kPages) + 1);
            word->setPage(page);
        }
        GMError error;
        // One save puts the whole document on disk; the benchmarks later open the package through
        // coordinators of their own.
        if (!context.save(&error))
            qFatal("could not save the package: %s", qPrintable(error.description()));
    }
};

// Built on the first call and kept until the program ends, so a filtered run that needs no package
// doesn't pay for one.
NativePackage &nativePackage()
{
    static NativePackage instance;
    return instance;
}

VocabularyFile &vocabularyFile()
{
    static VocabularyFile instance;
    return instance;
}

// Linux gives ru_maxrss in kilobytes, hence the division. It is the high-water mark of the whole
// process and never falls, so a figure also covers the building of the fixtures and the benchmarks
// run before it.
void reportMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_ImportXMLIntoLibrary(benchmark::State &state)
{
    // Builds the file ahead of the loop, where the benchmark's timer is not yet running.
    vocabularyFile();
    qint64 importMs = 0;
    qint64 saveMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder and manager each time, so every import starts with an empty library. The
        // manager is declared after the folder and so is destroyed before the folder is removed.
        QTemporaryDir folder;
        BenchManager manager;
        manager.folder = folder.path();
        GMManagedObjectContext *main = manager.managedObjectContext();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        ImportDocumentOperation operation(QUrl::fromLocalFile(vocabularyFile().path), {}, &manager);
        bool success = false;
        // success is read as soon as start() returns, so this relies on the handler having run by
        // then. If it has not been called, success stays false and the run aborts.
        operation.setFinishedHandler([&success](bool ok, const GMError &) { success = ok; });
        operation.start();
        // restart() returns the time so far and begins again from zero, so the save is measured
        // apart from the import.
        importMs += clock.restart();
        GMError error;
        // A failed import stops here without attempting the save.
        if (!success || !main->save(&error))
            qFatal("import failed: %s", qPrintable(error.description()));
        saveMs += clock.elapsed();
        state.PauseTiming();
        main->reset();
        state.ResumeTiming();
    }
    // The sums are divided by the iteration count: 900 ms over 3 iterations shows as 300.
    state.counters["import_ms"] = benchmark::Counter(double(importMs), benchmark::Counter::kAvgIterations);
    state.counters["save_ms"] = benchmark::Counter(double(saveMs), benchmark::Counter::kAvgIterations);
    reportMemory(state);
}

// The baseline adds the store and nothing more: no context, no copy, no save. The coordinator goes
// at the end of each pass, so the next one opens the file afresh.
void BM_ReadXMLStore(benchmark::State &state)
{
    vocabularyFile();
    for (auto _ : state) {
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        if (!coordinator.addPersistentStore(XordaAtomicStore::storeType(), {},
                                            QUrl::fromLocalFile(vocabularyFile().path), {}))
            qFatal("the vocabulary file did not read");
    }
    reportMemory(state);
}

void BM_ImportNativeIntoLibrary(benchmark::State &state)
{
    nativePackage();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        BenchManager manager;
        manager.folder = folder.path();
        GMManagedObjectContext *main = manager.managedObjectContext();
        state.ResumeTiming();
        ImportDocumentOperation operation(QUrl::fromLocalFile(nativePackage().path), {}, &manager);
        bool success = false;
        operation.setFinishedHandler([&success](bool ok, const GMError &) { success = ok; });
        operation.start();
        GMError error;
        if (!success || !main->save(&error))
            qFatal("import failed: %s", qPrintable(error.description()));
        state.PauseTiming();
        main->reset();
        state.ResumeTiming();
    }
    reportMemory(state);
}

// Every word of the package fetched through its own store: the reading any import must do.
void BM_ReadNativeStore(benchmark::State &state)
{
    nativePackage();
    for (auto _ : state) {
        // A new coordinator and context each pass, so no objects fetched by an earlier pass are
        // reused.
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        if (!coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(nativePackage().store),
                                            {}))
            qFatal("the package did not open");
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        const auto words = GMWord::allObjectsInContext(&context);
        if (!words || words->size() != kWords)
            qFatal("the package's words did not read");
        // Reading a property of each word counts any loading put off until first access, and
        // DoNotOptimize keeps the compiler from dropping the unused result.
        for (GMWord *word : *words)
            benchmark::DoNotOptimize(word->sourceWord());
    }
    reportMemory(state);
}

} // namespace

// The order of registration affects peak_MB, as later benchmarks inherit the peak of earlier ones.
BENCHMARK(BM_ImportNativeIntoLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadNativeStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportXMLIntoLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadXMLStore)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each row names a benchmark and the baseline it is set against. Iterations(3) adds
    // "/iterations:3" to the registered names, so changing the count there means changing these
    // strings as well.
    BenchRatios::run({
        {"import 100,000 XML words and save", "BM_ImportXMLIntoLibrary/iterations:3",
         "BM_ReadXMLStore/iterations:3", 0},
        {"import 100,000 native words and save", "BM_ImportNativeIntoLibrary/iterations:3",
         "BM_ReadNativeStore/iterations:3", 0},
    });
    benchmark::Shutdown();
    return 0;
}
