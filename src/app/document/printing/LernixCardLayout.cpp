#include "document/printing/LernixCardLayout.h"

#include <algorithm>
#include <cmath>

LernixCardLayout LernixCardLayout::paginate(const QSizeF &paperSize, const QRectF &imageableRect,
                                            qsizetype wordCount, const LernixCardSettings &settings)
{
    LernixCardLayout layout;
    layout.m_paperSides = settings.paperSides == 1 ? 1 : 2;
    layout.m_flipVertically = settings.flipVertically;
    layout.m_wordCount = std::max<qsizetype>(0, wordCount);
    layout.m_paperSize = paperSize;
    QSizeF card = settings.cardSize;
    if (layout.m_paperSides == 1) {
        // Front and back of a folded card lie side by side, or one above the other.
        if (settings.flipVertically)
            card.setHeight(card.height() * 2);
        else
            card.setWidth(card.width() * 2);
    }
    layout.m_cardSize = card;

    // Equal margins on opposite edges, so that a back page turned over covers its front.
    const QRectF imageable = imageableRect.isValid() ? imageableRect : QRectF(QPointF(0, 0), paperSize);
    const double horizontal = std::max({0.0, imageable.left(), paperSize.width() - imageable.right()});
    const double vertical = std::max({0.0, imageable.top(), paperSize.height() - imageable.bottom()});
    layout.m_horizontalMargin = horizontal;
    layout.m_verticalMargin = vertical;
    layout.m_printable = QRectF(horizontal, vertical, std::max(0.0, paperSize.width() - 2 * horizontal),
                                std::max(0.0, paperSize.height() - 2 * vertical));

    if (card.width() > 0 && card.height() > 0) {
        layout.m_columns = int(std::floor(layout.m_printable.width() / card.width()));
        layout.m_rows = int(std::floor(layout.m_printable.height() / card.height()));
    }
    const qsizetype perSheet = qsizetype(layout.m_columns) * layout.m_rows;
    // A card larger than the paper has no place: no sheet rather than a division by zero.
    layout.m_sheets =
        perSheet > 0 ? int(std::max<qsizetype>(1, (layout.m_wordCount + perSheet - 1) / perSheet)) : 0;
    return layout;
}

LernixCardPage LernixCardLayout::page(int n) const
{
    LernixCardPage page;
    if (n < 1 || n > pageCount())
        return page;
    page.front = m_paperSides == 1 || n % 2 == 1;
    if (!page.front && m_flipVertically) {
        const QPointF centre(m_paperSize.width() / 2, m_paperSize.height() / 2);
        page.transform.translate(centre.x(), centre.y());
        page.transform.rotate(180);
        page.transform.translate(-centre.x(), -centre.y());
    }
    const int sheet = (n - 1) / m_paperSides;
    const double w = m_cardSize.width();
    const double h = m_cardSize.height();
    // The grid lies against the bottom margin on one-sided pages and on fronts turned over
    // about the horizontal axis, against the top margin otherwise (with row 0 at the grid's
    // top in the first case and at its bottom in the second): after the half turn of those
    // backs, every back falls behind its front.
    const bool againstBottom = m_paperSides == 1 || (page.front && m_flipVertically);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const qsizetype index = c + qsizetype(m_columns) * (r + qsizetype(m_rows) * sheet);
            if (index >= m_wordCount)
                continue;
            double x = m_printable.left() + c * w;
            if (!page.front && !m_flipVertically)
                x = m_printable.left() + m_printable.width() - (c + 1) * w;
            // Top-left y of the card: row 0 at the top of a grid against the bottom margin,
            // at the bottom of a grid against the top margin.
            double y = 0;
            if (againstBottom)
                y = m_printable.bottom() - (m_rows - r) * h;
            else
                y = m_printable.top() + (m_rows - r - 1) * h;
            page.cards.append({index, QRectF(x, y, w, h)});
        }
    }
    return page;
}
