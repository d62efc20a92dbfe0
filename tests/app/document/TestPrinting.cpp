/*
 * Checks the printing of learning cards and word lists mostly through real PDF output. Helpers
 * build rich texts, settings and words; a printer with fixed, uneven margins writes into a
 * temporary directory, and pdftotext and pdftoppm turn the result back into text and pixels. Other
 * tests ask the layout and pagination for plain numbers, or drive the card dialog with a settings
 * file of their own. The tests of the print commands put a function in place of the print panel;
 * it is shared state and refers to local variables, so it has to be reset before they go.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/printing/LernixCardController.h"
#include "document/printing/LernixCardLayout.h"
#include "document/printing/LernixCardPreview.h"
#include "document/printing/LernixCardsView.h"
#include "document/printing/LernixPrintCommands.h"
#include "document/printing/LernixPrintView.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "shell/DefaultSettingsFunctions.h"

#include <QBuffer>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace {

// A4 in points, with margins of the imageable area that differ on every edge.
const QSizeF kPaper(595, 842);
// The margins are 20 left, 25 top, 30 right and 40 bottom, which leaves 545 x 777. As no two are
// alike, a mixed-up edge changes the numbers the tests expect.
const QRectF kImageable(20, 25, 595 - 20 - 30, 842 - 25 - 40);
const QColor kCardColor(255, 240, 160);

// The font goes into the character format as well as the document default, because runSizes reads
// sizes from the formats of the fragments.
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

// Gives one size per fragment, that is, per stretch of text with the same format, in reading
// order. Plain text followed by a bold word gives two sizes.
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

// Members not set here keep their defaults, among them the card size, which the tests expect to be
// 241 x 153. A factor of 1 leaves text sizes as they are.
LernixCardSettings cardSettings(int sides, bool flip)
{
    LernixCardSettings settings;
    settings.paperSides = sides;
    settings.flipVertically = flip;
    settings.backgroundColor = kCardColor;
    settings.fontSizeFactor = 1;
    return settings;
}

// A PDF printer whose imageable area (its least margins) differs on every edge, with the
// margins the user chose.
void setUpPrinter(QPrinter &printer, const QString &path, const QRectF &imageable = kImageable)
{
    // The function returns void because QVERIFY leaves with a bare return.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The least margins come from kImageable whatever the caller passes; they stand for what the
    // device can print. The margins below come from the argument and stand for the user's choice.
    const QMarginsF least(kImageable.left(), kImageable.top(), kPaper.width() - kImageable.right(),
                          kPaper.height() - kImageable.bottom());
    const QMarginsF margins(imageable.left(), imageable.top(), kPaper.width() - imageable.right(),
                            kPaper.height() - imageable.bottom());
    QVERIFY(printer.setPageLayout(
        QPageLayout(QPageSize(kPaper, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, margins, QPageLayout::Point, least)));
}

// Page n of a PDF at 72 pixels per inch (a pixel a point), as poppler draws it.
QImage rasterisedPage(const QString &pdf, int n)
{
    // With -singlefile pdftoppm adds no page number to the name, so the picture is exactly this
    // prefix plus ".png". The page number in the prefix keeps the pages of one PDF apart.
    const QString prefix = pdf + QStringLiteral("-page%1").arg(n);
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(n),
                   QStringLiteral("-l"), QString::number(n), QStringLiteral("-singlefile"),
                   QStringLiteral("-png"), pdf, prefix});
    // A tool that cannot start, runs longer than a minute or reports an error gives a null image,
    // so the size or pixel checks of the caller fail instead of the test hanging.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // A fixed format without alpha lets the tests compare colours by red, green and blue alone.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The text of page n (0: every page) as poppler reads it.
QString pdfText(const QString &pdf, int n = 0, bool layout = false)
{
    QStringList arguments;
    if (n > 0)
        arguments << QStringLiteral("-f") << QString::number(n) << QStringLiteral("-l") << QString::number(n);
    // Layout mode keeps the arrangement on the page, so texts side by side come out on one line
    // from left to right.
    if (layout)
        arguments << QStringLiteral("-layout");
    // The dash sends the text to standard output, where it is read below.
    arguments << pdf << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The last page ends with a form feed too, so the count needs no correction. If pdftotext fails,
// the text is empty and the count is 0.
int pdfPageCount(const QString &pdf)
{
    // pdftotext separates pages with form feeds.
    return int(pdfText(pdf).count(QChar(u'\f')));
}

// Compares channel by channel, which allows for smoothed edges and rounding. White and the card
// colour stay apart at the default tolerance: their blues, 255 and 160, differ by 95.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// At 72 pixels per inch a point is a pixel, so layout coordinates serve as pixel positions once
// the fraction is cut off.
QColor pixel(const QImage &image, const QPointF &point)
{
    return image.pixelColor(int(point.x()), int(point.y()));
}

// The card colour has a lightness of about 207, so an empty card does not count as dark, while
// black text does.
bool isDark(const QColor &color)
{
    return color.lightness() < 128;
}

// The rectangle a card lands in on its page, after the page's turn.
QRectF drawnRect(const LernixCardPage &page, const LernixCardPlacement &card)
{
    return page.transform.mapRect(card.rect);
}

// Makes real PNG data, as an image file in the model would hold it: a coloured ground with a white
// ellipse drawn inside.
QByteArray pngBytes(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(10, 10, -10, -10));
    // Painting has to end before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page of words in a document of its own: source, target and comment per word; the words
// marked with a picture get one.
struct WordsFixture
{
    ModelStack stack;
    GMData *data = nullptr;
    GMPage *page = nullptr;
    QList<GMWord *> words;

    // The positions in withPicture and withComment count from 0, while the words' own numbers
    // count from 1. Targets are the sources in capitals, which lets a test tell the two apart in
    // the printed text.
    WordsFixture(const QStringList &sources, const QList<int> &withPicture = {},
                 const QList<int> &withComment = {})
    {
        data = GMData::insertNewObjectInContext(stack.ctx());
        data->setTitle(QStringLiteral("Holiday Words"));
        page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setTitle(QStringLiteral("Lesson 1"));
        page->setDocument(data);
        for (qsizetype i = 0; i < sources.size(); ++i) {
            GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
            word->setSourceWord(sources.at(i));
            word->setTargetWord(sources.at(i).toUpper());
            word->setNumber(i + 1);
            word->setPage(page);
            if (withPicture.contains(int(i))) {
                GMImageFile *image = GMImageFile::insertNewObjectInContext(stack.ctx());
                // The step of 47 degrees gives neighbouring words clearly different hues; index 8
                // comes to 376, which wraps round to 16.
                image->setData(pngBytes(QColor::fromHsv(int(i * 47 % 360), 160, 220), QSize(120, 90)));
                image->setMimeType(QStringLiteral("image/png"));
                word->setImageFile(image);
            }
            if (withComment.contains(int(i)))
                word->setComment(QStringLiteral("note %1").arg(i));
            words.append(word);
        }
    }
};

// Rows of one-line texts: "word001" and its target.
LernixPrintSection section(const QString &title, int count, int from = 0)
{
    LernixPrintSection section{title, {}};
    for (int i = from; i < from + count; ++i) {
        LernixPrintRow row;
        // Three digits with leading zeros keep the names equally long, so none is the beginning of
        // another. Starting a second section at 300 gives word300 onwards, with no name used
        // twice.
        row.source = textIn(QStringLiteral("word%1").arg(i, 3, 10, QChar(u'0')));
        row.target = textIn(QStringLiteral("Wort%1").arg(i, 3, 10, QChar(u'0')));
        section.rows.append(row);
    }
    return section;
}

// The printed pages as text: per page its title and its entries, "[title]" for separators.
QString dump(const LernixPrintView &view)
{
    QStringList lines;
    for (const LernixPrintedPage &page : view.pages()) {
        QStringList entries;
        // An entry reads as section and row, both from 0: "A: 0.0 [1] 1.0" is a page titled A with
        // the first row of section 0, then the separator and first row of section 1.
        for (const LernixPrintEntry &entry : page.entries)
            entries << (entry.isSeparator() ? QStringLiteral("[%1]").arg(entry.section)
                                            : QStringLiteral("%1.%2").arg(entry.section).arg(entry.row));
        lines << page.title + QStringLiteral(": ") + entries.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

LernixPrintListSettings listSettings(bool comments = false)
{
    LernixPrintListSettings settings;
    settings.printComments = comments;
    settings.printListFontSize = 12;
    settings.printPageNumbers = true;
    settings.sourceFontFamilyName = settings.targetFontFamilyName = settings.commentFontFamilyName =
        QStringLiteral("DejaVu Sans");
    return settings;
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
        // A failure here ends the run before any test. Without a directory path() would give empty
        // names.
        QVERIFY(m_dir.isValid());
        // Several calls below, such as LernixPrintLearningCards, are handed no settings object.
        // Tests that make a settings file of their own repeat the registration for it.
        GMRegisterDefaultSettings(GMUserDefaults::standardUserDefaults());
    }

    // The card counts follow from the sizes: 2 x 241 = 482 fits into 535 and a third card does
    // not; 4 x 153 = 612 fits into 762, while five would need 765. Two-sided printing takes two
    // pages per sheet, one-sided printing takes one.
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
        // Eight words fill the 2 x 4 places exactly, so no empty second sheet may follow.
        QTest::newRow("two-sided, a full sheet") << 2 << false << 8 << 2 << 4 << 1 << 2 << QSizeF(241, 153);
        QTest::newRow("two-sided, one more") << 2 << false << 9 << 2 << 4 << 2 << 4 << QSizeF(241, 153);
        // 17 words are two full sheets of 8 and one word more, which makes 3 sheets and 6 pages.
        QTest::newRow("two-sided, turned vertically")
            << 2 << true << 17 << 2 << 4 << 3 << 6 << QSizeF(241, 153);
        // Front and back lie side by side on one piece, so the card doubles to 482 wide and leaves
        // room for one column. Nine words at 4 a page take 3 pages.
        QTest::newRow("one-sided, side by side") << 1 << false << 9 << 1 << 4 << 3 << 3 << QSizeF(482, 153);
        // Here the card doubles in height to 306, and 762 holds two of those. Four words fill the
        // one page.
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
        // On one side this is the size of the whole piece to be folded, not of a single half.
        QTEST(layout.cardSize(), "card");
        // The printable area is centred: the larger margin of each pair on both edges.
        QCOMPARE(layout.printableRect(), QRectF(30, 40, 535, 762));
        // Every word has a card, once.
        QList<qsizetype> placed;
        for (int n = 1; n <= layout.pageCount(); ++n) {
            // Backs repeat the words of their fronts, so counting them would find two-sided words
            // twice. Pages printed on one side count as fronts.
            if (!layout.page(n).front)
                continue;
            for (const LernixCardPlacement &card : layout.page(n).cards) {
                placed.append(card.wordIndex);
                QVERIFY(layout.printableRect().contains(card.rect));
            }
        }
        QCOMPARE(placed.size(), qsizetype(words));
        // The words have to follow the order they were given in, from page to page, without a gap.
        for (int i = 0; i < words; ++i)
            QCOMPARE(placed.at(i), qsizetype(i));
    }

    void cardLargerThanThePaperPrintsNothing()
    {
        LernixCardSettings settings = cardSettings(2, false);
        // 600 is wider than the paper itself, so not even one column fits.
        settings.cardSize = QSizeF(600, 153);
        LernixCardsView view({cardWord(QStringLiteral("a"), QStringLiteral("b"))}, QString(), settings);
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, path(QStringLiteral("too-large.pdf")));
        GMError error;
        // Printing has to refuse before it begins to paint: it returns false, fills in the error
        // and leaves no file behind.
        QVERIFY(!view.print(printer, &error));
        QVERIFY(error.isValid());
        QVERIFY(!view.layout().fits());
        // A card that does not fit gives no pages at all, unlike an empty word list, which still
        // gives one sheet.
        QCOMPARE(view.layout().pageCount(), 0);
        QVERIFY(!QFile::exists(path(QStringLiteral("too-large.pdf"))));
    }

    void backsLieBehindFronts_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("turned about the vertical axis") << false;
        QTest::newRow("turned about the horizontal axis") << true;
    }

    // Eleven words fill one sheet and put three cards on the second. The odd card there has an
    // empty place beside it, where a wrong order of columns on the back would show.
    void backsLieBehindFronts()
    {
        QFETCH(bool, flip);
        const LernixCardLayout layout =
            LernixCardLayout::paginate(kPaper, kImageable, 11, cardSettings(2, flip));
        for (int sheet = 0; sheet < layout.sheets(); ++sheet) {
            // Pages count from 1: sheet 0 has front 1 and back 2, sheet 1 has front 3 and back 4.
            const LernixCardPage front = layout.page(2 * sheet + 1);
            const LernixCardPage back = layout.page(2 * sheet + 2);
            QVERIFY(front.front);
            QVERIFY(!back.front);
            // A half turn about the page's centre.
            QCOMPARE(back.transform.m11() < 0 && back.transform.m22() < 0, flip);
            QCOMPARE(front.cards.size(), back.cards.size());
            for (qsizetype i = 0; i < front.cards.size(); ++i) {
                // A back keeps the order of its front in the list. What differs is where the cards
                // lie.
                QCOMPARE(back.cards.at(i).wordIndex, front.cards.at(i).wordIndex);
                // Seen through the sheet, the back covers its front exactly.
                const QRectF f = drawnRect(front, front.cards.at(i));
                const QRectF b = drawnRect(back, back.cards.at(i));
                // Turning the sheet over mirrors x about the middle of the paper: a front from
                // 56.5 to 297.5 needs its back from 297.5 to 538.5. One formula serves both
                // settings because drawnRect has already applied the turn.
                QCOMPARE(b, QRectF(kPaper.width() - f.right(), f.top(), f.width(), f.height()));
            }
        }
        // Unturned backs run their columns right to left on the same rows.
        const LernixCardPage back = layout.page(2);
        // With the half turn it is the transform that reverses the columns, so the untransformed
        // rectangles are not in this order.
        if (!flip) {
            QVERIFY(back.cards.at(0).rect.left() > back.cards.at(1).rect.left());
            QCOMPARE(back.cards.at(0).rect.top(), back.cards.at(1).rect.top());
        }
    }

    // The factor is worked out from a text size setting. Values of zero and below must give 1,
    // while the default of 1.0 takes 12 points to about 32.6.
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
        // A new cursor stands at the start of the document, so without this the bold word would
        // come first.
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat bold;
        bold.setFontPointSize(20);
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("rot"), bold);
        const auto enlarged = LernixCardsView::adjustStringWithCardFontSizeFactor(*text, factor);
        const QList<double> sizes = runSizes(*enlarged);
        // The two formats must survive as separate runs.
        QCOMPARE(sizes.size(), 2);
        QVERIFY(qAbs(sizes.at(0) - expected) < 0.01);
        // Runs grow in proportion: the bold word of 20 points stays 20/12 as large as its
        // neighbour, about 54.4 points beside 32.6.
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
        // An unbroken run of 400 letters cannot fit a box only 20 high within the rounds allowed,
        // so this row covers giving up.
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
        // The -1 must be replaced by the call. If left, it would count as fitting and fail the row
        // that never fits.
        qreal height = -1;
        const auto fitted = LernixCardsView::adjustStringToSize(*original, box, &height);
        // Shrinking changes sizes and nothing else: text that still does not fit is kept whole and
        // left to the clip.
        QCOMPARE(fitted->toPlainText(), text);
        // The comparison is strict: a text exactly as high as the box does not count as fitting.
        QCOMPARE(height < box.height(), fits);
        const double shrunk = runSizes(*fitted).first();
        if (!fits) {
            // Ten rounds: 55 points less in all, but never below the smallest size.
            QCOMPARE(shrunk, std::max(LernixCardsView::kMinimumFontSize, size - 55));
        } else if (runSizes(*original).first() != shrunk) {
            // It stopped at the first round that fits: one round less did not.
            int rounds = 0;
            // Counts the rounds back from the result. Round 1 takes 1 point, round 2 takes 2 and
            // so on: from 40 the sizes run 39, 37, 34, 30, 25, so a result of 25 means 5 rounds.
            for (double s = size; s > shrunk; ++rounds)
                s -= rounds + 1;
            // The size one round earlier is the start less the sum of the earlier steps: for 5
            // rounds from 40 that is 40 - 4 x 5 / 2 = 30.
            const double before = size - (rounds - 1) * rounds / 2.0;
            const auto larger = textIn(text, before);
            // The earlier size must have been too tall, or the text was made smaller than
            // necessary.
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
        // Left and right change places: the left edge is 0 + 7 = 7 and the right edge is 200 - 40
        // - 7 = 153. Top and bottom stay.
        QTest::newRow("back turned about the vertical axis")
            << false << false << 7.0 << 37.0 << 153.0 << 146.0;
        // Top and bottom change places: the upper edge is 0 + 7 = 7 and the lower edge is 153 - 30
        // - 7 = 116.
        QTest::newRow("back turned about the horizontal axis")
            << false << true << 47.0 << 7.0 << 193.0 << 116.0;
    }

    void sideMarginsSwapOnBacks()
    {
        QFETCH(bool, recto);
        QFETCH(bool, flip);
        LernixCardSettings settings = cardSettings(2, flip);
        // The right and bottom margins stay 0, so a swap moves the picture by the full 40 or 30
        // points.
        settings.leftMargin = 40;
        settings.topMargin = 30;
        // This value shows the picture on fronts and backs alike, which the rows need. The
        // fraction of 1 gives it the whole content area.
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
            // The painter lives in a block of its own, so painting is over before the pixels are
            // read.
            QPainter painter(&card);
            LernixCardsView::drawCardString(painter, QTextDocument(), 1, recto, word, QString(),
                                            QRectF(0, 0, 200, 153), settings);
        }
        // Grows into the box around all red pixels. Uniting an empty rectangle with a pixel gives
        // just that pixel, so it needs no start value.
        QRect red;
        for (int y = 0; y < card.height(); ++y)
            for (int x = 0; x < card.width(); ++x)
                if (near(card.pixelColor(x, y), Qt::red, 10))
                    red |= QRect(x, y, 1, 1);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, right);
        QFETCH(double, bottom);
        // QRect::right() and bottom() name the last pixel inside, one less than the edge, hence
        // the + 1. One pixel of play allows for rounding.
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
        // The setting is part of the name, so the two rows do not write to the same file.
        const QString pdf = path(QStringLiteral("both-sides-%1.pdf").arg(flip));
        LernixCardsView view({cardWord(QStringLiteral("Haus"), QStringLiteral("house")),
                              cardWord(QStringLiteral("Baum"), QStringLiteral("tree")),
                              cardWord(QStringLiteral("Hund"), QStringLiteral("dog"))},
                             QString(), cardSettings(2, flip));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        // The grid is centred inside the printer's imageable area, whatever margins the user chose.
        QCOMPARE(view.layout().printableRect(), QRectF(30, 40, 535, 762));
        // The centred margins were for the cards only: the user's margins stay.
        QCOMPARE(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(20, 25, 30, 40));
        // Three words fit on one sheet, which makes a front and a back.
        QCOMPARE(pdfPageCount(pdf), 2);
        const QImage front = rasterisedPage(pdf, 1);
        const QImage back = rasterisedPage(pdf, 2);
        // The picture is as large as the paper in points, which pixel() relies on.
        QCOMPARE(front.size(), QSize(595, 842));
        QCOMPARE(back.size(), front.size());

        const LernixCardLayout &layout = view.layout();
        const LernixCardPage page = layout.page(1);
        QCOMPARE(page.cards.size(), 3);
        for (const LernixCardPlacement &card : page.cards) {
            const QRectF f = card.rect;
            // Worked out from the front alone rather than taken from the layout's back page, so
            // the printed pixels are checked independently of it.
            const QRectF b(kPaper.width() - f.right(), f.top(), f.width(), f.height());
            // Near a corner, clear of the text: the card colour on both sides, a frame only on
            // the front.
            QVERIFY(near(pixel(front, f.topLeft() + QPointF(4, 4)), kCardColor));
            QVERIFY(near(pixel(back, b.topLeft() + QPointF(4, 4)), kCardColor));
            QVERIFY(near(pixel(back, b.bottomRight() - QPointF(4, 4)), kCardColor));
            // The tight tolerance of 10 makes even a thin, smoothed frame line count as different
            // from the card colour.
            QVERIFY(!near(pixel(front, QPointF(f.left() + 20, f.top())), kCardColor, 10));
            // The edge of the card can fall inside a pixel, so either card colour or white paper
            // passes; a dark frame line does not.
            QVERIFY(near(pixel(back, QPointF(b.left() + 20, b.top() + 0.5)), kCardColor, 40) ||
                    near(pixel(back, QPointF(b.left() + 20, b.top() + 0.5)), Qt::white, 40));
        }
        // The third card sits alone in its row: behind it, the other place stays blank paper.
        const QRectF third = page.cards.at(2).rect;
        // The place to the right of the third card. Its counterpart on the back lies at 595 less
        // its x.
        const QRectF beside(third.right(), third.top(), third.width(), third.height());
        QVERIFY(near(pixel(front, beside.center()), Qt::white, 4));
        QVERIFY(near(pixel(back, QPointF(kPaper.width() - beside.center().x(), beside.center().y())),
                     Qt::white, 4));
        // The texts: fronts on the first page, backs on the second.
        const QString frontText = pdfText(pdf, 1);
        const QString backText = pdfText(pdf, 2);
        for (const QString &word : {QStringLiteral("Haus"), QStringLiteral("Baum"), QStringLiteral("Hund")}) {
            QVERIFY2(frontText.contains(word), qPrintable(frontText));
            // A source on the back would mean that the sides were mixed up.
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
        // Twice the width of a single card, 2 x 241, as the back lies beside the front.
        QCOMPARE(card.size(), QSizeF(482, 153));
        // The fold line is dashed: dark and light along the middle of the card.
        int dark = 0;
        int light = 0;
        // Starts and ends 10 points inside the card to keep clear of the frame. The card colour
        // has a full red of 255, so a value below 240 marks a dash of the line.
        for (int y = int(card.top()) + 10; y < int(card.bottom()) - 10; ++y)
            pixel(page, QPointF(card.center().x(), y)).red() < 240 ? ++dark : ++light;
        QVERIFY2(dark > 20 && light > 20, qPrintable(QStringLiteral("%1 %2").arg(dark).arg(light)));
        // Both sides of the word on the one page, front left, back right.
        const QString text = pdfText(pdf, 1, true);
        QVERIFY(text.contains(QStringLiteral("Haus")));
        QVERIFY(text.contains(QStringLiteral("house")));
        // The order in the text shows the order on the page because the text was read in layout
        // mode.
        QVERIFY(text.indexOf(QStringLiteral("Haus")) < text.indexOf(QStringLiteral("house")));
    }

    void longWordWrapsInsideItsCard()
    {
        const QString pdf = path(QStringLiteral("long-word.pdf"));
        const QString word = QStringLiteral("Schneeballschlachtteilnehmerversammlungsraum");
        LernixCardSettings settings = cardSettings(2, false);
        // The factor for size 1.0 takes the 12 points to about 32.6, at which the word is far too
        // wide for one line of the card.
        settings.fontSizeFactor = LernixCardSettings::fontSizeFactorForTextSize(1.0);
        LernixCardsView view({cardWord(word, QStringLiteral("captain"))}, QString(), settings);
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        const QImage page = rasterisedPage(pdf, 1);
        const QRectF card = view.layout().page(1).cards.first().rect;
        // Every mark of the text lies inside the card, on more than one line.
        QRect ink;
        // Looks over the whole page, not just the surroundings of the card. The card is widened by
        // 1 so that the smoothed edge of its frame is not taken for stray ink.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (isDark(page.pixelColor(x, y)) && !card.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)))
                    QFAIL(qPrintable(QStringLiteral("ink outside the card at %1, %2").arg(x).arg(y)));
        // Stays 3 points inside, so the frame does not count as ink of the text.
        for (int y = int(card.top()) + 3; y < int(card.bottom()) - 3; ++y)
            for (int x = int(card.left()) + 3; x < int(card.right()) - 3; ++x)
                if (isDark(page.pixelColor(x, y)))
                    ink |= QRect(x, y, 1, 1);
        // A single line of letters at 32.6 points or less would be lower than 40 pixels.
        QVERIFY(ink.height() > 40);
        const QString text = pdfText(pdf, 1);
        // The word must not come out in one piece, which shows that it was broken.
        QVERIFY(!text.contains(word));
        QString joined = text;
        // With the line breaks removed the word has to be whole again: no letter lost and no
        // hyphen put in.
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
        QTest::newRow("Hebrew, written from the right") << "שלום"
                                                        << "Привет";
    }

    void nonLatinTextPrints()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        // The row's name keeps the files of the scripts apart.
        const QString pdf = path(QStringLiteral("non-latin-%1.pdf").arg(QTest::currentDataTag()));
        LernixCardsView view({cardWord(source, target)}, QString(), cardSettings(2, false));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        // Finding the text means that the PDF maps its glyphs back to the right characters. For
        // Hebrew it also has to come out in reading order.
        QVERIFY2(pdfText(pdf, 1).contains(source), qPrintable(pdfText(pdf, 1)));
        QVERIFY2(pdfText(pdf, 2).contains(target), qPrintable(pdfText(pdf, 2)));
        // Drawn as glyphs, not as empty boxes: the card's middle carries ink.
        const QImage page = rasterisedPage(pdf, 1);
        const QRectF card = view.layout().page(1).cards.first().rect;
        int ink = 0;
        // The inset of 10 leaves the frame out, so just the text in the middle is counted.
        for (int y = int(card.top()) + 10; y < int(card.bottom()) - 10; ++y)
            for (int x = int(card.left()) + 10; x < int(card.right()) - 10; ++x)
                ink += isDark(page.pixelColor(x, y));
        QVERIFY(ink > 50);
    }
    void listColumns_data()
    {
        QTest::addColumn<bool>("comments");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("width");
        // The width is shared out with gaps of 10 between columns: (500 - 10) / 2 = 245, and with
        // a third column (500 - 20) / 3 = 160.
        QTest::newRow("source and target") << false << 2 << 245.0;
        QTest::newRow("with comments") << true << 3 << 160.0;
    }

    void listColumns()
    {
        QFETCH(bool, comments);
        LernixPrintSection rows{QStringLiteral("Lesson"), {}};
        LernixPrintRow row;
        row.source = textIn(QStringLiteral("Haus"));
        row.target = textIn(QStringLiteral("house"));
        // Four lines against one make the comment clearly the tallest text of the row.
        row.comment = textIn(QStringLiteral("one\ntwo\nthree\nfour"));
        rows.rows.append(row);
        LernixPrintView view({rows}, listSettings(comments));
        // Column widths and entries are read after pagination, since they depend on the page size
        // given here.
        view.updatePagination(QSizeF(500, 700));
        QTEST(view.numberOfColumns(), "columns");
        QTEST(view.wordWidth(), "width");
        // A row is as tall as its tallest printed column.
        const double comment = view.heightForString(row.comment);
        const double source = view.heightForString(row.source);
        QVERIFY(comment > 3 * source);
        // Without the comment column the tall comment must not stretch the row.
        QCOMPARE(view.pages().first().entries.first().height, comments ? comment : source);
        // A text that is missing takes no height, so a row needs no empty documents in its place.
        QCOMPARE(view.heightForString(GMAttributedString()), 0.0);
    }

    void listPageBreaks_data()
    {
        QTest::addColumn<double>("slack");
        QTest::addColumn<QString>("pages");
        // Three words fill the page but for the second lesson's title block and first word.
        QTest::newRow("the second lesson fits") << 4.0 << "A: 0.0 0.1 0.2 [1] 1.0\nB: 1.1 1.2";
        // One point short of room for the separator and its first word, both move on, so a
        // separator is never left alone at the foot. The new page is titled B already and needs no
        // separator.
        QTest::newRow("the second lesson opens a page") << -1.0 << "A: 0.0 0.1 0.2\nB: 1.0 1.1 1.2";
    }

    void listPageBreaks()
    {
        QFETCH(double, slack);
        LernixPrintView view({section(QStringLiteral("A"), 3), section(QStringLiteral("B"), 3, 3)},
                             listSettings());
        // A first pass on a generous page, made to measure the height of a row in the font at
        // hand.
        view.updatePagination(QSizeF(400, 1000));
        const double row = view.pages().first().entries.first().height;
        // Measures the separator's title as the view sets it, in the font of column 1 and over the
        // full width of 400.
        const double title = GMTextMeasurer::heightForWidthWithAttributes(QStringLiteral("B"), 400, [&] {
            QTextCharFormat format;
            format.setFont(view.fontForColumn(1));
            return format;
        }());
        // The sum of what the first page has to hold: three rows with 4 points after each, 24
        // above the title, the title, 14 below it and one more row. The slack then decides on
        // which side of the limit the page falls.
        const double height = 3 * (row + 4) + 24 + title + 14 + row + slack;
        view.updatePagination(QSizeF(400, height));
        QTEST(dump(view), "pages");
        // Pages follow each other in the strip without gaps.
        for (qsizetype i = 1; i < view.pages().size(); ++i)
            QCOMPARE(view.pages().at(i).top, view.pages().at(i - 1).bottom);
    }

    void emptyLessonsPrintNothing()
    {
        LernixPrintView view(
            {LernixPrintSection{QStringLiteral("First"), {}}, section(QStringLiteral("A"), 2),
             LernixPrintSection{QStringLiteral("Middle"), {}}, section(QStringLiteral("B"), 1)},
            listSettings());
        // Sections keep their index when a neighbour is empty, hence [1] and [3] in the expected
        // text and no 2.
        view.updatePagination(QSizeF(400, 700));
        // The first lesson titles the first page although it has no word; the middle one
        // leaves no separator.
        QCOMPARE(dump(view), QStringLiteral("First: [1] 1.0 1.1 [3] 3.0"));
        // With no sections there is no page at all, whereas a lone empty lesson title is tied to a
        // page that has words.
        LernixPrintView nothing({}, listSettings());
        nothing.updatePagination(QSizeF(400, 700));
        QCOMPARE(nothing.pageCount(), 0);
    }

    void tallWordKeepsAPageOfItsOwn()
    {
        LernixPrintSection lesson = section(QStringLiteral("A"), 3);
        // Forty lines of 12 points need at least 480 points on a page of 200.
        lesson.rows[1].source = textIn(QStringLiteral("line\n").repeated(40));
        LernixPrintView view({lesson}, listSettings());
        view.updatePagination(QSizeF(400, 200));
        // The row keeps its full height and is placed all the same. The row after it opens a new
        // page.
        QVERIFY(view.pages().at(1).entries.first().height > 200);
        QCOMPARE(dump(view), QStringLiteral("A: 0.0\nA: 0.1\nA: 0.2"));
    }

    void listWordsInTheWordListOrder()
    {
        WordsFixture fixture({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")});
        // Sorted by source in descending order. The words were made as b, c, a, so neither that
        // order nor its reverse gives the expected c, b, a.
        const LernixPrintView view = LernixPrintView::fromPages(
            {fixture.page}, {GMSortDescriptor(QStringLiteral("sourceWord"), false)});
        // A copy, because paginating changes the view.
        LernixPrintView laidOut = view;
        laidOut.updatePagination(QSizeF(400, 700));
        QCOMPARE(laidOut.pageCount(), 1);
        QCOMPARE(laidOut.pages().first().title, QStringLiteral("Lesson 1"));
        const QString pdf = path(QStringLiteral("order.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(laidOut.print(printer));
        const QString text = pdfText(pdf, 1);
        QVERIFY2(text.indexOf(QStringLiteral("c")) < text.indexOf(QStringLiteral("b")), qPrintable(text));
        QVERIFY(text.indexOf(QStringLiteral("C")) >= 0);
        // Takes whole lines of a single letter, so letters inside the title or the page number
        // cannot disturb the order.
        QStringList sources;
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line == QLatin1String("a") || line == QLatin1String("b") || line == QLatin1String("c"))
                sources << line;
        QCOMPARE(sources, QStringList({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    void listWordsInTheOrderOfAComputedColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("shown");
        // "bravo" and "delta" have pictures; ties go by number, backwards when descending.
        QTest::newRow("Image ascending")
            << "Image" << true << QStringList{"alpha", "charlie", "echo", "bravo", "delta"};
        // The exact reverse of the row above, ties included: delta (4) before bravo (2), then
        // echo, charlie, alpha.
        QTest::newRow("Image descending")
            << "Image" << false << QStringList{"delta", "bravo", "echo", "charlie", "alpha"};
        // The difficulties set below are alpha 2, bravo 0, charlie 2, delta 1 and echo 0. That
        // gives bravo and echo first, delta next, then alpha and charlie.
        QTest::newRow("Difficulty ascending")
            << "Difficulty" << true << QStringList{"bravo", "echo", "delta", "alpha", "charlie"};
        QTest::newRow("Difficulty descending")
            << "Difficulty" << false << QStringList{"charlie", "alpha", "delta", "echo", "bravo"};
    }

    // Sorted by a column the word list computes, the words print as the list shows them.
    void listWordsInTheOrderOfAComputedColumn()
    {
        QFETCH(QString, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, shown);
        // The positions 1 and 3 give pictures to bravo and delta.
        WordsFixture fixture({QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie"),
                              QStringLiteral("delta"), QStringLiteral("echo")},
                             {1, 3});
        const QList<double> difficulties = {2, 0, 2, 1, 0};
        for (qsizetype i = 0; i < difficulties.size(); ++i) {
            fixture.words.at(i)->setPersistentDifficulty(difficulties.at(i));
            fixture.words.at(i)->calculateDifficulty();
        }
        // The same descriptors go to the list model and to the printing, so that both are held to
        // one expected order.
        const QList<GMSortDescriptor> descriptors =
            GMWordsTableModel::sortDescriptorsForIdentifier(column, ascending);
        GMWordsTableModel list;
        // Context, predicate and order are all set before fetch() reads the words of this page.
        list.setContext(fixture.stack.ctx());
        list.setFetchPredicate(GMPredicate::format(QStringLiteral("page == %@"),
                                                   {QVariant::fromValue<KZManagedObject *>(fixture.page)}));
        list.setSortDescriptors(descriptors);
        QVERIFY(list.fetch());
        QStringList listed;
        for (const GMWord *word : list.words())
            listed << word->sourceWord();
        QCOMPARE(listed, shown);

        const QString pdf = path(QStringLiteral("sorted-%1-%2.pdf").arg(column).arg(ascending));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        // Prints without an earlier updatePagination: print lays out the pages for the printer by
        // itself.
        QVERIFY(LernixPrintView::fromPages({fixture.page}, descriptors).print(printer));
        QStringList printed;
        // Lines are compared whole and by case, so the targets in capitals, the title and the page
        // number fall out.
        for (const QString &line : pdfText(pdf, 1).split(QLatin1Char('\n')))
            if (shown.contains(line))
                printed << line;
        QCOMPARE(printed, shown);
    }

    void pageNumberReadsAsEnglish()
    {
        QCOMPARE(LernixPrintView::pageNumberText(2, 5), QStringLiteral("Page 2 of 5"));
    }

    void fiveHundredWordsBreakPagesWithHeaders()
    {
        const QString pdf = path(QStringLiteral("list.pdf"));
        LernixPrintView view(
            {section(QStringLiteral("Lesson One"), 300), section(QStringLiteral("Lesson Two"), 200, 300)},
            listSettings());
        QPrinter printer(QPrinter::HighResolution);
        // Margins of 54 on all sides leave 487 x 734 for the words and room above them for the
        // header.
        setUpPrinter(printer, pdf, QRectF(54, 54, 595 - 108, 842 - 108));
        QVERIFY(view.print(printer));
        const int pages = pdfPageCount(pdf);
        QVERIFY(pages > 5);
        // The view counts its pages in the layout it printed, so the number must agree with the
        // PDF.
        QCOMPARE(pages, view.pageCount());
        QMap<QString, int> seen;
        bool secondSeparator = false;
        for (int n = 1; n <= pages; ++n) {
            // Without empty lines the first line is the header.
            const QStringList lines = pdfText(pdf, n).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            // Every page opens with the title of the lesson it begins in.
            const QString header = lines.first().trimmed();
            QVERIFY2(header == QLatin1String("Lesson One") || header == QLatin1String("Lesson Two"),
                     qPrintable(header));
            QVERIFY2(lines.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages)),
                     qPrintable(lines.join(QLatin1Char('|'))));
            // Leaves out the header, so that "Lesson Two" found here is the separator inside a
            // page and not a page title. Targets begin with "Wort" and are not counted.
            for (const QString &line : lines.mid(1)) {
                if (line.startsWith(QLatin1String("word")))
                    ++seen[line.trimmed()];
                if (line.trimmed() == QLatin1String("Lesson Two"))
                    secondSeparator = true;
            }
            // The last page holds words of the second lesson, so its header must have changed from
            // the first.
            if (n == pages)
                QCOMPARE(header, QStringLiteral("Lesson Two"));
        }
        QVERIFY(secondSeparator);
        // 500 different words, with each seen once below, rule out rows lost or repeated at a page
        // break.
        QCOMPARE(seen.size(), 500);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        // The header lies in the top margin: its rule 10 points above the printable area,
        // across its width, and nothing above the title.
        const QImage first = rasterisedPage(pdf, 1);
        for (int x = 0; x < first.width(); ++x)
            for (int y = 0; y < 20; ++y)
                QVERIFY(!isDark(first.pixelColor(x, y)));
        int rule = 0;
        // The rule is expected at 54 - 10 = 44. A thin line can fall on the pixel row above, so
        // either row counts.
        for (int x = 54; x < 595 - 54; ++x)
            rule += first.pixelColor(x, 44).lightness() < 220 || first.pixelColor(x, 43).lightness() < 220;
        // The printable width is 487; up to 4 pixels may be missing at the ends.
        QVERIFY2(rule > 595 - 108 - 4, qPrintable(QString::number(rule)));
    }

    // The window's texts come from the string table as they stand in English.
    void cardWindowTexts()
    {
        // A settings file in the temporary directory keeps the test away from the user's own
        // settings.
        GMUserDefaults defaults(path(QStringLiteral("texts.conf")));
        GMRegisterDefaultSettings(defaults);
        WordsFixture fixture({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        LernixCardController controller(nullptr, fixture.words, &defaults);
        QCOMPARE(controller.windowTitle(), QStringLiteral("Print Learning Cards"));
        QStringList labels;
        for (const QLabel *label : controller.findChildren<QLabel *>())
            labels << label->text();
        // The "of 3" is made from the number of words handed in; the other texts are fixed.
        for (const QString &text : {QStringLiteral("Word:"), QStringLiteral("of 3"), QStringLiteral("Unit:"),
                                    QStringLiteral("Turn cards over:"), QStringLiteral("Picture opacity:")})
            QVERIFY2(labels.contains(text),
                     qPrintable(text + QStringLiteral(" not in ") + labels.join(u'|')));
        QStringList suffixes;
        for (const QDoubleSpinBox *box : controller.findChildren<QDoubleSpinBox *>())
            suffixes << box->suffix();
        // Centimetres are the unit registered as default.
        QVERIFY2(suffixes.contains(QStringLiteral(" cm")), qPrintable(suffixes.join(u'|')));
        QStringList boxes;
        for (const QGroupBox *box : controller.findChildren<QGroupBox *>())
            boxes << box->title();
        // Compares the complete list, so an extra group box or another order fails as well.
        QCOMPARE(boxes, (QStringList{QStringLiteral("Card"), QStringLiteral("Margins"),
                                     QStringLiteral("Contents")}));
    }

    // Two sizes are stored: the one used for printing, kept within limits, and the one the user
    // typed, kept as typed. The fixed formats replace the first and leave the second alone.
    void cardSizeKeepsWhatTheUserEntered()
    {
        GMUserDefaults defaults(path(QStringLiteral("size.conf")));
        GMRegisterDefaultSettings(defaults);
        WordsFixture fixture({QStringLiteral("a")});
        LernixCardController controller(nullptr, fixture.words, &defaults);
        // 20 is below the smallest width. The stored width becomes 40, while the custom width
        // remembers 20.
        controller.setCardWidth(20);
        controller.setCardHeight(300);
        QCOMPARE(defaults.floatForKey(QStringLiteral("cardWidth")), 40.0f);
        QCOMPARE(defaults.floatForKey(QStringLiteral("cardCustomWidth")), 20.0f);
        QCOMPARE(defaults.floatForKey(QStringLiteral("cardHeight")), 300.0f);
        // The value alone does not stand for the new size: formatDidChange is called after it and
        // puts in the 243 x 153 of this format.
        controller.setValueForKey(1, QStringLiteral("cardFormat"));
        controller.formatDidChange();
        QCOMPARE(controller.cardWidth(), 243.0f);
        QCOMPARE(controller.cardHeight(), 153.0f);
        // A fixed format leaves the custom size alone; going back applies it again.
        QCOMPARE(defaults.floatForKey(QStringLiteral("cardCustomHeight")), 300.0f);
        controller.setValueForKey(2, QStringLiteral("cardFormat"));
        controller.formatDidChange();
        QCOMPARE(controller.cardWidth(), 238.0f);
        // Format 0 is the user's own size. Its width is worked out again from the remembered 20
        // and comes to 40 once more.
        controller.setValueForKey(0, QStringLiteral("cardFormat"));
        controller.formatDidChange();
        QCOMPARE(controller.cardWidth(), 40.0f);
        QCOMPARE(controller.cardHeight(), 300.0f);
        QCOMPARE(defaults.floatForKey(QStringLiteral("cardCustomWidth")), 20.0f);
        // The printing reads what the dialog set.
        QCOMPARE(LernixCardSettings::fromDefaults(defaults).cardSize, QSizeF(40, 300));
    }

    void settingNothing()
    {
        GMUserDefaults defaults(path(QStringLiteral("nothing.conf")));
        GMRegisterDefaultSettings(defaults);
        LernixCardController controller(nullptr, {}, &defaults);
        // Sets a colour first, so that its removal below can be seen.
        LernixSetColorInDefaults(defaults, Qt::red, QStringLiteral("cardTextColor"));
        QCOMPARE(LernixCardSettings::fromDefaults(defaults).textColor, QColor(Qt::red));
        // An empty value for a colour removes the stored entry and lets the registered default
        // show through.
        controller.setValueForKey(QVariant(), QStringLiteral("cardTextColor"));
        // The colour goes back to the registered black rather than to a number.
        QVERIFY(!defaults.hasPersistentValueForKey(QStringLiteral("cardTextColor")));
        QCOMPARE(LernixCardSettings::fromDefaults(defaults).textColor, QColor(Qt::black));
        // For a number an empty value counts as 0 instead.
        controller.setValueForKey(QVariant(), QStringLiteral("cardDisplayImages"));
        QCOMPARE(defaults.objectForKey(QStringLiteral("cardDisplayImages")).toInt(), 0);
        QCOMPARE(LernixCardSettings::fromDefaults(defaults).displayImages, 0);
    }

    void sizesShowInTheChosenUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("shownWidth");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("storedPoints");
        // Sizes are stored in points, 72 to the inch: 241 points are 241 / 72 x 2.54 = 8.50 cm,
        // and 10 cm typed in are 10 / 2.54 x 72 = 283.46 points.
        QTest::newRow("centimetres") << 0 << 8.50 << " cm" << 10.0 << 283.46;
        // 241 / 72 = 3.35 inches, and 2 inches are 144 points.
        QTest::newRow("inches") << 1 << 3.35 << " in" << 2.0 << 144.0;
        QTest::newRow("points") << 2 << 241.0 << " pt" << 300.0 << 300.0;
        // Ten times the centimetre figure: 85.02 mm on show, while 50 mm typed in become 141.73
        // points.
        QTest::newRow("millimetres") << 3 << 85.02 << " mm" << 50.0 << 141.73;
    }

    void sizesShowInTheChosenUnit()
    {
        QFETCH(int, unit);
        QFETCH(double, shownWidth);
        QFETCH(QString, suffix);
        QFETCH(double, typed);
        QFETCH(double, storedPoints);
        GMUserDefaults defaults(path(QStringLiteral("unit-%1.conf").arg(unit)));
        GMRegisterDefaultSettings(defaults);
        LernixCardController controller(nullptr, {}, &defaults);
        controller.prepareToRun();
        // The unit is set after the dialog was prepared, so its fields have to be converted when
        // sizeUnitDidChange runs.
        controller.setValueForKey(unit, QStringLiteral("sizeUnit"));
        controller.sizeUnitDidChange();
        auto *width = controller.findChild<QDoubleSpinBox *>(QStringLiteral("cardWidth"));
        auto *margin = controller.findChild<QDoubleSpinBox *>(QStringLiteral("cardLeftMargin"));
        QVERIFY(width && margin);
        QCOMPARE(width->suffix(), suffix);
        // The fields show two decimals, so the value can be off by up to 0.005 from rounding.
        QVERIFY2(qAbs(width->value() - shownWidth) < 0.006, qPrintable(QString::number(width->value())));
        // Sets the value through the spin box, as typing would, so the way from field to stored
        // points is tested too.
        width->setValue(typed);
        QVERIFY(qAbs(defaults.doubleForKey(QStringLiteral("cardWidth")) - storedPoints) < 0.01);
        QVERIFY(qAbs(defaults.doubleForKey(QStringLiteral("cardCustomWidth")) - storedPoints) < 0.01);
        // The margin goes through the same conversion; a tenth of the typed value must store a
        // tenth of the points.
        margin->setValue(typed / 10);
        QVERIFY(qAbs(defaults.doubleForKey(QStringLiteral("cardLeftMargin")) - storedPoints / 10) < 0.01);
    }

    void previewWord_data()
    {
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<QList<int>>("comments");
        QTest::addColumn<int>("index");
        QTest::newRow("no pictures: the first word") << QList<int>{} << QList<int>{} << 1;
        // The positions count from 0 and the index shown to the user from 1, so the picture at
        // position 2 gives word 3.
        QTest::newRow("the first word with a picture") << QList<int>{2, 3} << QList<int>{1} << 3;
    }

    void previewWord()
    {
        QFETCH(QList<int>, pictures);
        QFETCH(QList<int>, comments);
        QFETCH(int, index);
        GMUserDefaults defaults(path(QStringLiteral("preview.conf")));
        GMRegisterDefaultSettings(defaults);
        WordsFixture fixture(
            {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei"), QStringLiteral("vier")},
            pictures, comments);
        LernixCardController controller(nullptr, fixture.words, &defaults);
        // The word to begin with is checked after this call, which gets the dialog ready.
        controller.prepareToRun();
        QCOMPARE(controller.wordIndex(), index);
        QCOMPARE(controller.containImages(), !pictures.isEmpty());
        QCOMPARE(controller.containComments(), !comments.isEmpty());
        QCOMPARE(controller.preview()->word().source->toPlainText(),
                 fixture.words.at(index - 1)->sourceWord());
        // The sample word has a picture exactly when one of the words has.
        QCOMPARE(controller.preview()->word().image.isNull(), pictures.isEmpty());
        QCOMPARE(controller.findChild<QLineEdit *>(QStringLiteral("wordIndex"))->text(),
                 QString::number(index));
        // 0 stands for cancelling and 1 for confirming; the result tells the caller whether to go
        // on to printing.
        QVERIFY(!controller.finishRun(0));
        QVERIFY(controller.finishRun(1));
        QVERIFY(!defaults.stringForKey(LernixCardController::kWindowFrameKey).isEmpty());
    }

    void wordIndexField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("first") << "1" << true;
        QTest::newRow("last") << "3" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("text") << "abc" << false;
        QTest::newRow("beyond the count") << "4" << false;
        // An empty field is refused like a wrong number, so the field always holds a usable index.
        QTest::newRow("nothing") << "" << false;
    }

    void wordIndexField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        GMUserDefaults defaults(path(QStringLiteral("index.conf")));
        GMRegisterDefaultSettings(defaults);
        WordsFixture fixture({QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")});
        LernixCardController controller(nullptr, fixture.words, &defaults);
        controller.prepareToRun();
        QCOMPARE(controller.acceptsWordIndexText(typed), accepted);
        auto *field = controller.findChild<QLineEdit *>(QStringLiteral("wordIndex"));
        // Selects the "1" the field starts with, so that what is typed replaces it.
        field->selectAll();
        // An empty string sends no keys at all. That row presses Backspace instead, which tries to
        // delete the selected number.
        QTest::keyClicks(field, typed);
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        // A refused keystroke leaves the field and the preview on the word before.
        QCOMPARE(field->text(), accepted ? typed : QStringLiteral("1"));
        QCOMPARE(controller.wordIndex(), accepted ? typed.toInt() : 1);
        QCOMPARE(controller.preview()->word().source->toPlainText(),
                 fixture.words.at(controller.wordIndex() - 1)->sourceWord());
    }

    void previewScalesCardsDownOnly_data()
    {
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<QSizeF>("space");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSizeF>("drawn");
        QTest::newRow("smaller than its space: as it prints")
            << QSizeF(241, 153) << QSizeF(600, 400) << 1.0f << QSizeF(241, 153);
        // The width decides: 241 / 482 = 0.5. The height of 76.5 is rounded up to 77.
        QTest::newRow("too wide") << QSizeF(482, 153) << QSizeF(241, 400) << 0.5f << QSizeF(241, 77);
        // The height decides: 200 / 400 = 0.5, although the width alone would leave room for a
        // larger card.
        QTest::newRow("too tall") << QSizeF(100, 400) << QSizeF(300, 200) << 0.5f << QSizeF(50, 200);
    }

    void previewScalesCardsDownOnly()
    {
        QFETCH(QSizeF, card);
        QFETCH(QSizeF, space);
        LernixCardPreview preview;
        QImage image(space.toSize(), QImage::Format_RGB32);
        QPainter painter(&image);
        QRectF drawn;
        // Returns the scale and hands back the frame as drawn through the last argument.
        const float scale = preview.drawCardFrameInRect(painter, QRectF(QPointF(0, 0), space), card, &drawn);
        QTEST(scale, "scale");
        QTEST(drawn.size(), "drawn");
        // Rounding up to whole pixels must not push the frame out of its space.
        QVERIFY(QRectF(QPointF(0, 0), space).contains(drawn));
    }

    void previewShowsAnEmptySideAsItsFrame()
    {
        GMUserDefaults defaults(path(QStringLiteral("empty.conf")));
        GMRegisterDefaultSettings(defaults);
        LernixCardPreview preview;
        preview.setUserDefaults(&defaults);
        LernixCardWord word = cardWord(QStringLiteral("Haus"), QString());
        // Takes the text away altogether; cardWord would otherwise have left an empty document
        // there.
        word.target.reset();
        preview.setWord(word);
        QImage image(QSize(600, 200), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            preview.drawPreview(painter, QRectF(0, 0, 600, 200));
        }
        // Each half carries a card at its own size (241 x 153 fits 295 x 200 less 10).
        const auto inkIn = [&image](const QRect &rect) {
            int ink = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    ink += isDark(image.pixelColor(x, y));
            return ink;
        };
        // The card is centred in a half of 295 x 200: left (295 - 241) / 2 = 27, top (200 - 153) /
        // 2 = 23.5. Going 4 points inwards on all sides keeps its frame out of the count.
        const QRect front(QPoint(int((295 - 241) / 2.0) + 4, 27), QSize(241 - 8, 153 - 8));
        // The second half begins 305 further right: 295 for the first half and 10 for the gap.
        const QRect back = front.translated(305, 0);
        QVERIFY(inkIn(front) > 30);
        QCOMPARE(inkIn(back), 0);
        QVERIFY(near(image.pixelColor(back.center()), Qt::white, 2));
    }

    // Asking twice for the same document gives the same printer, so margins changed by the user
    // are still there the next time. Another document gets another printer.
    void eachDocumentKeepsItsPrinter()
    {
        // Held by a pointer so that it can be destroyed before the test ends.
        auto first = std::make_unique<LernixDocument>();
        LernixDocument second;
        QPrinter *printer = LernixPrinterForDocument(first.get());
        QVERIFY(printer);
        QCOMPARE(LernixPrinterForDocument(first.get()), printer);
        QVERIFY(LernixPrinterForDocument(&second) != printer);
        // A new document's margins leave room for the word list's header and page numbers.
        QCOMPARE(printer->pageLayout().margins(QPageLayout::Point), QMarginsF(72, 90, 72, 90));
        printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
        QCOMPARE(LernixPrinterForDocument(first.get())->pageLayout().margins(QPageLayout::Point),
                 QMarginsF(10, 10, 10, 10));
        // The document goes while another one and its printer are still in use.
        first.reset();
    }

    void mainWindowPrintsAsSheets()
    {
        const QString pdf = path(QStringLiteral("window.pdf"));
        // Stands in for the print panel: it points the printer at the PDF and answers at once, so
        // printing is finished when the call that led here returns.
        LernixSetPrintPanelRunner(
            [&](QPrinter &printer, QWidget *window, std::function<void(bool)> completion) {
                QVERIFY(qobject_cast<GMMainWindow *>(window));
                setUpPrinter(printer, pdf);
                completion(true);
            });
        // The function refers to the local pdf, so it must not outlive this test, even when a
        // check fails early.
        auto resetRunner = qScopeGuard([] { LernixSetPrintPanelRunner({}); });
        WordsFixture fixture({QStringLiteral("Haus")});
        LernixDocument::setLibraryContext(fixture.stack.ctx());
        // Declared after the fixture and so run before the fixture is destroyed: the library
        // context is unset while its stack still exists.
        auto restore = qScopeGuard([] { LernixDocument::setLibraryContext(nullptr); });
        GMMainWindowController controller;
        controller.printLearningCards(fixture.words);
        auto *cards = controller.window()->findChild<LernixCardController *>();
        QVERIFY(cards);
        // A sheet: modal for its window only.
        QCOMPARE(cards->windowModality(), Qt::WindowModal);
        // Confirms the dialog as its button would, which leads on to the panel and the printing.
        cards->confirm(1);
        QCOMPARE(pdfPageCount(pdf), 2);
        // Removes the cards' file, so that the text read below can come from the word list alone.
        QFile::remove(pdf);
        controller.printWordList({fixture.page}, {});
        LernixSetPrintPanelRunner({});
        QVERIFY(pdfText(pdf).startsWith(QStringLiteral("Lesson 1")));
    }

    void printCommands_data()
    {
        QTest::addColumn<bool>("cards");
        QTest::addColumn<int>("cardAnswer");
        QTest::addColumn<bool>("panelAnswer");
        QTest::addColumn<bool>("printed");
        QTest::newRow("cards printed") << true << 1 << true << true;
        // The panel would agree here, which shows that a cancelled card dialog stops the command
        // before it.
        QTest::newRow("card dialog cancelled") << true << 0 << true << false;
        QTest::newRow("print panel cancelled") << true << 1 << false << false;
        // The word list has no dialog of its own, so cardAnswer plays no part in the last two
        // rows.
        QTest::newRow("word list printed") << false << 0 << true << true;
        QTest::newRow("word list cancelled") << false << 0 << false << false;
    }

    void printCommands()
    {
        QFETCH(bool, cards);
        QFETCH(int, cardAnswer);
        QFETCH(bool, panelAnswer);
        QFETCH(bool, printed);
        const QString pdf = path(QStringLiteral("command-%1.pdf").arg(QTest::currentDataTag()));
        LernixSetPrintPanelRunner([&](QPrinter &printer, QWidget *, std::function<void(bool)> completion) {
            // The output name is set even when the panel is then cancelled. Whether the file
            // exists therefore tells whether anything was painted.
            setUpPrinter(printer, pdf);
            completion(panelAnswer);
        });
        auto resetRunner = qScopeGuard([] { LernixSetPrintPanelRunner({}); });
        WordsFixture fixture({QStringLiteral("Haus"), QStringLiteral("Baum")});
        QWidget window;
        // Stays empty until the completion is called, which keeps "not called" apart from "called
        // with false".
        std::optional<bool> heard;
        if (cards) {
            LernixPrintLearningCards(nullptr, fixture.words, &window, [&](bool done) { heard = done; });
            // The dialog is a child of the window it was opened for, which is how the test gets
            // hold of it.
            auto *controller = window.findChild<LernixCardController *>();
            QVERIFY(controller);
            // The command returns with the dialog still open; the completion has to wait for the
            // answer.
            QVERIFY(!heard);
            controller->confirm(cardAnswer);
        } else {
            LernixPrintWordList(nullptr, {fixture.page}, {}, &window, [&](bool done) { heard = done; });
        }
        LernixSetPrintPanelRunner({});
        // The completion is called after cancelling too, so a caller can count on hearing the
        // outcome.
        QVERIFY(heard);
        QCOMPARE(*heard, printed);
        QCOMPARE(QFile::exists(pdf), printed);
        if (!printed)
            return;
        const QString text = pdfText(pdf);
        // One word is looked for as a source and the other as a target in capitals, so both sides
        // have to be there.
        QVERIFY2(text.contains(QStringLiteral("Haus")) && text.contains(QStringLiteral("BAUM")),
                 qPrintable(text));
        // Two-sided cards by default: fronts and backs; the list on one page under its lesson.
        QCOMPARE(pdfPageCount(pdf), cards ? 2 : 1);
        if (!cards)
            QVERIFY(text.startsWith(QStringLiteral("Lesson 1")));
    }

    // Not a check: the pictures for the documentation, where asked for.
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        GMUserDefaults defaults(path(QStringLiteral("screens.conf")));
        GMRegisterDefaultSettings(defaults);
        defaults.setInteger(3, QStringLiteral("cardDisplayTag"));
        defaults.setInteger(1, QStringLiteral("cardDisplayComments"));
        // Chosen to show difficult cases together: markup for bold, italic and colour, a very long
        // word, and Cyrillic and Greek letters. Two words have pictures and two have comments.
        WordsFixture fixture({QStringLiteral("der Bahnhof"), QStringLiteral("**das** Frühstück"),
                              QStringLiteral("Schneeballschlachtteilnehmer"), QStringLiteral("слово"),
                              QStringLiteral("die _Brücke_"), QStringLiteral("λέξη"),
                              QStringLiteral("der Regen"), QStringLiteral("{#c03000 rot}")},
                             {0, 4}, {1, 4});
        QList<LernixCardWord> words;
        const LernixCardSettings settings = LernixCardSettings::fromDefaults(defaults);
        for (GMWord *word : fixture.words)
            words.append(LernixCardWord::fromWord(word, nullptr, settings.textColor));
        LernixCardsView view(words, QStringLiteral("Holiday Words"), settings);
        const QString pdf = path(QStringLiteral("screens.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, pdf);
        QVERIFY(view.print(printer));
        QVERIFY(rasterisedPage(pdf, 1).save(QDir(folder).filePath(QStringLiteral("cards.png"))));

        // Twelve rows numbered from 60, so the names differ from the fifty of the first lesson.
        LernixPrintSection second = section(QStringLiteral("Lesson 2"), 12, 60);
        second.rows[3].comment = textIn(QStringLiteral("a comment in the third column"));
        LernixPrintView list({section(QStringLiteral("Lesson 1"), 50), second}, listSettings(true));
        const QString listPdf = path(QStringLiteral("screens-list.pdf"));
        QPrinter listPrinter(QPrinter::HighResolution);
        setUpPrinter(listPrinter, listPdf, QRectF(54, 54, 595 - 108, 842 - 108));
        QVERIFY(list.print(listPrinter));
        QVERIFY(
            rasterisedPage(listPdf, 2).save(QDir(folder).filePath(QStringLiteral("word-list-print.png"))));

        LernixCardController controller(nullptr, fixture.words, &defaults);
        controller.prepareToRun();
        controller.preview()->setDocumentName(QStringLiteral("Holiday Words"));
        controller.resize(760, 720);
        controller.show();
        // The window has to be on the screen before it is grabbed, or the picture could be taken
        // before its first painting.
        QVERIFY(QTest::qWaitForWindowExposed(&controller));
        QVERIFY(controller.grab().save(QDir(folder).filePath(QStringLiteral("card-dialog.png"))));
        controller.hide();
    }
};

// As a test class in a source file, it needs its moc output included below.
GM_TEST_MAIN(TestPrinting)
#include "TestPrinting.moc"
