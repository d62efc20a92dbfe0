#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/printing/LernixCardController.h"
#include "document/printing/LernixCardLayout.h"
#include "document/printing/LernixCardPreview.h"
#include "document/printing/LernixCardsView.h"
#include "document/printing/LernixPrintView.h"
#include "foundation/GMUserDefaults.h"
#include "kit/GMTextMeasurer.h"
#include "shell/DefaultSettingsFunctions.h"

#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A4 in points, with margins of the imageable area that differ on every edge.
const QSizeF kPaper(595, 842);
const QRectF kImageable(20, 25, 595 - 20 - 30, 842 - 25 - 40);
const QColor kCardColor(255, 240, 160);

GMAttributedString textIn(const QString &string, double size = 12, const QColor &color = Qt::black)
{
    auto text = std::make_shared<QTextDocument>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    text->setDefaultFont(font);
    QTextCursor cursor(text.get());
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    cursor.insertText(string, format);
    return text;
}

QList<double> runSizes(const QTextDocument &text)
{
    QList<double> sizes;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            sizes.append(it.fragment().charFormat().font().pointSizeF());
    return sizes;
}

LernixCardWord cardWord(const QString &source, const QString &target)
{
    LernixCardWord word;
    word.source = textIn(source);
    word.target = textIn(target);
    return word;
}

LernixCardSettings cardSettings(int sides, bool flip)
{
    LernixCardSettings settings;
    settings.paperSides = sides;
    settings.flipVertically = flip;
    settings.backgroundColor = kCardColor;
    settings.fontSizeFactor = 1;
    return settings;
}

void setUpPrinter(QPrinter &printer, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(kPaper, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(kImageable.left(), kImageable.top(), kPaper.width() - kImageable.right(),
                                     kPaper.height() - kImageable.bottom()),
                           QPageLayout::Point);
}

// Page n of a PDF at 72 pixels per inch (a pixel a point), as poppler draws it.
QImage rasterisedPage(const QString &pdf, int n)
{
    const QString prefix = pdf + QStringLiteral("-page%1").arg(n);
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(n),
                   QStringLiteral("-l"), QString::number(n), QStringLiteral("-singlefile"),
                   QStringLiteral("-png"), pdf, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The text of page n (0: every page) as poppler reads it.
QString pdfText(const QString &pdf, int n = 0, bool layout = false)
{
    QStringList arguments;
    if (n > 0)
        arguments << QStringLiteral("-f") << QString::number(n) << QStringLiteral("-l") << QString::number(n);
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << pdf << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &pdf)
{
    // pdftotext separates pages with form feeds.
    return int(pdfText(pdf).count(QChar(u'\f')));
}

bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(const QImage &image, const QPointF &point)
{
    return image.pixelColor(int(point.x()), int(point.y()));
}

bool isDark(const QColor &color)
{
    return color.lightness() < 128;
}

// The rectangle a card lands in on its page, after the page's turn.
QRectF drawnRect(const LernixCardPage &page, const LernixCardPlacement &card)
{
    return page.transform.mapRect(card.rect);
}

} // namespace

