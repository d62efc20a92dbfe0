/*
 * Lays the cards out as a fixed, wrapping grid with one selectable item, and turns the open and
 * delete keys into signals for the owner to act on.
 */
#include "shell/startingpoint/GMFilesCollectionView.h"

#include <QKeyEvent>

GMFilesCollectionView::GMFilesCollectionView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(0);
    setGridSize(QSize(kCardWidth, kCardHeight));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionRectVisible(false);
}

void GMFilesCollectionView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning here keeps the list from also handling the key, which could activate the item
        // a second way.
        emit openSelectedDocument();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit deleteSelectedDocument();
        return;
    }
    QListView::keyPressEvent(event);
}
