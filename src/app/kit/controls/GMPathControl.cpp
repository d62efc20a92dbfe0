/*
 * Lays out, paints and hit-tests a row of path cells. Painting, hit testing and the size hint all
 * take their frames from rectOfPathComponentCell, so what is drawn and what is clicked agree.
 * setPathComponentCells gives the cells their font and position before they are measured.
 */
#include "kit/controls/GMPathControl.h"

#include <QMouseEvent>
#include <QPainter>

GMPathControl::GMPathControl(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

GMPathControl::~GMPathControl() = default;

void GMPathControl::setPathComponentCells(std::vector<GMPathComponentCell> cells)
{
    m_cells = std::move(cells);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i].setFont(font());
        // The flags mark the first and the last cell; a lone cell is both.
        m_cells[i].setPosition(i == 0, i + 1 == m_cells.size());
    }
    updateGeometry();
    update();
}

QRectF GMPathControl::rectOfPathComponentCell(int index) const
{
    qreal x = 0;
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const qreal width = m_cells[i].widthForTitle();
        if (i == index)
            return QRectF(x, 0, width, height());
        // With widths of 60 and 50 and an overlap of 10, the second frame starts at x 50.
        x += width - m_cells[i].overlapAmount();
    }
    return {};
}

int GMPathControl::indexOfPathComponentCellAt(const QPointF &point) const
{
    // The later component lies on top where two overlap.
    for (int i = int(m_cells.size()) - 1; i >= 0; --i) {
        if (rectOfPathComponentCell(i).contains(point))
            return i;
    }
    return -1;
}

QSize GMPathControl::sizeHint() const
{
    // The last right edge is the total width with the overlaps already taken off; without cells it
    // is 0.
    const QRectF last = m_cells.empty() ? QRectF() : rectOfPathComponentCell(int(m_cells.size()) - 1);
    return {int(std::ceil(last.right())), std::max(22, fontMetrics().height() + 8)};
}

void GMPathControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const QRectF frame = rectOfPathComponentCell(i);
        m_cells[i].drawNavigationBarBackgroundWithFrame(painter, frame);
        m_cells[i].drawInteriorWithFrame(painter, frame, palette());
    }
}

void GMPathControl::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexOfPathComponentCellAt(event->position());
    if (index >= 0)
        emit pathComponentClicked(index, m_cells[index].item());
    QWidget::mouseReleaseEvent(event);
}
