/*
 * Checks the reading of colours from HTML-style text and the way back to hex. One table drives
 * htmlName(): each row is parsed, and valid results are turned into hex again, so parser and
 * formatter are tested against each other. The remaining tests cover the bare hex reader, the
 * rounding of the formatter and the plain hex integer reader.
 */
#include "GMTestMain.h"
#include "foundation/color/ColorFunctions.h"

class TestColorFunctions : public QObject
{
    Q_OBJECT

private slots:
    void htmlName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("alpha");

        QTest::newRow("#fff") << "#fff" << true << "ffffff" << 1.0;
        QTest::newRow("bare six digits") << "FF0000" << true << "ff0000" << 1.0;
        QTest::newRow("bare three digits") << "0f0" << true << "00ff00" << 1.0;
        QTest::newRow("rgb") << "rgb(255,0,0)" << true << "ff0000" << 1.0;
        QTest::newRow("rgb with spaces") << "rgb( 0, 0, 255 )" << true << "0000ff" << 1.0;
        QTest::newRow("rgba") << "rgba(255,0,0,0.5)" << true << "ff0000" << 0.5;
        // The function name fixes the number of parts: rgba needs four, rgb three; no alpha is
        // filled in or dropped.
        QTest::newRow("rgba three parts") << "rgba(255,0,0)" << false << "" << 0.0;
        QTest::newRow("rgb four parts") << "rgb(1,2,3,4)" << false << "" << 0.0;
        QTest::newRow("keyword") << "aliceblue" << true << "f0f8ff" << 1.0;
        QTest::newRow("keyword mixed case") << "DeepSkyBlue" << true << "00bfff" << 1.0;
        QTest::newRow("grey spelling") << "lightgrey" << true << "d3d3d3" << 1.0;
        QTest::newRow("gray spelling") << "lightgray" << true << "d3d3d3" << 1.0;
        QTest::newRow("four digits with #") << "#ffff" << false << "" << 0.0;
        QTest::newRow("no keyword") << "notacolour" << false << "" << 0.0;
        QTest::newRow("empty") << "" << false << "" << 0.0;
        QTest::newRow("cyrillic word") << "красный" << false << "" << 0.0;
    }

    void htmlName()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, hex);
        QFETCH(double, alpha);

        const GMColor color = GMColorWithHTMLName(text);
        QCOMPARE(color.isValid(), valid);
        // Rows for refused text carry placeholders for hex and alpha, so nothing after this may
        // run for them.
        if (!valid)
            return;
        QCOMPARE(color.space(), GMColor::DeviceRGB);
        QCOMPARE(GMHtmlHexStringFromColor(color), hex);
        QCOMPARE(color.alphaComponent(), alpha);
    }

    void hexStringComponents()
    {
        const GMColor white = GMColorWithHexString(QStringLiteral("fff"));
        QCOMPARE(white.component(0), 1.0);
        QCOMPARE(white.component(1), 1.0);
        QCOMPARE(white.component(2), 1.0);

        const GMColor orange = GMColorWithHexString(QStringLiteral("ff8000"));
        // Each pair is divided by 255: "80" is 128. A three-digit form doubles its digits first,
        // so "f" above counts as "ff".
        QCOMPARE(orange.component(1), 128 / 255.0);
        QVERIFY(!GMColorWithHexString(QStringLiteral("ffff")).isValid());
        QVERIFY(!GMColorWithHexString(QString()).isValid());
    }

    void hexFromColor()
    {
        // Components are cut down, not rounded: 0.5 * 255 is 127.5, which becomes 127, or 7f.
        QCOMPARE(GMHtmlHexStringFromColor(GMColor::deviceWhite(0.5)), QStringLiteral("7f7f7f"));
        QCOMPARE(GMHtmlHexStringFromColor(GMColor::deviceRGB(1.0, 0.5, 0.0)), QStringLiteral("ff7f00"));
        QCOMPARE(GMHtmlHexStringFromColor(GMColor()), QString());
    }

    void integerValueFromHex()
    {
        QCOMPARE(IntegerValueFromHex(QStringLiteral("ff")), 255u);
        QCOMPARE(IntegerValueFromHex(QStringLiteral("0x1F")), 31u);
        // Unreadable and empty text give 0, so a caller can't tell them from a real zero.
        QCOMPARE(IntegerValueFromHex(QStringLiteral("zz")), 0u);
        QCOMPARE(IntegerValueFromHex(QString()), 0u);
    }
};

GM_TEST_MAIN(TestColorFunctions)
#include "TestColorFunctions.moc"