// Learning cards and word lists on paper, and the card dialog: layouts as numbers, printed
// documents as poppler reads and draws them.
class TestPrinting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        GMRegisterDefaultSettings(GMUserDefaults::standardUserDefaults());
    }

    void cardPagination_data()
    {
        QTest::addColumn<int>("sides");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("card");
        // Printable area 535 x 762: two cards of 241 across, four of 153 down.
        QTest::newRow("two-sided, no words: one sheet")
            << 2 << false << 0 << 2 << 4 << 1 << 2 << QSizeF(241, 153);
        QTest::newRow("two-sided, a full sheet") << 2 << false << 8 << 2 << 4 << 1 << 2 << QSizeF(241, 153);
        QTest::newRow("two-sided, one more") << 2 << false << 9 << 2 << 4 << 2 << 4 << QSizeF(241, 153);
        QTest::newRow("two-sided, turned vertically")
            << 2 << true << 17 << 2 << 4 << 3 << 6 << QSizeF(241, 153);
        QTest::newRow("one-sided, side by side") << 1 << false << 9 << 1 << 4 << 3 << 3 << QSizeF(482, 153);
        QTest::newRow("one-sided, one above the other")
            << 1 << true << 4 << 2 << 2 << 1 << 1 << QSizeF(241, 306);
    }

    void cardPagination()
    {
        QFETCH(int, sides);
        QFETCH(bool, flip);
        QFETCH(int, words);
        const LernixCardLayout layout =
            LernixCardLayout::paginate(kPaper, kImageable, words, cardSettings(sides, flip));
        QVERIFY(layout.fits());
        QTEST(layout.columns(), "columns");
        QTEST(layout.rows(), "rows");
        QTEST(layout.sheets(), "sheets");
        QTEST(layout.pageCount(), "pages");
        QTEST(layout.cardSize(), "card");
        // The printable area is centred: the larger margin of each pair on both edges.
        QCOMPARE(layout.printableRect(), QRectF(30, 40, 535, 762));
        // Every word has a card, once.
        QList<qsizetype> placed;
        for (int n = 1; n <= layout.pageCount(); ++n) {
            if (!layout.page(n).front)
                continue;
            for (const LernixCardPlacement &card : layout.page(n).cards) {
                placed.append(card.wordIndex);
                QVERIFY(layout.printableRect().contains(card.rect));
            }
        }
        QCOMPARE(placed.size(), qsizetype(words));
        for (int i = 0; i < words; ++i)
            QCOMPARE(placed.at(i), qsizetype(i));
    }

    void cardLargerThanThePaperPrintsNothing()
    {
        LernixCardSettings settings = cardSettings(2, false);
        settings.cardSize = QSizeF(600, 153);
        LernixCardsView view({cardWord(QStringLiteral("a"), QStringLiteral("b"))}, QString(), settings);
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, path(QStringLiteral("too-large.pdf")));
        GMError error;
        QVERIFY(!view.print(printer, &error));
        QVERIFY(error.isValid());
        QVERIFY(!view.layout().fits());
        QCOMPARE(view.layout().pageCount(), 0);
        QVERIFY(!QFile::exists(path(QStringLiteral("too-large.pdf"))));
    }

    void backsLieBehindFronts_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("turned about the vertical axis") << false;
        QTest::newRow("turned about the horizontal axis") << true;
    }

    void backsLieBehindFronts()
    {
        QFETCH(bool, flip);
        const LernixCardLayout layout =
            LernixCardLayout::paginate(kPaper, kImageable, 11, cardSettings(2, flip));
        for (int sheet = 0; sheet < layout.sheets(); ++sheet) {
            const LernixCardPage front = layout.page(2 * sheet + 1);
            const LernixCardPage back = layout.page(2 * sheet + 2);
            QVERIFY(front.front);
            QVERIFY(!back.front);
            // A half turn about the page's centre.
            QCOMPARE(back.transform.m11() < 0 && back.transform.m22() < 0, flip);
            QCOMPARE(front.cards.size(), back.cards.size());
            for (qsizetype i = 0; i < front.cards.size(); ++i) {
                QCOMPARE(back.cards.at(i).wordIndex, front.cards.at(i).wordIndex);
                // Seen through the sheet, the back covers its front exactly.
                const QRectF f = drawnRect(front, front.cards.at(i));
                const QRectF b = drawnRect(back, back.cards.at(i));
                QCOMPARE(b, QRectF(kPaper.width() - f.right(), f.top(), f.width(), f.height()));
            }
        }
        // Unturned backs run their columns right to left on the same rows.
        const LernixCardPage back = layout.page(2);
        if (!flip) {
            QVERIFY(back.cards.at(0).rect.left() > back.cards.at(1).rect.left());
            QCOMPARE(back.cards.at(0).rect.top(), back.cards.at(1).rect.top());
        }
    }

    void textEnlargedByTheFactor_data()
    {
        QTest::addColumn<double>("textSize");
        QTest::addColumn<double>("expected");
        QTest::newRow("zero leaves the size") << 0.0 << 12.0;
        QTest::newRow("below zero leaves the size") << -1.0 << 12.0;
        QTest::newRow("the default: e times") << 1.0 << 12.0 * 2.7182817;
    }

    void textEnlargedByTheFactor()
    {
        QFETCH(double, textSize);
        QFETCH(double, expected);
        const float factor = LernixCardSettings::fontSizeFactorForTextSize(textSize);
        auto text = textIn(QStringLiteral("Haus "));
        QTextCursor cursor(text.get());
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat bold;
        bold.setFontPointSize(20);
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("rot"), bold);
        const auto enlarged = LernixCardsView::adjustStringWithCardFontSizeFactor(*text, factor);
        const QList<double> sizes = runSizes(*enlarged);
        QCOMPARE(sizes.size(), 2);
        QVERIFY(qAbs(sizes.at(0) - expected) < 0.01);
        QVERIFY(qAbs(sizes.at(1) - expected / 12 * 20) < 0.01);
        QCOMPARE(enlarged->toPlainText(), QStringLiteral("Haus rot"));
    }

    void textShrunkToFit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits as it is") << "Haus" << 12.0 << QSizeF(200, 100) << true;
        QTest::newRow("fits after shrinking")
            << "Donaudampfschifffahrt ist lang" << 40.0 << QSizeF(200, 100) << true;
        QTest::newRow("never fits: cut at the clip")
            << QString(400, QChar(u'x')) << 60.0 << QSizeF(100, 20) << false;
    }

    void textShrunkToFit()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        QFETCH(QSizeF, box);
        QFETCH(bool, fits);
        const auto original = textIn(text, size);
        qreal height = -1;
        const auto fitted = LernixCardsView::adjustStringToSize(*original, box, &height);
        QCOMPARE(fitted->toPlainText(), text);
        QCOMPARE(height < box.height(), fits);
        const double shrunk = runSizes(*fitted).first();
        if (!fits) {
            // Ten rounds: 55 points less in all, but never below the smallest size.
            QCOMPARE(shrunk, std::max(LernixCardsView::kMinimumFontSize, size - 55));
        } else if (runSizes(*original).first() != shrunk) {
            // It stopped at the first round that fits: one round less did not.
            int rounds = 0;
            for (double s = size; s > shrunk; ++rounds)
                s -= rounds + 1;
            const double before = size - (rounds - 1) * rounds / 2.0;
            const auto larger = textIn(text, before);
            QVERIFY(GMTextMeasurer::heightForWidth(*larger, box.width()) >= box.height());
        }
    }

    void sideMarginsSwapOnBacks_data()
    {
        QTest::addColumn<bool>("recto");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("bottom");
        // Card margins: left 40, top 30, right 0, bottom 0; the picture fills the content
        // area, 7 points inside the margins.
        QTest::newRow("front") << true << false << 47.0 << 37.0 << 193.0 << 146.0;
        QTest::newRow("back turned about the vertical axis")
            << false << false << 7.0 << 37.0 << 153.0 << 146.0;
        QTest::newRow("back turned about the horizontal axis")
            << false << true << 47.0 << 7.0 << 193.0 << 116.0;
    }

    void sideMarginsSwapOnBacks()
    {
        QFETCH(bool, recto);
        QFETCH(bool, flip);
        LernixCardSettings settings = cardSettings(2, flip);
        settings.leftMargin = 40;
        settings.topMargin = 30;
        settings.displayImages = 3;
        settings.imageFraction = 1;
        LernixCardWord word;
        // A picture of the content area's proportions fills it exactly.
        QImage picture(QSize(146, 109), QImage::Format_RGB32);
        picture.fill(Qt::red);
        word.image = picture;
        QImage card(QSize(200, 153), QImage::Format_RGB32);
        card.fill(Qt::white);
        {
            QPainter painter(&card);
            LernixCardsView::drawCardString(painter, QTextDocument(), 1, recto, word, QString(),
                                            QRectF(0, 0, 200, 153), settings);
        }
        QRect red;
        for (int y = 0; y < card.height(); ++y)
            for (int x = 0; x < card.width(); ++x)
                if (near(card.pixelColor(x, y), Qt::red, 10))
                    red |= QRect(x, y, 1, 1);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, right);
        QFETCH(double, bottom);
        QVERIFY2(qAbs(red.left() - left) <= 1 && qAbs(red.top() - top) <= 1 &&
                     qAbs(red.right() + 1 - right) <= 1 && qAbs(red.bottom() + 1 - bottom) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(red.left())
                                .arg(red.top())
                                .arg(red.right() + 1)
                                .arg(red.bottom() + 1)));
    }

    void cardsOnBothSidesLineUp_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("turned about the vertical axis") << false;
        QTest::newRow("turned about the horizontal axis") << true;
    }

    void cardsOnBothSidesLineUp()
    {
        QFETCH(bool, flip);
        const QString pdf = path(QStringLiteral("both-sides-%1.pdf").arg(flip));
        LernixCardsView view({cardWord(QStringLiteral("Haus"), QStringLiteral("house")),
                              cardWord(QStringLiteral("Baum"), QStringLiteral("tree")),
                              cardWord(QStringLiteral("Hund"), QStringLiteral("dog"))},
                             QString(), cardSettings(2, flip));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        QCOMPARE(pdfPageCount(pdf), 2);
        const QImage front = rasterisedPage(pdf, 1);
        const QImage back = rasterisedPage(pdf, 2);
        QCOMPARE(front.size(), QSize(595, 842));
        QCOMPARE(back.size(), front.size());

        const LernixCardLayout &layout = view.layout();
        const LernixCardPage page = layout.page(1);
        QCOMPARE(page.cards.size(), 3);
        for (const LernixCardPlacement &card : page.cards) {
            const QRectF f = card.rect;
            const QRectF b(kPaper.width() - f.right(), f.top(), f.width(), f.height());
            // Near a corner, clear of the text: the card colour on both sides, a frame only on
            // the front.
            QVERIFY(near(pixel(front, f.topLeft() + QPointF(4, 4)), kCardColor));
            QVERIFY(near(pixel(back, b.topLeft() + QPointF(4, 4)), kCardColor));
            QVERIFY(near(pixel(back, b.bottomRight() - QPointF(4, 4)), kCardColor));
            QVERIFY(!near(pixel(front, QPointF(f.left() + 20, f.top())), kCardColor, 10));
            QVERIFY(near(pixel(back, QPointF(b.left() + 20, b.top() + 0.5)), kCardColor, 40) ||
                    near(pixel(back, QPointF(b.left() + 20, b.top() + 0.5)), Qt::white, 40));
        }
        // The third card sits alone in its row: behind it, the other place stays blank paper.
        const QRectF third = page.cards.at(2).rect;
        const QRectF beside(third.right(), third.top(), third.width(), third.height());
        QVERIFY(near(pixel(front, beside.center()), Qt::white, 4));
        QVERIFY(near(pixel(back, QPointF(kPaper.width() - beside.center().x(), beside.center().y())),
                     Qt::white, 4));
        // The texts: fronts on the first page, backs on the second.
        const QString frontText = pdfText(pdf, 1);
        const QString backText = pdfText(pdf, 2);
        for (const QString &word : {QStringLiteral("Haus"), QStringLiteral("Baum"), QStringLiteral("Hund")}) {
            QVERIFY2(frontText.contains(word), qPrintable(frontText));
            QVERIFY(!backText.contains(word));
        }
        for (const QString &word : {QStringLiteral("house"), QStringLiteral("tree"), QStringLiteral("dog")})
            QVERIFY2(backText.contains(word), qPrintable(backText));
    }

    void foldedCardsOnOneSide()
    {
        const QString pdf = path(QStringLiteral("one-side.pdf"));
        LernixCardsView view({cardWord(QStringLiteral("Haus"), QStringLiteral("house"))}, QString(),
                             cardSettings(1, false));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        QCOMPARE(pdfPageCount(pdf), 1);
        const QImage page = rasterisedPage(pdf, 1);
        const QRectF card = view.layout().page(1).cards.first().rect;
        QCOMPARE(card.size(), QSizeF(482, 153));
        // The fold line is dashed: dark and light along the middle of the card.
        int dark = 0;
        int light = 0;
        for (int y = int(card.top()) + 10; y < int(card.bottom()) - 10; ++y)
            pixel(page, QPointF(card.center().x(), y)).red() < 240 ? ++dark : ++light;
        QVERIFY2(dark > 20 && light > 20, qPrintable(QStringLiteral("%1 %2").arg(dark).arg(light)));
        // Both sides of the word on the one page, front left, back right.
        const QString text = pdfText(pdf, 1, true);
        QVERIFY(text.contains(QStringLiteral("Haus")));
        QVERIFY(text.contains(QStringLiteral("house")));
        QVERIFY(text.indexOf(QStringLiteral("Haus")) < text.indexOf(QStringLiteral("house")));
    }

    void longWordWrapsInsideItsCard()
    {
        const QString pdf = path(QStringLiteral("long-word.pdf"));
        const QString word = QStringLiteral("Schneeballschlachtteilnehmerversammlungsraum");
        LernixCardSettings settings = cardSettings(2, false);
        settings.fontSizeFactor = LernixCardSettings::fontSizeFactorForTextSize(1.0);
        LernixCardsView view({cardWord(word, QStringLiteral("captain"))}, QString(), settings);
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        const QImage page = rasterisedPage(pdf, 1);
        const QRectF card = view.layout().page(1).cards.first().rect;
        // Every mark of the text lies inside the card, on more than one line.
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (isDark(page.pixelColor(x, y)) && !card.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)))
                    QFAIL(qPrintable(QStringLiteral("ink outside the card at %1, %2").arg(x).arg(y)));
        for (int y = int(card.top()) + 3; y < int(card.bottom()) - 3; ++y)
            for (int x = int(card.left()) + 3; x < int(card.right()) - 3; ++x)
                if (isDark(page.pixelColor(x, y)))
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(ink.height() > 40);
        const QString text = pdfText(pdf, 1);
        QVERIFY(!text.contains(word));
        QString joined = text;
        joined.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(joined.contains(word), qPrintable(text));
    }

    void nonLatinTextPrints_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("Cyrillic and Greek") << "слово"
                                            << "λέξη";
        QTest::newRow("Greek with accents and Cyrillic") << "Ἀθῆναι"
                                                         << "Москва";
    }

    void nonLatinTextPrints()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        const QString pdf = path(QStringLiteral("non-latin-%1.pdf").arg(QTest::currentDataTag()));
        LernixCardsView view({cardWord(source, target)}, QString(), cardSettings(2, false));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        QVERIFY2(pdfText(pdf, 1).contains(source), qPrintable(pdfText(pdf, 1)));
        QVERIFY2(pdfText(pdf, 2).contains(target), qPrintable(pdfText(pdf, 2)));
        // Drawn as glyphs, not as empty boxes: the card's middle carries ink.
        const QImage page = rasterisedPage(pdf, 1);
        const QRectF card = view.layout().page(1).cards.first().rect;
        int ink = 0;
        for (int y = int(card.top()) + 10; y < int(card.bottom()) - 10; ++y)
            for (int x = int(card.left()) + 10; x < int(card.right()) - 10; ++x)
                ink += isDark(page.pixelColor(x, y));
        QVERIFY(ink > 50);
    }
};

GM_TEST_MAIN(TestPrinting)
#include "TestPrinting.moc"
