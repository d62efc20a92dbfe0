/*
 * Maps relative paths onto a folder of this computer and does the file work there. Each file
 * operation first passes its path through resolve(), which checks the root, the form of the path
 * and the links along it, and continues only with the full path that it yields. Failures come back
 * as false with an error, FailedToWriteFile for an upload that could not be written and
 * FileAccessFailed otherwise. The root path is the only state kept, so answers reflect the disk at
 * the time of the call.
 */
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

class FolderFileSystem : public GMCloudFileSystem
{
public:
    explicit FolderFileSystem(const QString &root) : m_root(root) {}

    // False leaves two cases apart: with no error set the path is absent, with an error it was
    // refused. In the refused case isDirectory is not written.
    bool fileExists(const QString &path, bool *isDirectory, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error))
            return false;
        const QFileInfo info(full);
        if (isDirectory)
            *isDirectory = info.isDir();
        return info.exists();
    }

    bool createDirectory(const QString &path, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error))
            return false;
        // mkdir() makes one level, so the parent must already exist: "a/b" fails while "a" is
        // missing. A folder that is already there counts as success, a file of that name does not.
        if (QFileInfo(full).isDir() || QDir().mkdir(full))
            return true;
        return fail(error, QStringLiteral("Could not create the folder %1").arg(path));
    }

    bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error))
            return false;
        const QDir folder(full);
        if (!folder.exists())
            return fail(error, QStringLiteral("No folder %1").arg(path));
        *names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        return true;
    }

    bool uploadData(const QByteArray &data, const QString &path, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error))
            return false;
        // Written beside and renamed over: a reader never sees half a file.
        QSaveFile file(full);
        // A short write, on a full disk for instance, stops before commit(); QSaveFile then drops
        // its temporary file and the previous content stays in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return GMSetSyncError(error, GMSyncErrorCode::FailedToWriteFile,
                                  QStringLiteral("Could not write %1").arg(path)),
                   false;
        return true;
    }

    bool downloadData(const QString &path, QByteArray *data, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error))
            return false;
        QFile file(full);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("Could not read %1").arg(path));
        // Checked before reading, so an oversized file is not pulled into memory; one of exactly
        // the maximum size still passes.
        if (file.size() > GMSyncFileSystems::kMaximumFileSize)
            return fail(error, QStringLiteral("%1 is too large").arg(path));
        *data = file.readAll();
        return true;
    }

    bool removeItem(const QString &path, GMError *error) override
    {
        QString full;
        if (!resolve(path, &full, error, true))
            return false;
        const QFileInfo info(full);
        // exists() follows links and is false for one whose target is gone, hence the second test,
        // which lets such a link be removed. An absent path is a success, so a removal can be
        // repeated.
        if (!info.exists() && !info.isSymLink())
            return true;
        // A link to a folder is deleted as a file; recursing through it would empty the folder it
        // points to.
        const bool removed =
            info.isDir() && !info.isSymLink() ? QDir(full).removeRecursively() : QFile::remove(full);
        return removed || fail(error, QStringLiteral("Could not remove %1").arg(path));
    }

    QString localPath(const QString &path) const override
    {
        QString full;
        return resolve(path, &full, nullptr) ? full : QString();
    }
    // Watched as well: the look now and then is for changes a watch misses (network folders).
    int remoteCheckInterval() const override { return 30000; }

private:
    // Writes the full path only on success; an empty path stands for the root itself. With
    // linkAllowed the last part may be a link: in "a/b/c" a link at c passes, but one at b is
    // still refused.
    bool resolve(const QString &path, QString *full, GMError *error, bool linkAllowed = false) const
    {
        if (m_root.isEmpty() || !QFileInfo(m_root).isDir())
            return fail(error, QStringLiteral("The sync folder is missing"));
        if (!path.isEmpty() && !GMSyncFileSystems::isSafeRelativePath(path))
            return fail(error, QStringLiteral("Not a path inside the sync folder"));
        // Others can write in a shared folder: a link put there must not lead our reads,
        // writes and removals out of it. Only a link itself may be removed.
        QString walked = m_root;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            walked = QDir(walked).filePath(parts.at(i));
            if (QFileInfo(walked).isSymLink() && !(linkAllowed && i == parts.size() - 1))
                return fail(error, QStringLiteral("%1 is a link in the sync folder").arg(path));
        }
        *full = path.isEmpty() ? m_root : walked;
        return true;
    }

    static bool fail(GMError *error, const QString &description)
    {
        GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed, description);
        return false;
    }

    QString m_root;
};

} // namespace

bool GMSyncFileSystems::isSafeRelativePath(const QString &path)
{
    // A backslash separates folders on Windows, and a zero character would cut the name short in
    // system calls. So "a/b" passes, while "a//b", "a/" and "a/../b" fail in the loop below on an
    // empty or ".." part.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QChar(0)))
        return false;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            return false;
    }
    return true;
}

std::shared_ptr<GMCloudFileSystem> GMSyncFileSystems::makeFolderFileSystem(const QString &rootPath)
{
    return std::make_shared<FolderFileSystem>(rootPath);
}
