// The double-word search over a 50,000-word document: generated words of four to six
// syllables, a fifth of them with an article and a gender mark, under languages in which case,
// accents and punctuation do not matter; about one word in twenty is entered twice, written
// another way (capitals, an accent dropped, the article left out). The ratio sets the search
// beside the least a search for doubles does in the same run: every text folded (case, marks,
// punctuation and spaces dropped) and looked up in a hash of the texts before it.

#include "BenchRatios.h"
#include "foundation/values/GMRandom.h"
#include "training/GMDoubleWordSearch.h"

#include <QCoreApplication>
#include <QHash>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kWordCount = 50000;

QString doubleBenchWord()
{
    static const QStringList syllables{"ka",  "me", "ro", "lu",  "sch", "ber", "tä", "ni",  "gö", "dra",
                                       "fel", "ün", "os", "pri", "zé",  "wal", "mo", "the", "xi", "ha"};
    QString word;
    const int count = 4 + GMRandom::next() % 3;
    for (int i = 0; i < count; ++i)
        word += syllables.at(GMRandom::next() % syllables.size());
    word[0] = word.at(0).toUpper();
    return word;
}

struct DoubleBenchTexts
{
    QStringList sources;
    QStringList targets;
};

const DoubleBenchTexts &doubleBenchTexts()
{
    static const DoubleBenchTexts texts = [] {
        GMRandom::seed(62);
        DoubleBenchTexts generated;
        static const QStringList articles{"der ", "die ", "das "};
        static const QStringList genders{" (m)", " (f)", " (n)"};
        while (generated.sources.size() < kWordCount) {
            const QString word = doubleBenchWord();
            const int article = GMRandom::next() % 3;
            const bool withArticle = GMRandom::next() % 5 == 0;
            generated.sources << (withArticle ? articles.at(article) + word + genders.at(article) : word);
            generated.targets << doubleBenchWord().toLower();
            if (GMRandom::next() % 20 == 0 && generated.sources.size() < kWordCount) {
                generated.sources << word.toUpper();
                generated.targets << doubleBenchWord().toLower() + u'!';
            }
        }
        return generated;
    }();
    return texts;
}

LernixSilentTester doubleBenchComparator()
{
    LernixComparisonSettings lenient;
    lenient.caseSensitive = false;
    lenient.accentSensitive = false;
    lenient.punctuationSensitive = false;
    lenient.determinents = {QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das")};
    LernixSilentTester comparator;
    comparator.setLanguageSettings(lenient);
    return comparator;
}

void BM_DoubleWordSearch(benchmark::State &state)
{
    const DoubleBenchTexts &texts = doubleBenchTexts();
    const GMDoubleWordSearch search(doubleBenchComparator(), doubleBenchComparator());
    qsizetype found = 0;
    for (auto _ : state) {
        const auto doubles = search.doubleWordsIn(texts.sources, texts.targets, GMCancellationFlag(), {});
        found = doubles ? doubles->size() : -1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["doubles"] = double(found);
}

QString doubleBenchFolded(QStringView text)
{
    QString result;
    for (const QChar c : text.toString().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing && !c.isPunct() && !c.isSpace())
            result.append(c.toCaseFolded());
    return result;
}

void BM_PlainFoldedLookup(benchmark::State &state)
{
    const DoubleBenchTexts &texts = doubleBenchTexts();
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QStringList *list : {&texts.sources, &texts.targets}) {
            QHash<QString, qsizetype> seen;
            seen.reserve(list->size());
            for (qsizetype i = 0; i < list->size(); ++i) {
                const QString folded = doubleBenchFolded(list->at(i));
                if (seen.contains(folded))
                    ++found;
                else
                    seen.insert(folded, i);
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["doubles"] = double(found);
}

} // namespace

BENCHMARK(BM_DoubleWordSearch)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_PlainFoldedLookup)->Unit(benchmark::kMillisecond)->MinTime(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"doubles among 50,000 words", "BM_DoubleWordSearch/min_time:5.000",
         "BM_PlainFoldedLookup/min_time:5.000", 20},
    });
    benchmark::Shutdown();
    return 0;
}
