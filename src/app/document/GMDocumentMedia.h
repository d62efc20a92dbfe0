#pragma once

#include "foundation/log/GMError.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

class GMAudioFile;
class GMExternalFileRemoval;
class GMFile;
class GMFileCoordinator;
class GMImageFile;
class GMManagedObjectContext;
class GMMovieFile;
class QBuffer;
class QTemporaryFile;

// The outside media of a file document, in the folder beside its store. Like the library's,
// an outside file goes only after a save of the document's context has succeeded, no file
// object names it any more and no undo step of the document can bring one back: a document
// keeps its undo steps across its saves, until it closes.
class GMDocumentMedia : public QObject
{
    Q_OBJECT

public:
    // The coordinator is the document's and outlives the media.
    GMDocumentMedia(GMManagedObjectContext *context, const QString &folderPath,
                    GMFileCoordinator *coordinator, QObject *parent = nullptr);
    ~GMDocumentMedia() override;

    QString folderPath() const { return m_folderPath; }
    QUrl folderURL() const { return QUrl::fromLocalFile(m_folderPath); }
    GMFileCoordinator *fileCoordinator() const { return m_coordinator; }
    // Outside names waiting for a save that no longer needs them, or for the undo steps that
    // could still bring them back.
    QSet<QString> pendingRemovals() const;
    // The outside file of that name may go after the next save that leaves it unnamed.
    void releaseExternalName(const QString &name);
    // The document closes with its undo steps: the files nothing names any more go now.
    void documentWillClose();

private:
    QString m_folderPath;
    GMFileCoordinator *m_coordinator;
    std::shared_ptr<GMExternalFileRemoval> m_removal;
};

// The bytes of a file that still lie outside its store move into it; the outside file goes
// after the save (the library's rule, or the document's media above). False when there was
// nothing to take in or the outside file could not be read (it is tried again next time).
bool GMTakeInExternalBytes(GMFile *file, GMDocumentMedia *media, GMError *error = nullptr);

// What a player plays a sound from: its bytes, or, with a MIME type, a private temporary file
// named with that type's extension. Each source has its own file, gone with the source, so
// two sounds of one type can play at once. The player itself is made by whoever plays.
class GMAudioPlayerSource
{
public:
    explicit GMAudioPlayerSource(const QByteArray &bytes);
    explicit GMAudioPlayerSource(std::unique_ptr<QTemporaryFile> file);
    ~GMAudioPlayerSource();

    // The temporary file, or an empty URL when the bytes play from the device.
    QUrl url() const;
    QIODevice *device() const;

private:
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QTemporaryFile> m_file;
};

// Null without bytes (after taking in outside bytes) or when no temporary file can be written.
std::unique_ptr<GMAudioPlayerSource> GMAudioFileAudioPlayer(GMAudioFile *file, GMDocumentMedia *media);

// The decoded picture, cached by the file's object URI; a null image without bytes.
QImage GMImageFileImage(GMImageFile *file, GMDocumentMedia *media, QCache<QString, QImage> *cache);
// Stores the picture as JPEG (quality 0.8) with its size in points, or clears the bytes
// (width, height and size stay) for a null image. Bytes still outside are let go of.
void GMImageFileSetImage(GMImageFile *file, const QImage &image, GMDocumentMedia *media,
                         QCache<QString, QImage> *cache);
// Stores the bytes as they are (width, height and size stay) and forgets the cached picture;
// bytes still outside are let go of, as they are no longer the file's.
void GMImageFileSetData(GMImageFile *file, const QByteArray &bytes, GMDocumentMedia *media,
                        QCache<QString, QImage> *cache);
// A movie gives no object here: the word makes its movie from the bytes.
inline std::nullptr_t GMMovieFileMovie(GMMovieFile *)
{
    return nullptr;
}
