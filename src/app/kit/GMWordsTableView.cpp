/*
 * Paints alternating stripes over the viewport, then lets the base table draw on top. The stripes
 * follow the header's default section size and not the real rows, so they go on below the last row
 * and match the rows only while these keep that height.
 */
#include "kit/GMWordsTableView.h"

#include "foundation/ColorExtensions.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

GMWordsTableView::GMWordsTableView(QWidget *parent) : LernixTableView(parent) {}

QColor GMWordsTableView::gmRowDarkBackgroundColor()
{
    static const QColor color = colorWithHexColor(0xF8F0D8).toQColor();
    return color;
}

void GMWordsTableView::setVerticalIntercellSpacing(int spacing)
{
    m_verticalIntercellSpacing = std::max(0, spacing);
    viewport()->update();
}

void GMWordsTableView::drawStripes(QPainter &painter, const QRect &clip) const
{
    const double h = verticalHeader()->defaultSectionSize();
    if (h <= 0)
        return;
    const double stripeHeight = h - m_verticalIntercellSpacing;
    // In the coordinates of the whole table, so the stripes move with the rows.
    const double offset = verticalOffset();
    const double top = clip.y() + offset;
    const double bottom = top + clip.height();
    const QRectF visible = viewport()->rect();
    const QColor dark = gmRowDarkBackgroundColor();
    const QColor light = palette().color(QPalette::Base);
    // Starts at the stripe that holds the clip's top: with h 20 and top 50, y begins at 40 and row
    // is floor(50 / 20) = 2, a dark one.
    for (double y = std::floor(top / h) * h; y < bottom; y += h) {
        const QRectF stripe =
            QRectF(visible.x(), y - offset, visible.width(), stripeHeight).intersected(clip);
        // The added half row keeps a rounding error in y from giving the row before.
        const long row = long(std::floor((y + h / 2) / h));
        painter.fillRect(stripe, row % 2 == 0 ? dark : light);
    }
}

void GMWordsTableView::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before the base class paints on the same viewport.
        QPainter painter(viewport());
        drawStripes(painter, event->rect());
    }
    LernixTableView::paintEvent(event);
}
