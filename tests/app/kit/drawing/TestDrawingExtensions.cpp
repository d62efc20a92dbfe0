/*
 * Checks the drawing helpers by painting into images in memory and probing single pixels, painted
 * bounds and alpha values. Shapes, gradients and scaled pictures are compared with points worked
 * out by hand, and badges and glyphs with colour thresholds that leave room for antialiasing.
 * Where a test opens its own painter and reads the pixels, it ends the painter first. Tests that
 * need a real font load it from a fixed path and are skipped when that file is absent.
 */
#include "GMTestMain.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/ImageFunctions.h"

#include <QFile>
#include <QPainter>

namespace {

// The fill is required: a new QImage has undefined contents, and the bounds and alpha checks take
// a pixel that is not transparent as painted.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Thresholds instead of equality, so that a shaded or slightly blended red still counts, while
// white and a faint shadow do not.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 && qAlpha(pixel) > 200;
}

// The bounds of the pixels that are not transparent.
QRect paintedBounds(const QImage &image)
{
    // Uniting a null rectangle with another gives the other, so the first painted pixel sets the
    // bounds. An image with nothing painted returns a null rectangle, for which isEmpty() is true.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

} // namespace

class TestDrawingExtensions : public QObject
{
    Q_OBJECT

private slots:
    void roundRectRadiusIsCappedAtHalfTheShorterSide()
    {
        // The radius of 8 exceeds half the height, so 5 is used. The point (1.2, 1.2) lies 3.8
        // from the centre (5, 5) on both axes, a distance of about 5.37, and is therefore just
        // outside; (5, 0.3) is 4.7 away and inside.
        const QPainterPath path = bezierPathWithRoundRectInRect(QRectF(0, 0, 20, 10), 8);
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 20, 10));
        // Semicircular ends of radius 5 around (5, 5) and (15, 5).
        QVERIFY(path.contains(QPointF(5, 0.3)));
        QVERIFY(path.contains(QPointF(0.3, 5)));
        QVERIFY(!path.contains(QPointF(1.2, 1.2)));
        QVERIFY(!path.contains(QPointF(18.8, 8.8)));
        QVERIFY(path.contains(QPointF(10, 0.2)));

        // Here the two top corners alone are round. With radius 4, (0.5, 0.5) is about 4.95 from
        // the centre (4, 4) and falls outside, while the same offset at the bottom, near y = 10,
        // stays inside a square corner.
        const QPainterPath upper = bezierPathWithUpperRoundRectInRect(QRectF(0, 0, 20, 10), 4);
        QVERIFY(!upper.contains(QPointF(0.5, 0.5)));
        QVERIFY(!upper.contains(QPointF(19.5, 0.5)));
        QVERIFY(upper.contains(QPointF(0.5, 9.5)));
        QVERIFY(upper.contains(QPointF(19.5, 9.5)));
    }

    void gradientRunsAlongTheAngle_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<QPoint>("firstColourAt");
        QTest::addColumn<QPoint>("lastColourAt");
        QTest::newRow("0 degrees: left to right") << 0.0f << QPoint(0, 20) << QPoint(39, 20);
        // Angles turn anticlockwise as seen on the screen, although y grows downwards in the
        // image. At 90 degrees the first colour is therefore in the bottom row, 39, and the last
        // in row 0.
        QTest::newRow("90 degrees: bottom to top") << 90.0f << QPoint(20, 39) << QPoint(20, 0);
        QTest::newRow("180 degrees: right to left") << 180.0f << QPoint(39, 20) << QPoint(0, 20);
    }

    void gradientRunsAlongTheAngle()
    {
        QFETCH(float, angle);
        QFETCH(QPoint, firstColourAt);
        QFETCH(QPoint, lastColourAt);
        QImage image = transparentImage(40, 40);
        QPainter painter(&image);
        QPainterPath path;
        path.addRect(0, 0, 40, 40);
        fillWithColors(painter, path, {Qt::red, Qt::green, Qt::blue}, angle);
        painter.end();
        QVERIFY(qRed(image.pixel(firstColourAt)) > 220);
        QVERIFY(qBlue(image.pixel(lastColourAt)) > 220);
        // Three colours are spread evenly, so the second one sits at the middle of the square
        // whatever the angle.
        QVERIFY(qGreen(image.pixel(20, 20)) > 220);
    }

    void proportionalImageIsCentred()
    {
        QImage picture(200, 100, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QImage canvas = transparentImage(100, 100);
        QPainter painter(&canvas);
        drawScaledProportionallyInRect(painter, picture, QRectF(0, 0, 100, 100), 1.0f);
        painter.end();
        // 100 x 50 with 25-point margins above and below.
        QCOMPARE(paintedBounds(canvas), QRect(0, 25, 100, 50));

        QImage faded = transparentImage(100, 100);
        QPainter fadedPainter(&faded);
        drawScaledProportionallyInRect(fadedPainter, picture, QRectF(0, 0, 100, 100), 0.5f);
        fadedPainter.end();
        // Half of 255 is 127.5; the tolerance of 2 allows for rounding while blending.
        QVERIFY(qAbs(qAlpha(faded.pixel(50, 50)) - 128) <= 2);
    }

    void badgeOfOneDigitIsASerratedDisc()
    {
        const QImage badge = badgeImageWithNumber(7);
        QCOMPARE(badge.width(), badge.height());
        const int m = kGMBadgeShadowMargin;
        const int h = badge.height();
        // Red inside the ring of teeth, on the left, right and bottom.
        QVERIFY(isRed(badge.pixel(m + 4, h / 2)));
        // Mirrors the probe on the left: the last column is width - 1, and going m + 4 inwards
        // from it gives width - m - 5.
        QVERIFY(isRed(badge.pixel(badge.width() - m - 5, h / 2)));
        QVERIFY(isRed(badge.pixel(badge.width() / 2, h - m - 4)));
        // The corners lie outside the disc; only a faint shadow may reach them.
        QVERIFY(qAlpha(badge.pixel(0, 0)) < 40);
        QVERIFY(qAlpha(badge.pixel(badge.width() - 1, 0)) < 40);
        // The number is white.
        int white = 0;
        // Counts nearly white pixels over the whole badge instead of probing a fixed place, so the
        // test does not depend on the shape of the digit.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < badge.width(); ++x) {
                const QRgb pixel = badge.pixel(x, y);
                if (qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230)
                    ++white;
            }
        }
        QVERIFY(white > 5);
    }

    void badgeShadowIsWhole()
    {
        const QImage badge = badgeImageWithNumber(7);
        const int w = badge.width();
        const int h = badge.height();
        // The shadow falls right of and below the disc, inside the image ...
        QVERIFY(qAlpha(badge.pixel(w - 2, h / 2 + 1)) > 0);
        QVERIFY(qAlpha(badge.pixel(w / 2 + 1, h - 2)) > 0);
        // ... and has faded out before its edge: nothing is cut off.
        for (int i = 0; i < w; ++i) {
            QVERIFY(qAlpha(badge.pixel(i, h - 1)) < 16);
            // The loop index runs to the width but is a row here. That fits because a badge of one
            // digit is as high as it is wide.
            QVERIFY(qAlpha(badge.pixel(w - 1, i)) < 16);
        }
    }

    void badgeAtScaleTwoIsSharp()
    {
        const QImage one = badgeImageWithNumber(7);
        const QImage two = badgeImageWithNumber(7, 2);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // The scale 2 badge has twice the pixels in each direction but keeps the same size in
        // points, so it takes up the same room in a layout.
        QCOMPARE(two.deviceIndependentSize(), QSizeF(one.size()));
        QCOMPARE(two.size(), one.size() * 2);
        // Down the middle, the disc's lower edge: drawn at scale 2 it passes from shadow to red
        // in fewer device pixels than the scale 1 badge enlarged.
        const auto softEdge = [](const QImage &image) {
            int soft = 0;
            const int x = image.width() / 2;
            for (int y = image.height() / 2; y < image.height(); ++y) {
                // Red less green is near 0 for white or grey and high for the badge's red. Values
                // from 26 to 229 therefore mark pixels where red blends into something else, and
                // their number measures how soft the edges are.
                const int red = qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y));
                if (red > 25 && red < 230)
                    ++soft;
            }
            return soft;
        };
        // The comparison image is the scale 1 badge stretched smoothly, which spreads each edge
        // over more pixels. Drawing truly at scale 2 must do better than that.
        const QImage enlarged = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(softEdge(two) < softEdge(enlarged),
                 qPrintable(QStringLiteral("%1 / %2").arg(softEdge(two)).arg(softEdge(enlarged))));
        QVERIFY(softEdge(two) <= 2);
    }

    void wideBadgeGrowsTeethOnBothEdges()
    {
        const GMBadgeGeometry narrow = badgeGeometryForTextSize(QSizeF(9, 16));
        QCOMPARE(narrow.teethPerEdge, 0);
        QCOMPARE(narrow.width, narrow.height);
        const GMBadgeGeometry wide = badgeGeometryForTextSize(QSizeF(18, 16));
        QVERIFY(wide.teethPerEdge >= 3);
        // The width is a straight part of one step per tooth plus the two round ends, which
        // together are as wide as the badge is high. Three teeth with a step of 4 and a height of
        // 24 would give 36. With no teeth on the edges, width and height are equal.
        QCOMPARE(wide.width, float(wide.teethPerEdge) * wide.step + wide.height);

        const QImage badge = badgeImageWithNumber(12345);
        QVERIFY(badge.width() > badge.height());
        QVERIFY(isRed(badge.pixel(badge.width() / 2, badge.height() - kGMBadgeShadowMargin - 4)));
        QVERIFY(isRed(badge.pixel(kGMBadgeShadowMargin + 4, badge.height() / 2)));
    }

    void symbolGlyphsWithoutAFont_data()
    {
        QTest::addColumn<QString>("glyph");
        for (const char *name : {"play", "pause", "stop", "record", "speaker", "microphone", "picture",
                                 "movie", "checkmark", "xmark", "flag"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void symbolGlyphsWithoutAFont()
    {
        QFETCH(QString, glyph);
        // No symbol font is installed here: the glyph set stands in, in the colour asked for,
        // centred and within its square.
        const QImage image = imageWithGlyph(glyph, 24, QColor(0, 128, 0));
        const QRect painted = paintedBounds(image);
        QVERIFY2(!painted.isEmpty(), qPrintable(glyph));
        QVERIFY(QRect(0, 0, 24, 24).contains(painted));
        QVERIFY(qAbs(painted.center().x() - 12) <= 3);
        int green = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Antialiased edge pixels are partly transparent, and their stored colour may be
                // rounded, so the exact colour is asked of opaque pixels alone. The count below
                // makes sure that at least one was compared.
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel, QColor(0, 128, 0));
                    ++green;
                }
            }
        QVERIFY(green > 0);
    }

    void symbolGlyphAtScaleTwoIsDrawnInDevicePixels()
    {
        // 48 x 48 device pixels with a ratio of 2, so the painter works in a square of 24 points
        // and the glyph is drawn straight at the higher resolution.
        QImage image(QSize(24, 24) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawGlyph(QStringLiteral("stop"), painter, Qt::black, QColor(), 0, QPointF(), 24,
                  QRectF(0, 0, 24, 24));
        painter.end();
        image.setDevicePixelRatio(1);
        // The square's edge at 5.5 points falls on device pixel 11: sharp, one soft pixel at most.
        int soft = 0;
        // Scans one row through the middle of the square, which crosses its left and right edges.
        // Alpha from 21 to 234 counts as soft.
        for (int x = 0; x < 48; ++x) {
            const int alpha = qAlpha(image.pixel(x, 24));
            if (alpha > 20 && alpha < 235)
                ++soft;
        }
        QVERIFY2(soft <= 4, qPrintable(QString::number(soft)));
        // A name with a path in it must find nothing, although "play" on its own is a known glyph.
        QVERIFY(paintedBounds(imageWithGlyph(QStringLiteral("../play"), 24, Qt::black)).isEmpty());
    }

    void largestRepresentationAndEncodings()
    {
        QPixmap small(16, 16);
        small.fill(Qt::red);
        QPixmap large(32, 24);
        large.fill(Qt::blue);
        QIcon icon;
        // The smaller picture is added first, so simply taking the first one would give 16 x 16
        // and fail.
        icon.addPixmap(small);
        icon.addPixmap(large);
        QCOMPARE(largestBitmapImageRep(icon).size(), QSize(32, 24));
        QVERIFY(largestBitmapImageRep(QIcon()).isNull());

        const QImage png = QImage::fromData(KZAppKitPNGRepresentation(icon), "PNG");
        QCOMPARE(png.size(), QSize(32, 24));
        // PNG is lossless, so the colour must match exactly. JPEG is lossy, hence the mere
        // threshold for its blue further down.
        QCOMPARE(QColor(png.pixel(5, 5)), QColor(Qt::blue));
        const QByteArray jpegData = KZAppKitJPGRepresentation(icon);
        // FF D8 is the marker with which a JPEG stream starts.
        QVERIFY(jpegData.startsWith("\xff\xd8"));
        const QImage jpeg = QImage::fromData(jpegData, "JPEG");
        QCOMPARE(jpeg.size(), QSize(32, 24));
        QVERIFY(qBlue(jpeg.pixel(5, 5)) > 200);
        QVERIFY(KZAppKitJPGRepresentation(QIcon()).isEmpty());
    }

    void glyphImageIsCentred()
    {
        if (!QFile::exists(kDejaVu))
            QSKIP("DejaVu Sans is not installed");
        // The raw font comes directly from the file, so no font matching can put another face in
        // its place.
        const QRawFont font(kDejaVu, 40);
        QVERIFY(glyphIndexForName(font, QStringLiteral("uni0416")) != 0);
        const QImage image = imageWithGlyph(QStringLiteral("uni0416"), 40, Qt::black, font);
        QCOMPARE(image.size(), QSize(40, 40));
        const QRect painted = paintedBounds(image);
        QVERIFY(!painted.isEmpty());
        QVERIFY(qAbs(painted.center().x() - 20) <= 2);
        QVERIFY(qAbs(painted.center().y() - 20) <= 2);
    }

    void missingGlyphDrawsNothing()
    {
        if (!QFile::exists(kDejaVu))
            QSKIP("DejaVu Sans is not installed");
        const QRawFont font(kDejaVu, 40);
        // Index 0 is the font's own glyph for missing characters, often drawn as a box. The
        // functions below must therefore treat it as nothing to draw, and not paint that box.
        QCOMPARE(glyphIndexForName(font, QStringLiteral("no-such-glyph")), 0u);
        QVERIFY(
            paintedBounds(imageWithGlyph(QStringLiteral("no-such-glyph"), 40, Qt::black, font)).isEmpty());
        QVERIFY(paintedBounds(imageWithGlyph(QString(), 40, Qt::black, font)).isEmpty());
        // Without the application's symbol font nothing is drawn either.
        QVERIFY(paintedBounds(imageWithGlyph(QStringLiteral("uni0416"), 40, Qt::black)).isEmpty());

        QImage canvas = transparentImage(40, 40);
        QPainter painter(&canvas);
        // A missing glyph must leave the caller's painter as it was; a changed transform would
        // shift whatever the caller draws next.
        const QTransform before = painter.transform();
        drawGlyph(QStringLiteral("no-such-glyph"), painter, Qt::black, Qt::gray, 2, QPointF(1, 1), 30,
                  QRectF(0, 0, 40, 40), font);
        QCOMPARE(painter.transform(), before);
    }
};

GM_TEST_MAIN(TestDrawingExtensions)
#include "TestDrawingExtensions.moc"
