/*
 * Handles media whose bytes lie outside the store, in a folder file named by the entity's
 * "ghostData". The library's folder, coordinators and removal object are process-wide and guarded
 * by one mutex; setLibraryMedia() has to install them before the library calls can find a file.
 * Reimporting moves the bytes into the store, releases the name and clears it. The outside file
 * goes later, when the save notification reaches the removal object.
 */
#include "model/media/GMFile.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "model/media/GMExternalFileRemoval.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <mutex>

const QString GMFileErrorDomain = QStringLiteral("GMFileErrorDomain");
const QString GMDataDomain = QStringLiteral("GMDataDomain");

namespace {

const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

// A local static is built on first use, so it does not depend on the order in which other static
// objects are set up.
std::mutex &libraryMediaMutex()
{
    static std::mutex mutex;
    return mutex;
}

GMLibraryMedia &libraryMediaStorage()
{
    static GMLibraryMedia media;
    return media;
}

// Decides when the library's outside files go; replaced with the library media.
std::shared_ptr<GMExternalFileRemoval> &libraryRemovalStorage()
{
    static std::shared_ptr<GMExternalFileRemoval> removal;
    return removal;
}

// Locks are per path for the whole process, so a private instance serialises with the library's.
GMFileCoordinator *coordinatorOr(GMFileCoordinator *coordinator)
{
    static GMFileCoordinator fallback;
    return coordinator ? coordinator : &fallback;
}

GMError fileError(const QFile &file, int code)
{
    return GMError(kCocoaErrorDomain, code, file.errorString(),
                   {{QStringLiteral("NSFilePath"), file.fileName()}});
}

GMError fileErrorWithReason(const QString &domain, int code, const QString &reason,
                            const GMError &underlying = {})
{
    QVariantMap userInfo{{GMError::FailureReasonKey, reason}};
    if (underlying.isValid())
        userInfo.insert(GMError::UnderlyingErrorKey, QVariant::fromValue(underlying));
    return GMError(domain, code, {}, userInfo);
}

// Declared ahead because setLibraryMedia() registers it; the body needs GMFile's library
// accessors.
void libraryContextDidSave(const GMNotification &notification);

bool isPresent(const QVariant &value)
{
    if (value.isNull())
        return false;
    // A variant can hold a null QString without being null itself, and that counts as absent too.
    // An empty string that is not null counts as present.
    return value.typeId() != QMetaType::QString || !value.toString().isNull();
}

} // namespace

void GMFile::setLibraryMedia(const GMLibraryMedia &media)
{
    static std::once_flag observing;
    // Registered once per process, however often the library changes: the handler looks up the
    // current media at each notification.
    std::call_once(observing, [] {
        GMNotificationCenter::defaultCenter().addObserver(nullptr, GMManagedObjectContextDidSaveNotification,
                                                          nullptr, libraryContextDidSave);
    });
    // Without a store coordinator there is no library to watch, and so no removal object. It is
    // built before the lock is taken, and both values are then swapped together.
    auto removal = media.storeCoordinator ? std::make_shared<GMExternalFileRemoval>(media.externalResourceURL,
                                                                                    media.fileCoordinator)
                                          : nullptr;
    std::lock_guard lock(libraryMediaMutex());
    libraryMediaStorage() = media;
    libraryRemovalStorage() = std::move(removal);
}

void GMFile::setLibraryMainContext(GMManagedObjectContext *context)
{
    // To be called after setLibraryMedia(): the owner is kept by the removal object, and a new
    // library brings a new one that has no owner yet.
    if (const auto removal = libraryMediaRemoval())
        removal->setOwnerContext(context);
}

std::shared_ptr<GMExternalFileRemoval> GMFile::libraryMediaRemoval()
{
    std::lock_guard lock(libraryMediaMutex());
    // The caller gets its own share, so the object outlives a library change that happens while it
    // is in use.
    return libraryRemovalStorage();
}

GMLibraryMedia GMFile::libraryMedia()
{
    std::lock_guard lock(libraryMediaMutex());
    return libraryMediaStorage();
}

