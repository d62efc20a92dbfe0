#pragma once

#include <QWidget>

class QPainter;

// The difficulty of a word as a striped bar filling that fraction of the view.
class LernixDifficultyView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float floatValue READ floatValue WRITE setFloatValue)

public:
    explicit LernixDifficultyView(QWidget *parent = nullptr);

    float floatValue() const { return m_floatValue; }
    // Redraws only for a new value; a value that is not a number is always new.
    void setFloatValue(float value);

    // The bar in the view's coordinates for a view of that size: at least one point wide, and
    // no more than 13 points high, centred.
    static QRectF barRect(const QSizeF &size, float value);
    // The bar of a view occupying rect, as the view draws it (the word table's cells too).
    static void drawBar(QPainter &painter, const QRectF &rect, float value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_floatValue = 0;
};
