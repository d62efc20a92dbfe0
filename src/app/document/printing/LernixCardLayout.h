#pragma once

#include "document/printing/LernixCardSettings.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// One card on a printed page: the word it shows and its rectangle in page points (origin at the
// paper's top left corner, y growing downwards), before the page's turn.
struct LernixCardPlacement
{
    qsizetype wordIndex = 0;
    QRectF rect;
};

struct LernixCardPage
{
    // Fronts: every page when one-sided, the odd pages when two-sided.
    bool front = true;
    // Drawing transform of the page: the half turn of backs that are turned over about their
    // horizontal axis, else the identity.
    QTransform transform;
    QList<LernixCardPlacement> cards;
};

// Where the cards of a word list go on paper: a grid of whole cards in the printable area,
// centred on the paper, so that with two paper sides each back lies behind its front. Pure
// geometry: tests call it without a printer.
class LernixCardLayout
{
public:
    // The paper and its imageable area in points (top-left origin).
    static LernixCardLayout paginate(const QSizeF &paperSize, const QRectF &imageableRect,
                                     qsizetype wordCount, const LernixCardSettings &settings);

    // Whether at least one card fits the printable area; without one nothing can be printed.
    bool fits() const { return m_columns > 0 && m_rows > 0; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int sheets() const { return m_sheets; }
    int paperSides() const { return m_paperSides; }
    int pageCount() const { return m_sheets * m_paperSides; }
    // The card size in points; one-sided, the folded card, twice the card.
    QSizeF cardSize() const { return m_cardSize; }
    QSizeF paperSize() const { return m_paperSize; }
    // The printable area, centred on the paper (top-left origin).
    QRectF printableRect() const { return m_printable; }
    // The equal margins of the centred printable area: horizontal and vertical.
    double horizontalMargin() const { return m_horizontalMargin; }
    double verticalMargin() const { return m_verticalMargin; }
    // Page n, 1-based; an empty front for a page out of range.
    LernixCardPage page(int n) const;

private:
    int m_columns = 0;
    int m_rows = 0;
    int m_sheets = 0;
    int m_paperSides = 2;
    bool m_flipVertically = false;
    qsizetype m_wordCount = 0;
    QSizeF m_cardSize;
    QSizeF m_paperSize;
    QRectF m_printable;
    double m_horizontalMargin = 0;
    double m_verticalMargin = 0;
};
