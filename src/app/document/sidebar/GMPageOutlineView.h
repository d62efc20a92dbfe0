#pragma once

#include "kit/tables/LernixOutlineView.h"

#include <functional>

// The sidebar's outline view: tells its owner when a drag it started has ended, and draws the
// number of words at the right of each chapter and page row.
class GMPageOutlineView : public LernixOutlineView
{
    Q_OBJECT

public:
    explicit GMPageOutlineView(QWidget *parent = nullptr);

    void setDragEnded(std::function<void()> dragEnded) { m_dragEnded = std::move(dragEnded); }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    std::function<void()> m_dragEnded;
};
