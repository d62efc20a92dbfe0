// Answer comparison over 100,000 generated pairs of typed and expected answers, the expected
// ones with synonyms and, half of them, a comment, under a language in which case, accents and
// punctuation do not matter. In the first set every expected answer also has an optional article
// and a parenthesised gender mark, which make comparison do the most work. About two thirds of
// the typed answers are right. The ratios set each figure beside plain folded equality of the
// same pairs in the same run: case, accents and punctuation dropped, each synonym compared.

#include "BenchRatios.h"
#include "foundation/values/GMRandom.h"
#include "training/LernixAnswerComparator.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kPairCount = 100000;
// The comparisons of one test: one typed answer per word.
constexpr qsizetype kTestWordCount = 1000;

struct AnswerPair
{
    QString typed;
    QString expected;
};

QString generatedWord()
{
    static const QStringList syllables{"ka",  "me", "ro", "lu",  "sch", "ber", "tä", "ni",  "gö", "dra",
                                       "fel", "ün", "os", "pri", "zé",  "wal", "mo", "the", "xi", "ha"};
    QString word;
    const int count = 2 + GMRandom::next() % 3;
    for (int i = 0; i < count; ++i)
        word += syllables.at(GMRandom::next() % syllables.size());
    word[0] = word.at(0).toUpper();
    return word;
}

// "die Kamero (f)/Lunibe; comment" (or "Kamero/Lunibe; comment") and a typed answer that is
// right in one of the ways a user gets it right, or wrong.
AnswerPair generatedPair(bool articles)
{
    static const QStringList articleWords{"der", "die", "das"};
    static const QStringList genders{"(m)", "(f)", "(n)"};
    const QString first = generatedWord();
    const QString second = generatedWord();
    const int article = GMRandom::next() % 3;
    const QString articlePrefix = articles ? articleWords.at(article) + u' ' : QString();
    QString expected =
        articlePrefix + first + (articles ? u' ' + genders.at(article) : QString()) + u'/' + second;
    if (GMRandom::next() % 2)
        expected += QStringLiteral("; ") + generatedWord().toLower() + u' ' + generatedWord().toLower();

    switch (GMRandom::next() % 6) {
    case 0:
        return {first, expected};
    case 1:
        return {articlePrefix + first.toUpper(), expected};
    case 2:
        return {second.toLower() + u'!', expected};
    case 3:
        return {first + u'/' + second, expected};
    case 4:
        return {generatedWord(), expected};
    default:
        return {first + u'/' + generatedWord(), expected};
    }
}

const QList<AnswerPair> &pairs(bool articles)
{
    const auto generate = [](bool withArticles) {
        GMRandom::seed(22);
        QList<AnswerPair> list;
        list.reserve(kPairCount);
        for (qsizetype i = 0; i < kPairCount; ++i)
            list.append(generatedPair(withArticles));
        return list;
    };
    static const QList<AnswerPair> withArticles = generate(true);
    static const QList<AnswerPair> plain = generate(false);
    return articles ? withArticles : plain;
}

LernixAnswerComparator comparator()
{
    LernixTesterSettings settings;
    settings.useSynonymSeparator = true;
    settings.synonymSeparator = QStringLiteral("/");
    settings.useCommentsSeparator = true;
    settings.commentsSeparator = QStringLiteral(";");
    LernixAnswerComparator result(settings);
    LernixComparisonSettings german;
    german.caseSensitive = false;
    german.accentSensitive = false;
    german.punctuationSensitive = false;
    german.determinents = {QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das")};
    result.setLanguageSettings(german, 0);
    return result;
}

void compare(benchmark::State &state, bool articles, qsizetype count)
{
    const QList<AnswerPair> &list = pairs(articles);
    const LernixAnswerComparator tester = comparator();
    qsizetype right = 0;
    for (auto _ : state) {
        right = 0;
        for (qsizetype i = 0; i < count; ++i)
            right += tester.isAnswer(list.at(i).typed, list.at(i).expected) ? 1 : 0;
        benchmark::DoNotOptimize(right);
    }
    state.counters["right"] = double(right);
    state.counters["per comparison"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CompareAllPairs(benchmark::State &state)
{
    compare(state, true, kPairCount);
}

void BM_CompareOneTest(benchmark::State &state)
{
    compare(state, true, kTestWordCount);
}

void BM_CompareAllPairsWithoutArticles(benchmark::State &state)
{
    compare(state, false, kPairCount);
}

void BM_CompareOneTestWithoutArticles(benchmark::State &state)
{
    compare(state, false, kTestWordCount);
}

// What a wrong answer costs besides: its tree against the answers of every word of the test.
void BM_NoteWordSearch(benchmark::State &state)
{
    const QList<AnswerPair> &list = pairs(true);
    const LernixAnswerComparator tester = comparator();
    qsizetype found = 0;
    for (auto _ : state) {
        const LernixVariantTree tree = tester.fullGenericAnswerString(list.at(4).typed);
        found = 0;
        for (qsizetype i = 0; i < kTestWordCount; ++i)
            found += tester.isGenericStringEqualToWord(tree, list.at(i).expected) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["per word"] = benchmark::Counter(
        double(kTestWordCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Case folded, without marks and punctuation: the least work a comparison of the language does.
QString folded(QStringView text)
{
    QString result;
    for (const QChar c : text.toString().normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing && !c.isPunct() && !c.isSpace())
            result.append(c.toCaseFolded());
    }
    return result;
}

void BM_PlainCompareOneTest(benchmark::State &state)
{
    const QList<AnswerPair> &list = pairs(true);
    qsizetype right = 0;
    for (auto _ : state) {
        right = 0;
        for (qsizetype i = 0; i < kTestWordCount; ++i) {
            const QString typed = folded(list.at(i).typed);
            const QStringView answers = QStringView(list.at(i).expected).split(u';').front();
            for (const QStringView synonym : answers.split(u'/')) {
                if (folded(synonym) == typed) {
                    ++right;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(right);
    }
    state.counters["right"] = double(right);
}

} // namespace

BENCHMARK(BM_CompareAllPairs)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_CompareOneTest)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_CompareAllPairsWithoutArticles)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_CompareOneTestWithoutArticles)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_NoteWordSearch)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_PlainCompareOneTest)->Unit(benchmark::kMillisecond)->MinTime(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchRatios::run({
        {"1,000 comparisons of a test", "BM_CompareOneTest/min_time:5.000",
         "BM_PlainCompareOneTest/min_time:5.000", 0},
        {"the same without articles", "BM_CompareOneTestWithoutArticles/min_time:5.000",
         "BM_PlainCompareOneTest/min_time:5.000", 0},
        {"note words among 1,000 words", "BM_NoteWordSearch/min_time:5.000",
         "BM_PlainCompareOneTest/min_time:5.000", 0},
    });
    benchmark::Shutdown();
    return 0;
}
