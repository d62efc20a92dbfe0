#pragma once

#include <QToolButton>

// A pull-down action button that shows only its icon or title, without the arrow.
class LernixActionPopUpButton : public QToolButton
{
    Q_OBJECT

public:
    explicit LernixActionPopUpButton(QWidget *parent = nullptr);
};