bool GMFile::isPlainFileName(const QString &name)
{
    // "photo..jpg" is a plain name; only "." and ".." themselves lead out of the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both slashes are refused on every platform, and so is a zero character, which would cut the
    // path short in system calls.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

bool GMFile::isStoredExternal() const
{
    return isPresent(value(QStringLiteral("ghostData")));
}

QUrl GMFile::urlForExternalFileWithBaseURL(const QUrl &baseURL) const
{
    // An empty URL is the answer for a missing name, an unusable base or a refused name; the
    // callers turn it into an error.
    if (!isStoredExternal() || !baseURL.isValid() || baseURL.isEmpty())
        return {};
    const QString name = ghostData();
    if (!isPlainFileName(name)) {
        GMDataLogWarn(
            QStringLiteral("refusing external media name that is no plain file name: %1").arg(name));
        return {};
    }
    if (!baseURL.isLocalFile())
        return {};
    return QUrl::fromLocalFile(QDir(baseURL.toLocalFile()).filePath(name));
}

QByteArray GMFile::dataFromExternalFileWithBaseURL(const QUrl &baseURL, GMError *error,
                                                   GMFileCoordinator *coordinator) const
{
    // Three outcomes need telling apart: a null array without an error means there is no outside
    // file, null with an error means a failure, and an empty array that is not null is an empty
    // file.
    if (!isStoredExternal())
        return {};
    const QUrl url = urlForExternalFileWithBaseURL(baseURL);
    if (url.isEmpty()) {
        GMError::set(error, fileErrorWithReason(GMFileErrorDomain, GMFileErrorNoExternalURL,
                                                QStringLiteral("File has no external URL externaly")));
        return {};
    }
    QByteArray bytes;
    GMError readError;
    GMError coordinationError;
    const bool coordinated =
        coordinatorOr(coordinator)
            ->coordinateReadingItemAtURL(url, 0, &coordinationError, [&](const QUrl &readURL) {
                QFile file(readURL.toLocalFile());
                if (!file.exists()) {
                    readError = fileError(file, 260);
                    return;
                }
                // A pipe would block the reading for ever and a device never end: only a file
                // is read.
                if (!QFileInfo(file).isFile()) {
                    readError = fileError(file, 256);
                    return;
                }
                if (!file.open(QIODevice::ReadOnly)) {
                    // Missing rights get a code of their own, apart from other failures to open.
                    readError = fileError(file, file.error() == QFileDevice::PermissionsError ? 257 : 256);
                    return;
                }
                bytes = file.readAll();
                // readAll() does not report a failure itself; the bytes read up to then are
                // dropped, so a partial file is not taken for a whole one.
                if (file.error() != QFileDevice::NoError) {
                    readError = fileError(file, 256);
                    bytes = QByteArray();
                    return;
                }
                // An empty file is still bytes read.
                if (bytes.isNull())
                    bytes = QByteArray("");
            });
    // Tested before readError: if the callback did not run, readError is blank and the null bytes
    // would come back without an error.
    if (!coordinated) {
        GMError::set(error, fileErrorWithReason(GMFileErrorDomain, GMFileErrorCoordinatedReading,
                                                QStringLiteral("Unable to coordinate reading of file"),
                                                coordinationError));
        return {};
    }
    if (readError.isValid()) {
        GMError::set(error, fileErrorWithReason(GMFileErrorDomain, GMFileErrorReading,
                                                QStringLiteral("Error reading file"), readError));
        return {};
    }
    return bytes;
}

QByteArray GMFile::dataFromExternalFile(GMError *error) const
{
    // One copy taken under the lock, so that folder and coordinator belong to the same library.
    const GMLibraryMedia media = libraryMedia();
    return dataFromExternalFileWithBaseURL(media.externalResourceURL, error, media.fileCoordinator);
}

bool GMFile::belongsToLibrary() const
{
    const GMLibraryMedia media = libraryMedia();
    // Without this test a context that has no coordinator would match null with null.
    if (!media.storeCoordinator)
        return false;
    // Climbs to the root, so an object in a child context counts as the library's when a context
    // above it uses the library's store.
    for (const GMManagedObjectContext *context = managedObjectContext(); context;
         context = context->parentContext()) {
        if (context->persistentStoreCoordinator() == media.storeCoordinator)
            return true;
    }
    return false;
}

namespace {

// After a save to the library's store (never a child's: its changes are not saved yet).
void libraryContextDidSave(const GMNotification &notification)
{
    auto *context = qobject_cast<GMManagedObjectContext *>(notification.object);
    if (!context || context->parentContext())
        return;
    const GMLibraryMedia media = GMFile::libraryMedia();
    // Saves to other stores, such as a document's, leave the library's files alone.
    if (!media.storeCoordinator || context->persistentStoreCoordinator() != media.storeCoordinator)
        return;
    if (const auto removal = GMFile::libraryMediaRemoval())
        removal->contextDidSave(notification);
}

} // namespace

bool GMFile::deleteExternalFile(GMError *error)
{
    if (!isStoredExternal())
        return true;
    // A document's outside media belong to that document; the library's folder is not theirs.
    if (!belongsToLibrary())
        return true;
    const GMLibraryMedia media = libraryMedia();
    // Removes the file at once, without waiting for a save or for undo steps as the release does.
    return GMExternalFileRemoval::removeFile(urlForExternalFileWithBaseURL(media.externalResourceURL),
                                             media.fileCoordinator, error);
}

void GMFile::releaseExternalFile()
{
    // Queues the name without touching the file. It must run while ghostData still holds the name.
    if (!isStoredExternal() || !belongsToLibrary())
        return;
    if (const auto removal = libraryMediaRemoval())
        removal->releaseName(ghostData());
}

bool GMFile::reimportFromExternalFileWithBaseURL(const QUrl &baseURL, bool deleteFile, GMError *error,
                                                 GMFileCoordinator *coordinator)
{
    // Nothing to import: false with a cleared error, which sets it apart from a failed read.
    if (!isStoredExternal()) {
        if (error)
            *error = GMError();
        return false;
    }
    GMError readError;
    const QByteArray bytes = dataFromExternalFileWithBaseURL(baseURL, &readError, coordinator);
    setData(bytes);
    // After a failed read ghostData keeps its name, so the import can be tried again.
    if (bytes.isNull()) {
        GMDataLogError(QStringLiteral("Could not load file data: %1").arg(readError.description()));
        GMError::set(error, readError);
        return false;
    }
    // Comes before the name is cleared, as the release reads it from ghostData.
    if (deleteFile)
        releaseExternalFile();
    setValue(QVariant(), QStringLiteral("ghostData"));
    return true;
}

void GMFile::reimportFromExternalStorage(GMManagedObjectContext *backgroundContext,
                                         const std::function<void()> &afterSave)
{
    if (!backgroundContext)
        return;
    // The work runs on the context's own queue. The block holds a plain pointer, so the context
    // must live until it has run.
    backgroundContext->perform([backgroundContext, afterSave]() {
        GMFetchRequest request(classEntityName());
        request.setPredicate(GMPredicate::format(QStringLiteral("ghostData != nil")));
        GMError fetchError;
        const QList<KZManagedObject *> objects = backgroundContext->executeFetchRequest(request, &fetchError);
        if (!objects.isEmpty())
            GMDataLogInfo(
                QStringLiteral("Found %1 files still stored externaly, now importing.").arg(objects.size()));
        qint64 imported = 0;
        for (KZManagedObject *object : objects) {
            auto *file = static_cast<GMFile *>(object);
            if (!file->isStoredExternal())
                continue;
            GMError readError;
            const QByteArray bytes = file->dataFromExternalFile(&readError);
            // One unreadable file does not stop the others. It keeps its name and is found again
            // by the next run.
            if (bytes.isNull()) {
                GMDataLogError(QStringLiteral("Could not load file data: %1").arg(readError.description()));
                continue;
            }
            file->setData(bytes);
            // Same order as in the single import: release the name first, then clear it. Clearing
            // also makes the file part of the coming save's updates, which the removal object
            // waits for.
            file->releaseExternalFile();
            file->setValue(QVariant(), QStringLiteral("ghostData"));
            ++imported;
        }
        // With 5 files found and 2 unreadable, 3 are stored by a single save. If none could be
        // read, there is no save and afterSave is not called.
        if (imported == 0 || !backgroundContext->hasChanges())
            return;
        GMError saveError;
        // A successful save makes the names stored in it candidates for removal; after a failed
        // one they stay queued and the outside files remain.
        if (backgroundContext->save(&saveError)) {
            GMDataLogInfo(QStringLiteral("Saved context after importing %1 files").arg(imported));
            if (afterSave)
                afterSave();
        } else {
            GMDataLogError(QStringLiteral("Could not save ctx: %1").arg(saveError.description()));
        }
    });
}
