/*
 * Checks the colour helpers in two directions: from hex values, fixed colours and JSON lists to
 * colours and back, and from typed-stream bytes to colours. The stream tests build their input
 * with typedStreamColor() and taggedFloat(), then feed it through data tables to the decoder;
 * several reject rows damage one valid stream in a single place. Array values are expected in
 * single precision, hence the float literals.
 */
#include "GMTestMain.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/color/TypedStreamColorDecoder.h"

namespace {

// A colour as the platform's older archiver wrote it (little-endian typed stream):
// the header, type "@", class NSColor < NSObject, type "c" with the colour space, then the
// components (whole numbers as small integers, others as tagged floats).
QByteArray typedStreamColor(char space, const QByteArray &types, const QByteArray &components)
{
    QByteArray data;
    data += QByteArray::fromHex("040b") + "streamtyped" + QByteArray::fromHex("81e803");
    data += QByteArray::fromHex("840140");
    // The byte before each name is its length, so a changed name must keep its seven letters or
    // this count must change with it.
    data += QByteArray::fromHex("848484") + char(7) + "NSColor" + char(0);
    data += QByteArray::fromHex("8484") + char(8) + "NSObject" + char(0) + QByteArray::fromHex("85");
    data += QByteArray::fromHex("840163") + space;
    // Count byte, type letters, then the values; "ffff" gives the count 4. The values are appended
    // unchecked, so the caller has to supply one per letter.
    data += QByteArray::fromHex("84") + char(types.size()) + types + components;
    data += QByteArray::fromHex("86");
    return data;
}

QByteArray taggedFloat(float value)
{
    QByteArray bytes(1, char(0x83));
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    return bytes;
}

} // namespace

class TestColorExtensions : public QObject
{
    Q_OBJECT

private slots:
    void hexColors()
    {
        const GMColor orange = colorWithHexColor(0xFF8000);
        QCOMPARE(orange.space(), GMColor::DeviceRGB);
        QCOMPARE(orange.component(0), 1.0);
        // 0x80 is 128, so green is 128/255. Compared as float because QCOMPARE's tolerance for
        // double is too tight for a value rounded to single precision.
        QCOMPARE(float(orange.component(1)), 128 / 255.0f);
        QCOMPARE(orange.component(2), 0.0);
        QCOMPARE(orange.alphaComponent(), 1.0);
        const GMColor halfBlack = colorWithHexColor(0, 0.5);
        QCOMPARE(halfBlack.component(0), 0.0);
        QCOMPARE(halfBlack.alphaComponent(), 0.5);
    }

    void fixedColors()
    {
        QCOMPARE(arrayFromRGBAComponents(gmSuccessColor()),
                 (QVariantList{160 / 255.0f, 207 / 255.0f, 160 / 255.0f, 1.0f}));
        QCOMPARE(arrayFromRGBAComponents(gmFailureColor()),
                 (QVariantList{187 / 255.0f, 107 / 255.0f, 108 / 255.0f, 1.0f}));
        // Compares addresses: each call has to return a reference to the same object, not an equal
        // copy.
        QCOMPARE(&gmSuccessColor(), &gmSuccessColor());
    }

    void componentArrays()
    {
        QCOMPARE(arrayFromRGBAComponents(colorWithWhite(0.5, 1.0)), (QVariantList{0.5f, 0.5f, 0.5f, 1.0f}));
        QCOMPARE(arrayFromRGBAComponents(GMColor::deviceRGB(0.25, 0.5, 0.75, 0.2)),
                 (QVariantList{0.25f, 0.5f, 0.75f, 0.2f}));
        QVERIFY(arrayFromRGBAComponents(GMColor()).isEmpty());
    }

