#include "kit/media/LernixSoundDropView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMimeDatabase>

LernixSoundDropView::LernixSoundDropView(QWidget *parent) : KZUIDropView(parent) {}

bool LernixSoundDropView::canDropFile(const QString &path) const
{
    // By the name alone, as the file is not read before it is dropped.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.name().startsWith(QLatin1String("audio/"));
}

bool LernixSoundDropView::canRecordAudio() const
{
    const auto *delegate = dynamic_cast<const LernixSoundDropViewDelegate *>(this->delegate());
    return delegate && delegate->canRecordAudio();
}

void LernixSoundDropView::dragEnterEvent(QDragEnterEvent *event)
{
    QStringList files;
    if (const QMimeData *mime = event->mimeData())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files.append(url.toLocalFile());
    if (canRecordAudio() && files.size() == 1 && canDropFile(files.first())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void LernixSoundDropView::dropEvent(QDropEvent *event)
{
    // The current word may have gone while the file was dragged.
    if (!canRecordAudio()) {
        event->ignore();
        return;
    }
    KZUIDropView::dropEvent(event);
}
