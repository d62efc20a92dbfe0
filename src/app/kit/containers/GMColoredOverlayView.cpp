/*
 * Sets the attribute that keeps mouse events from the view and its children.
 */
#include "kit/containers/GMColoredOverlayView.h"

GMColoredOverlayView::GMColoredOverlayView(QWidget *parent) : LernixColoredWindowView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
