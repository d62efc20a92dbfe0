#pragma once

#include <QAbstractButton>

// A round grey play button drawn entirely in code: a gradient face with a light rim below, a
// dark triangle pointing right and, while pressed, a shadow inside the face. Title and icon
// are never drawn. The smaller side of the widget gives the diameter, from its top left.
class GMRoundPlayButtonCell : public QAbstractButton
{
    Q_OBJECT

public:
    explicit GMRoundPlayButtonCell(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The face and triangle of a button of that size, in widget coordinates (y downward).
    static QRectF faceRect(const QSizeF &size);
    static QPolygonF trianglePolygon(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};
