#include "shell/LibraryStoreFunctions.h"

#include "foundation/text/GMLocalizedString.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kLibraryStoreErrorDomain = QStringLiteral("GMLibraryStoreErrorDomain");
const QStringList kJournalSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

} // namespace

bool GMLibraryStoreOpens(const QUrl &storeURL, const GMManagedObjectModel *model, const QVariantMap &options,
                         GMError *error)
{
    const QFileInfo file(storeURL.toLocalFile());
    if (!file.exists() || !model)
        return true;
    // SQLite takes an empty file for a new database and would write a new library into it.
    // Nothing of ours leaves one empty: the first thing a new library writes is the file's
    // header. A library that was cut off is kept for the user.
    if (file.isFile() && file.size() == 0) {
        GMError::set(error, kLibraryStoreErrorDomain, 3, GMLocalizedString("The library file is empty."),
                     {{QStringLiteral("NSFilePath"), file.filePath()}});
        return false;
    }
    GMPersistentStoreCoordinator probe(model);
    GMError failure;
    GMPersistentStore *store =
        probe.addPersistentStore(GMSQLiteStoreType, QString(), storeURL, options, &failure);
    // Damage in the middle of a table would open, and that table's fetches would find nothing.
    auto *sqlite = dynamic_cast<GMSQLiteStore *>(store);
    const bool readable = store && (!sqlite || sqlite->checkTablePages(&failure));
    if (store)
        probe.removePersistentStore(store);
    if (!readable) {
        GMError::set(error, failure.isValid()
                                ? failure
                                : GMError(kLibraryStoreErrorDomain, 1,
                                          QStringLiteral("The library file could not be read.")));
        return false;
    }
    return true;
}

bool GMLibraryStoreIsDamaged(const GMError &openError)
{
    // The primary codes of SQLite that say nothing about the file's contents.
    static const QList<int> kNotTheFile{3 /* PERM */,  5 /* BUSY */,      6 /* LOCKED */,
                                        7 /* NOMEM */, 8 /* READONLY */,  10 /* IOERR */,
                                        13 /* FULL */, 14 /* CANTOPEN */, 23 /* AUTH */};
    for (GMError error = openError; error.isValid();
         error = error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>()) {
        const QVariant code = error.userInfo().value(GMSQLiteErrorCodeKey);
        if (code.isValid())
            return !kNotTheFile.contains(code.toInt() & 0xff);
    }
    return true;
}

QString GMMoveLibraryStoreAside(const QString &storePath, GMError *error)
{
    const QFileInfo info(storePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString target;
    for (int attempt = 1; target.isEmpty() || QFileInfo::exists(target); ++attempt) {
        const QString suffix = attempt == 1 ? QString() : QStringLiteral(" %1").arg(attempt);
        target = info.dir().filePath(QStringLiteral("%1 (damaged %2%3).%4")
                                         .arg(info.completeBaseName(), stamp, suffix, info.suffix()));
    }
    if (!QFile::rename(storePath, target)) {
        GMError::set(error, kLibraryStoreErrorDomain, 2,
                     QStringLiteral("The damaged library could not be moved aside to \u201c%1\u201d.")
                         .arg(QFileInfo(target).fileName()));
        return {};
    }
    // Left behind, the journals would be applied to the new library.
    for (const QString &journal : kJournalSuffixes) {
        if (QFileInfo::exists(storePath + journal))
            QFile::rename(storePath + journal, target + journal);
    }
    return target;
}

QString GMLibraryLockPath(const QString &storePath)
{
    return storePath + QStringLiteral(".lock");
}
