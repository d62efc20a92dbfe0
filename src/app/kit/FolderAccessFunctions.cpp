/*
 * Decides whether a folder can be read from or written into, and builds the alert to show when it
 * cannot. A check that has been set answers in place of the file system, for both kinds of access.
 */
#include "kit/FolderAccessFunctions.h"

#include "foundation/text/GMLocalizedString.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Starts out empty on first use and is returned by reference, so that the setter can replace it.
GMFolderAccessCheck &folderAccessCheck()
{
    static GMFolderAccessCheck check;
    return check;
}

} // namespace

bool GMFolderAllows(const QString &folder, GMFolderAccess access, const QStringList &fileNames)
{
    if (const GMFolderAccessCheck &check = folderAccessCheck())
        return check(folder, access, fileNames);
    const QFileInfo info(folder);
    // On Unix a directory needs execute permission before its entries can be reached, so both
    // kinds of access depend on it.
    if (!info.isDir() || !info.isExecutable())
        return false;
    if (access == GMFolderAccess::Write)
        return info.isWritable();
    if (!info.isReadable())
        return false;
    const QDir dir(folder);
    for (const QString &name : fileNames) {
        const QFileInfo file(dir.filePath(name));
        // One unreadable file refuses the whole folder, while a missing name is passed over.
        if (file.exists() && !file.isReadable())
            return false;
    }
    return true;
}

void GMSetFolderAccessCheck(GMFolderAccessCheck check)
{
    folderAccessCheck() = std::move(check);
}

GMAlert GMFolderAccessAlert(const QString &folder, GMFolderAccess access, const QString &withoutTitle)
{
    GMAlert alert;
    alert.style = GMAlert::Warning;
    const QString shown = QDir::toNativeSeparators(folder);
    if (access == GMFolderAccess::Read) {
        alert.messageText = GMLocalizedFormat("Glossmere may not read the folder “%@”.", {shown});
        alert.informativeText =
            GMLocalizedString("Please choose the directory containing the CSV and the images you want to "
                              "import so Glossmere can access them.");
    } else {
        alert.messageText = GMLocalizedFormat("Glossmere may not write into the folder “%@”.", {shown});
        alert.informativeText = GMLocalizedString("Please choose another folder to save into.");
    }
    alert.buttonTitles = {GMLocalizedString("Choose Another Folder…"), withoutTitle};
    return alert;
}
