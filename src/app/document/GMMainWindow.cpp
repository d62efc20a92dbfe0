/*
 * Turns window events into signals: activation and closing are announced before QMainWindow
 * handles them, resizing afterwards, when the new size is in place.
 */
#include "document/GMMainWindow.h"

#include "kit/drawing/ImageFunctions.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>

GMMainWindow::GMMainWindow(QWidget *parent) : QMainWindow(parent)
{
    const QImage icon = GMNamedImage(QStringLiteral("GlosmFile"), 2.0);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

GMMainWindow::~GMMainWindow() = default;

bool GMMainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        emit windowDidBecomeMain();
    return QMainWindow::event(event);
}

void GMMainWindow::closeEvent(QCloseEvent *event)
{
    // Sent first, so a listener can still save the geometry of the open window.
    emit windowWillClose();
    QMainWindow::closeEvent(event);
}

void GMMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    emit windowDidResize();
}
