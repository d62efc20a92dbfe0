#pragma once

#include <QWidget>

// What a widget holding cards does when one of them is double-clicked.
class LernixCollectionItemViewDoubleClickHandler
{
public:
    virtual ~LernixCollectionItemViewDoubleClickHandler() = default;
    virtual void collectionItemViewDoubleClick(QObject *sender) = 0;
};

// The card behind a collection item (the start window's documents): a raised white card, on a
// rounded highlight while selected. Clicks anywhere on it are the card's own; a double click
// goes to the nearest enclosing widget that is a LernixCollectionItemViewDoubleClickHandler.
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
