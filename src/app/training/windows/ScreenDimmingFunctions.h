#pragma once

#include <QList>

class QColor;
class QWidget;

// The dimming of every screen behind a test or a slideshow. Dimming nests: the windows come
// with the first dim and go with the last undim, so a slideshow inside a test shares the
// test's. Callers pair each dim with one undim. Main thread.

inline constexpr const char *kTestBackgroundColorKey = "testBackgroundColor";

// Hides the menu bar when hide is true and shows it otherwise, on every call.
void dimScreensHidingMenuBar(bool hide);
// An undim without a dim does nothing, so that one unpaired call cannot leave the screens
// dimmed for good.
void undimScreens();

int screenDimmingCount();
// The user's test background colour (dark grey when none is set), behind tests and slides.
QColor testBackgroundColor();
// One borderless window per screen while dimmed, in the order of the screens.
QList<QWidget *> screenDimmingWindows();
// The state the menu bar was asked for; Linux desktops have no global menu bar to hide.
bool isMenuBarHidden();
