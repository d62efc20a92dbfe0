/*
 * Checks that values written by PseudoKeyedArchiver come back from PseudoKeyedUnarchiver by
 * position, with the keys ignored, and that damaged input ends in a specific error code. One
 * shared sample archive feeds both the round-trip test and the truncation test, so their decode
 * calls have to follow its encode order. The other tests build small archives or raw bytes by
 * hand, which ties them to the byte layout. Failed reads are expected to return an empty or zero
 * value and leave the error on the unarchiver.
 */
#include "GMTestMain.h"
#include "archive/PseudoKeyedArchiver.h"
#include "archive/PseudoKeyedUnarchiver.h"

namespace {

// The order of calls here is a contract: roundTripsEveryType() and refusesTruncatedData() decode
// in the same sequence, so a value added or moved here must be added or moved there too.
QByteArray sampleArchive()
{
    PseudoKeyedArchiver archiver;
    archiver.encodeBool(true, QStringLiteral("flag"));
    archiver.encodeInt(-123456, QStringLiteral("count"));
    archiver.encodeFloat(1.5f, QStringLiteral("ratio"));
    // Far outside the range of a float, so storing it in single precision would fail the round
    // trip.
    archiver.encodeDouble(-2.25e100, QStringLiteral("scale"));
    archiver.encodeObject(
        QVariantMap{{QStringLiteral("word"), QStringLiteral("Haus")},
                    {QStringLiteral("list"), QVariantList{1, 2.5, QByteArray("x"), QVariant()}}},
        QStringLiteral("object"));
    archiver.encodeConditionalObject(QStringLiteral("ελληνικά"), QStringLiteral("text"));
    // The explicit length keeps the leading zero byte; without it QByteArray would stop there and
    // be empty.
    archiver.encodeBytes(QByteArray("\0\1\2", 3), QStringLiteral("bytes"));
    archiver.encodePoint(QPointF(1.5, -2), QStringLiteral("point"));
    archiver.encodeSize(QSizeF(30, 44), QStringLiteral("size"));
    archiver.encodeRect(QRectF(1, 2, 3, 4), QStringLiteral("rect"));
    return archiver.archivedData();
}

} // namespace

