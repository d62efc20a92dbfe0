/*
 * Covers the screens with plain coloured windows and counts how many callers want them. The count,
 * the windows and the menu bar flag live in one shared state: the dim that raises the count from 0
 * creates the windows, and the undim that brings it back to 0 closes them. The colour is read from
 * the user defaults when the windows are made, so a later change does not reach windows already
 * showing.
 */
#include "training/windows/ScreenDimmingFunctions.h"

#include "foundation/color/GMColor.h"
#include "foundation/color/TypedStreamColorDecoder.h"
#include "foundation/values/GMUserDefaults.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

struct Dimming
{
    int count = 0;
    // The windows delete themselves on close, so guarded pointers are kept, which turn null if one
    // goes early.
    QList<QPointer<QWidget>> windows;
    bool menuBarHidden = false;
};

Dimming &dimming()
{
    static Dimming state;
    return state;
}

// Falls back to dark grey both when no colour is stored and when the stored data does not decode
// to a valid one.
QColor dimmingColor()
{
    const QByteArray data =
        GMUserDefaults::standardUserDefaults().dataForKey(QLatin1String(kTestBackgroundColorKey));
    if (!data.isEmpty()) {
        const GMColor color = GMColorFromTypedStreamData(data);
        if (color.isValid())
            return color.toQColor();
    }
    return QColor(Qt::darkGray);
}

} // namespace

void dimScreensHidingMenuBar(bool hide)
{
    Dimming &state = dimming();
    state.menuBarHidden = hide;
    // Two dims and two undims take the count through 1, 2, 1, 0; only the first and the last of
    // these calls touch the windows. The flag above is set even by a nested call.
    if (state.count++ > 0)
        return;
    const QColor color = dimmingColor();
    for (QScreen *screen : QGuiApplication::screens()) {
        auto *window =
            new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setObjectName(QStringLiteral("GMScreenDimmingWindow"));
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, color);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->show();
        state.windows.append(window);
    }
}

void undimScreens()
{
    Dimming &state = dimming();
    if (state.count <= 0)
        return;
    if (--state.count > 0)
        return;
    for (const QPointer<QWidget> &window : std::as_const(state.windows)) {
        if (window)
            window->close();
    }
    state.windows.clear();
    state.menuBarHidden = false;
}

QColor testBackgroundColor()
{
    return dimmingColor();
}

int screenDimmingCount()
{
    return dimming().count;
}

QList<QWidget *> screenDimmingWindows()
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : std::as_const(dimming().windows)) {
        // Windows that are already gone are left out, so the list can be shorter than the number
        // of screens.
        if (window)
            windows.append(window);
    }
    return windows;
}

bool isMenuBarHidden()
{
    return dimming().menuBarHidden;
}
