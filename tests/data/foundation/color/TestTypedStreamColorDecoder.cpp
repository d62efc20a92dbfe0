/*
 * Tests the typed-stream colour decoder with streams built from adjustable parts. TypedStream
 * holds the byte order, class chain, colour space, type letters and component bytes; bytes() joins
 * them into one stream, so a test can change one field, or one byte of the result, and leave the
 * rest as it was. The tables separate accepted colours from refused data, the latter with the
 * error code expected for each. A last test cuts a valid stream at every possible length.
 */
#include "GMTestMain.h"
#include "foundation/color/TypedStreamColorDecoder.h"

#include <QtEndian>
#include <cmath>

namespace {

// Typed streams built byte by byte: header, the root type "@", the object with its class
// chain, the colour space as "c", the components under their type string, the end tag.
struct TypedStream
{
    // Set this before encoding components: tagged() reads it at once, while bytes() reads it later
    // for the header, and the two must agree.
    bool littleEndian = true;
    QList<QByteArray> classes{"NSColor", "NSObject"};
    int space = 1;
    QByteArray types = "ffff";
    QByteArray components;

    static QByteArray shared(const QByteArray &text)
    {
        // The length takes one byte, so this suits short texts; a length of 0x81 or more would
        // look like one of the tags.
        return QByteArray(1, char(0x84)) + char(text.size()) + text;
    }

    QByteArray tagged(float value) const
    {
        QByteArray bytes(5, '\0');
        bytes[0] = char(0x83);
        if (littleEndian)
            qToLittleEndian(value, bytes.data() + 1);
        else
            qToBigEndian(value, bytes.data() + 1);
        return bytes;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        out += char(4);
        out += char(11);
        out += littleEndian ? QByteArray("streamtyped") : QByteArray("typedstream");
        // The writer's system version 1000 as a two-byte integer.
        out += char(0x81);
        // 1000 is 0x03E8, so little-endian order puts e8 first and big-endian order 03.
        out += littleEndian ? QByteArray("\xe8\x03", 2) : QByteArray("\x03\xe8", 2);
        out += shared("@");
        out += char(0x84);
        // Each class is followed by its superclass: tag, name, a zero byte, then the next entry.
        // The 0x85 after the loop closes the chain in place of a further class.
        for (const QByteArray &name : classes)
            out += char(0x84) + shared(name) + char(0);
        out += char(0x85);
        out += shared("c") + char(space);
        out += shared(types) + components;
        out += char(0x86);
        return out;
    }
};

QByteArray rgb(const TypedStream &stream, float r, float g, float b, float a)
{
    return stream.tagged(r) + stream.tagged(g) + stream.tagged(b) + stream.tagged(a);
}

} // namespace

class TestTypedStreamColorDecoder : public QObject
{
    Q_OBJECT

private slots:
    void readsColors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<GMColor>("color");

        TypedStream calibrated;
        calibrated.components = rgb(calibrated, 0.25f, 0.5f, 0.75f, 0.5f);
        QTest::newRow("calibrated rgb") << calibrated.bytes() << GMColor::calibratedRGB(0.25, 0.5, 0.75, 0.5);

        TypedStream bigEndian;
        bigEndian.littleEndian = false;
        bigEndian.space = 2;
        bigEndian.components = rgb(bigEndian, 0.125f, 1.0f, 0.0f, 1.0f);
        QTest::newRow("big-endian device rgb") << bigEndian.bytes() << GMColor::deviceRGB(0.125, 1, 0, 1);

        TypedStream integral;
        integral.space = 2;
        // Whole-numbered components are written as plain small integers.
        integral.components = QByteArray("\x01\x00\x01\x01", 4);
        QTest::newRow("whole components") << integral.bytes() << GMColor::deviceRGB(1, 0, 1, 1);

        TypedStream white;
        white.space = 3;
        white.types = "ff";
        white.components = white.tagged(0.5f) + char(1);
        QTest::newRow("calibrated white") << white.bytes() << GMColor::calibratedWhite(0.5, 1);

        TypedStream deviceWhite = white;
        deviceWhite.space = 4;
        // White 0 as a plain byte, alpha 0.25 as a tagged float; the type letters "ff" come from
        // the copied stream.
        deviceWhite.components = char(0) + deviceWhite.tagged(0.25f);
        QTest::newRow("device white") << deviceWhite.bytes() << GMColor::deviceWhite(0, 0.25);

        TypedStream cmyk;
        cmyk.space = 5;
        cmyk.types = "fffff";
        // Cyan 0, magenta 1, yellow 0, black 0, alpha 1, which is RGB 1, 0, 1. The explicit length
        // is needed because the literal starts with a zero byte.
        cmyk.components = QByteArray("\x00\x01\x00\x00\x01", 5);
        QTest::newRow("cmyk as device rgb") << cmyk.bytes() << GMColor::deviceRGB(1, 0, 1, 1);

