#pragma once

#include <QFrame>

// A light-blue liquid-crystal panel behind its child widgets: a rounded body, a gradient over
// the lower part, a one-device-pixel grey border and a soft shadow inside the upper edge.
class GMLCDBox : public QFrame
{
    Q_OBJECT

public:
    explicit GMLCDBox(QWidget *parent = nullptr);

    static QColor bodyColor();
    static QColor gradientEndColor();
    static QColor borderColor();

protected:
    void paintEvent(QPaintEvent *event) override;
};
