#pragma once

#include <QWidget>

// The card behind a collection item (the start window's documents): a raised white card, on a
// rounded highlight while selected. Clicks anywhere on it are the card's own; a double click
// asks the nearest enclosing widget that answers collectionItemViewDoubleClick(QObject *sender).
class LernixSelectableView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixSelectableView(QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    // Redraws only on a change.
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    bool m_selected = false;
};
