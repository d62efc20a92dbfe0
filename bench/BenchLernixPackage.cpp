// Exporting a document of 100,000 words in 1,000 pages to the older ".lrnx" package (folder
// and zip) and opening that package again as a document (its store loads every word, then a
// fetch counts them), beside the keyed archive of the same words alone and its reading back.

#include "BenchRatios.h"
#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// The page size is their quotient, 100000 / 1000 = 100 words, so kWords must stay a multiple of
// kPages: a remainder would start pages beyond kPages.
constexpr int kWords = 100000;
constexpr int kPages = 1000;

// Members are built in the order declared and destroyed in reverse, so the context goes before the
// coordinator it points to, and the temporary folder exists before the package path is taken from
// it. Keep that order when adding members.
struct Document
{
    GMPersistentStoreCoordinator coordinator{GMDataModel::sharedModel()};
    GMManagedObjectContext context;
    GMData *document = nullptr;
    QTemporaryDir dir;
    QString package = dir.filePath(QStringLiteral("Bench.lrnx"));

    Document()
    {
        coordinator.addPersistentStore(GMInMemoryStoreType, {}, QUrl(), {});
        context.setPersistentStoreCoordinator(&coordinator);
        document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Bench"));
        document->setSourceLanguage(QStringLiteral("Deutsch"));
        document->setTargetLanguage(QStringLiteral("Français"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
        GMPage *page = nullptr;
        for (int i = 0; i < kWords; ++i) {
            // A new page starts at each multiple of 100, the first at i = 0, so page is set before
            // any word uses it. Word 250 falls on the page titled "Seite 2", whose number is 3,
            // since titles count from zero and page numbers from one. The word itself gets number
            // 50 (250 % 100) and label 5 (250 % 7).
            if (i % (kWords / kPages) == 0) {
                page = GMPage::insertNewObjectInContext(&context);
                page->setTitle(QStringLiteral("Seite %1").arg(i / (kWords / kPages)));
                page->setNumber(i / (kWords / kPages) + 1);
                page->setParent(root);
                page->setDocument(document);
            }
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("Quelle %1").arg(i));
            word->setTargetWord(QStringLiteral("cible %1, encore").arg(i));
            word->setComment(QStringLiteral("Kommentar %1").arg(i));
            word->setNumber(i % (kWords / kPages));
            word->setLabel(i % 7);
            word->setPage(page);
        }
        if (!context.save())
            qFatal("could not save the bench document");
        // The opening benchmark adds a store of this type, so registration has to come first; it
        // does, because that benchmark exports through document() before it opens anything.
        LernixAtomicStore::registerStore();
    }
};

Document &document()
{
    // Built on the first call and shared by the benchmarks after it, so they must leave the
    // document as they found it. The temporary folder is removed when this object is destroyed at
    // exit.
    static Document instance;
    return instance;
}

void reportMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, so 524288 gives 512 MB. It is the peak of the whole
    // process and never falls: a benchmark's figure includes the shared document and whatever ran
    // before it.
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void exportPackage(bool zip, const QString &destination)
{
    GMError error;
    if (!LernixExportOperation::exportDocument(document().document, QUrl::fromLocalFile(destination), zip,
                                               &error))
        qFatal("export failed: %s", qPrintable(error.description()));
}

void BM_ExportFolder(benchmark::State &state)
{
    // Builds the shared document before the timed loop; otherwise the first iteration would also
    // pay for creating 100,000 words.
    document();
    for (auto _ : state)
        exportPackage(false, document().package);
    reportMemory(state);
}

void BM_ExportZip(benchmark::State &state)
{
    document();
    const QString zip = document().dir.filePath(QStringLiteral("Bench.lrnx.zip"));
    for (auto _ : state)
        exportPackage(true, zip);
    reportMemory(state);
}

void BM_OpenPackage(benchmark::State &state)
{
    // Writes the package outside the timing, so this benchmark also works when a filter runs it
    // alone.
    exportPackage(false, document().package);
    for (auto _ : state) {
        // A new coordinator and context in each iteration make the store load again; their
        // destruction at the end of the body is timed too.
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        GMError error;
        if (!coordinator.addPersistentStore(LernixAtomicStore::storeType(), {},
                                            QUrl::fromLocalFile(document().package), {}, &error))
            qFatal("open failed: %s", qPrintable(error.description()));
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMFetchRequest request(QStringLiteral("Word"));
        if (context.countForFetchRequest(request) != kWords)
            qFatal("the package did not read back");
    }
    reportMemory(state);
}

// The same words as plain dictionaries.
QVariantList plainWords()
{
    QVariantList words;
    words.reserve(kWords);
    for (int i = 0; i < kWords; ++i)
        words.append(
            QVariantMap{{QStringLiteral("LernixSourceWord"), QStringLiteral("Quelle %1").arg(i)},
                        {QStringLiteral("LernixTargetWord"), QStringLiteral("cible %1, encore").arg(i)},
                        {QStringLiteral("LernixComment"), QStringLiteral("Kommentar %1").arg(i)},
                        {QStringLiteral("LernixLabel"), i % 7}});
    return words;
}

// The keyed archive of the same words as plain dictionaries: what the archive layer costs
// without the records and the store.
void BM_ArchiveWordsAlone(benchmark::State &state)
{
    const QVariantList words = plainWords();
    for (auto _ : state)
        benchmark::DoNotOptimize(GMKeyedArchiver::archivedData(words));
}

// That archive read back: what opening costs without the records and the store.
void BM_UnarchiveWordsAlone(benchmark::State &state)
{
    // The word list is a temporary, freed before the loop, so only the archive's bytes stay in
    // memory while it is read back.
    const QByteArray data = GMKeyedArchiver::archivedData(plainWords());
    for (auto _ : state)
        benchmark::DoNotOptimize(GMKeyedUnarchiver::unarchiveObject(data));
}

} // namespace

// A fixed count adds "/iterations:3" to the registered name, and the ratio rows in main look
// results up by that full name: change both together.
BENCHMARK(BM_ExportFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportZip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveWordsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnarchiveWordsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"export as a package folder", "BM_ExportFolder/iterations:3", "BM_ArchiveWordsAlone/iterations:3",
         0},
        {"export as a zipped package", "BM_ExportZip/iterations:3", "BM_ArchiveWordsAlone/iterations:3", 0},
        {"open the package, count its words", "BM_OpenPackage/iterations:3",
         "BM_UnarchiveWordsAlone/iterations:3", 0},
    });
    benchmark::Shutdown();
    return 0;
}
