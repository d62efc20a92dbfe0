#pragma once

#include <QColor>
#include <QWidget>

// A background painted in a colour at three-quarter opacity; an invalid colour paints nothing.
class LernixColoredWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixColoredWindowView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Redraws only on a change.
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
