#pragma once

#include "kit/cells/GMPathComponentCell.h"

#include <QWidget>
#include <vector>

// The navigation path bar: components drawn with GMPathComponentCell, left to right.
class GMPathControl : public QWidget
{
    Q_OBJECT

public:
    explicit GMPathControl(QWidget *parent = nullptr);
    ~GMPathControl() override;

    // Replaces the components; the cells are the control's.
    void setPathComponentCells(std::vector<GMPathComponentCell> cells);
    const std::vector<GMPathComponentCell> &pathComponentCells() const { return m_cells; }
    // The frame of each component; neighbours overlap by the cell's overlap amount.
    QRectF rectOfPathComponentCell(int index) const;
    // The component under the point, or -1.
    int indexOfPathComponentCellAt(const QPointF &point) const;

    QSize sizeHint() const override;

signals:
    void pathComponentClicked(int index, QObject *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<GMPathComponentCell> m_cells;
};
