/*
 * Copies a word's movie bytes into a temporary file and hands its ownership to the caller.
 */
#include "training/windows/MovieFileFunctions.h"

#include "document/GMWordPresentation.h"
#include "model/GMWord.h"
#include "model/media/GMMovieFile.h"

#include <QDir>
#include <QMimeDatabase>
#include <QTemporaryFile>

std::unique_ptr<QTemporaryFile> GMWriteMovieToTemporaryFile(GMWord *word, GMDocumentMedia *media)
{
    if (!word || !word->hasMovie())
        return nullptr;
    const QByteArray bytes = GMWordPresentation(word, media, nullptr).movie();
    if (bytes.isEmpty())
        return nullptr;
    QString suffix;
    // The movie's own MIME type decides first; the bytes are examined only if it yields no suffix.
    // With "mp4" the name pattern becomes "_movie-XXXXXX.mp4".
    if (GMMovieFile *file = word->movieFile())
        suffix = QMimeDatabase().mimeTypeForName(file->mimeType()).preferredSuffix();
    if (suffix.isEmpty())
        suffix = QMimeDatabase().mimeTypeForData(bytes).preferredSuffix();
    auto temporary = std::make_unique<QTemporaryFile>(QDir::temp().filePath(
        suffix.isEmpty() ? QStringLiteral("_movie-XXXXXX") : QStringLiteral("_movie-XXXXXX.%1").arg(suffix)));
    // The flush brings out write errors that buffering would otherwise hide until after the
    // return.
    if (!temporary->open() || temporary->write(bytes) != bytes.size() || !temporary->flush())
        return nullptr;
    // Closing keeps the file on disk; QTemporaryFile removes it when the object is destroyed.
    temporary->close();
    return temporary;
}
