// Archiving a document's words: time must grow linearly with the number of words (the
// older package format keeps a whole document in one archive). The ratios set the largest
// archive beside one of a quarter as many words in the same run: linear is 4x.
#include "BenchRatios.h"
#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"

#include <benchmark/benchmark.h>

namespace {

QVariantList words(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        list.append(QVariantMap{{QStringLiteral("LernixSourceWord"), QStringLiteral("word %1").arg(i)},
                                {QStringLiteral("LernixTargetWord"), QStringLiteral("mot %1").arg(i)},
                                {QStringLiteral("LernixRight"), i % 7}});
    }
    return list;
}

void BM_ArchiveWords(benchmark::State &state)
{
    const QVariantList list = words(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GMKeyedArchiver::archivedData(list));
    state.SetComplexityN(state.range(0));
}

void BM_UnarchiveWords(benchmark::State &state)
{
    const QByteArray data = GMKeyedArchiver::archivedData(words(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(GMKeyedUnarchiver::unarchiveObject(data));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ArchiveWords)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnarchiveWords)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"archive 64,000 words against 16,000", "BM_ArchiveWords/64000", "BM_ArchiveWords/16000", 5.0},
        {"unarchive 64,000 words against 16,000", "BM_UnarchiveWords/64000", "BM_UnarchiveWords/16000", 5.0},
    });
    benchmark::Shutdown();
    return 0;
}
