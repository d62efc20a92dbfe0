#pragma once

#include "kit/LernixTableView.h"

#include <QColor>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawStripes(QPainter &painter, const QRect &clip) const;

    int m_verticalIntercellSpacing = 0;
};
