/*
 * Unpacks a zip archive into a new temporary folder and works out, while writing, which paths
 * matter in it. Each written file goes through one matching step that remembers the known file
 * names and makes the best guess at the package's own path. The paths found by an earlier run are
 * cleared first, so one object can be used again.
 */
#include "interchange/shared/GMUnzipper.h"

#include "interchange/GMZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

void GMUnzipper::noteEntry(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    if (name == QLatin1String("data"))
        m_dataFilePath = path;
    else if (name == QLatin1String("settings"))
        m_settingsFilePath = path;
    else if (name == QLatin1String("publicsettings"))
        m_publicSettingsFilePath = path;
    else if (name == QLatin1String("media"))
        m_mediaPath = path;
    // A file whose own name ends in a package extension is the strongest sign: it replaces a path
    // found earlier, so the last such file wins. The weaker guesses below run just while no path
    // is known.
    static const QStringList extensions{QStringLiteral(".lrnx"), QStringLiteral(".xorda"),
                                        QStringLiteral(".glosm")};
    for (const QString &extension : extensions)
        if (name.endsWith(extension)) {
            m_lernixPath = path;
            return;
        }
    if (!m_lernixPath.isEmpty())
        return;
    // Only the part inside the unpacking's folder is looked at: the folder's own name says nothing.
    const QString inside = path.mid(m_destination.size()).toLower();
    // A package may also be a folder, recognised by an extension followed by a slash. For
    // "a/b.lrnx/data" the match is at 3, and 3 + 5 keeps "a/b.lrnx". The cut is made in the
    // original path, so its upper and lower case survive.
    for (const QString &extension : extensions) {
        const qsizetype at = inside.indexOf(extension + u'/');
        if (at >= 0) {
            m_lernixPath = m_destination + path.mid(m_destination.size(), at + extension.size());
            return;
        }
    }
    // Last resort: the folder holding a file whose name ends in "data" is taken as the package.
    if (name.endsWith(QLatin1String("data")))
        m_lernixPath = QFileInfo(path).absolutePath();
}

bool GMUnzipper::unzipZipFile(const QString &path, GMError *error, const GMCancellationFlag &cancel)
{
    m_lernixPath.clear();
    m_dataFilePath.clear();
    m_settingsFilePath.clear();
    m_publicSettingsFilePath.clear();
    m_mediaPath.clear();
    // The entries, with their bytes, are read before the folder is made, so an archive that cannot
    // be read leaves nothing on disk.
    const std::optional<QList<GMZipEntry>> entries = GMReadZipArchive(path, error, GMZipReadLimits(), cancel);
    if (!entries)
        return false;
    QTemporaryDir folder(
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("-") + QFileInfo(path).fileName() + QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 513,
                     QStringLiteral("Could not create temp directory: %1").arg(folder.errorString()));
        return false;
    }
    // The folder must outlive this local object. From here on, each failing path has to remove it
    // by hand.
    folder.setAutoRemove(false);
    m_destination = folder.path() + u'/';
    for (const GMZipEntry &entry : *entries) {
        const QString target = m_destination + entry.name;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 513,
                         QStringLiteral("Could not unpack %1").arg(entry.name));
            QDir(m_destination).removeRecursively();
            return false;
        }
        QFile file(target);
        // A short write counts as a failure too, so a truncated file is not noted as unpacked.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(entry.bytes) != entry.bytes.size()) {
            GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 513,
                         QStringLiteral("Could not unpack %1: %2").arg(entry.name, file.errorString()));
            QDir(m_destination).removeRecursively();
            return false;
        }
        file.close();
        noteEntry(target);
    }
    return true;
}
