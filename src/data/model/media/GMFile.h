#pragma once

#include "model/GMEntity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class GMExternalFileRemoval;
class GMFileCoordinator;
class GMManagedObjectContext;
struct GMNotification;
class GMPersistentStoreCoordinator;

extern const QString GMFileErrorDomain; // "GMFileErrorDomain"
extern const QString GMDataDomain;      // "GMDataDomain"

enum GMFileErrorCode {
    GMFileErrorNoExternalURL = 501,
    GMFileErrorCoordinatedReading = 503,
    GMFileErrorReading = 504,
};
enum { GMDataErrorDeletingExternalFile = 402 };

// The library's media folder outside its store and the one coordinator for its files. The
// database manager sets it when its stack is up; until then nothing is library media.
struct GMLibraryMedia
{
    QUrl externalResourceURL;
    GMFileCoordinator *fileCoordinator = nullptr;
    // Objects whose context sits on this store stack are the library's; any other context
    // holds a file document, whose outside media the library never deletes.
    const GMPersistentStoreCoordinator *storeCoordinator = nullptr;
};

class GMFile : public GMEntity<GMFile, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("File"); }

    QByteArray data() const { return dataValue(QStringLiteral("data")); }
    void setData(const QByteArray &value) { setValue(value, QStringLiteral("data")); }
    QString ghostData() const { return stringValue(QStringLiteral("ghostData")); }
    void setGhostData(const QString &value) { setValue(value, QStringLiteral("ghostData")); }
    qint64 size() const { return integerValue(QStringLiteral("size")); }
    void setSize(qint64 value) { setValue(qlonglong(value), QStringLiteral("size")); }
    QString mimeType() const { return stringValue(QStringLiteral("mimeType")); }
    void setMimeType(const QString &value) { setValue(value, QStringLiteral("mimeType")); }

    static void setLibraryMedia(const GMLibraryMedia &media);
    static GMLibraryMedia libraryMedia();

    // An outside name comes from imported documents: only one plain file name may name a file.
    static bool isPlainFileName(const QString &name);
    // The library's main context: its unsaved objects and undo steps keep the library's outside
    // files, also against saves of other contexts (sync, imports). Cleared before it goes.
    static void setLibraryMainContext(GMManagedObjectContext *context);
    // Null until library media are set.
    static std::shared_ptr<GMExternalFileRemoval> libraryMediaRemoval();

    bool isStoredExternal() const;
    // Empty when there is no ghostData, no base, or the name is no plain file name.
    QUrl urlForExternalFileWithBaseURL(const QUrl &baseURL) const;
    // Null when not stored externally (no error) or on failure (501, 503, 504).
    QByteArray dataFromExternalFileWithBaseURL(const QUrl &baseURL, GMError *error = nullptr,
                                               GMFileCoordinator *coordinator = nullptr) const;
    QByteArray dataFromExternalFile(GMError *error = nullptr) const;
    // With deleteFile, the library's outside file goes once a save leaves no object naming it.
    bool reimportFromExternalFileWithBaseURL(const QUrl &baseURL, bool deleteFile, GMError *error = nullptr,
                                             GMFileCoordinator *coordinator = nullptr);
    // Moves the bytes of every externally stored file into the store on the given background
    // context's queue and returns at once; afterSave runs once a save succeeded (the flush).
    static void reimportFromExternalStorage(GMManagedObjectContext *backgroundContext,
                                            const std::function<void()> &afterSave = {});
    // Removes the library's outside file now; true when nothing is left to delete there.
    // Deleting a file object never calls this itself: other objects (copies) may name the same
    // file and the deletion may yet be rolled back or undone, so an outside file goes only as
    // GMExternalFileRemoval decides.
    bool deleteExternalFile(GMError *error = nullptr);
    bool belongsToLibrary() const;

private:
    // The bytes moved into the store: the library's outside file may go after the next save.
    void releaseExternalFile();
};