        TypedStream subclass = calibrated;
        // NSColor is the second class here, so the decoder has to look along the chain and not
        // just at the first name.
        subclass.classes = {"NSCalibratedRGBColor", "NSColor", "NSObject"};
        QTest::newRow("subclass of NSColor")
            << subclass.bytes() << GMColor::calibratedRGB(0.25, 0.5, 0.75, 0.5);

        QByteArray trailing = calibrated.bytes() + QByteArray("\x86\x86", 2);
        QTest::newRow("bytes after the colour") << trailing << GMColor::calibratedRGB(0.25, 0.5, 0.75, 0.5);
    }

    void readsColors()
    {
        QFETCH(QByteArray, data);
        QFETCH(GMColor, color);
        GMError error;
        QCOMPARE(GMColorFromTypedStreamData(data, &error), color);
        QVERIFY2(!error.isValid(), qPrintable(error.description()));
    }

    void rejectsWhatIsNoColor_data()
    {
        QTest::addColumn<QByteArray>("data");
        // In the rows below, 1 goes with a header that is not accepted, 2 with a root object or
        // colour space that is not accepted, 3 with contents that are broken or in an unsupported
        // form.
        QTest::addColumn<int>("code");

        TypedStream valid;
        valid.components = rgb(valid, 1, 0, 0, 1);
        const QByteArray bytes = valid.bytes();

        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("keyed archive") << QByteArray("bplist00\xd4\x01\x02", 11) << 1;
        QTest::newRow("other version") << QByteArray(1, char(5)) + bytes.mid(1) << 1;
        QByteArray signature = bytes;
        signature.replace("streamtyped", "streamtypes");
        QTest::newRow("other signature") << signature << 1;

        QByteArray integerRoot = bytes;
        // Index 18 is the root's type letter: 16 header bytes, the 0x84 tag and the length byte
        // come first.
        integerRoot[18] = 'i';
        QTest::newRow("root is no object") << integerRoot << 2;
        // Keeps everything up to the root type "@" and puts 0x85 where the object would start.
        QTest::newRow("nil root") << bytes.left(19) + char(0x85) << 2;
        TypedStream font = valid;
        font.classes = {"NSFont", "NSObject"};
        QTest::newRow("a font") << font.bytes() << 2;
        TypedStream named = valid;
        named.space = 6;
        QTest::newRow("named colour") << named.bytes() << 2;
        TypedStream noSpace = valid;
        noSpace.space = 0;
        QTest::newRow("colour space 0") << noSpace.bytes() << 2;

        TypedStream nan = valid;
        nan.components = rgb(nan, std::nanf(""), 0, 0, 1);
        QTest::newRow("not a number") << nan.bytes() << 3;
        TypedStream infinite = valid;
        infinite.components = rgb(infinite, 0, 0, 0, INFINITY);
        QTest::newRow("infinite alpha") << infinite.bytes() << 3;
        TypedStream fewTypes = valid;
        fewTypes.types = "fff";
        QTest::newRow("three components") << fewTypes.bytes() << 3;
        TypedStream doubles = valid;
        doubles.types = "dddd";
        QTest::newRow("double components") << doubles.bytes() << 3;
        QByteArray noEnd = bytes;
        noEnd.back() = char(0x85);
        QTest::newRow("no end of object") << noEnd << 3;
        TypedStream deep = valid;
        deep.classes.clear();
        // Twelve names, none of them exactly NSColor. The expected code is 3 and not the 2 of a
        // foreign class, so the depth has to be what causes the refusal.
        for (int i = 0; i < 12; ++i)
            deep.classes.append("NSColor" + QByteArray::number(i));
        QTest::newRow("class chain too deep") << deep.bytes() << 3;
        QByteArray classReference = bytes;
        // Index 20 is the tag that opens the first class, right after the object's own 0x84 at
        // index 19.
        classReference[20] = char(0x92);
        QTest::newRow("class by reference") << classReference << 3;
    }

    void rejectsWhatIsNoColor()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        GMError error;
        QVERIFY(!GMColorFromTypedStreamData(data, &error).isValid());
        QCOMPARE(error.domain(), QStringLiteral("GMTypedStreamDomain"));
        QCOMPARE(error.code(), code);
        QVERIFY(!error.localizedDescription().isEmpty());
    }

    // No prefix of a colour is a colour: every cut gives an error and reads no further.
    void everyCutIsAnError()
    {
        TypedStream stream;
        stream.littleEndian = false;
        stream.components = rgb(stream, 0.5f, 0.5f, 0.5f, 1);
        const QByteArray bytes = stream.bytes();
        // Stops one short of the full size, since the complete stream is a valid colour.
        for (qsizetype length = 0; length < bytes.size(); ++length) {
            GMError error;
            QVERIFY2(!GMColorFromTypedStreamData(bytes.left(length), &error).isValid(),
                     qPrintable(QString::number(length)));
            QVERIFY(error.isValid());
        }
    }
};

GM_TEST_MAIN(TestTypedStreamColorDecoder)
#include "TestTypedStreamColorDecoder.moc"
