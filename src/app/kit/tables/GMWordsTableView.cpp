/*
 * Paints alternating stripes behind the table's cells and remembers the cell being edited so that
 * the edit can be dropped. Each paint fills the stripes first and then lets the base class draw
 * over them. Stripes follow the real rows and go on below them at the default row height. The
 * index that edit() records is how abortEditing() finds the open editor.
 */
#include "kit/tables/GMWordsTableView.h"

#include "foundation/color/ColorExtensions.h"

#include <QAbstractItemDelegate>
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
    // A negative spacing counts as 0. Row heights stay as they are and only the stripes change, so
    // a repaint is enough.
    m_verticalIntercellSpacing = std::max(0, spacing);
    viewport()->update();
}

bool GMWordsTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool editing = LernixTableView::edit(index, trigger, event);
    // Only an edit that began replaces the index; being persistent, it follows its row when others
    // are inserted or removed above.
    if (editing)
        m_editedIndex = index;
    return editing;
}

void GMWordsTableView::abortEditing()
{
    if (state() != EditingState)
        return;
    // Through the cells' own signal, so that whoever follows the editing hears it end.
    QWidget *editor = indexWidget(m_editedIndex);
    if (QAbstractItemDelegate *cells = itemDelegateForIndex(m_editedIndex); editor && cells)
        emit cells->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GMWordsTableView::drawStripes(QPainter &painter, const QRect &clip) const
{
    const double h = verticalHeader()->defaultSectionSize();
    if (h <= 0)
        return;
    const QRectF visible = viewport()->rect();
    const QColor dark = gmRowDarkBackgroundColor();
    const QColor light = palette().color(QPalette::Base);
    // Rows of their own heights follow their rows; below the last one the stripes go on at the
    // default height.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    double below = 0;
    if (rows > 0) {
        const QHeaderView *header = verticalHeader();
        // This is -1 when no row lies at the top of the clip; the loop then starts at row 0, and
        // cutting each stripe to the clip drops what lies outside.
        int first = header->visualIndexAt(clip.top());
        if (first < 0)
            first = 0;
        for (int visual = first; visual < rows; ++visual) {
            const int row = header->logicalIndex(visual);
            const double top = rowViewportPosition(row);
            if (top > clip.bottom())
                break;
            const double height = rowHeight(row);
            const QRectF stripe =
                QRectF(visible.x(), top, visible.width(), height - m_verticalIntercellSpacing)
                    .intersected(clip);
            // Colours go by visual position, so they still alternate after rows are moved.
            painter.fillRect(stripe, visual % 2 == 0 ? dark : light);
        }
        const int lastRow = header->logicalIndex(rows - 1);
        below = rowViewportPosition(lastRow) + rowHeight(lastRow) + verticalOffset();
        // Rows past the end count on from the last one, in the coordinates of the whole table.
        const double stripeHeight = h - m_verticalIntercellSpacing;
        const double offset = verticalOffset();
        const double bottom = clip.y() + offset + clip.height();
        // With three rows of 20, a default height of 20 and an offset of 10, below is 60, and
        // index 3 is drawn at 50 in the viewport, light because 3 is odd.
        for (long index = rows; below + (index - rows) * h < bottom; ++index) {
            const double y = below + (index - rows) * h;
            if (y + h < clip.y() + offset)
                continue;
            const QRectF stripe =
                QRectF(visible.x(), y - offset, visible.width(), stripeHeight).intersected(clip);
            painter.fillRect(stripe, index % 2 == 0 ? dark : light);
        }
        return;
    }
    const double stripeHeight = h - m_verticalIntercellSpacing;
    // In the coordinates of the whole table, so the stripes move with the rows.
    const double offset = verticalOffset();
    const double top = clip.y() + offset;
    const double bottom = top + clip.height();
    for (double y = std::floor(top / h) * h; y < bottom; y += h) {
        const QRectF stripe =
            QRectF(visible.x(), y - offset, visible.width(), stripeHeight).intersected(clip);
        // Half a row is added so that a rounding error in y cannot tip the result into the row
        // before: y 40 at height 20 gives 50 / 20, so row 2, dark.
        const long row = long(std::floor((y + h / 2) / h));
        painter.fillRect(stripe, row % 2 == 0 ? dark : light);
    }
}

void GMWordsTableView::paintEvent(QPaintEvent *event)
{
    {
        // The painter must end before the base class paints, as a widget takes one painter at a
        // time.
        QPainter painter(viewport());
        drawStripes(painter, event->rect());
    }
    LernixTableView::paintEvent(event);
}
