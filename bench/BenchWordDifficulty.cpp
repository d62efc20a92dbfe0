// Word scheduling over a library of 200,000 words in 2,000 pages of one document: fetching
// computes each word's difficulty once, sorting and weighting then read the cache, and the
// review filter asks each word for its next review once.

#include "GMChapter.h"
#include "GMClock.h"
#include "GMData.h"
#include "GMDataModel.h"
#include "GMManagedObjectContext.h"
#include "GMPage.h"
#include "GMPersistentStoreCoordinator.h"
#include "GMSQLiteStore.h"
#include "GMSettings.h"
#include "GMWord.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 2000;
constexpr int kWordsPerPage = 100;

struct Library
{
    QTemporaryDir folder;
    QString path;

    Library()
    {
        path = folder.filePath(QStringLiteral("words.sqlite"));
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        GMSettings *settings = GMSettings::insertNewObjectInContext(&context);
        document->setSettings(settings);
        settings->setFloatForKey(2.0f, QStringLiteral("LXPrefsRightRatio"));
        settings->setFloatForKey(50.0f, QStringLiteral("reviewLearningFactor"));
        settings->setFloatForKey(50.0f, QStringLiteral("reviewTrainingFactor"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setDocument(document);
        document->setRootChapter(root);
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        int index = 0;
        for (int p = 0; p < kPages; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(&context);
            page->setParent(root);
            for (int w = 0; w < kWordsPerPage; ++w, ++index) {
                GMWord *word = GMWord::insertNewObjectInContext(&context);
                word->setSourceWord(QStringLiteral("source %1").arg(index));
                word->setTargetWord(QStringLiteral("target %1").arg(index));
                word->setRight(index % 7);
                word->setWrong(index % 5);
                word->setLastAnswered(start.addSecs(index * 37));
                word->setPage(page);
            }
        }
        context.save();
    }
};

Library &library()
{
    static Library shared;
    return shared;
}

struct OpenLibrary
{
    GMPersistentStoreCoordinator coordinator{GMDataModel::sharedModel()};
    GMManagedObjectContext context;
    OpenLibrary()
    {
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(library().path), {});
        context.setPersistentStoreCoordinator(&coordinator);
    }
};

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
