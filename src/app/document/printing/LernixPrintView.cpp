/*
 * Lays the words out on one long strip measured in points, cuts the strip into printed pages and
 * paints them. fromPages turns the model into sections of ready texts, updatePagination gives each
 * row and separator its place on the strip, and drawPage shifts one page's stretch of it into the
 * printable area. Column widths and heights depend on the printable size, so pagination has to
 * come before drawing; print does both in that order. The pagination helpers share the open page's
 * index and the current position on the strip.
 */
#include "document/printing/LernixPrintView.h"

#include "document/LernixDocument.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "model/GMPage.h"
#include "model/GMWord.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>

namespace {

QFont fontInFamily(const QString &family, double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // An empty name and the name "-system" both keep the family of the system font.
    if (!family.isEmpty() && family != QLatin1String("-system"))
        font.setFamily(family);
    // setPointSizeF takes only sizes above 0, so for anything else the system font's own size
    // stays.
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

QTextCharFormat attributes(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::black);
    return format;
}

bool hasText(const GMAttributedString &text)
{
    // A missing text and an empty one count the same. Measuring and drawing both ask here, so a
    // text that was given no height is not drawn either.
    return text && !text->isEmpty();
}

} // namespace

LernixPrintListSettings LernixPrintListSettings::fromDefaults()
{
    const GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    LernixPrintListSettings settings;
    settings.printComments = defaults.boolForKey(QStringLiteral("printComments"));
    settings.printListFontSize = defaults.floatForKey(QStringLiteral("printListFontSize"));
    settings.printPageNumbers = defaults.boolForKey(QStringLiteral("printPageNumbers"));
    settings.sourceFontFamilyName = defaults.stringForKey(QStringLiteral("sourceFontFamilyName"));
    settings.targetFontFamilyName = defaults.stringForKey(QStringLiteral("targetFontFamilyName"));
    settings.commentFontFamilyName = defaults.stringForKey(QStringLiteral("commentFontFamilyName"));
    return settings;
}

LernixPrintView::LernixPrintView(QList<LernixPrintSection> sections, LernixPrintListSettings settings)
    : m_sections(std::move(sections)), m_settings(std::move(settings))
{}

LernixPrintView LernixPrintView::fromPages(const QList<GMPage *> &pages,
                                           const QList<GMSortDescriptor> &sortDescriptors)
{
    QList<LernixPrintSection> sections;
    for (GMPage *page : pages) {
        if (!page)
            continue;
        LernixPrintSection section{page->title(), {}};
        // The texts the word list shows, in black on paper.
        const QColor ink(Qt::black);
        for (GMWord *word : page->wordsSortedBy(sortDescriptors)) {
            LernixPrintRow row;
            row.source = GMWordColumnText(word, QStringLiteral("Source"), ink);
            row.target = GMWordColumnText(word, QStringLiteral("Target"), ink);
            // Without a comment row.comment stays as constructed, and hasText then answers false
            // for it.
            if (!word->comment().isEmpty())
                row.comment = GMWordColumnText(word, QStringLiteral("Comment"), ink);
            section.rows.append(row);
        }
        // A page without words becomes a section too. addPageSeparator passes over it later,
        // unless it is the first one, which opens a printed page under its title in any case.
        sections.append(section);
    }
    return LernixPrintView(std::move(sections), LernixPrintListSettings::fromDefaults());
}

double LernixPrintView::wordWidth() const
{
    const int columns = numberOfColumns();
    // There is one gap fewer than there are columns. On 470 points three columns get (470 - 20) /
    // 3 = 150 each, two get (470 - 10) / 2 = 230.
    return (m_printableSize.width() - kInterColumnMargin * (columns - 1)) / columns;
}

QFont LernixPrintView::fontForColumn(int column) const
{
    const QString &family = column == 1   ? m_settings.targetFontFamilyName
                            : column == 2 ? m_settings.commentFontFamilyName
                                          : m_settings.sourceFontFamilyName;
    return fontInFamily(family, m_settings.printListFontSize);
}

double LernixPrintView::heightForString(const GMAttributedString &text) const
{
    return hasText(text) ? GMTextMeasurer::heightForWidth(*text, wordWidth()) : 0;
}

