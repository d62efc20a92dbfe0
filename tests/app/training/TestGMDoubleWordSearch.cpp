/*
 * Checks that GMDoubleWordSearch returns the positions of the words whose source or target text
 * also occurs at another position. The search takes one comparator for each side and two parallel
 * lists, and merges what it finds on both sides into one set. Results are held against lists
 * written by hand and against a plain comparison of every pair made with the same comparators. The
 * remaining tests cover settings read from the library, progress, cancelling and a search on
 * another thread.
 */
#include "TrainingTestMain.h"
#include "data/model/WordTestSupport.h"
#include "training/GMDoubleWordSearch.h"

#include <QThread>
#include <algorithm>
#include <memory>

// The double-word search: which listed words it marks, under the comparison a test uses.

namespace {

// Spaces keep their default. The articles are German and English together, because the same
// settings serve for either side.
LernixComparisonSettings lenientLanguage()
{
    LernixComparisonSettings settings;
    settings.caseSensitive = false;
    settings.accentSensitive = false;
    settings.punctuationSensitive = false;
    settings.determinents = {QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das"),
                             QStringLiteral("the")};
    return settings;
}

LernixSilentTester comparatorFor(const LernixComparisonSettings &settings)
{
    LernixSilentTester comparator;
    comparator.setLanguageSettings(settings);
    return comparator;
}

// A QSet has no fixed order, so positions are sorted before they are compared with a list.
QList<qsizetype> sorted(const QSet<qsizetype> &set)
{
    QList<qsizetype> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Every pair compared, as a test would compare a typed answer with a stored text.
QList<qsizetype> pairwiseDoubles(const LernixSilentTester &source, const LernixSilentTester &target,
                                 const QStringList &sources, const QStringList &targets)
{
    // Pass 0 goes through the sources, pass 1 through the targets, and both fill the same set: a
    // word found on both sides counts once, and one found on either side is enough.
    QSet<qsizetype> found;
    const LernixSilentTester *comparators[2] = {&source, &target};
    const QStringList *texts[2] = {&sources, &targets};
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < texts[pass]->size(); ++i) {
            // Empty texts are left out here and in the inner loop, so two empty texts are not
            // doubles of each other.
            if (texts[pass]->at(i).isEmpty())
                continue;
            // The tree of one text is made once and held against all later texts. Each pair is met
            // once and adds both positions, so 200 texts mean 19900 comparisons at most for a
            // side.
            const LernixVariantTree tree = comparators[pass]->fullGenericAnswerString(texts[pass]->at(i));
            for (qsizetype j = i + 1; j < texts[pass]->size(); ++j)
                if (!texts[pass]->at(j).isEmpty() &&
                    comparators[pass]->isGenericString(tree, texts[pass]->at(j)))
                    found << i << j;
        }
    return sorted(found);
}

} // namespace

class TestGMDoubleWordSearch : public QObject
{
    Q_OBJECT

private slots:
    // Only the source side changes between strict and lenient; targets are always compared
    // strictly. The expected positions are in ascending order, as sorted() returns them.
    void findsTheDoubles_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("lenientSource");
        QTest::addColumn<QList<qsizetype>>("expected");

