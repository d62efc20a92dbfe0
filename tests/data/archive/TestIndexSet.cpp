/*
 * Checks how GMIndexSet turns indexes into sorted ranges, text and JSON lists, how edits merge and
 * split those ranges, and how LernixNSIndexValueTransformer carries a set to archive bytes and
 * back. The table-driven tests take their rows from the method of the same name ending in _data.
 * The transformer tests need the transformer registered under a name first, and they capture log
 * lines through GMLog's sink to see which refusals are reported.
 */
#include "GMTestMain.h"
#include "archive/GMIndexSet.h"
#include "archive/GMKeyedArchiver.h"
#include "archive/LernixNSIndexValueTransformer.h"
#include "foundation/log/GMLog.h"

class TestIndexSet : public QObject
{
    Q_OBJECT

private slots:
    void textForm_data()
    {
        QTest::addColumn<QList<qint64>>("indexes");
        QTest::addColumn<QString>("text");
        QTest::newRow("runs and singles") << QList<qint64>{1, 3, 4, 5, 9} << "1,3-5,9";
        QTest::newRow("one index") << QList<qint64>{7} << "7";
        QTest::newRow("a run of two") << QList<qint64>{0, 1} << "0-1";
        QTest::newRow("empty") << QList<qint64>{} << "";
        // Sorting and dropping the second 4 must give the same text as the first row, so the order
        // and repeats of the input leave no trace in the set.
        QTest::newRow("unsorted input") << QList<qint64>{9, 4, 3, 5, 1, 4} << "1,3-5,9";
    }

    void textForm()
    {
        QFETCH(QList<qint64>, indexes);
        QFETCH(QString, text);
        const GMIndexSet set = GMIndexSet::withIndexes(indexes);
        QCOMPARE(set.toString(), text);
        // Reading the text back must give an equal set, which also fixes that "0-1" and the empty
        // text are valid input.
        QCOMPARE(GMIndexSet::fromString(text), set);
    }

    void readsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("indexes");
        QTest::newRow("single") << "7" << QList<qint64>{7};
        QTest::newRow("range") << "2-4" << QList<qint64>{2, 3, 4};
        QTest::newRow("overlapping items") << "5,3-6,4" << QList<qint64>{3, 4, 5, 6};
        // Items that are empty or hold no number are skipped without spoiling their neighbours, so
        // "1,,2" still gives 1 and 2.
        QTest::newRow("empty items") << "1,,2" << QList<qint64>{1, 2};
        QTest::newRow("no number") << "x,3" << QList<qint64>{3};
        // A range whose end lies before its start adds nothing; the two ends are not swapped.
        QTest::newRow("backwards range") << "4-2" << QList<qint64>{};
    }

    void readsText()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, indexes);
        QCOMPARE(GMIndexSet::fromString(text).indexes(), indexes);
    }

    void jsonForm()
    {
        const GMIndexSet set = GMIndexSet::withIndexes({9, 1, 4, 3, 5});
        QCOMPARE(set.toJsonArray(), (QVariantList{qint64(1), qint64(3), qint64(4), qint64(5), qint64(9)}));
        QCOMPARE(GMIndexSet().toJsonArray(), QVariantList());
    }

    void editsKeepRangesApart()
    {
        // The second argument is a length, not an end: start 10 and length 5 cover 10 to 14.
        GMIndexSet set = GMIndexSet::withRange(10, 5);
        set.addRange(2, 3);
        set.addIndex(5);
        QCOMPARE(set.toString(), QStringLiteral("2-5,10-14"));
        // The added range covers 6 to 9 and closes the gap between 2-5 and 10-14. Touching ranges
        // must merge, so one range from 2 to 14 with 13 indexes remains.
        set.addRange(6, 4);
        QCOMPARE(set.ranges().size(), 1);
        QCOMPARE(set.count(), 13);
        set.removeIndex(8);
        QCOMPARE(set.toString(), QStringLiteral("2-7,9-14"));
        QVERIFY(set.contains(2) && set.contains(14) && !set.contains(8) && !set.contains(15));
        // A negative index, and a range that starts at the maximum and would run past it, leave
        // the set as it was.
        set.addIndex(-1);
        set.addRange(GMIndexSet::kMaximumIndex, 2);
        QCOMPARE(set.toString(), QStringLiteral("2-7,9-14"));
        // An empty set has no first index and answers with the largest qint64 instead, so callers
        // must test for that value before using it.
        QCOMPARE(GMIndexSet().firstIndex(), std::numeric_limits<qint64>::max());
    }

    void transformerRoundTrips_data()
    {
        QTest::addColumn<GMIndexSet>("set");
        QTest::newRow("empty") << GMIndexSet();
        QTest::newRow("labels") << GMIndexSet::withIndexes({0, 2, 3, 7});
        QTest::newRow("one range") << GMIndexSet::withRange(1, 6);
    }

    void transformerRoundTrips()
    {
        QFETCH(GMIndexSet, set);
        // As the model's attribute reaches it: by its registered name.
        GMValueTransformer::setValueTransformer(std::make_shared<LernixNSIndexValueTransformer>(),
                                                QStringLiteral("NSIndexTransformer"));
        const auto transformer =
            GMValueTransformer::valueTransformerForName(QStringLiteral("NSIndexTransformer"));
        QVERIFY(transformer && transformer->allowsReverseTransformation());
        // The set travels as a QVariant and must come out as binary property list bytes, not as
        // its text form.
        const QVariant data = transformer->transformedValue(QVariant::fromValue(set));
        QCOMPARE(data.metaType(), QMetaType::fromType<QByteArray>());
        QVERIFY(data.toByteArray().startsWith("bplist00"));
        const QVariant back = transformer->reverseTransformedValue(data);
        QCOMPARE(back.value<GMIndexSet>(), set);
    }

    void transformerRefusesOtherValues()
    {
        QStringList lines;
        GMLog::setSink([&lines](int, const QString &line) { lines.append(line); });
        const LernixNSIndexValueTransformer transformer;
        QVERIFY(!transformer.transformedValue(QVariant()).isValid());
        QVERIFY(!transformer.reverseTransformedValue(QVariant()).isValid());
        QVERIFY(!transformer.transformedValue(QStringLiteral("1,2")).isValid());
        QVERIFY(!transformer.reverseTransformedValue(qint64(3)).isValid());
        // Archived data of something else than an index set, and data that is no archive.
        QVERIFY(!transformer.reverseTransformedValue(GMKeyedArchiver::archivedData(QStringLiteral("x")))
                     .isValid());
        QVERIFY(!transformer.reverseTransformedValue(QByteArray("junk")).isValid());
        const GMIndexSet set(4);
        // A value that already is an index set passes through the reverse direction unchanged.
        QCOMPARE(transformer.reverseTransformedValue(QVariant::fromValue(set)).value<GMIndexSet>(), set);
        GMLog::setSink({});
        // Six values were refused but two lines are expected: null values and unusable bytes give
        // an invalid result silently, while a value of the wrong type is logged with its class.
        QCOMPARE(
            lines,
            (QStringList{
                QStringLiteral("[error] index value transformer can not transform back: class is QString"),
                QStringLiteral("[error] index value transformer can not transform: class is qlonglong")}));
    }
};

GM_TEST_MAIN(TestIndexSet)
#include "TestIndexSet.moc"
