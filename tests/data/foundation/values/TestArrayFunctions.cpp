/*
 * Checks list helpers for shuffling, picking, deep copying and splitting. Where an exact random
 * result is expected, FixedRandom replaces the global source of GMRandom, so the result can be
 * worked out from the draws, each reduced modulo the number of elements left to choose from. It
 * also counts the draws, which fixes how much of the random sequence a call uses up.
 */
#include "GMTestMain.h"
#include "foundation/values/ArrayFunctions.h"

#include <algorithm>
#include <numeric>

namespace {

// Puts a fixed sequence in place of the random source and counts the draws.
class FixedRandom
{
public:
    // The source keeps a pointer to this object, so the destructor has to take it out again before
    // m_values goes. The list must not be empty, since the draw number is taken modulo its size; a
    // list of one repeats its value.
    explicit FixedRandom(QList<int> values) : m_values(std::move(values))
    {
        GMRandom::setSource([this] { return m_values.at(m_draws++ % m_values.size()); });
    }
    ~FixedRandom() { GMRandom::reset(); }
    int draws() const { return m_draws; }

private:
    QList<int> m_values;
    int m_draws = 0;
};

} // namespace

class TestArrayFunctions : public QObject
{
    Q_OBJECT

private slots:
    void shuffledIndicesFollowTheSource_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("draws");
        QTest::addColumn<QList<int>>("indices");

        // 5 mod 3 = 2; 0 mod 2 = 0 of (0, 1); 7 mod 1 = 0 of (1).
        QTest::newRow("three") << 3 << QList<int>{5, 0, 7} << QList<int>{2, 0, 1};
        QTest::newRow("zeros keep the order") << 4 << QList<int>{0} << QList<int>{0, 1, 2, 3};
        // 3 mod 4 = 3, 2 mod 3 = 2, 1 mod 2 = 1, 0 mod 1 = 0: the last of those left each time.
        QTest::newRow("always the last") << 4 << QList<int>{3, 2, 1, 0} << QList<int>{3, 2, 1, 0};
        QTest::newRow("one") << 1 << QList<int>{12345} << QList<int>{0};
        QTest::newRow("empty") << 0 << QList<int>{1} << QList<int>{};
    }

    void shuffledIndicesFollowTheSource()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, draws);
        QFETCH(QList<int>, indices);

        FixedRandom random(draws);
        const QList<QString> list(count, QStringLiteral("x"));
        QCOMPARE(arrayWithShuffledIndices(list), indices);
        // One draw per element.
        QCOMPARE(random.draws(), count);
    }

    void shuffledArrayHoldsEveryElementOnce()
    {
        {
            // The draws give the indices 2, 0, 1, hence c, a, b. The inner block ends the fixed
            // source, so that the seeds below act on the real one.
            FixedRandom random({5, 0, 7});
            QCOMPARE(shuffledArray(QStringList{"a", "b", "c"}), (QStringList{"c", "a", "b"}));
        }
        // With the real source: a permutation, and the receiver unchanged.
        GMRandom::seed(42);
        QList<int> numbers(500);
        std::iota(numbers.begin(), numbers.end(), 0);
        const QList<int> original = numbers;
        QList<int> shuffled = shuffledArray(numbers);
        QCOMPARE(numbers, original);
        QVERIFY(shuffled != original);
        std::sort(shuffled.begin(), shuffled.end());
        QCOMPARE(shuffled, original);

        // Seeded alike, shuffled alike.
        GMRandom::seed(7);
        const QList<int> first = shuffledArray(original);
        GMRandom::seed(7);
        QCOMPARE(shuffledArray(original), first);
    }

    void randomObject()
    {
        {
            FixedRandom random({7});
            // 7 mod 3 = 1 picks b and 7 mod 1 = 0 the only element, which still costs a draw. The
            // leading :: is needed because the test method of the same name hides the function.
            QCOMPARE(::randomObject(QStringList{"a", "b", "c"}), QStringLiteral("b"));
            QCOMPARE(::randomObject(QStringList{"only"}), QStringLiteral("only"));
            QCOMPARE(random.draws(), 2);
        }
        FixedRandom random({7});
        // An empty list yields a default value, here an invalid QVariant or a null pointer,
        // without a draw.
        QVERIFY(!::randomObject(QVariantList()).isValid());
        QCOMPARE(::randomObject(QList<QObject *>()), nullptr);
        QCOMPARE(random.draws(), 0);
    }

    void deepMutableCopy()
    {
        const QVariantList inner{1, QStringLiteral("two")};
        const QVariantList original{QVariant(inner), QStringLiteral("three"), QVariantList{QVariantList{4}}};
        QVariantList copy = ::deepMutableCopy(original);
        QCOMPARE(copy, original);

        // toList returns a copy, so the changed list has to be written back into copy[0].
        QVariantList innerCopy = copy[0].toList();
        innerCopy.append(5);
        copy[0] = innerCopy;
        copy[1] = QStringLiteral("changed");
        QCOMPARE(original.at(0).toList(), inner);
        QCOMPARE(original.at(1).toString(), QStringLiteral("three"));
        QCOMPARE(::deepMutableCopy(QVariant(QStringLiteral("text"))), QVariant(QStringLiteral("text")));
        QVERIFY(::deepMutableCopy(QVariantList()).isEmpty());
    }

    void chunks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunkSizes");

        QTest::newRow("2 over 5") << 5 << 2 << QList<int>{2, 2, 1};
        QTest::newRow("5 over 5") << 5 << 5 << QList<int>{5};
        QTest::newRow("10 over 5") << 5 << 10 << QList<int>{5};
        QTest::newRow("1 over 3") << 3 << 1 << QList<int>{1, 1, 1};
        QTest::newRow("empty") << 0 << 3 << QList<int>{};
        QTest::newRow("size 0") << 4 << 0 << QList<int>{};
        QTest::newRow("negative size") << 4 << -2 << QList<int>{};
    }

    void chunks()
    {
        QFETCH(int, count);
        QFETCH(int, size);
        QFETCH(QList<int>, chunkSizes);

        QList<int> list(count);
        std::iota(list.begin(), list.end(), 0);
        const auto split = splitArrayInChunksOf(list, size);
        QList<int> sizes;
        QList<int> joined;
        for (const auto &chunk : split) {
            sizes.append(int(chunk.size()));
            joined += chunk;
        }
        QCOMPARE(sizes, chunkSizes);
        // A size of 0 or less gives no chunks, so there is nothing to join; for the other sizes
        // the chunks in order must rebuild the list.
        if (size > 0)
            QCOMPARE(joined, list);
    }
};

GM_TEST_MAIN(TestArrayFunctions)
#include "TestArrayFunctions.moc"
