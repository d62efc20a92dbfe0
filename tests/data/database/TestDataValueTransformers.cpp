/*
 * Checks three value transformers: seconds to a minutes text and back, four numbers to a colour
 * and back, and a sync status text that comes from a callback. The first test fetches them by name
 * after GMRegisterDataValueTransformers has filled the registry; the others build a transformer
 * directly and need no registration. Each _data function supplies the rows for the test of the
 * same name.
 */
#include "DatabaseTestSupport.h"
#include "GMTestMain.h"
#include "database/DataValueTransformers.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/color/GMColor.h"
#include "foundation/color/GMNSColorToArrayTransformer.h"
#include "foundation/values/TimerDurationTransformer.h"

class TestDataValueTransformers : public QObject
{
    Q_OBJECT

private slots:
    void registeredByName()
    {
        GMRegisterDataValueTransformers([] { return QStringLiteral("merging"); });
        QVERIFY(std::dynamic_pointer_cast<TimerDurationTransformer>(
            GMValueTransformer::valueTransformerForName(QStringLiteral("TimerDurationTransformer"))));
        QVERIFY(std::dynamic_pointer_cast<GMNSColorToArrayTransformer>(
            GMValueTransformer::valueTransformerForName(QStringLiteral("NSColorToArrayTransformer"))));
        const auto sync = GMValueTransformer::valueTransformerForName(
            QStringLiteral("GMDatabaseSyncStatusReadableValueTransformer"));
        QVERIFY(sync);
        QVERIFY(!sync->allowsReverseTransformation());
        // The bound value plays no part.
        QCOMPARE(sync->transformedValue(42).toString(), QStringLiteral("merging"));
        QCOMPARE(sync->transformedValue({}).toString(), QStringLiteral("merging"));
        // Built by hand it has no status callback, so the result is invalid, while the registered
        // one above answers even for an empty input.
        QVERIFY(!GMDatabaseSyncStatusReadableValueTransformer().transformedValue(1).isValid());
    }

    void timerDurationText_data()
    {
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QVariant>("text");
        QTest::newRow("90") << QVariant(90) << QVariant(QStringLiteral("1:30"));
        // The fraction is cut off, not rounded: 59.9 stays 0:59 and does not become 1:00.
        QTest::newRow("59.9 truncates") << QVariant(59.9) << QVariant(QStringLiteral("0:59"));
        QTest::newRow("600") << QVariant(600.0f) << QVariant(QStringLiteral("10:00"));
        QTest::newRow("0") << QVariant(0) << QVariant(QStringLiteral("0:00"));
        QTest::newRow("text number") << QVariant(QStringLiteral("75")) << QVariant(QStringLiteral("1:15"));
        // The leading blank and the trailing unit are passed over; 125.7 is cut to 125, which is 2
        // minutes and 5 seconds.
        QTest::newRow("text starting with a number")
            << QVariant(QStringLiteral(" 125.7 s")) << QVariant(QStringLiteral("2:05"));
        QTest::newRow("text without a number")
            << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("0:00"));
        // No value and a list give an invalid result, whereas text without a number counts as 0.
        QTest::newRow("nothing") << QVariant() << QVariant();
        QTest::newRow("a list") << QVariant(QVariantList{1}) << QVariant();
    }
    void timerDurationText()
    {
        QFETCH(QVariant, seconds);
        QFETCH(QVariant, text);
        const QVariant result = TimerDurationTransformer().transformedValue(seconds);
        // An invalid variant also turns into an empty string, so validity is compared apart from
        // the text.
        QCOMPARE(result.isValid(), text.isValid());
        QCOMPARE(result.toString(), text.toString());
    }

    void timerDurationReadBack_data()
    {
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<float>("seconds");
        // The digits are read as one number whose last two places are seconds: 1:30 is 130, so 60
        // + 30.
        QTest::newRow("1:30") << QVariant(QStringLiteral("1:30")) << 90.0f;
        // 275 is 2 minutes and 75 seconds; the seconds stop at 60, which gives 120 + 60.
        QTest::newRow("seconds capped at 60") << QVariant(QStringLiteral("2:75")) << 180.0f;
        // 15 has no hundreds, so the result is 15 seconds and not 65.
        QTest::newRow("digits are one number") << QVariant(QStringLiteral("1:5")) << 15.0f;
        // Without hundreds there are no minutes, and the 90 seconds are capped at 60.
        QTest::newRow("no colon") << QVariant(QStringLiteral("90")) << 60.0f;
        QTest::newRow("no digits") << QVariant(QStringLiteral("abc")) << 0.0f;
        QTest::newRow("10:00") << QVariant(QStringLiteral("10:00")) << 600.0f;
        QTest::newRow("a number") << QVariant(130) << 90.0f;
        QTest::newRow("nothing") << QVariant() << 0.0f;
    }
    void timerDurationReadBack()
    {
        QFETCH(QVariant, input);
        QFETCH(float, seconds);
        const QVariant result = TimerDurationTransformer().reverseTransformedValue(input);
        // The type is checked on its own because toFloat() would convert an integer or a double
        // just as well.
        QCOMPARE(result.metaType().id(), int(QMetaType::Float));
        QCOMPARE(result.toFloat(), seconds);
    }

    void colorFromAndToFourNumbers()
    {
        GMNSColorToArrayTransformer transformer;
        const QVariant red = transformer.transformedValue(QVariantList{1, 0, 0, 1});
        QCOMPARE(red.value<GMColor>(), GMColor::deviceRGB(1, 0, 0, 1));
        QCOMPARE(red.value<GMColor>().space(), GMColor::DeviceRGB);

        const QVariantList back =
            transformer.reverseTransformedValue(QVariant::fromValue(colorWithHexColor(0x336699, 0.5)))
                .toList();
        QCOMPARE(back.size(), 4);
        QCOMPARE(back.at(0).toFloat(), float(0x33 / 255.0f));
        QCOMPARE(back.at(2).toFloat(), float(0x99 / 255.0f));
        QCOMPARE(back.at(3).toFloat(), 0.5f);

        // Too few numbers, plain text and bytes that are no archive give an invalid result instead
        // of a default colour.
        QVERIFY(!transformer.transformedValue(QVariantList{1, 0, 0}).isValid());
        QVERIFY(!transformer.transformedValue(QStringLiteral("1 0 0 1")).isValid());
        QVERIFY(!transformer.transformedValue(QByteArray("not an archive")).isValid());
    }

    void colorTransformerLogsWhatItCannotReverse()
    {
        LogCapture log;
        QVERIFY(!GMNSColorToArrayTransformer().reverseTransformedValue(QStringLiteral("red")).isValid());
        // The whole list is compared, so exactly one line may be logged.
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral(
                     "[error] GMNSColorToArrayTransformer can not transform back: class QString")});
    }
};

GM_TEST_MAIN(TestDataValueTransformers)
#include "TestDataValueTransformers.moc"
