#pragma once

#include <QToolButton>

// An image button that shows being pressed by pushing in.
class LernixImageButton : public QToolButton
{
    Q_OBJECT

public:
    explicit LernixImageButton(QWidget *parent = nullptr) : QToolButton(parent)
    {
        // A raised frame is what shows the push-in while pressed.
        setAutoRaise(false);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
};
