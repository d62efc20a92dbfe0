/*
 * Checks decoding and PNG encoding of images, then composes layers in an image context. Later
 * checks read back pixels produced by the earlier calls, so the order within a test matters.
 */
#include "GMTestMain.h"
#include "model/media/MediaImageFunctions.h"

// Pictures made from bytes, written as PNG, and composed in an image context.
class TestMediaImageFunctions : public QObject
{
    Q_OBJECT

    static QImage square(int side, QColor color)
    {
        // A new QImage has uninitialised pixels, so the fill is what makes later pixel comparisons
        // reliable.
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

private slots:
    void bytesThatAreNoImageGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture");
        // Twenty bytes keep the eight-byte PNG signature but stop inside the header chunk, so
        // recognising the signature alone is not enough.
        QTest::newRow("truncated png") << GMImagePNGRepresentation(square(4, Qt::red)).left(20);
    }
    void bytesThatAreNoImageGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(GMImageCreateWithData(bytes).isNull());
    }

    void pngRoundTrip()
    {
        const QByteArray png = GMImagePNGRepresentation(square(5, QColor(10, 20, 30)));
        QVERIFY(png.startsWith("\x89PNG"));
        QVERIFY(!png.contains("tEXt"));
        const QImage back = GMImageCreateWithData(png);
        QCOMPARE(back.size(), QSize(5, 5));
        QCOMPARE(back.pixelColor(2, 2), QColor(10, 20, 30));
        QVERIFY(GMImagePNGRepresentation(QImage()).isEmpty());
        QVERIFY(GMImageNamed(QStringLiteral("no such image")).isNull());
    }

    void composingInAnImageContext()
    {
        QImage icon = GMBeginImageContextWithSize(8, 8);
        QCOMPARE(icon.size(), QSize(8, 8));
        GMDrawImageAtPoint(square(8, Qt::blue), 0, 0);
        // The badge covers x and y from 4 to 7, so (6, 6) lies under it and (6, 1) does not.
        QImage badge = square(4, QColor(255, 0, 0, 128));
        GMDrawImageAtPoint(badge, 4, 4);
        GMEndImageContextAndGetImage(icon);
        QCOMPARE(icon.pixelColor(1, 1), QColor(Qt::blue));
        // Source over: the half-transparent badge mixes with the blue below it.
        const QColor mixed = icon.pixelColor(6, 6);
        // Alpha 128 of 255 leaves about 128 red and 127 blue, so both pass 100 with room for
        // rounding.
        QVERIFY(mixed.red() > 100 && mixed.blue() > 100);
        QCOMPARE(mixed.alpha(), 255);
        QCOMPARE(icon.pixelColor(6, 1), QColor(Qt::blue));
        // No context open: drawing does nothing and ending leaves the image alone.
        GMDrawImageAtPoint(badge, 0, 0);
        GMEndImageContextAndGetImage(icon);
        QCOMPARE(icon.pixelColor(1, 1), QColor(Qt::blue));
    }
};

GM_TEST_MAIN(TestMediaImageFunctions)
#include "TestMediaImageFunctions.moc"
