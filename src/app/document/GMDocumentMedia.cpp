/*
 * Brings media bytes that lie in files beside the store into the store, and hands them out as
 * decoded pictures or as sources for a player. The readers first take in bytes still outside, then
 * work from the file object's own data; the writers let go of the outside file before they set new
 * bytes. GMDocumentMedia does not delete files itself but passes released names, saves and the
 * closing on to its removal object. A null media pointer throughout means that the file belongs to
 * the library, whose folder and coordinator are then used.
 */
#include "document/GMDocumentMedia.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMExternalFileRemoval.h"
#include "model/media/GMFile.h"
#include "model/media/GMImageFile.h"
#include "store/GMManagedObjectContext.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryFile>

GMDocumentMedia::GMDocumentMedia(GMManagedObjectContext *context, const QString &folderPath,
                                 GMFileCoordinator *coordinator, QObject *parent)
    : QObject(parent), m_folderPath(folderPath), m_coordinator(coordinator),
      m_removal(std::make_shared<GMExternalFileRemoval>(QUrl::fromLocalFile(folderPath), coordinator))
{
    m_removal->setOwnerContext(context);
    // The removal learns of each save of this context here; a released name waits for such a save.
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextDidSaveNotification, context,
        [this](const GMNotification &notification) { m_removal->contextDidSave(notification); });
}

GMDocumentMedia::~GMDocumentMedia()
{
    // Covers a document that never announced its closing. After an explicit documentWillClose()
    // the removal is told a second time.
    documentWillClose();
}

QSet<QString> GMDocumentMedia::pendingRemovals() const
{
    return m_removal->pendingRemovals();
}

void GMDocumentMedia::releaseExternalName(const QString &name)
{
    m_removal->releaseName(name);
}

void GMDocumentMedia::documentWillClose()
{
    m_removal->ownerWillClose();
}

bool GMTakeInExternalBytes(GMFile *file, GMDocumentMedia *media, GMError *error)
{
    if (!file || !file->isStoredExternal())
        return false;
    // Read before the import changes the file object, since the name is needed afterwards to
    // release the outside file.
    const QString name = file->ghostData();
    if (!media) {
        const GMLibraryMedia library = GMFile::libraryMedia();
        return file->reimportFromExternalFileWithBaseURL(library.externalResourceURL, true, error,
                                                         library.fileCoordinator);
    }
    // On failure the name is not released, so the outside file stays and a later call can try
    // again.
    if (!file->reimportFromExternalFileWithBaseURL(media->folderURL(), false, error,
                                                   media->fileCoordinator()))
        return false;
    media->releaseExternalName(name);
    return true;
}

GMAudioPlayerSource::GMAudioPlayerSource(const QByteArray &bytes) : m_buffer(std::make_unique<QBuffer>())
{
    // The bytes must be set first: an open QBuffer does not accept setData().
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
}

GMAudioPlayerSource::GMAudioPlayerSource(std::unique_ptr<QTemporaryFile> file) : m_file(std::move(file)) {}

// Defined here because the header only declares QBuffer and QTemporaryFile, and the unique
// pointers need the full types to delete them.
GMAudioPlayerSource::~GMAudioPlayerSource() = default;

QUrl GMAudioPlayerSource::url() const
{
    return m_file ? QUrl::fromLocalFile(m_file->fileName()) : QUrl();
}

QIODevice *GMAudioPlayerSource::device() const
{
    return m_buffer.get();
}

