/*
 * Puts a range of variants into a GMValueSlot and checks that type, validity, null-ness and value
 * come out unchanged after copy, assignment, move and take. The data function supplies the rows,
 * the test of the same base name runs once per row, and compareAsMade is the common measure. A
 * second test covers what is asked of a slot directly: which object it holds and whether it is
 * unloaded.
 */
#include "GMTestMain.h"
#include "store/GMManagedObjectID.h"
#include "store/GMObjectVariant.h"
#include "store/GMPersistentStore.h"
#include "store/GMValueSlot.h"

#include <QDateTime>
#include <QTimeZone>
#include <limits>

namespace {

// Read back as it was put in: the same type, the same null-ness, the same value.
void compareAsMade(const QVariant &read, const QVariant &made)
{
    QCOMPARE(read.isValid(), made.isValid());
    // The type is compared apart from the value because QVariant equates numbers of different
    // types: a qint16 of -7 read back as an int of -7 would pass the value comparison.
    QCOMPARE(read.metaType(), made.metaType());
    QCOMPARE(read.isNull(), made.isNull());
    QCOMPARE(read, made);
    // A null text and an empty one compare equal as variants, but are not the same value.
    if (made.metaType() == QMetaType::fromType<QString>())
        QCOMPARE(read.toString().isNull(), made.toString().isNull());
}

} // namespace

class TestGMValueSlot : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatWasPut_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("nothing") << QVariant();
        // Valid but null: the variant has a type and no value, so it must stay apart from both an
        // int of 0 and an invalid variant.
        QTest::newRow("a number of a type alone") << QVariant(QMetaType::fromType<int>());
        QTest::newRow("a text of a type alone") << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("zero") << QVariant(0);
        QTest::newRow("the largest 64-bit number") << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("the smallest 64-bit number") << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("a short") << QVariant::fromValue(qint16(-7));
        QTest::newRow("a float") << QVariant(1.5f);
        QTest::newRow("a double") << QVariant(-2.25e300);
        QTest::newRow("no") << QVariant(false);
        QTest::newRow("yes") << QVariant(true);
        QTest::newRow("a null text") << QVariant(QString());
        QTest::newRow("an empty text") << QVariant(QString(u""_qs));
        QTest::newRow("a text") << QVariant(u"Mädchen für alles"_qs);
        // The length is given because the bytes start with a zero, where a plain C string would
        // end.
        QTest::newRow("bytes") << QVariant(QByteArray("\0\1\2", 3));
        QTest::newRow("a date") << QVariant(QDateTime(QDate(2026, 12, 27), QTime(13, 9), QTimeZone::utc()));
        QTest::newRow("a list of numbers") << QVariant(QVariantList{1, u"two"_qs});
        QTest::newRow("no object") << variantOf(nullptr);
        QTest::newRow("a null object pointer")
            << QVariant::fromValue(static_cast<KZManagedObject *>(nullptr));
        // No object lives at this address: the pointer may be stored and compared, but not
        // followed.
        QTest::newRow("an object pointer")
            << QVariant::fromValue(reinterpret_cast<KZManagedObject *>(0x1000));
        QTest::newRow("an unloaded value") << QVariant::fromValue(GMUnloadedValue());
        QTest::newRow("object IDs") << QVariant::fromValue(QList<GMManagedObjectID>());
    }
    void readsBackWhatWasPut()
    {
        QFETCH(QVariant, value);
        const GMValueSlot slot(value);
        compareAsMade(slot.toVariant(), value);
        QCOMPARE(slot.isValid(), value.isValid());
        QCOMPARE(slot.isNull(), value.isNull());
        QCOMPARE(slot.metaType(), value.metaType());
        QCOMPARE(slot.toString(), value.toString());
        // QCOMPARE takes a null and an empty QString for equal, so null-ness is compared on its
        // own.
        QCOMPARE(slot.toString().isNull(), value.toString().isNull());
        QCOMPARE(slot.value<QString>().isNull(), value.value<QString>().isNull());

        // Copies are values of their own; a move or a take leaves the slot empty.
        GMValueSlot copy(slot);
        compareAsMade(copy.toVariant(), value);
        GMValueSlot assigned;
        assigned = copy;
        // Emptying the source must not reach the slot that was assigned from it.
        copy = QVariant();
        compareAsMade(assigned.toVariant(), value);
        QVERIFY(!copy.isValid());
        GMValueSlot moved(std::move(assigned));
        QVERIFY(!assigned.isValid());
        compareAsMade(moved.takeVariant(), value);
        QVERIFY(!moved.isValid());
        compareAsMade(slot.toVariant(), value);
    }

    void objectsAndUnloadedValuesAreSeenInPlace()
    {
        auto *object = reinterpret_cast<KZManagedObject *>(0x2000);
        QCOMPARE(objectIn(GMValueSlot(variantOf(object))), object);
        // The same number as the address above, but held as an int: the stored type decides, not
        // the bits.
        QCOMPARE(objectIn(GMValueSlot(QVariant(0x2000))), nullptr);
        QCOMPARE(objectIn(GMValueSlot()), nullptr);
        QVERIFY(GMStoreRow::isUnloaded(GMValueSlot(GMStoreRow::unloaded())));
        QVERIFY(!GMStoreRow::isUnloaded(GMValueSlot(QVariant(QString()))));
    }
};

GM_TEST_MAIN(TestGMValueSlot)
#include "TestGMValueSlot.moc"
