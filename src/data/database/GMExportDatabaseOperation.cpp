/*
 * Builds a complete copy of the library folder in a hidden temporary folder next to the
 * destination, then swaps it into place. The store goes through an SQLite snapshot and the other
 * entries through a recursive file copy, both inside one coordinated read of the folder. The first
 * failure ends the work with its error, and the temporary folder removes itself on each way out
 * except success. A request to stop is looked at once, between copying and replacing.
 */
#include "database/GMExportDatabaseOperation.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "interchange/InterchangePaths.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

const QString GMLibraryExportErrorDomain = QStringLiteral("GMLibraryExportErrorDomain");

namespace {

// Returns false in each case, so that a caller can set the error and leave in one statement.
bool failExport(GMError *error, int code, const QString &description)
{
    GMError::set(error, GMLibraryExportErrorDomain, code, description);
    return false;
}

// Files and folders, never links: a link in the library folder is not followed out of it.
bool copyItem(const QString &source, const QString &destination, GMError *error)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        return true;
    if (info.isFile()) {
        if (!QFile::copy(source, destination))
            return failExport(error, 4, QStringLiteral("“%1” could not be copied.").arg(info.fileName()));
        return true;
    }
    // What is neither a link nor a regular file is taken for a folder. The call fails if the
    // destination exists, so a copy is not mixed into an older folder.
    if (!QDir().mkdir(destination))
        return failExport(error, 4, QStringLiteral("The folder “%1” could not be made.").arg(destination));
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!copyItem(QDir(source).filePath(name), QDir(destination).filePath(name), error))
            return false;
    }
    return true;
}

} // namespace

GMExportDatabaseOperation::GMExportDatabaseOperation(GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

bool GMExportDatabaseOperation::snapshotDatabase(const QString &source, const QString &destination,
                                                 GMError *error)
{
    // Opened read-only, so the export can't change the library it reads.
    GMSQLiteDatabase db;
    GMError reason;
    if (!db.open(source, GMSQLiteDatabase::OpenMode::ReadOnly, &reason))
        return failExport(
            error, 2, QStringLiteral("The library could not be read: %1").arg(reason.localizedDescription()));
    // A save in progress holds its lock only briefly.
    db.setBusyTimeout(10000);
    if (!db.copyInto(destination, &reason))
        return failExport(
            error, 3,
            QStringLiteral("The library could not be copied: %1").arg(reason.localizedDescription()));
    return true;
}

bool GMExportDatabaseOperation::run(GMError *error)
{
    const QString folder = m_manager->applicationDatabaseDirectoryURL().toLocalFile();
    GMDataLogInfo(QStringLiteral("databaseDirectoryURL : %1").arg(folder));
    const QString destination = m_destinationFileURL.toLocalFile();
    const QFileInfo info(destination);
    if (destination.isEmpty() || !QFileInfo(info.absolutePath()).isDir())
        return failExport(error, 1, QStringLiteral("The folder of “%1” does not exist.").arg(destination));
    // For "Words.glosm3export" this makes ".Words.glosm3export.saving-" plus six random
    // characters. Being in the destination's own folder, the finished export needs no copy from
    // another volume to get into place.
    QTemporaryDir made(
        QDir(info.absolutePath()).filePath(u'.' + info.fileName() + QStringLiteral(".saving-XXXXXX")));
    if (!made.isValid())
        return failExport(error, 1, QStringLiteral("No export could be made beside “%1”.").arg(destination));
    // The library's media are written under the same coordinator.
    bool copied = false;
    // Kept apart from error, which the block below fills itself: this one is passed on only when
    // the coordinated read did not take place.
    GMError coordinationError;
    const bool coordinated = m_manager->fileCoordinator()->coordinateReadingItemAtURL(
        QUrl::fromLocalFile(folder), 0, &coordinationError, [&](const QUrl &url) {
            const QDir database(url.toLocalFile());
            const QStringList names =
                database.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QString &name : names) {
                // The store's name is special only at this level; a file of that name in a
                // subfolder is copied like any other.
                const QString source = database.filePath(name);
                const QString target = QDir(made.path()).filePath(name);
                if (name == kGMLibraryStoreFileName) {
                    if (!snapshotDatabase(source, target, error))
                        return;
                } else if (name.startsWith(kGMLibraryStoreFileName + u'-')) {
                    // Copied along, a "-wal" file would lie beside a database it doesn't belong
                    // to.
                    continue; // the store's log and index: their contents are in the snapshot
                } else if (!copyItem(source, target, error)) {
                    return;
                }
            }
            // Reached only when the loop ran to its end; each early return leaves it false with
            // error already set.
            copied = true;
        });
    if (!coordinated) {
        GMError::set(error, coordinationError);
        return false;
    }
    if (!copied)
        return false;
    // Stopped before it is put in place, the destination stays as it was.
    if (isCancelled())
        return failExport(error, 4, QStringLiteral("The export was stopped."));
    // QTemporaryDir makes its folder for the owner alone; this gives the export the usual 0755, so
    // that others can read it too.
    QFile::setPermissions(made.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    if (!GMReplaceItemAtPath(destination, made.path(), error))
        return false;
    // The export now belongs to the destination, so the destructor has nothing left to clear away.
    made.setAutoRemove(false);
    return true;
}

void GMExportDatabaseOperation::main()
{
    GMError error;
    if (run(&error))
        finish();
    else
        finishWithError(error);
}
