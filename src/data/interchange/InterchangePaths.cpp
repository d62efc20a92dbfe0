/*
 * Joins names from outside to a folder, and replaces or removes files and folders on disk.
 * GMReplaceItemAtPath() works by renaming, so the replacement must lie on the same file system as
 * the target, and it leaves the clearing of the old item to GMRemoveItemAtPath().
 */
#include "interchange/InterchangePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

const QString GMReplaceItemErrorDomain = QStringLiteral("GMReplaceItemErrorDomain");

namespace {

bool failReplacing(GMError *error, const QString &description)
{
    GMError::set(error, GMReplaceItemErrorDomain, 3, description);
    return false;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// exists() follows links and is false for one whose goal is gone, so links are asked for
// separately; such a link still occupies the name.
bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// Returns a null string when the name is refused or the folder does not exist. For the folder
// "/w", "./pics//a.png" gives "/w/pics/a.png", while "pics/../a.png" is refused although it would
// stay inside.
QString safeJoin(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(QChar(0)) || name.startsWith(u'/') ||
        name.startsWith(u'\\') || QDir::isAbsolutePath(name))
        return {};
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    // "./pics/a.png" names the same file as "pics/a.png".
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return {};
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return {};
    const QString joined = base + u'/' + parts.join(u'/');
    // A link inside the folder may still point out of it.
    const QString resolved = QFileInfo(joined).canonicalFilePath();
    // The slash after base matters: without it "/w/pics-old" would count as inside "/w/pics".
    if (!resolved.isEmpty() && !resolved.startsWith(base + u'/'))
        return {};
    return joined;
}

// Puts replacement at target. An existing target is exchanged in one step where the file
// system can, else moved aside until the replacement is in place; either way the old item
// is removed only once the new one stands at the target.
bool GMReplaceItemAtPath(const QString &target, const QString &replacement, GMError *error)
{
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(target);
    if (!itemExists(target)) {
        if (std::rename(from.constData(), to.constData()) != 0)
            return failReplacing(error,
                                 QStringLiteral("“%1” could not be written: %2").arg(target, errnoText()));
        return true;
    }
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        // After the exchange the old item lies at the replacement's path, so this removes the old
        // one. A failure only gives a warning, because the new item already stands at the target.
        if (!GMRemoveItemAtPath(replacement))
            qWarning("could not remove the replaced item at %s", from.constData());
        return true;
    }
    // These three codes mean that the kernel or file system cannot exchange; any other is a real
    // failure and ends here with nothing moved.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return failReplacing(error,
                             QStringLiteral("“%1” could not be replaced: %2").arg(target, errnoText()));
    const QString backup = replacement + QStringLiteral(".old");
    const QByteArray aside = QFile::encodeName(backup);
    if (std::rename(to.constData(), aside.constData()) != 0)
        return failReplacing(error,
                             QStringLiteral("“%1” could not be replaced: %2").arg(target, errnoText()));
    if (std::rename(from.constData(), to.constData()) != 0) {
        // The reason is taken before the old item is moved back, since that rename may change
        // errno.
        const QString reason = errnoText();
        std::rename(aside.constData(), to.constData());
        return failReplacing(error, QStringLiteral("“%1” could not be replaced: %2").arg(target, reason));
    }
    GMRemoveItemAtPath(backup);
    return true;
}

bool GMRemoveItemAtPath(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a link to a folder would be treated as
    // that folder. As it is, only the link is removed.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}