        QTest::newRow("exact source")
            << QStringList{"Hund", "Katze", "Hund"} << QStringList{"dog", "cat", "hound"} << false
            << QList<qsizetype>{0, 2};
        QTest::newRow("case counts where the language says so")
            << QStringList{"Hund", "hund", "Katze"} << QStringList{"dog", "hound", "cat"} << false
            << QList<qsizetype>{};
        QTest::newRow("case ignored, third stays")
            << QStringList{"Hund", "hund", "Katze"} << QStringList{"dog", "hound", "cat"} << true
            << QList<qsizetype>{0, 1};
        QTest::newRow("accents ignored")
            << QStringList{"Mäuse", "Mause", "Maus"} << QStringList{"mice", "mouses", "mouse"} << true
            << QList<qsizetype>{0, 1};
        QTest::newRow("accents counted")
            << QStringList{"Mäuse", "Mause", "Maus"} << QStringList{"mice", "mouses", "mouse"} << false
            << QList<qsizetype>{};
        // "der Hund" loses its article and "Hund (m)" its bracket, so both come down to "Hund";
        // "die Katze" meets "Katze" in the same way. "Vogel" has no partner and stays out.
        QTest::newRow("determiners and parenthesised parts")
            << QStringList{"der Hund", "Hund (m)", "die Katze", "Katze", "Vogel"}
            << QStringList{"dog", "hound", "cat", "kitty", "bird"} << true << QList<qsizetype>{0, 1, 2, 3};
        // The sources all differ, so positions 0 and 2 can only come from "dog" on the target
        // side.
        QTest::newRow("target only, second pass")
            << QStringList{"Hund", "Katze", "Maus"} << QStringList{"dog", "cat", "dog"} << false
            << QList<qsizetype>{0, 2};
        // Positions 0 and 1 share a source, 0 and 2 share the target "car"; together they give all
        // three.
        QTest::newRow("synonym lists alike")
            << QStringList{"Auto/Wagen", "Auto/Wagen", "Auto"} << QStringList{"car", "automobile", "car"}
            << false << QList<qsizetype>{0, 1, 2};
        QTest::newRow("empty texts are no doubles")
            << QStringList{"", "", "x"} << QStringList{"", "", "y"} << false << QList<qsizetype>{};
        QTest::newRow("one word") << QStringList{"Hund"} << QStringList{"dog"} << false << QList<qsizetype>{};
        // A group may have more than two members: "a", "A", "a" and "á" are one word once case and
        // accents are ignored, while "b" and "c" stay out.
        QTest::newRow("three of a kind")
            << QStringList{"a", "b", "A", "a", "c", "á"} << QStringList{"1", "2", "3", "4", "5", "6"} << true
            << QList<qsizetype>{0, 2, 3, 5};
    }

    void findsTheDoubles()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, targets);
        QFETCH(bool, lenientSource);
        QFETCH(QList<qsizetype>, expected);
        const LernixSilentTester source =
            comparatorFor(lenientSource ? lenientLanguage() : LernixComparisonSettings());
        const LernixSilentTester target = comparatorFor(LernixComparisonSettings());
        const GMDoubleWordSearch search(source, target);
        // The progress callback may be empty. The result is an optional: a finished search holds a
        // set even when there are no doubles.
        const auto found = search.doubleWordsIn(sources, targets, GMCancellationFlag(), {});
        QVERIFY(found);
        QCOMPARE(sorted(*found), expected);
        // The same words as comparing every pair.
        QCOMPARE(sorted(*found), pairwiseDoubles(source, target, sources, targets));
    }

    // A longer list of near-misses: the lookup meets exactly the pairs the pairwise comparison does.
    void agreesWithComparingEveryPair()
    {
        QStringList sources;
        QStringList targets;
        const QStringList stems{"Hund",     "hund",      "der Hund", "Hünd", "Hund (m)", "Hund!",
                                "Katze",    "die Katze", "Kätze",    "Maus", "Mäuse",    "Haus",
                                "das Haus", "Haus (n)",  "Baum",     "baum"};
        // The step 7 has no common factor with the 16 stems, so every stem comes up. Each fifth
        // text stays bare and the others get a number: i = 0 gives "Hund", i = 1 gives "die
        // Katze1". Targets repeat after 97 rows, so "t0" stands at 0, 97 and 194.
        for (qsizetype i = 0; i < 200; ++i) {
            sources << stems.at((i * 7) % stems.size()) + (i % 5 == 0 ? QString() : QString::number(i % 13));
            targets << QStringLiteral("t%1").arg((i * 11) % 97);
        }
        for (bool lenient : {false, true}) {
            const LernixSilentTester source =
                comparatorFor(lenient ? lenientLanguage() : LernixComparisonSettings());
            const LernixSilentTester target = comparatorFor(lenientLanguage());
            const auto found = GMDoubleWordSearch(source, target).doubleWordsIn(sources, targets, {}, {});
            QVERIFY(found);
            const QList<qsizetype> expected = pairwiseDoubles(source, target, sources, targets);
            // Two empty lists would agree without proving anything.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(sorted(*found), expected);
        }
    }

    void languagesOfTheDocumentFromTheLibrary()
    {
        WordFixture fixture;
        // The language is looked up by its name in this context, so it has to be inserted and
        // named before setLanguage is called. Case and accents are switched off, which makes
        // "Hüte" and "hute" the same word.
        GMLanguage *german = GMLanguage::insertNewObjectInContext(fixture.stack.ctx());
        german->setName(QStringLiteral("Deutsch"));
        german->setCaseSensitive(false);
        german->setAccentSensitive(false);
        LernixSilentTester source(fixture.document);
        source.setLanguage(QStringLiteral("Deutsch"), fixture.stack.ctx());
        LernixSilentTester target(fixture.document);
        target.setLanguage(QStringLiteral("Klingonisch"), fixture.stack.ctx());
        const auto found = GMDoubleWordSearch(source, target)
                               .doubleWordsIn({"Hüte", "hute", "x", "y"}, {"a", "b", "Hat", "hat"}, {}, {});
        QVERIFY(found);
        // An unknown language makes everything matter: "Hat" and "hat" differ.
        QCOMPARE(sorted(*found), (QList<qsizetype>{0, 1}));
    }

    void progressRisesToOneInAThousandStepsAtMost()
    {
        QStringList texts;
        // Each number occurs twice, at i and at i + 1500, so all 3000 positions are doubles.
        for (int i = 0; i < 3000; ++i)
            texts << QString::number(i % 1500);
        QList<float> reports;
        const auto found = GMDoubleWordSearch(comparatorFor({}), comparatorFor({}))
                               .doubleWordsIn(texts, texts, {}, [&](float fraction) { reports << fraction; });
        QVERIFY(found);
        QCOMPARE(found->size(), qsizetype(3000));
        // Two passes over 3000 texts handle 6000 items, far more than the 1001 reports allowed, so
        // progress cannot be reported for each item.
        QVERIFY(reports.size() <= 1001);
        QVERIFY(std::is_sorted(reports.cbegin(), reports.cend()));
        QCOMPARE(reports.last(), 1.0f);
    }

    // Cancelled during the first pass: nothing is answered and the second pass never starts.
    void cancelledAnswersNothing()
    {
        QStringList texts;
        for (int i = 0; i < 2000; ++i)
            texts << QStringLiteral("same");
        GMCancellationFlag cancel;
        float last = 0;
        const auto found = GMDoubleWordSearch(comparatorFor({}), comparatorFor({}))
                               .doubleWordsIn(texts, texts, cancel, [&](float fraction) {
                                   // Both passes share one scale from 0 to 1. The flag is set from
                                   // inside the callback at 0.1, and a last report below 0.5 shows
                                   // that the first pass was never completed.
                                   last = fraction;
                                   if (fraction >= 0.1f)
                                       cancel.cancel();
                               });
        // No value at all means cancelled, which a caller can tell from an empty set meaning no
        // doubles.
        QVERIFY(!found);
        QVERIFY(last < 0.5f);
    }

    // Made on the main thread, searched on another, as the word list does.
    void searchesOnAnotherThread()
    {
        // Both comparators are temporaries that end with this statement, while the search is used
        // later on the worker.
        const GMDoubleWordSearch search(comparatorFor(lenientLanguage()), comparatorFor({}));
        std::optional<QSet<qsizetype>> found;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            found = search.doubleWordsIn({"der Hund", "Hund", "Katze"}, {"dog", "hound", "cat"}, {}, {});
        }));
        worker->start();
        // The worker writes the result and this thread reads it only after wait has returned, so
        // the two never touch it at the same time.
        QVERIFY(worker->wait(QDeadlineTimer(30000)));
        QVERIFY(found);
        QCOMPARE(sorted(*found), (QList<qsizetype>{0, 1}));
    }
};

GM_TRAINING_TEST_MAIN(TestGMDoubleWordSearch)
#include "TestGMDoubleWordSearch.moc"