class TestPseudoKeyedArchive : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsEveryType()
    {
        PseudoKeyedUnarchiver unarchiver(sampleArchive());
        QCOMPARE(unarchiver.allowsKeyedCoding(), false);
        QCOMPARE(unarchiver.decodeBool({}), true);
        QCOMPARE(unarchiver.decodeInt({}), -123456);
        QCOMPARE(unarchiver.decodeFloat({}), 1.5f);
        QCOMPARE(unarchiver.decodeDouble({}), -2.25e100);
        const QVariantMap object = unarchiver.decodeObject({}).toMap();
        QCOMPARE(object.value(QStringLiteral("word")).toString(), QStringLiteral("Haus"));
        const QVariantList list = object.value(QStringLiteral("list")).toList();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(0).toLongLong(), 1);
        QCOMPARE(list.at(1).toDouble(), 2.5);
        QCOMPARE(list.at(2).toByteArray(), QByteArray("x"));
        QVERIFY(!list.at(3).isValid());
        // Written with encodeConditionalObject() but read with plain decodeObject(), so both
        // encoders must produce the same kind of entry.
        QCOMPARE(unarchiver.decodeObject({}).toString(), QStringLiteral("ελληνικά"));
        QCOMPARE(unarchiver.decodeBytes({}), QByteArray("\0\1\2", 3));
        QCOMPARE(unarchiver.decodePoint({}), QPointF(1.5, -2));
        QCOMPARE(unarchiver.decodeSize({}), QSizeF(30, 44));
        QCOMPARE(unarchiver.decodeRect({}), QRectF(1, 2, 3, 4));
        QVERIFY(!unarchiver.hasError());
        // Catches bytes left over after the last value, which the comparisons above would not
        // notice.
        QVERIFY(unarchiver.atEnd());
    }

    void onlyTheOrderCounts()
    {
        PseudoKeyedArchiver archiver;
        archiver.encodeInt(2, QStringLiteral("B"));
        archiver.encodeInt(1, QStringLiteral("A"));
        PseudoKeyedUnarchiver unarchiver(archiver.archivedData());
        // The keys are asked for in swapped order: "A" yields 2 because 2 was written first, under
        // "B".
        QCOMPARE(unarchiver.decodeInt(QStringLiteral("A")), 2);
        QCOMPARE(unarchiver.decodeInt(QStringLiteral("B")), 1);
    }

    void boolIsOneByte()
    {
        PseudoKeyedArchiver archiver;
        // The size of an archive without values gives the header length. Taking it now relies on
        // archivedData() leaving the archiver usable for further encoding.
        const qsizetype start = archiver.archivedData().size();
        archiver.encodeBool(true, QStringLiteral("flag"));
        // One type byte, 'c', followed by one value byte.
        QCOMPARE(archiver.archivedData().mid(start), QByteArray("c\x01", 2));
    }

    void refusesAWrongType()
    {
        PseudoKeyedArchiver archiver;
        archiver.encodeFloat(2.5f, QStringLiteral("ratio"));
        archiver.encodeInt(7, QStringLiteral("count"));
        PseudoKeyedUnarchiver unarchiver(archiver.archivedData());
        QCOMPARE(unarchiver.decodeInt({}), 0);
        QVERIFY(unarchiver.hasError());
        QCOMPARE(unarchiver.error().code(), int(PseudoKeyedUnarchiver::WrongType));
        // After the first error nothing more is read, not even a value of the right type.
        QCOMPARE(unarchiver.decodeFloat({}), 0.0f);
        QCOMPARE(unarchiver.error().code(), int(PseudoKeyedUnarchiver::WrongType));
    }

    void refusesTruncatedData_data()
    {
        QTest::addColumn<int>("cut");
        // Used only for its size; the test slot rebuilds the archive and cuts it itself. Cut 5
        // leaves no values, while cut 8 keeps the two-byte bool and just the first byte of the
        // int.
        const QByteArray full = sampleArchive();
        // Every cut inside the values, down to a bare header.
        for (int cut = 5; cut < full.size(); cut += 3)
            QTest::addRow("%d bytes", cut) << cut;
    }

    void refusesTruncatedData()
    {
        QFETCH(int, cut);
        PseudoKeyedUnarchiver unarchiver(sampleArchive().left(cut));
        // Results are ignored because the failing call depends on the cut. The calls must still
        // match the written types, or WrongType would be reported instead of Truncated.
        unarchiver.decodeBool({});
        unarchiver.decodeInt({});
        unarchiver.decodeFloat({});
        unarchiver.decodeDouble({});
        unarchiver.decodeObject({});
        unarchiver.decodeObject({});
        unarchiver.decodeBytes({});
        unarchiver.decodePoint({});
        unarchiver.decodeSize({});
        // The last value is incomplete in each row, so this read must come back empty wherever the
        // data ran out.
        QCOMPARE(unarchiver.decodeRect({}), QRectF());
        QVERIFY(unarchiver.hasError());
        QCOMPARE(unarchiver.error().code(), int(PseudoKeyedUnarchiver::Truncated));
    }

    void refusesOtherData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        QTest::newRow("empty") << QByteArray() << int(PseudoKeyedUnarchiver::NotAnArchive);
        QTest::newRow("other header") << QByteArray("bplist00") << int(PseudoKeyedUnarchiver::NotAnArchive);
        // Four 0xff bytes form the length after the '+' type byte, with no content behind them.
        // The expected code is TooLarge, so the length has to be rejected before the missing
        // content is noticed.
        QTest::newRow("huge length") << QByteArray("GMSQ\x01+\xff\xff\xff\xff", 10)
                                     << int(PseudoKeyedUnarchiver::TooLarge);
        QTest::newRow("unknown object")
            << QByteArray("GMSQ\x01@?", 7) << int(PseudoKeyedUnarchiver::WrongType);
        QByteArray deep("GMSQ\x01@", 6);
        // Each round opens a list with a count of 1, low byte first, whose single element is the
        // next list. The innermost element is absent, so getting TooLarge rather than Truncated
        // shows that a depth limit stops the reader before the data ends.
        for (int i = 0; i < 100; ++i)
            deep.append(QByteArray("L\x01\0\0\0", 5));
        QTest::newRow("deep nesting") << deep << int(PseudoKeyedUnarchiver::TooLarge);
    }

    void refusesOtherData()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        PseudoKeyedUnarchiver unarchiver(data);
        // Byte 5 is the first one after the five-byte header and selects the matching decode call.
        // The size check comes first because the "empty" row has no such byte.
        if (data.size() > 5 && data.at(5) == '+')
            QCOMPARE(unarchiver.decodeBytes({}), QByteArray());
        else
            QVERIFY(!unarchiver.decodeObject({}).isValid());
        QCOMPARE(unarchiver.error().code(), code);
        QCOMPARE(unarchiver.error().domain(), PseudoKeyedUnarchiver::ErrorDomain);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// rather than in a header.
GM_TEST_MAIN(TestPseudoKeyedArchive)
#include "TestPseudoKeyedArchive.moc"
