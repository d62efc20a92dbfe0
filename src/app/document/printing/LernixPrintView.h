#pragma once

#include "foundation/log/GMError.h"
#include "store/GMSortDescriptor.h"
#include "text/WordMarkupFunctions.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

class GMPage;
class GMWord;
class LernixDocument;
class QPainter;
class QPrinter;

// The list printing settings as one snapshot of the user defaults.
struct LernixPrintListSettings
{
    bool printComments = false;
    double printListFontSize = 13;
    bool printPageNumbers = false;
    QString sourceFontFamilyName;
    QString targetFontFamilyName;
    QString commentFontFamilyName;

    static LernixPrintListSettings fromDefaults();
};

// One word's row: its texts in the document's fonts; a missing text takes no height.
struct LernixPrintRow
{
    GMAttributedString source;
    GMAttributedString target;
    GMAttributedString comment;
};

// A vocabulary page to print: its title and its rows in the word list's order.
struct LernixPrintSection
{
    QString title;
    QList<LernixPrintRow> rows;
};

// An entry of a printed page: a word's row or the separator that opens a further vocabulary
// page. Positions in the long strip of printable height that the pages are cut from.
struct LernixPrintEntry
{
    // The row's section and row index; a separator has row -1.
    qsizetype section = 0;
    qsizetype row = -1;
    double top = 0;
    double height = 0;
    bool isSeparator() const { return row < 0; }
};

struct LernixPrintedPage
{
    QString title;
    double top = 0;
    double bottom = 0;
    QList<LernixPrintEntry> entries;
};

// The words of the selected vocabulary pages as a table of two columns (source, target) or
// three (with the comment), cut into printed pages with the vocabulary page's title as header.
class LernixPrintView
{
public:
    static constexpr double kInterWordMargin = 4;
    static constexpr double kInterColumnMargin = 10;
    static constexpr double kTitleTopMargin = 24;
    static constexpr double kTitleBottomMargin = 14;

    LernixPrintView(QList<LernixPrintSection> sections, LernixPrintListSettings settings);
    // The pages' words sorted as the word list shows them, in the document's fonts.
    static LernixPrintView fromPages(const QList<GMPage *> &pages,
                                     const QList<GMSortDescriptor> &sortDescriptors);

    int numberOfColumns() const { return m_settings.printComments ? 3 : 2; }
    double wordWidth() const;
    // The system font at the list font size in the family of the column: 1 target, 2 comment,
    // the source otherwise. Titles and page numbers use column 1.
    QFont fontForColumn(int column) const;
    double heightForString(const GMAttributedString &text) const;
    double heightForRow(const LernixPrintRow &row) const;

    // Lays the sections out on printable areas of this size.
    void updatePagination(const QSizeF &printableSize);
    void updatePagination(QPrinter &printer);
    const QList<LernixPrintedPage> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    QSizeF printableSize() const { return m_printableSize; }

    // Page n (1-based) in points with the painter's origin at the paper's top left corner:
    // the entries inside the printable area, the header and footer in the margins.
    void drawPage(QPainter &painter, int n, const QSizeF &paperSize, const QMarginsF &margins) const;
    bool print(QPrinter &printer, GMError *error = nullptr);
    // The text under the page: "Print Page Format %ld of %ld" filled in.
    static QString pageNumberText(int page, int count);

private:
    void newPage();
    void closePage();
    void addPageSeparator(qsizetype section);
    void addRow(qsizetype section, qsizetype row);
    double titleHeight(const QString &title) const;

    QList<LernixPrintSection> m_sections;
    LernixPrintListSettings m_settings;
    QList<LernixPrintedPage> m_pages;
    QSizeF m_printableSize;
    QString m_pageTitle;
    qsizetype m_current = -1;
    double m_currentY = 0;
};
