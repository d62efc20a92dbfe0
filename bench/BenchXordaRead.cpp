// Reading an XML vocabulary file through its store: 200,000 words on one page beside the same
// words on 2,000 pages, and beside 20,000 words on one page. A page's word list must grow in
// constant time per word, so one long page costs what many short ones cost, and ten times the
// words cost about ten times the time.

#include "BenchRatios.h"
#include "interchange/xml/XordaAtomicStore.h"
#include "model/GMDataModel.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir instance;
    return instance;
}

QString vocabularyFile(int words, int pages)
{
    static std::map<std::pair<int, int>, QString> made;
    QString &path = made[{words, pages}];
    if (!path.isEmpty())
        return path;
    path = folder().filePath(QStringLiteral("Bench-%1-%2.xorda").arg(words).arg(pages));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("could not write the vocabulary file");
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Vocabulary sourceLanguage=\"Deutsch\" targetLanguage=\"English\">\n"
               "<Info><Title>Bench</Title></Info>\n<Root>\n");
    const int perPage = words / pages;
    for (int p = 0; p < pages; ++p) {
        file.write(QStringLiteral("<Page title=\"Seite %1\">\n").arg(p).toUtf8());
        for (int w = 0; w < perPage; ++w) {
            const int i = p * perPage + w;
            file.write(QStringLiteral("<Word sourceWord=\"Quelle %1\" targetWord=\"source %1\">"
                                      "<Comment>Kommentar %1</Comment></Word>\n")
                           .arg(i)
                           .toUtf8());
        }
        file.write("</Page>\n");
    }
    file.write("</Root>\n</Vocabulary>\n");
    XordaAtomicStore::registerStore();
    return path;
}

void BM_ReadXML(benchmark::State &state)
{
    const QString path = vocabularyFile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        if (!coordinator.addPersistentStore(XordaAtomicStore::storeType(), {}, QUrl::fromLocalFile(path), {}))
            qFatal("the vocabulary file did not read");
    }
}

} // namespace

BENCHMARK(BM_ReadXML)
    ->Args({200000, 1})
    ->Args({200000, 2000})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"200,000 words: 1 page / 2,000 pages", "BM_ReadXML/200000/1/iterations:3",
         "BM_ReadXML/200000/2000/iterations:3", 1.5},
        {"1 page: 200,000 / 20,000 words", "BM_ReadXML/200000/1/iterations:3",
         "BM_ReadXML/20000/1/iterations:3", 12.0},
    });
    benchmark::Shutdown();
    return 0;
}
