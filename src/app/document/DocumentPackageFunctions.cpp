/*
 * Builds the paths inside a document package, searches its parts for symbolic links and writes new
 * packages by way of a staging folder. The path functions build on one another, from package to
 * store folder to store file or media folder, and the link search uses the same ones. A write lets
 * the caller fill a staged package, then renames it into a free place or exchanges it with what is
 * there.
 */
#include "document/DocumentPackageFunctions.h"

#include "model/media/GMFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

GMError packageError(const QString &reason)
{
    return GMError(QStringLiteral("LernixDocument"), 20, {},
                   {{GMError::FailureReasonKey, QStringLiteral("Could not create file package")},
                    {GMError::DescriptionKey, reason}});
}

bool renamePath(const QString &from, const QString &to, GMError *error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    GMError::set(error, packageError(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Swaps the two paths in one step where the file system can; otherwise the old one steps
// aside first and comes back when the new one cannot take its place.
bool exchangePaths(const QString &newPath, const QString &destination, GMError *error)
{
    const QByteArray from = QFile::encodeName(newPath);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // These three codes say that the exchange itself is not supported here, so the two renames
    // below get their turn. Another code, such as EACCES, ends the write with nothing moved.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        GMError::set(error, packageError(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The new package lies in the staging folder, so "a.glosm" steps aside to "a.glosm.old" in
    // there, on the same file system.
    const QString aside = newPath + QStringLiteral(".old");
    if (!renamePath(destination, aside, error))
        return false;
    if (!renamePath(newPath, destination, error)) {
        // The null keeps the reason of the failed rename in error, whatever becomes of this one.
        renamePath(aside, destination, nullptr);
        return false;
    }
    // The old package now sits where the caller will clean up.
    return renamePath(aside, newPath, nullptr) || QDir(aside).removeRecursively();
}

} // namespace

QString GMDocumentStoreFolderPath(const QString &packagePath)
{
    return QDir(packagePath).filePath(kGMDocumentStoreFolderName);
}

QString GMDocumentStorePath(const QString &packagePath)
{
    return QDir(GMDocumentStoreFolderPath(packagePath)).filePath(kGMDocumentStoreFileName);
}

QString GMDocumentMediaFolderPath(const QString &packagePath)
{
    return QDir(GMDocumentStoreFolderPath(packagePath)).filePath(kGMDocumentMediaFolderName);
}

QString GMDocumentPackageLink(const QString &packagePath)
{
    const QString store = GMDocumentStorePath(packagePath);
    QStringList parts{QDir(packagePath).filePath(kGMDocumentMetadataFileName),
                      GMDocumentStoreFolderPath(packagePath), store};
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        parts << store + QLatin1String(suffix);
    const QString media = GMDocumentMediaFolderPath(packagePath);
    parts << media;
    // isSymLink looks at the link and not its target, so a dangling link is found too, while a
    // missing part passes.
    for (const QString &part : std::as_const(parts))
        if (QFileInfo(part).isSymLink())
            return part;
    // Listed after the folder itself was checked, so the listing does not lead through a link.
    // QDir::System is needed for links whose target is missing.
    const QDir mediaFolder(media);
    for (const QFileInfo &file :
         mediaFolder.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (file.isSymLink())
            return file.filePath();
    return {};
}

QString GMDocumentContentName(const QVariantMap &metadata)
{
    const QVariant value = metadata.value(kGMUbiquitousContentNameKey);
    // toString would turn a number into text as well; a value of another type counts as no name.
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString name = value.toString();
    return GMFile::isPlainFileName(name) ? name : QString();
}

// The destination's folder must exist already. The staging folder is deleted on return with
// whatever is in it: a half-filled package after a failure, the replaced one after an exchange.
bool GMWriteDocumentPackageSafely(const QString &destinationPath,
                                  const std::function<bool(const QString &packagePath, GMError *error)> &fill,
                                  GMError *error)
{
    const QFileInfo destination(destinationPath);
    const QString folder = destination.absolutePath();
    // Beside the destination, so that the last step is a rename within one file system.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX").arg(destination.fileName())));
    if (!staging.isValid()) {
        GMError::set(error, packageError(staging.errorString()));
        return false;
    }
    const QString newPackage = QDir(staging.path()).filePath(destination.fileName());
    if (!QDir().mkdir(newPackage)) {
        GMError::set(error, packageError(QStringLiteral("could not create %1").arg(newPackage)));
        return false;
    }
    if (!fill(newPackage, error))
        return false;
    // exists follows links and is false for a dangling one, yet its name is taken and a folder
    // cannot be renamed onto it; such a link goes through the exchange.
    if (!destination.exists() && !destination.isSymLink())
        return renamePath(newPackage, destination.absoluteFilePath(), error);
    return exchangePaths(newPackage, destination.absoluteFilePath(), error);
}
