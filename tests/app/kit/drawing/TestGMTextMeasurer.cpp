/*
 * Checks that text measurement gives one consistent answer, whichever way it is asked: by string
 * and attributes, by document, or through the path component cell and the badge that depend on it.
 * Expected widths come from Qt's font metrics with the same font, and expected heights from a
 * single measured line, so no pixel sizes are written down for a particular font. Samples in
 * several scripts cover text for which the font may need a fallback.
 */
#include "GMTestMain.h"
#include "kit/cells/GMPathComponentCell.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QTextCharFormat attributesWithFont(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

// If the family is not installed, Qt substitutes another. The comparisons still hold, since both
// sides of each one are measured with the same font.
QFont testFont(qreal pointSize = 13)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

class TestGMTextMeasurer : public QObject
{
    Q_OBJECT

private slots:
    void widthHasNoPadding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << QStringLiteral("Vocabulary trainer");
        QTest::newRow("cyrillic") << QStringLiteral("Словарный запас");
        QTest::newRow("greek") << QStringLiteral("Λεξιλόγιο");
        QTest::newRow("cjk") << QStringLiteral("語彙の練習");
    }

    void widthHasNoPadding()
    {
        QFETCH(QString, text);
        const QFont font = testFont();
        const QSizeF size = GMTextMeasurer::sizeWithAttributes(text, attributesWithFont(font));
        // The text's own advance, nothing added at either end, on one line.
        QCOMPARE(qRound(size.width()), qRound(QFontMetricsF(font).horizontalAdvance(text)));
        QVERIFY(size.height() > 0);
        // A height below two line spacings shows that the text stayed on one line, without fixing
        // the exact line height.
        QVERIFY(size.height() < 2 * QFontMetricsF(font).lineSpacing());
    }

    void unlimitedWidthNeverWraps()
    {
        // The trailing space is trimmed so that both measurements end in a visible character: 400
        // times 5 characters less one makes 1999.
        const QString longText = QStringLiteral("word ").repeated(400).trimmed();
        const QFont font = testFont();
        const QSizeF size = GMTextMeasurer::sizeWithAttributes(longText, attributesWithFont(font));
        QVERIFY(size.height() < 2 * QFontMetricsF(font).lineSpacing());
        QCOMPARE(qRound(size.width()), qRound(QFontMetricsF(font).horizontalAdvance(longText)));
    }

    void heightForWidthCountsEveryWrappedLine()
    {
        const QFont font = testFont();
        const QTextCharFormat attributes = attributesWithFont(font);
        // One measured line is the unit for the heights below. Five wrapped lines must be five
        // times this, and a broken word must exceed one and a half times it, which means at least
        // two lines.
        const qreal oneLine = GMTextMeasurer::sizeWithAttributes(QStringLiteral("one"), attributes).height();
        // Serves as the narrow width. With 2 to spare one "alpha" fits on a line but two do not,
        // so each of the five words gets its own line.
        const qreal wordWidth = GMTextMeasurer::widthWithAttributes(QStringLiteral("alpha"), attributes);
        // Room for one word per line: five lines.
        const qreal height = GMTextMeasurer::heightForWidthWithAttributes(
            QStringLiteral("alpha alpha alpha alpha alpha"), wordWidth + 2, attributes);
        QCOMPARE(qRound(height), qRound(5 * oneLine));
        // A width for the whole text gives one line.
        const qreal wide =
            GMTextMeasurer::heightForWidthWithAttributes(QStringLiteral("alpha alpha"), 1000, attributes);
        QCOMPARE(qRound(wide), qRound(oneLine));
        // A word longer than the width is broken, not cut off.
        const qreal broken = GMTextMeasurer::heightForWidthWithAttributes(
            QStringLiteral("internationalisation"), wordWidth, attributes);
        QVERIFY(broken > 1.5 * oneLine);
    }

    void everyCallerGetsTheSameSize()
    {
        const QFont font = testFont(14);
        const QTextCharFormat attributes = attributesWithFont(font);
        const QString text = QStringLiteral("Mot — слово");

        QTextDocument document;
        document.setDefaultFont(font);
        // The text is inserted with the same attributes the string is measured with; otherwise the
        // document and the string could differ in font.
        QTextCursor(&document).insertText(text, attributes);
        const QSizeF fromDocument = GMTextMeasurer::size(document);
        const QSizeF fromString = GMTextMeasurer::sizeWithAttributes(text, attributes);
        QCOMPARE(fromDocument, fromString);
        QCOMPARE(GMTextMeasurer::width(document), fromString.width());
        QCOMPARE(GMTextMeasurer::widthWithAttributes(text, attributes), fromString.width());
        // Measuring leaves the caller's document as it was.
        QCOMPARE(document.documentMargin(), 4.0);

        // The path bar sizes its components with it.
        GMPathComponentCell cell;
        cell.setTitle(text);
        cell.setFont(font);
        // The component adds 6 on either side and the overlap to the measured text, while its
        // title rectangle keeps the text's own height.
        QCOMPARE(cell.widthForTitle(), 6 + fromString.width() + 6 + GMPathComponentCell::kOverlapAmount);
        QCOMPARE(cell.titleRectForBounds(QRectF(0, 0, 200, 40)).height(), fromString.height());
    }

    void elisionCutsAtTheEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << QStringLiteral("only words needed to be reviewed and 25 random words");
        QTest::newRow("cyrillic") << QStringLiteral("только слова, которые нужно повторить");
        QTest::newRow("cjk") << QStringLiteral("需要复习的单词和二十五个随机单词");
    }

    void elisionCutsAtTheEnd()
    {
        QFETCH(QString, text);
        QTextCharFormat attributes;
        QFont font;
        font.setPointSizeF(11);
        attributes.setFont(font);
        const qreal full = GMTextMeasurer::widthWithAttributes(text, attributes);
        // With 1 to spare the text fits and must come back unchanged, with no ellipsis.
        QCOMPARE(GMTextMeasurer::elidedWithAttributes(text, attributes, full + 1), text);
        const QString cut = GMTextMeasurer::elidedWithAttributes(text, attributes, full / 2);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        // Taking off the ellipsis, and a space that may stand before it, must leave the start of
        // the text: "only words…" gives "only words". The width check below includes the ellipsis
        // itself.
        QVERIFY(text.startsWith(cut.chopped(1).trimmed()));
        QVERIFY(GMTextMeasurer::widthWithAttributes(cut, attributes) <= full / 2);
    }

    void badgeIsSizedByTheMeasurer()
    {
        // Family, size and weight must match the font the badge is drawn with, or the sizes
        // computed here would not agree with the image.
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(14);
        font.setBold(true);
        QTextCharFormat attributes = attributesWithFont(font);
        for (int number : {7, 12345}) {
            const QSizeF textSize = GMTextMeasurer::sizeWithAttributes(QString::number(number), attributes);
            const GMBadgeGeometry geometry = badgeGeometryForTextSize(textSize);
            const QImage badge = badgeImageWithNumber(number);
            // With room for the shadow on every side.
            QCOMPARE(badge.height(), int(std::ceil(geometry.height)) + 2 * kGMBadgeShadowMargin);
            QCOMPARE(badge.width(), int(std::ceil(geometry.width)) + 2 * kGMBadgeShadowMargin);
        }
    }
};

GM_TEST_MAIN(TestGMTextMeasurer)
#include "TestGMTextMeasurer.moc"
