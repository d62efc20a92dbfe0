/*
 * Unpacks an archive into a folder named after it and records where the items of interest lie.
 * unzipZipFile() clears the former results, makes an empty destination, extracts into it and then
 * hands each item in sorted order to noteUnpackedItem(), which fills the paths that the getters
 * return. Those are filled only after a complete extraction, so they are empty after a failure,
 * although the destination path is already set by then.
 */
#include "interchange/GMUnzipper.h"

#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// Names are compared without regard to case, and a later item of the same name replaces an earlier
// one. For the package, an item whose own name ends in one of the extensions replaces whatever was
// found before. A folder cut from the middle of a path, or one holding an item whose name ends in
// "data", counts only while no package path is known.
void GMUnzipper::noteUnpackedItem(const QString &path)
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
    static const QStringList extensions{QStringLiteral(".lrnx"), QStringLiteral(".xorda"),
                                        QStringLiteral(".glosm")};
    for (const QString &extension : extensions) {
        if (name.endsWith(extension)) {
            m_lernixPath = path;
            return;
        }
    }
    if (!m_lernixPath.isEmpty())
        return;
    const QString lowered = path.toLower();
    for (const QString &extension : extensions) {
        const qsizetype at = lowered.indexOf(extension);
        if (at >= 0) {
            m_lernixPath = path.left(at + extension.size());
            return;
        }
    }
    if (name.endsWith(QLatin1String("data")))
        m_lernixPath = QFileInfo(path).path();
}

bool GMUnzipper::unzipZipFile(const QString &path, GMError *error)
{
    m_lernixPath.clear();
    m_dataFilePath.clear();
    m_settingsFilePath.clear();
    m_publicSettingsFilePath.clear();
    m_mediaPath.clear();
    // The fixed name lies inside a folder of this user and process alone.
    const QString destination = QDir(GMTemporaryDirectory()).filePath(u'-' + QFileInfo(path).fileName());
    m_destination = destination + u'/';
    const QFileInfo existing(destination);
    // isSymLink() also catches a link whose goal is gone: exists() is false for it, yet mkdir()
    // would fail on the name.
    if ((existing.exists() || existing.isSymLink()) && !GMRemoveItemAtPath(destination)) {
        GMLog::plain(QStringLiteral("Could not delete existing temp dir: %1").arg(destination));
        return false;
    }
    if (!QDir().mkdir(destination)) {
        GMLog::plain(QStringLiteral("[error] Could not create temp directory: %1").arg(destination));
        return false;
    }
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!GMExtractZipArchive(path, destination, error))
        return false;
    // Folders count as entries too ("Media", a package folder): every unpacked item, in a
    // stable order.
    QStringList items;
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items.append(it.next());
    items.sort();
    for (const QString &item : items)
        noteUnpackedItem(item);
    return true;
}
