/*
 * Checks which words a preset picks for a test, how many and in what order, and the texts it gives
 * for that choice. Before each test function and each data row, a fresh database is filled from
 * one table of eight words on three pages, the first two of them selected. The tests set filters
 * on the preset under a fixed clock and compare its words with those the table implies. The last
 * ones cover texts and the delayed reset of cached results. The dates are laid around one fixed
 * moment, so changing a row can shift the expected lists of several tests.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "foundation/threads/GMClock.h"
#include "store/GMKeyValueObserving.h"

#include <QTemporaryDir>
#include <limits>

namespace {

// Uses the system's time zone, so an hour of 0 is local midnight, which is where the day, week and
// month limits below fall.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Wednesday afternoon; tests run in Europe/Berlin.
const QDateTime kNow = local(2026, 12, 16, 15, 0);

struct WordSpec
{
    // A single digit follows the w, so plain string sorting gives the order of the table.
    const char *name;
    int page; // 0 and 1 selected, 2 not
    // 1 counts as flagged, 0 as not flagged.
    int mark;
    // The tests ask for label n with index n + 1, because index 0 is taken by the flag.
    int label;
    // A null date means never answered; such a word passes each age limit and is due for review.
    QDateTime lastAnswered;
    double persistentDifficulty;
    int right;
    int wrong;
};

// Difficulty = wrong / 2 + persistent part - right, with the default right ratio.
const QList<WordSpec> &wordSpecs()
{
    // The rows sit close to the limits under test. w4 lies exactly on the two-week limit, w6
    // exactly on the three-month one. w7 has the highest difficulty, 3.0, so it would lead a "most
    // difficult" list if the page filter let it through. For w8 the formula gives 2 / 2 + 0.0 - 1
    // = 0.0.
    static const QList<WordSpec> specs = {
        {"w1", 0, 1, 2, {}, 2.0, 0, 0},                          // 2.0, never answered
        {"w2", 0, 1, 0, local(2026, 12, 16, 10, 0), 1.0, 3, 2},  // -1.0, due in two days
        {"w3", 0, 0, 2, local(2026, 12, 15, 23, 59), 0.5, 0, 0}, // 0.5, due after 36 minutes
        {"w4", 1, 0, 0, local(2026, 12, 3), 1.5, 0, 0},          // exactly 13 days before today
        {"w5", 1, 1, 5, local(2026, 11, 30, 12, 0), 0.0, 0, 0},  // last month
        {"w6", 1, 0, 1, local(2026, 10, 1), 0.0, 0, 0},          // start of the month two back
        {"w7", 2, 1, 2, {}, 3.0, 0, 0},                          // on the unselected page
        {"w8", 0, 0, 0, local(2026, 12, 16, 14, 59), 0.0, 1, 2}, // 0.0, answered a minute ago
    };
    return specs;
}

QStringList names(const QList<GMWord *> &words)
{
    // Keeps the order of the words, which the tests of the most difficult words rely on.
    QStringList list;
    for (GMWord *word : words)
        list.append(word->sourceWord());
    return list;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestWordsToTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the database is let go before its directory
    // is deleted.
    std::unique_ptr<ModelStack> m_stack;
    // This and the pointers below refer to objects made in the context of m_stack and are of no
    // use once it is reset.
    GMData *m_document = nullptr;
    GMPreset *m_preset = nullptr;
    QList<GMPage *> m_pages;

    // Goes from the document down to the words, then saves, so every test starts from stored
    // objects. The preset is added last and keeps its initial filter values; each test switches on
    // just what it needs.
    void buildFixture()
    {
        m_stack = std::make_unique<ModelStack>(m_dir.filePath(QStringLiteral("WordsToTest.sqlite")));
        GMManagedObjectContext *context = m_stack->ctx();
        m_document = GMData::insertNewObjectInContext(context);
        GMSettings *settings = GMSettings::insertNewObjectInContext(context);
        // The ratio the difficulties in the table are worked out with: w2 has 2 wrong answers, so
        // 2 / 2 + 1.0 - 3 = -1.0.
        settings->setFloat(2.0f, QStringLiteral("LXPrefsRightRatio"));
        settings->setFloat(50.0f, QStringLiteral("reviewLearningFactor"));
        settings->setFloat(50.0f, QStringLiteral("reviewTrainingFactor"));
        m_document->setSettings(settings);
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setDocument(m_document);
        m_document->setRootChapter(root);
        m_pages.clear();
        for (int p = 0; p < 3; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Page %1").arg(p + 1));
            page->setNumber(p + 1);
            page->setParent(root);
            page->setDocument(m_document);
            // Pages 0 and 1 are selected, page 2 is not. selectedPages() names the same two and
            // must be changed along with this.
            page->setSelected(p < 2);
            m_pages.append(page);
        }
        for (const WordSpec &spec : wordSpecs()) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QString::fromLatin1(spec.name));
            word->setPage(m_pages[spec.page]);
            word->setMark(spec.mark);
            word->setLabel(spec.label);
            word->setLastAnswered(spec.lastAnswered);
            word->setPersistentDifficulty(spec.persistentDifficulty);
            word->setRight(spec.right);
            word->setWrong(spec.wrong);
            // Has to follow the setters above, since the difficulty is worked out from the right,
            // wrong and persistent values.
            word->calculateDifficulty();
        }
        m_preset = GMPreset::insertNewObjectInContext(context);
        m_preset->setDocument(m_document);
        // On failure this returns from the helper only, but Qt Test then skips the test function
        // because init() has failed.
        QVERIFY(context->save());
    }

    QList<GMPage *> selectedPages() const { return {m_pages[0], m_pages[1]}; }

private slots:
    void init()
    {
        // m_dir lasts as long as the test object, so the file of the previous test or row is still
        // there and its words would be added to the new ones.
        QFile::remove(m_dir.filePath(QStringLiteral("WordsToTest.sqlite")));
        buildFixture();
    }
    void cleanup()
    {
        // The pointers are cleared before the stack that owns the context goes, so none is left
        // dangling between tests.
        m_preset = nullptr;
        m_document = nullptr;
        m_pages.clear();
        m_stack.reset();
    }

    void filtersSelectExactlyTheExpectedWords_data()
    {
        QTest::addColumn<bool>("wholeDocument");
        QTest::addColumn<bool>("testMarked");
        // Index 0 asks for flagged words, index n + 1 for label n. The set counts only when
        // testMarked is true.
        QTest::addColumn<QList<qint64>>("labels");
        QTest::addColumn<int>("oldUnit"); // -1: no old-words filter
        QTest::addColumn<int>("oldNumber");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QStringList>("expected");

        const QList<qint64> none;
        QTest::newRow("selected pages") << false << false << none << -1 << 0 << false
                                        << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w8"};
        QTest::newRow("whole document") << true << false << none << -1 << 0 << false
                                        << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"};
        QTest::newRow("flagged") << false << true << QList<qint64>{0} << -1 << 0 << false
                                 << QStringList{"w1", "w2", "w5"};
        // The flag and the labels are joined with AND: w3 has label 2 but no flag, w5 has the flag
        // but label 5, so w1 alone is left.
        QTest::newRow("flagged and label 2")
            << false << true << QList<qint64>{0, 3} << -1 << 0 << false << QStringList{"w1"};
        QTest::newRow("label 0") << false << true << QList<qint64>{1} << -1 << 0 << false
                                 << QStringList{"w2", "w4", "w8"};
        // Several labels are joined with OR: indexes 3 and 6 stand for labels 2 and 5.
        QTest::newRow("labels 2 and 5")
            << false << true << QList<qint64>{3, 6} << -1 << 0 << false << QStringList{"w1", "w3", "w5"};
        // An empty set with the filter switched on excludes nothing, so the list equals that of
        // the selected pages.
        QTest::newRow("no labels chosen") << false << true << none << -1 << 0 << false
                                          << QStringList{"w1", "w2", "w3", "w4", "w5", "w6", "w8"};
        // Age goes by calendar days, not by 24 hours: w3 was answered at 23:59 the day before,
        // only about 15 hours ago, and still counts. w2 and w8 were answered today and drop out.
        QTest::newRow("old: 1 day") << false << false << none << 0 << 1 << false
                                    << QStringList{"w1", "w3", "w4", "w5", "w6"};
        // Two weeks are 14 days with today as the first, so the limit is midnight on 3 December.
        // w4 lies exactly on it and is included.
        QTest::newRow("old: 2 weeks")
            << false << false << none << 1 << 2 << false << QStringList{"w1", "w4", "w5", "w6"};
        // The current month counts as the first, so the limit is 1 December: w5 from 30 November
        // is in, w4 from 3 December is out.
        QTest::newRow("old: 1 month")
            << false << false << none << 2 << 1 << false << QStringList{"w1", "w5", "w6"};
        // December, November and October make three months. The limit is 1 October, where w6 lies
        // and is still included.
        QTest::newRow("old: 3 months")
            << false << false << none << 2 << 3 << false << QStringList{"w1", "w6"};
        QTest::newRow("due for review")
            << false << false << none << -1 << 0 << true << QStringList{"w1", "w3", "w4", "w5", "w6"};
        // w2 is flagged too, but not due for another two days.
        QTest::newRow("flagged and due")
            << false << true << QList<qint64>{0} << -1 << 0 << true << QStringList{"w1", "w5"};
    }
    void filtersSelectExactlyTheExpectedWords()
    {
        QFETCH(bool, wholeDocument);
        QFETCH(bool, testMarked);
        QFETCH(QList<qint64>, labels);
        QFETCH(int, oldUnit);
        QFETCH(int, oldNumber);
        QFETCH(bool, review);
        QFETCH(QStringList, expected);

        GMScopedClock clock(kNow);
        m_preset->setTestMarked(testMarked);
        m_preset->setLabelsToTest(GMIndexSet::withIndexes(labels));
        m_preset->setTestOldWords(oldUnit >= 0);
        // Row value -1 only switches the filter off; it is raised to 0 here so that the enum never
        // gets a value outside its range.
        m_preset->setTestOldUnit(GMTestOldUnit(qMax(0, oldUnit)));
        m_preset->setTestOldNumber(oldNumber);
        m_preset->setTestWordsToReview(review);
        // No list at all means the whole document, which is not the same as an empty list.
        const auto pages = wholeDocument ? std::nullopt : std::optional(selectedPages());
        const auto words = m_preset->wordsToLearnInPages(pages);
        QVERIFY(words);
        // Sorted because the order is not part of this test; the expected lists are written in
        // sorted order.
        QCOMPARE(sorted(names(*words)), expected);
        // The count has its own method and must agree with the list for the same pages and
        // filters.
        QCOMPARE(m_preset->countOfWordsToLearnInPages(pages), expected.size());
    }

    // From a damaged or foreign preset: so far back that only words never answered qualify.
    void hugeOldWordNumbersLeaveTheNeverAnswered_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("number");
        const qint64 most = std::numeric_limits<qint32>::max();
        QTest::newRow("the most days a preset holds") << 0 << most;
        QTest::newRow("the most weeks") << 1 << most;
        QTest::newRow("the most months (not counted back one by one)") << 2 << most;
        // 120000 / 12 = 10000 years back from 2026, which is before year 1.
        QTest::newRow("ten thousand years of months") << 2 << qint64(120000);
    }
    void hugeOldWordNumbersLeaveTheNeverAnswered()
    {
        QFETCH(int, unit);
        QFETCH(qint64, number);
        GMScopedClock clock(kNow);
        m_preset->setTestOldWords(true);
        m_preset->setTestOldUnit(GMTestOldUnit(unit));
        m_preset->setTestOldNumber(number);
        const auto words = m_preset->wordsToLearnInPages(selectedPages());
        QVERIFY(words);
        // w6, the oldest answered word, must fall out as well, which leaves only the word without
        // a date.
        QCOMPARE(names(*words), QStringList{"w1"});
    }

    void limits_data()
    {
        // 0 takes any words, 1 the most difficult, 2 the first ones.
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("review");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("exactly"); // in order; empty: any words of the selection

        // By difficulty the order is w1 with 2.0, w4 with 1.5 and w3 with 0.5. w7 with 3.0 is
        // missing because its page is not passed in.
        QTest::newRow("3 most difficult") << 1 << 3 << false << 3 << QStringList{"w1", "w4", "w3"};
        QTest::newRow("2 most difficult of the due words") << 1 << 2 << true << 2 << QStringList{"w1", "w4"};
        // Zero and negative limits are raised to one, so a limited test is not left empty while
        // words match.
        QTest::newRow("limit 0 keeps one word") << 0 << 0 << false << 1 << QStringList();
        QTest::newRow("limit -5 keeps one word") << 0 << -5 << false << 1 << QStringList();
        QTest::newRow("limit above the words") << 0 << 20 << false << 7 << QStringList();
        QTest::newRow("first words") << 2 << 2 << false << 2 << QStringList();
        QTest::newRow("most difficult, limit 0") << 1 << 0 << false << 1 << QStringList{"w1"};
    }
    void limits()
    {
        QFETCH(int, what);
        QFETCH(int, number);
        QFETCH(bool, review);
        QFETCH(int, count);
        QFETCH(QStringList, exactly);

        GMScopedClock clock(kNow);
        m_preset->setTestLimit(true);
        m_preset->setTestLimitWhat(GMTestLimitWhat(what));
        m_preset->setTestLimitNumber(number);
        m_preset->setTestWordsToReview(review);
        const auto words = m_preset->wordsToLearnInPages(selectedPages());
        QVERIFY(words);
        QCOMPARE(words->size(), count);
        if (!exactly.isEmpty())
            QCOMPARE(names(*words), exactly);
        const QStringList selection{"w1", "w2", "w3", "w4", "w5", "w6", "w8"};
        const QStringList chosen = names(*words);
        for (const QString &name : chosen)
            QVERIFY2(selection.contains(name), qPrintable(name));
        // Putting the names in a set drops repeats, so an equal size proves that no word was
        // chosen twice.
        QCOMPARE(QSet<QString>(chosen.begin(), chosen.end()).size(), count);
    }

    void extraPredicateAndPageSubset()
    {
        GMScopedClock clock(kNow);
        m_preset->setTestMarked(true);
        m_preset->setLabelsToTest(GMIndexSet::withIndexes({0}));
        // Joined with AND, never OR.
        const auto extra = GMPredicate::format(QStringLiteral("label == 0"));
        // The flag alone gives w1, w2 and w5; of these only w2 has label 0. Joined with OR, w4 and
        // w8 would come in too.
        QCOMPARE(names(*m_preset->wordsToLearnInPages(selectedPages(), extra)), QStringList{"w2"});
        QCOMPARE(names(*m_preset->wordsToLearnInPages(QList<GMPage *>{m_pages[1]})), QStringList{"w5"});
        // An empty list of pages gives no words, whereas leaving the pages out would mean the
        // whole document.
        QCOMPARE(m_preset->countOfWordsToLearnInPages(QList<GMPage *>{}), 0);
    }

    void textsAndStartingWithoutSelectedPages()
    {
        GMScopedClock clock(kNow);
        for (GMPage *page : m_pages)
            page->setSelected(false);
        QVERIFY(!m_preset->canStartTest());
        QCOMPARE(m_preset->pageSelectionStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("0 pages selected"));
        // Nothing was cached, so a selection is seen at once.
        m_pages[0]->setSelected(true);
        QVERIFY(m_preset->canStartTest());
        // The first page holds w1, w2, w3 and w8, which makes four words.
        QCOMPARE(m_preset->pageSelectionStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("pages: 1 page selected and words: 4 words to test"));
        QCOMPARE(m_preset->wordsToTestStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("4 words to test"));
        m_preset->setTestMarked(true);
        m_preset->setLabelsToTest(GMIndexSet::withIndexes({0}));
        // Once a filter leaves words out, the text gives both numbers: w1 and w2 are flagged, out
        // of four.
        QCOMPARE(m_preset->wordsToTestStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("2 of 4 words to test"));
    }

    void textsForOneWord()
    {
        GMScopedClock clock(kNow);
        for (GMPage *page : m_pages)
            page->setSelected(false);
        GMPage *single = GMPage::insertNewObjectInContext(m_stack->ctx());
        single->setDocument(m_document);
        single->setParent(m_document->rootChapter());
        single->setSelected(true);
        GMWord *word = GMWord::insertNewObjectInContext(m_stack->ctx());
        word->setSourceWord(QStringLiteral("only"));
        word->setPage(single);
        QCOMPARE(m_preset->pageSelectionStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("pages: 1 page selected and words: 1 word to test"));
        m_preset->setTestMarked(true);
        m_preset->setLabelsToTest(GMIndexSet::withIndexes({0}));
        // The noun follows the total, not the number left: "0 of 1 word", not "words". The new
        // word was never flagged, so the filter drops it.
        QCOMPARE(m_preset->wordsToTestStringWithLimitPredicate(std::nullopt),
                 QStringLiteral("0 of 1 word to test"));
    }

    void aBurstOfChangesResetsTheCachesOnce()
    {
        GMScopedClock clock(kNow);
        // Asked first so that a result is cached before the changes begin.
        QVERIFY(m_preset->canStartTest());
        // Declared before the observation, so it outlives the callback that holds a reference to
        // it.
        QStringList announced;
        auto observation =
            GMObserveKey(m_preset, QString(), [&](KZManagedObject *, const QString &key, bool) {
                if (key == QLatin1String("canStartTest") || key == QLatin1String("pageSelectionString") ||
                    key == QLatin1String("descriptionAttributedString"))
                    announced.append(key);
            });
        m_preset->setTestLimit(true);
        m_preset->setTestLimitNumber(3);
        m_preset->setTestLimitNumber(4);
        // The setters only schedule the reset; nothing is announced until the event loop runs in
        // the wait below.
        QVERIFY(announced.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), 3000);
        // Leaves time for a further, unwanted reset to show up before the announcements are
        // counted.
        QTest::qWait(700);
        // One reset: the three caches emptied, then the description rebuilt.
        QCOMPARE(announced.mid(0, 3),
                 (QStringList{"descriptionAttributedString", "pageSelectionString", "canStartTest"}));
        // Three keys for the reset and up to three more for the rebuilding. A reset for each of
        // the three setter calls would give at least 9.
        QVERIFY(announced.size() <= 6);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
GM_TEST_MAIN(TestWordsToTest)
#include "TestWordsToTest.moc"