    void json()
    {
        const GMColor color = GMColor::deviceRGB(0.1, 0.2, 0.3, 0.4);
        const QVariantList json = proxyForJson(color);
        QCOMPARE(json, (QVariantList{0.1f, 0.2f, 0.3f, 0.4f}));
        const GMColor back = colorFromJson(json);
        QCOMPARE(back.space(), GMColor::DeviceRGB);
        QCOMPARE(float(back.component(2)), 0.3f);
        QCOMPARE(proxyForJson(colorWithWhite(0.5, 1.0)), (QVariantList{0.5f, 0.5f, 0.5f, 1.0f}));

        QCOMPARE(colorFromJson(QVariant::fromValue(color)), color);
        // A list has to hold exactly four numbers: three or five are refused, and so is the text
        // "0", even though QVariant could convert it.
        QVERIFY(!colorFromJson(QVariantList{1, 0, 0}).isValid());
        QVERIFY(!colorFromJson(QVariantList{1, 0, 0, 1, 1}).isValid());
        QVERIFY(!colorFromJson(QVariantList{1, QStringLiteral("0"), 0, 1}).isValid());
        QVERIFY(!colorFromJson(QStringLiteral("red")).isValid());
        QVERIFY(!colorFromJson(QVariant()).isValid());
        QCOMPARE(colorFromJson(QVariantList{1, 0, 0, 1}), GMColor::deviceRGB(1, 0, 0, 1));
    }

    void typedStreamColors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<GMColor>("color");
        QTest::newRow("calibrated red") << typedStreamColor(1, "ffff", QByteArray::fromHex("01000001"))
                                        << GMColor::calibratedRGB(1, 0, 0, 1);
        // Mixes both encodings in one component list: 0.5 and 0.25 are tagged floats, 0 and 1 are
        // single bytes.
        QTest::newRow("device rgb with fractions")
            << typedStreamColor(2, "ffff",
                                taggedFloat(0.5f) + QByteArray::fromHex("00") + taggedFloat(0.25f) + char(1))
            << GMColor::deviceRGB(0.5, 0, 0.25, 1);
        QTest::newRow("calibrated white")
            << typedStreamColor(3, "ff", taggedFloat(0.75f) + char(1)) << GMColor::calibratedWhite(0.75, 1);
        QTest::newRow("device white")
            << typedStreamColor(4, "ff", QByteArray::fromHex("0001")) << GMColor::deviceWhite(0, 1);
    }

    void typedStreamColors()
    {
        QFETCH(QByteArray, data);
        QFETCH(GMColor, color);
        GMError error;
        QCOMPARE(GMColorFromTypedStreamData(data, &error), color);
        QVERIFY(!error.isValid());
        QCOMPARE(colorFromJson(data), color); // stored "ColorData" reaches the colour through JSON reading
    }

    void typedStreamRejects_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray valid = typedStreamColor(1, "ffff", QByteArray::fromHex("01000001"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("keyed archive") << QByteArray("bplist00\xd4\x01\x02", 11);
        // Loses the end tag and the last two components, leaving two values for four type letters.
        QTest::newRow("cut short") << valid.left(valid.size() - 3);
        QByteArray otherClass = valid;
        // Same length as the original name, so the length byte stays right and the class name
        // alone causes the refusal.
        otherClass.replace("NSColor", "NSFonts");
        QTest::newRow("not a colour") << otherClass;
        QTest::newRow("named colour") << typedStreamColor(6, "ffff", QByteArray::fromHex("01000001"));
        QByteArray missingEnd = valid;
        missingEnd.chop(1);
        QTest::newRow("no end of object") << missingEnd;
        QByteArray hugeString = valid;
        // Index 17 is the length byte of the root type: 2 leading bytes, 11 letters of signature,
        // 3 bytes of version and the 0x84 tag take indexes 0 to 16.
        hugeString[17] = char(0x82); // a type string length tag
        QTest::newRow("bad length") << hugeString;
    }

    void typedStreamRejects()
    {
        QFETCH(QByteArray, data);
        GMError error;
        QVERIFY(!GMColorFromTypedStreamData(data, &error).isValid());
        QVERIFY(error.isValid());
        QVERIFY(!error.localizedDescription().isEmpty());
    }
};

GM_TEST_MAIN(TestColorExtensions)
#include "TestColorExtensions.moc"
