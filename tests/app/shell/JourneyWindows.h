#pragma once

#include "document/GMMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTest>
#include <QWidget>

// What a journey step looks for as a user would: a shown window, a menu of the menu bar opened,
// an item of a menu by its title.

template <typename Window = QWidget> Window *GMVisibleWindowNamed(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName)
            return qobject_cast<Window *>(widget);
    return nullptr;
}

inline GMMainWindow *GMVisibleDocumentWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<GMMainWindow *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

inline QAction *GMMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *item : menu->actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

// The menu bar's menu of that title, popped up and shown; nothing when there is none.
inline QMenu *GMOpenMenu(QMainWindow *window, const QString &title)
{
    for (QAction *item : window->menuBar()->actions())
        if (item->text() == title && item->menu()) {
            item->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
            return QTest::qWaitForWindowExposed(item->menu()) ? item->menu() : nullptr;
        }
    return nullptr;
}

// File ▸ New by its key in the window in front: the new document's window once it is in front.
inline GMMainWindow *GMNewDocumentWindowByKey()
{
    if (!QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000))
        return nullptr;
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
    GMMainWindow *window = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (window = GMVisibleDocumentWindow()) && QApplication::activeWindow() == window; },
        10000);
    return window;
}
