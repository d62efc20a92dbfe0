#pragma once

#include <QVariantList>
#include <QWidget>

// The filter bar above the word list. Its filter buttons are laid out by its owner; the bar
// draws a clear line along its bottom and a 16-point separator at each separator position.
class GMScopeBar : public QWidget
{
    Q_OBJECT

public:
    explicit GMScopeBar(QWidget *parent = nullptr);

    // x positions; a null entry marks a place without a separator.
    QVariantList separatorPositions() const { return m_separatorPositions; }
    void setSeparatorPositions(const QVariantList &positions);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantList m_separatorPositions;
};
