#pragma once

#include <QString>

class GMApplicationActions;
class QPushButton;
class QWidget;

// A button for one of the application's commands: the command's title, enabled as the
// command's rules say (asked again when the window shows and before each press).
QPushButton *GMButtonForCommand(GMApplicationActions *actions, const QString &command, QWidget *parent);
