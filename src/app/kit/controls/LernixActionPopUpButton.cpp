/*
 * Opens its menu at once on a press and styles the arrow away.
 */
#include "kit/controls/LernixActionPopUpButton.h"

LernixActionPopUpButton::LernixActionPopUpButton(QWidget *parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}