std::unique_ptr<GMAudioPlayerSource> GMAudioFileAudioPlayer(GMAudioFile *file, GMDocumentMedia *media)
{
    if (!file)
        return nullptr;
    // The result of the import is not looked at; a failed one shows below as empty bytes and gives
    // no source.
    if (file->isStoredExternal()) {
        GMDataLogDebug(QStringLiteral("Audio file still stored externaly, now importing."));
        GMTakeInExternalBytes(file, media);
    }
    const QByteArray bytes = file->data();
    if (bytes.isEmpty())
        return nullptr;
    const QString mimeType = file->mimeType();
    if (mimeType.isEmpty())
        return std::make_unique<GMAudioPlayerSource>(bytes);
    // The type "audio/mpeg", for example, leads to a name ending in ".mp3"; a type the MIME
    // database does not know gives a name without an extension.
    const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
    auto temporary = std::make_unique<QTemporaryFile>(QDir::temp().filePath(
        suffix.isEmpty() ? QStringLiteral("_temp-XXXXXX") : QStringLiteral("_temp-XXXXXX.%1").arg(suffix)));
    // A short write counts as a failure, and flushing brings out errors that buffering would hide
    // until later.
    if (!temporary->open() || temporary->write(bytes) != bytes.size() || !temporary->flush()) {
        GMLog::plain(
            QStringLiteral("!! could not initialize player with audio: %1").arg(temporary->errorString()));
        return nullptr;
    }
    // Closing writes everything out but keeps the file and its name; it is removed when the source
    // destroys the QTemporaryFile.
    temporary->close();
    return std::make_unique<GMAudioPlayerSource>(std::move(temporary));
}

namespace {

QString cacheKey(const GMImageFile *file)
{
    // The key names the object, not its contents, so whoever changes the bytes must also replace
    // or remove the cached picture.
    return file->objectID().URIString();
}

} // namespace

QImage GMImageFileImage(GMImageFile *file, GMDocumentMedia *media, QCache<QString, QImage> *cache)
{
    if (!file)
        return {};
    if (cache)
        if (const QImage *cached = cache->object(cacheKey(file)))
            return *cached;
    if (file->isStoredExternal()) {
        GMDataLogDebug(QStringLiteral("Image file still stored externaly, now importing."));
        GMTakeInExternalBytes(file, media);
    }
    const QByteArray bytes = file->data();
    if (bytes.isEmpty())
        return {};
    QImage image;
    // Bytes that do not decode are not remembered, so each call tries them again.
    if (!image.loadFromData(bytes))
        return {};
    // The cache owns the copy and may drop it at any time, even during the insertion; the local
    // image is what gets returned.
    if (cache)
        cache->insert(cacheKey(file), new QImage(image));
    return image;
}

namespace {

// A picture set or cleared replaces whatever still lies outside: the outside file goes with the
// next save, and is never read back over the new bytes.
void letGoOfExternalBytes(GMFile *file, GMDocumentMedia *media)
{
    if (!file->isStoredExternal())
        return;
    // With a media the name is only released. For the library the bytes are taken in instead, and
    // the name is cleared below only if that fails.
    if (media)
        media->releaseExternalName(file->ghostData());
    else if (GMTakeInExternalBytes(file, nullptr))
        return;
    file->setValue(QVariant(), QStringLiteral("ghostData"));
}

} // namespace

void GMImageFileSetImage(GMImageFile *file, const QImage &image, GMDocumentMedia *media,
                         QCache<QString, QImage> *cache)
{
    if (!file)
        return;
    // Must come before the new bytes are set: for a library file this may import the old bytes,
    // which would otherwise overwrite them.
    letGoOfExternalBytes(file, media);
    if (image.isNull()) {
        file->setData(QByteArray());
        if (cache)
            cache->remove(cacheKey(file));
        return;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    // A picture of 200 x 100 pixels at ratio 2 is stored as 100 x 50 points; fractions are cut
    // off.
    const QSizeF points = QSizeF(image.size()) / image.devicePixelRatio();
    file->setData(jpeg);
    file->setWidth(qint64(points.width()));
    file->setHeight(qint64(points.height()));
    file->setSize(jpeg.size());
    // The picture is cached as it was given, not as the JPEG would decode.
    if (cache)
        cache->insert(cacheKey(file), new QImage(image));
}

void GMImageFileSetData(GMImageFile *file, const QByteArray &bytes, GMDocumentMedia *media,
                        QCache<QString, QImage> *cache)
{
    if (!file)
        return;
    letGoOfExternalBytes(file, media);
    // The next GMImageFileImage() call decodes the new bytes.
    if (cache)
        cache->remove(cacheKey(file));
    file->setData(bytes);
}