double LernixPrintView::heightForRow(const LernixPrintRow &row) const
{
    double height = std::max(heightForString(row.source), heightForString(row.target));
    // A comment that is not printed must not stretch its row, so it is measured only when there is
    // a column for it.
    if (numberOfColumns() == 3)
        height = std::max(height, heightForString(row.comment));
    return height;
}

double LernixPrintView::titleHeight(const QString &title) const
{
    return GMTextMeasurer::heightForWidthWithAttributes(title, m_printableSize.width(),
                                                        attributes(fontForColumn(1)));
}

void LernixPrintView::updatePagination(QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    // Taken from the whole paper, because paintRect would leave the margins out of account in
    // full-page mode. A4 with margins of 72 at the sides and 90 at top and bottom gives 595 - 144
    // = 451 by 842 - 180 = 662 points.
    updatePagination(
        layout.fullRect(QPageLayout::Point).marginsRemoved(layout.margins(QPageLayout::Point)).size());
}

void LernixPrintView::updatePagination(const QSizeF &printableSize)
{
    // Set before anything is measured, as every height below follows from the column width. The
    // rest starts afresh, so a layout can be repeated with another size; m_current is -1 while no
    // page is open.
    m_printableSize = printableSize;
    m_pages.clear();
    m_current = -1;
    m_currentY = 0;
    for (qsizetype section = 0; section < m_sections.size(); ++section) {
        // newPage copies this title into the page it opens, so it is set first. Pages that the
        // section's rows run over to get the same header.
        m_pageTitle = m_sections.at(section).title;
        if (section == 0)
            newPage();
        else
            addPageSeparator(section);
        for (qsizetype row = 0; row < m_sections.at(section).rows.size(); ++row)
            addRow(section, row);
    }
    closePage();
    m_current = -1;
}

void LernixPrintView::closePage()
{
    if (m_current < 0)
        return;
    // The position jumps to the full height of the page, wherever its last row ended. With a
    // height of 662 the pages therefore begin at 0, 662, 1324 and so on.
    m_currentY = m_pages[m_current].top + m_printableSize.height();
    m_pages[m_current].bottom = m_currentY;
}

void LernixPrintView::newPage()
{
    closePage();
    m_pages.append(LernixPrintedPage{m_pageTitle, m_currentY, m_currentY, {}});
    m_current = m_pages.size() - 1;
}

void LernixPrintView::addPageSeparator(qsizetype section)
{
    const LernixPrintSection &page = m_sections.at(section);
    if (page.rows.isEmpty())
        return;
    if (m_current < 0)
        newPage();
    const double first = heightForRow(page.rows.first());
    const double title = titleHeight(page.title);
    // With a title of 16 points the block is 24 + 16 + 14 = 54. Before a first row of 20, a
    // position 600 points down a page of 662 gives 674 and opens a new page; at 580 the sum is
    // 654, the title stays, and the row runs from 638 to 658.
    const double block = kTitleTopMargin + title + kTitleBottomMargin;
    // A vocabulary page whose title and first word no longer fit opens a printed page of its
    // own: its title is then that page's header.
    if (m_currentY > m_pages[m_current].top &&
        first + block + m_currentY - m_pages[m_current].top > m_printableSize.height()) {
        newPage();
        return;
    }
    m_pages[m_current].entries.append({section, -1, m_currentY + kTitleTopMargin, title});
    m_currentY += block + kInterWordMargin;
}

void LernixPrintView::addRow(qsizetype section, qsizetype row)
{
    if (m_current < 0)
        newPage();
    const double height = heightForRow(m_sections.at(section).rows.at(row));
    // A row of 20 points at 650 on a page of 662 would end at 670, so it moves on. The first test
    // keeps a row that is taller than a whole page from leaving an empty page before it: such a
    // row stays at the top and is clipped when drawn.
    if (m_currentY > m_pages[m_current].top &&
        height + m_currentY - m_pages[m_current].top > m_printableSize.height())
        newPage();
    m_pages[m_current].entries.append({section, row, m_currentY, height});
    m_currentY += height + kInterWordMargin;
}

QString LernixPrintView::pageNumberText(int page, int count)
{
    return GMLocalizedFormat("Print Page Format %ld of %ld", {qint64(page), qint64(count)});
}

