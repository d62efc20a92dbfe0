#pragma once

#include "kit/tables/LernixOutlineView.h"

#include <functional>

// The sidebar's outline view: tells its owner when a drag it started has ended, draws the
// number of words at the right of each chapter and page row, and a start button at the right of
// each training-mode row.
class GMPageOutlineView : public LernixOutlineView
{
    Q_OBJECT

public:
    explicit GMPageOutlineView(QWidget *parent = nullptr);

    void setDragEnded(std::function<void()> dragEnded) { m_dragEnded = std::move(dragEnded); }
    // A click on a training-mode row's start button; the row is not selected by it.
    void setStartTraining(std::function<void(const QModelIndex &row)> startTraining)
    {
        m_startTraining = std::move(startTraining);
    }
    // Where the row's start button is, in the viewport; empty for a row without one.
    QRect startButtonRect(const QModelIndex &row) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_dragEnded;
    std::function<void(const QModelIndex &row)> m_startTraining;
};
