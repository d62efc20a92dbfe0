/*
 * Picks the importer for a chosen file by its extension and starts it. A plain file is first
 * tested for a zip signature and, if it has one, unpacked, after which the single item inside
 * takes its place. Database, library and study archive imports become operations on the manager's
 * background queue, while a package is copied at once on the calling thread. Results of queued
 * operations pass through reportOnMainThread; the package copy and an unknown extension call the
 * handler directly.
 */
#include "database/GMImportManager.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMImportGlosm2DatabaseOperation.h"
#include "database/GMImportGlosm3ExportOperation.h"
#include "database/GMImportStudyArchiveOperation.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void reportOnMainThread(const GMImportManager::Handler &handler, bool success, const GMError &error)
{
    // An empty std::function would throw when called, so a caller may pass no handler. The lambda
    // holds copies, so it does not depend on the caller's references.
    if (handler)
        GMPerformOnMainThread([handler, success, error] { handler(success, error); });
}

GMError importManagerFileError(const QString &description)
{
    // The file failures built here share one domain and code and differ only in their description.
    return GMError(QStringLiteral("NSCocoaErrorDomain"), 256, description);
}

// A package folder is copied file by file; links are not followed out of it.
bool copyImportedItem(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    // The link test comes before isDir, which follows links and would let a linked folder through.
    if (info.isSymLink())
        return false;
    if (!info.isDir())
        return QFile::copy(from, to);
    // An existing folder is refused, not merged into, just as QFile::copy refuses an existing
    // file.
    if (QFileInfo::exists(to) || !QDir().mkdir(to))
        return false;
    for (const QFileInfo &entry :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!copyImportedItem(entry.filePath(), QDir(to).filePath(entry.fileName())))
            return false;
    return true;
}

} // namespace

// A null manager means the shared one. The pointer is borrowed: nothing here deletes it.
GMImportManager::GMImportManager(GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

void GMImportManager::importDocumentAtURL(const QUrl &given, Handler handler)
{
    QUrl url = given;
    const QFileInfo info(url.toLocalFile());
    // A folder skips the zip test and goes straight to the choice by extension.
    if (info.exists() && !info.isDir()) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            reportOnMainThread(handler, false, importManagerFileError(file.errorString()));
            return;
        }
        // The content decides, not the name: a zip begins with the bytes "PK", so a zipped export
        // is unpacked whatever its extension.
        if (file.read(2) == QByteArrayLiteral("PK")) {
            const QString folder = QDir(GMTemporaryDirectory()).filePath(u'-' + info.fileName());
            GMError error;
            // exists() follows links and is false for a dangling one, so the link itself is tested
            // too; otherwise mkdir would fail on the name.
            if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
                if (!GMRemoveItemAtPath(folder)) {
                    reportOnMainThread(
                        handler, false,
                        importManagerFileError(QStringLiteral("“%1” could not be removed.").arg(folder)));
                    return;
                }
            }
            if (!QDir().mkdir(folder)) {
                reportOnMainThread(
                    handler, false,
                    importManagerFileError(QStringLiteral("“%1” could not be made.").arg(folder)));
                return;
            }
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (!GMExtractZipArchive(info.filePath(), folder, &error)) {
                reportOnMainThread(handler, false, error);
                return;
            }
            const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                                   QDir::System | QDir::NoDotAndDotDot);
            // The item's extension chooses the importer, so there must be exactly one. Hidden
            // entries count as well: an export beside a second folder makes two and fails.
            if (items.size() != 1) {
                reportOnMainThread(handler, false, GMError());
                return;
            }
            // From here on the unpacked item is the source: "words.zip" holding
            // "Basics.glosm2export" is handled as the latter. The folder stays on disk, because
            // the queued operation reads from it after this method has returned.
            url = QUrl::fromLocalFile(items.first().filePath());
        }
    }

    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    std::shared_ptr<KZOperation> operation;
    if (extension == QLatin1String("glosm2export")) {
        operation = std::make_shared<GMImportGlosm2DatabaseOperation>(url, m_manager);
    } else if (extension == QLatin1String("glosm3export")) {
        auto library = std::make_shared<GMImportGlosm3ExportOperation>(m_manager);
        library->setExportedFileURL(url);
        operation = library;
    } else if (extension == QLatin1String("studyarch")) {
        auto archive = std::make_shared<GMImportStudyArchiveOperation>(m_manager);
        archive->setFileURL(url);
        operation = archive;
    } else if (extension == QLatin1String("lrnx")) {
        const QString source = url.toLocalFile();
        const QString target =
            QDir(m_manager->applicationDocumentsDirectory()).filePath(QFileInfo(source).fileName());
        // The order matters: the Documents folder is made first, and nothing is copied when the
        // target name is already taken, so an existing package is not overwritten.
        const bool copied = QDir().mkpath(m_manager->applicationDocumentsDirectory()) &&
                            !QFileInfo::exists(target) && copyImportedItem(source, target);
        if (handler)
            handler(copied, copied
                                ? GMError()
                                : importManagerFileError(QStringLiteral("“%1” could not be copied to “%2”.")
                                                             .arg(QFileInfo(source).fileName(), target)));
        return;
    } else {
        if (handler)
            handler(false, GMError());
        return;
    }
    // Set before the operation is queued, since it could otherwise finish before it has a handler.
    operation->setFinishedHandler(
        [handler](bool success, const GMError &error) { reportOnMainThread(handler, success, error); });
    m_manager->backgroundQueue()->addOperation(operation);
}
