#include "kit/media/LernixMovieDropView.h"

#include "foundation/text/GMLocalizedString.h"

#include <QMimeDatabase>

LernixMovieDropView::LernixMovieDropView(QWidget *parent) : KZUIDropView(parent)
{
    setText(GMLocalizedString("Movie Drag Destination Placeholder"));
}

bool LernixMovieDropView::canDropFile(const QString &path) const
{
    // By the name alone, as the file is not read before it is dropped.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.name().startsWith(QLatin1String("video/"));
}

bool LernixMovieDropView::isSelectable() const
{
    return false;
}
