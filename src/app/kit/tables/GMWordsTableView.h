#pragma once

#include "kit/tables/LernixTableView.h"

#include <QColor>
#include <QPersistentModelIndex>

// The word table, its rows striped from the top of the view to its bottom, below the last word
// too.
class GMWordsTableView : public LernixTableView
{
    Q_OBJECT

public:
    explicit GMWordsTableView(QWidget *parent = nullptr);

    static QColor gmRowDarkBackgroundColor();

    // The space between two rows, part of each row's section; the stripes leave it out.
    int verticalIntercellSpacing() const { return m_verticalIntercellSpacing; }
    void setVerticalIntercellSpacing(int spacing);

    // Closes the open cell editor, if any, without committing its text.
    void abortEditing();
    using LernixTableView::edit;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void drawStripes(QPainter &painter, const QRect &clip) const;

    int m_verticalIntercellSpacing = 0;
    QPersistentModelIndex m_editedIndex;
};