void LernixPrintView::drawPage(QPainter &painter, int n, const QSizeF &paperSize,
                               const QMarginsF &margins) const
{
    if (n < 1 || n > m_pages.size())
        return;
    const LernixPrintedPage &page = m_pages.at(n - 1);
    const double width = m_printableSize.width();
    const double w = wordWidth();
    const QTextCharFormat titleAttributes = attributes(fontForColumn(1));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 0.5));
    painter.translate(margins.left(), margins.top());
    // Set before the shift along the strip, so the clip stays on the printable area while the
    // entries move under it. IntersectClip keeps a clip the caller has set.
    painter.setClipRect(QRectF(QPointF(0, 0), m_printableSize), Qt::IntersectClip);
    // Turns strip positions into page positions: on a page that begins at 662, an entry at 700 is
    // drawn 38 points below the top margin.
    painter.translate(0, -page.top);
    for (const LernixPrintEntry &entry : page.entries) {
        const LernixPrintSection &section = m_sections.at(entry.section);
        const double h = entry.height + kInterWordMargin;
        if (entry.isSeparator()) {
            GMTextMeasurer::drawWithAttributes(painter, section.title, titleAttributes,
                                               QRectF(0, entry.top, width, h));
            // The rule lies 4 points under the title, and the next row starts kTitleBottomMargin,
            // 14 points, below the rule.
            const double y = entry.top + entry.height + kInterWordMargin;
            painter.drawLine(QPointF(0, y), QPointF(width, y));
            continue;
        }
        const LernixPrintRow &row = section.rows.at(entry.row);
        if (hasText(row.source))
            GMTextMeasurer::draw(painter, *row.source, QRectF(0, entry.top, w, h));
        // With columns 150 wide the target starts at 160 and the comment at 320.
        if (hasText(row.target))
            GMTextMeasurer::draw(painter, *row.target, QRectF(w + kInterColumnMargin, entry.top, w, h));
        if (numberOfColumns() == 3 && hasText(row.comment))
            GMTextMeasurer::draw(painter, *row.comment,
                                 QRectF(2 * (w + kInterColumnMargin), entry.top, w, h));
    }
    // Header and footer lie in the margins, outside the clip, so the clip and the shift have to be
    // gone before they are drawn.
    painter.restore();

    // The header: the title 14 points above the printable area and a rule 4 points below it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 0.5));
    const QSizeF title = GMTextMeasurer::sizeWithAttributes(page.title, titleAttributes);
    GMTextMeasurer::drawElidedWithAttributes(
        painter, page.title, titleAttributes,
        QRectF(margins.left(), margins.top() - kTitleBottomMargin - title.height(), width, title.height()));
    const double rule = margins.top() - 10;
    painter.drawLine(QPointF(margins.left(), rule), QPointF(margins.left() + width, rule));
    if (m_settings.printPageNumbers) {
        // On a paper 842 high with a bottom margin of 90 the number starts at 842 - 90 + 10 = 762.
        const double top = paperSize.height() - margins.bottom() + 10;
        GMTextMeasurer::drawWithAttributes(painter, pageNumberText(n, pageCount()), titleAttributes,
                                           QRectF(margins.left(), top, width, paperSize.height() - top),
                                           Qt::AlignHCenter);
    }
    painter.restore();
}

bool LernixPrintView::print(QPrinter &printer, GMError *error)
{
    updatePagination(printer);
    // Kept from before the switch to full-page mode and put back at the end, since the same
    // printer serves the document's later print runs.
    const QPageLayout layout = printer.pageLayout();
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // The header and footer are drawn in the margins: the painter covers the whole paper.
    printer.setFullPage(true);
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (!printed) {
        GMError::set(error, kGMErrorDomain, 2, GMLocalizedString("The printer could not be started."));
    } else {
        // Drawing is in points, 72 to the inch: at 600 dpi one point becomes about 8.33 device
        // pixels.
        const double scale = printer.resolution() / 72.0;
        for (int n = 1; n <= pageCount(); ++n) {
            // begin has already opened the first sheet, so a new one is asked for from the second
            // page on.
            if (n > 1)
                printer.newPage();
            // Saved and restored around each page, or the scale of one page would multiply that of
            // the page before.
            painter.save();
            painter.scale(scale, scale);
            drawPage(painter, n, paper, margins);
            painter.restore();
        }
        printed = painter.end();
    }
    printer.setFullPage(false);
    printer.setPageLayout(layout);
    return printed;
}
