/*
 * Lets local files be dropped on a widget and passes each one's URL to an opener callback. A drop
 * target can be this view itself, through its event overrides, or an existing window, through an
 * event filter installed by acceptDocumentDrops. Both routes share acceptsDrag and
 * performDragOperation, so they agree on which drags qualify.
 */
#include "shell/GMGlosmFilesDraggingDestinationView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Keeps the local files in their dropped order and leaves out other URLs: two files and a web link
// give two entries. Null data or data without URLs gives an empty list.
QList<QUrl> droppedFileUrls(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url);
    return files;
}

// Handles drags for a window whose class knows nothing of them. Returning true ends the event
// here; false lets the window's own handlers see it.
class DocumentDropFilter : public QObject
{
public:
    DocumentDropFilter(GMGlosmFilesDraggingDestinationView::Opener opener, QObject *parent)
        : QObject(parent), m_opener(std::move(opener))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!GMGlosmFilesDraggingDestinationView::acceptsDrag(drag->mimeData()))
                return false;
            // Copy tells the drag's source to keep its files; after a move it might remove them.
            // It is set before accept(), which leaves the chosen action alone.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!GMGlosmFilesDraggingDestinationView::performDragOperation(drop->mimeData(), m_opener))
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            return false;
        }
    }

private:
    GMGlosmFilesDraggingDestinationView::Opener m_opener;
};

} // namespace

GMGlosmFilesDraggingDestinationView::GMGlosmFilesDraggingDestinationView(Opener opener, QWidget *parent)
    : QWidget(parent), m_opener(std::move(opener))
{
    // Qt delivers drag events only to widgets that accept drops.
    setAcceptDrops(true);
}

bool GMGlosmFilesDraggingDestinationView::acceptsDrag(const QMimeData *data)
{
    return !droppedFileUrls(data).isEmpty();
}

// True means the data held at least one local file, even when the opener is empty. Callers accept
// the drop on that result.
bool GMGlosmFilesDraggingDestinationView::performDragOperation(const QMimeData *data, const Opener &opener)
{
    const QList<QUrl> files = droppedFileUrls(data);
    if (files.isEmpty())
        return false;
    for (const QUrl &url : files)
        if (opener)
            opener(url);
    return true;
}

void GMGlosmFilesDraggingDestinationView::acceptDocumentDrops(QWidget *window, Opener opener)
{
    window->setAcceptDrops(true);
    // The window owns the filter, so the opener and whatever it captures must stay usable for the
    // window's lifetime.
    window->installEventFilter(new DocumentDropFilter(std::move(opener), window));
}

void GMGlosmFilesDraggingDestinationView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GMGlosmFilesDraggingDestinationView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void GMGlosmFilesDraggingDestinationView::dropEvent(QDropEvent *event)
{
    if (!performDragOperation(event->mimeData(), m_opener)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
