/*
 * Moves documents and whole libraries in and out of the library, nearly always as an operation on
 * the database manager's background queue under a progress sheet. A command picks its file, path
 * or sharing code, builds the operation and hands it to runUnderProgressSheet, which brings the
 * result back to the main thread, where documents are opened and alerts shown. A LibraryFileJob
 * shared between the sheet and the operation's handlers carries the user's Cancel to the worker.
 * Results that live in the operation are copied out while it reports its end, before the
 * main-thread part runs. Importing word lists is the exception: it edits the current document
 * directly, as one undo step.
 */
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMExportDatabaseOperation.h"
#include "database/GMImportDatabaseOperation.h"
#include "database/GMImportGlosm2DatabaseOperation.h"
#include "database/GMImportStudyArchiveOperation.h"
#include "database/GMImportTermshareOperation.h"
#include "database/ImportDocumentOperation.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "interchange/WordFileImportFunctions.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "kit/FolderAccessFunctions.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "model/GMData.h"
#include "shell/GMApplicationLog.h"
#include "shell/GMSharingCodePrompt.h"
#include "shell/LernixActionController.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <limits>

namespace {

using LibraryFileDone = std::function<void(bool success, const GMError &error, bool stopped)>;

// Shared by the sheet's cancel handler and the operation's handlers, and alive as long as one of
// them holds it. The flag is atomic because the worker reads it while the main thread may set it.
// The sheet is not owned, may disappear first, and once the operation is queued is touched only in
// blocks sent to the main thread.
struct LibraryFileJob
{
    std::atomic<bool> stopped = false;
    QPointer<LernixActionController> sheet;
};

// One long operation under a progress sheet on the window: Cancel stops it, and its end is told
// once, on the main thread, with whether the user stopped it.
std::shared_ptr<LibraryFileJob>
runUnderProgressSheet(const QString &title, QWidget *window, const std::shared_ptr<KZOperation> &operation,
                      GMOperationQueue *queue, LibraryFileDone done,
                      const std::function<void(const std::shared_ptr<LibraryFileJob> &)> &prepare = {},
                      std::function<void()> whenFinished = {})
{
    auto job = std::make_shared<LibraryFileJob>();
    // Weak, so that the sheet's cancel handler does not keep a finished operation alive; a Cancel
    // that comes too late finds nothing to cancel.
    std::weak_ptr<KZOperation> running(operation);
    job->sheet = LernixActionController::actionControllerWithTitle(title, window,
                                                                   [job, running](LernixActionController *) {
                                                                       // Set before cancel(), so that an operation which
                                                                       // ends at once in response is already counted as
                                                                       // stopped by the user and not as failed.
                                                                       job->stopped = true;
                                                                       if (auto operation = running.lock())
                                                                           operation->cancel();
                                                                   });
    // Not a number stands for progress that is not known. It stays that way for operations whose
    // caller installs no progress handler.
    job->sheet->setProgress(std::numeric_limits<float>::quiet_NaN());
    operation->setFinishedHandler([job, done, whenFinished](bool success, const GMError &error) {
        // The operation is there while it tells its end, not necessarily after.
        if (whenFinished)
            whenFinished();
        GMPerformOnMainThread([job, done, success, error] {
            // The progress sheet ends before done is called, since done may put an alert on the
            // same window.
            if (job->sheet)
                job->sheet->finish();
            // The flag is read here and not when the operation ended, so a Cancel pressed in
            // between still counts. done can therefore receive success and stopped both true, and
            // each caller decides which one it tests first.
            done(success, error, job->stopped.load());
        });
    });
    // Before it is queued: a fast operation would otherwise run without it.
    if (prepare)
        prepare(job);
    queue->addOperation(operation);
    return job;
}

// The sheet shows how far a worker is; the worker learns from it whether to go on.
bool reportLibraryFileProgress(const std::shared_ptr<LibraryFileJob> &job, float progress)
{
    // The worker does not touch the sheet itself; it posts the value and goes on. The return value
    // does not wait for that: it is false as soon as Cancel has been pressed, which the progress
    // handlers pass back to their operation.
    GMPerformOnMainThread([job, progress] {
        if (job->sheet)
            job->sheet->setProgress(progress);
    });
    return !job->stopped.load();
}

// With “.lrnx”, “Verbs” becomes “Verbs.lrnx”, “Verbs.LRNX” stays as it is, and an empty name
// becomes the localized “Untitled” plus the extension. It also works on a full path, as
// exportLibrary uses it.
QString withExtension(QString name, const QString &extension)
{
    if (name.isEmpty())
        name = GMLocalizedString("Untitled");
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    return name;
}

} // namespace

void LernixAppDelegate::presentLibraryFileError(const QString &message, const GMError &error, QWidget *window)
{
    GMAlertPresenter::shared().beginSheetModal(GMAlertForError(message, error, {GMLocalizedString("OK")}),
                                               window, {});
}

// Hands a path to chosen, possibly much later, since neither the dialog nor the alert blocks. The
// path can be empty when it comes from m_saveChooser, so chosen has to test for that; cancelling
// the dialog or the folder alert means chosen is not called at all.
void LernixAppDelegate::chooseSavePath(QWidget *window, const QString &title, const QString &suggested,
                                       const QString &nameFilter, std::function<void(const QString &)> chosen)
{
    // A folder the program may not write into is said before anything is written, with the
    // offer to choose another place.
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window);
    const auto done = [self, shownOn, title, nameFilter, chosen](const QString &path) {
        if (!self)
            return;
        const QString folder = QFileInfo(path).absolutePath();
        // An empty path goes straight through, because it names no folder whose access could be
        // checked.
        if (path.isEmpty() || GMFolderAllows(folder, GMFolderAccess::Write)) {
            chosen(path);
            return;
        }
        GMAlertPresenter::shared().beginSheetModal(
            GMFolderAccessAlert(folder, GMFolderAccess::Write, GMLocalizedString("Cancel")), shownOn,
            [self, shownOn, title, nameFilter, chosen, path](int response) {
                if (response == GMAlertFirstButtonReturn && self)
                    self->chooseSavePath(shownOn, title, QFileInfo(path).fileName(), nameFilter, chosen);
            });
    };
    // A chooser that has been set replaces the dialog but gets the same callback, so the folder
    // check applies to its path as well.
    if (m_saveChooser) {
        m_saveChooser(window, suggested, done);
        return;
    }
    auto *dialog = new QFileDialog(window, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(nameFilter);
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(suggested);
    connect(dialog, &QFileDialog::fileSelected, this, std::move(done));
    dialog->open();
}

// Chooses between three cases: a library document in front needs no import, a file document with
// data and a window is imported and replaced by its library copy, and otherwise a file is picked
// from the disk.
void LernixAppDelegate::importCurrentDocumentToLibrary()
{
    LernixDocument *document = LernixDocument::currentDocument();
    if (document && document->isInLibrary())
        return;
    if (document && document->gmData() && GMMainWindowController::of(document)) {
        importDocumentToLibrary(document);
        return;
    }
    // With no file document in front, the document is chosen from the disk.
    QPointer<LernixAppDelegate> self(this);
    const auto done = [self](const QList<QUrl> &urls) {
        if (urls.isEmpty() || !self)
            return;
        const QUrl url = urls.last();
        // No document is passed as replaced, so nothing is closed when the import ends. The front
        // window is asked for now, since it may have changed while the panel was open.
        self->importDocumentIntoLibrary(
            std::make_shared<ImportDocumentOperation>(url, QVariantMap(), self->databaseManager()),
            url.fileName(), self->frontWindow(), nullptr);
    };
    if (m_folderChooser) {
        m_folderChooser(frontWindow(), done);
        return;
    }
    GMOpenPanel::show(frontWindow(), GMLocalizedString("Import into Library"),
                      {GMLocalizedString("Vocabulary documents (*.glosm *.lrnx *.xorda)")},
                      QFileDialog::ExistingFile, done);
}

// The operation is given the document's data and not its file, so the import starts from what is
// in memory.
void LernixAppDelegate::importDocumentToLibrary(LernixDocument *document)
{
    auto *controller = GMMainWindowController::of(document);
    if (!document || document->isInLibrary() || !document->gmData() || !controller)
        return;
    importDocumentIntoLibrary(
        std::make_shared<ImportDocumentOperation>(document->gmData(), databaseManager()),
        document->displayName(), controller->window(), document);
}

// Runs the import and, on success, opens the library copy in place of the file document. replaced
// may be null, which means there is no document to close. The loading view put on its window must
// come off again on each way out, so that is the first thing the end handler does.
void LernixAppDelegate::importDocumentIntoLibrary(const std::shared_ptr<ImportDocumentOperation> &operation,
                                                  const QString &name, QWidget *window,
                                                  LernixDocument *replaced)
{
    auto imported = std::make_shared<GMManagedObjectID>();
    // A plain pointer, because the operation stores the handler that uses it: a shared pointer
    // there would make the operation keep itself alive. It is used only while the operation is
    // reporting its end.
    ImportDocumentOperation *running = operation.get();
    QPointer<LernixAppDelegate> self(this);
    QPointer<LernixDocument> closing(replaced);
    QPointer<QWidget> shownOn(window);
    // The file document's window stays covered until the copy is done.
    QPointer<GMMainWindowController> covered(GMMainWindowController::of(replaced));
    if (covered)
        covered->setLoadingViewVisible(true);
    runUnderProgressSheet(
        GMLocalizedFormat("Importing “%@” into the library…", {name}), window, operation,
        databaseManager()->backgroundQueue(),
        [self, closing, imported, shownOn, covered](bool success, const GMError &error, bool stopped) {
            if (covered)
                covered->setLoadingViewVisible(false);
            if (!self)
                return;
            // A stopped import kept nothing, and the file document stays open as it was.
            if (!success) {
                if (!stopped)
                    self->presentLibraryFileError(
                        GMLocalizedString("The document could not be imported into the library."), error,
                        shownOn);
                return;
            }
            const QUrl url = imported->URIRepresentation();
            if (closing)
                self->documentController()->closeDocument(closing);
            self->openDocumentWithContentsOfURL(url, true);
        },
        [operation](const std::shared_ptr<LibraryFileJob> &job) {
            // Capturing the operation in the enclosing function is harmless, as that function is
            // dropped after the call; the handler stored in the operation captures only the job.
            // Step 3 of 12 is shown as 0.25, and a total of zero gives 0 instead of a division by
            // zero.
            operation->setProgressHandler([job](int step, int steps) {
                return reportLibraryFileProgress(job, steps > 0 ? float(step) / float(steps) : 0.0f);
            });
        },
        [running, imported] { *imported = running->documentManagedObjectID(); });
}

// Imports a package already on disk and passes the opened document to opened. A failure or a
// Cancel is logged and answered with null instead of an alert, so telling the user is left to the
// caller. Null is also passed if the delegate has gone, even when the import itself succeeded.
void LernixAppDelegate::importDownloadedDocument(const QString &package, const QString &name, QWidget *window,
                                                 std::function<void(LernixDocument *)> opened)
{
    auto operation = std::make_shared<ImportDocumentOperation>(QUrl::fromLocalFile(package), QVariantMap(),
                                                               databaseManager());
    auto imported = std::make_shared<GMManagedObjectID>();
    ImportDocumentOperation *running = operation.get();
    QPointer<LernixAppDelegate> self(this);
    runUnderProgressSheet(
        GMLocalizedFormat("Importing “%@” into the library…", {name}), window, operation,
        databaseManager()->backgroundQueue(),
        [self, imported, opened](bool success, const GMError &error, bool) {
            if (!self || !success) {
                if (!success)
                    GMLogError(QStringLiteral("!! a downloaded document could not be imported: %1")
                                   .arg(error.localizedDescription()));
                opened(nullptr);
                return;
            }
            // opened is passed on to the opening step, so the caller hears back once the document
            // has been opened or could not be, not when the import ends.
            self->openDocumentWithContentsOfURL(
                imported->URIRepresentation(), true,
                [opened](LernixDocument *document, bool, const GMError &) { opened(document); });
        },
        {}, [running, imported] { *imported = running->documentManagedObjectID(); });
}

void LernixAppDelegate::exportCurrentDocument(QWidget *window)
{
    QPointer<LernixDocument> document(LernixDocument::currentDocument());
    if (!document || !document->gmData())
        return;
    QPointer<LernixAppDelegate> self(this);
    chooseSavePath(
        window, GMLocalizedString("Export - Choose file"),
        withExtension(document->displayName(), QStringLiteral(".lrnx")),
        GMLocalizedString("Older packages (*.lrnx)"), [self, document, window](const QString &path) {
            // Checked again because the document may have been closed, or its data released, while
            // the save dialog was up.
            if (path.isEmpty() || !self || !document || !document->gmData())
                return;
            auto operation = std::make_shared<LernixExportOperation>();
            operation->setGmData(document->gmData());
            operation->setDestinationURL(QUrl::fromLocalFile(path));
            QPointer<QWidget> shownOn(window);
            runUnderProgressSheet(
                GMLocalizedFormat("Exporting “%@”…", {document->displayName()}), window, operation,
                self->databaseManager()->backgroundQueue(),
                [self, shownOn](bool success, const GMError &error, bool stopped) {
                    // A stopped export ends quietly: the user asked for it, so it is neither
                    // logged nor shown as an error.
                    if (success || stopped || !self)
                        return;
                    GMLogError(QStringLiteral("!! could not export: %1").arg(error.localizedDescription()));
                    self->presentLibraryFileError(GMLocalizedString("The document could not be exported."),
                                                  error, shownOn);
                },
                [operation](const std::shared_ptr<LibraryFileJob> &job) {
                    // Here the counts are 64-bit and the total may still be zero, which is shown
                    // as 0. Returning false after a Cancel tells the operation to stop.
                    operation->setProgressHandler([job](qint64 done, qint64 total) {
                        return reportLibraryFileProgress(job, total > 0 ? float(done) / float(total) : 0.0f);
                    });
                });
        });
}

void LernixAppDelegate::exportLibrary(QWidget *window)
{
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window);
    chooseSavePath(
        window, GMLocalizedString("Export Library…"), QStringLiteral("Glossmere.glosm3export"),
        GMLocalizedString("Library exports (*.glosm3export)"), [self, shownOn](const QString &path) {
            if (path.isEmpty() || !self)
                return;
            auto operation = std::make_shared<GMExportDatabaseOperation>(self->databaseManager());
            // The save dialog sets no default suffix, so a typed “Backup” arrives bare and becomes
            // “Backup.glosm3export” here.
            operation->setDestinationFileURL(
                QUrl::fromLocalFile(withExtension(path, QStringLiteral(".glosm3export"))));
            runUnderProgressSheet(GMLocalizedString("Exporting the library…"), shownOn, operation,
                                  self->databaseManager()->backgroundQueue(),
                                  [self, shownOn](bool success, const GMError &error, bool stopped) {
                                      if (!success && !stopped && self)
                                          self->presentLibraryFileError(
                                              GMLocalizedString("The library could not be exported."), error,
                                              shownOn);
                                  });
        });
}

void LernixAppDelegate::importLibrary(QWidget *window)
{
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window);
    const auto done = [self, shownOn](const QList<QUrl> &urls) {
        if (urls.isEmpty() || !self)
            return;
        self->importLibraryExport(urls.last(), shownOn);
    };
    // When a chooser has been set it takes the place of the panel and feeds the same callback, as
    // in importCurrentDocumentToLibrary.
    if (m_folderChooser) {
        m_folderChooser(window, done);
        return;
    }
    // An export is a folder.
    GMOpenPanel::show(window, GMLocalizedString("Import Library…"),
                      {GMLocalizedString("Library exports (*.glosm3export)")}, QFileDialog::Directory, done);
}

void LernixAppDelegate::importLibraryExport(const QUrl &url, QWidget *window)
{
    auto operation = std::make_shared<GMImportDatabaseOperation>(databaseManager());
    operation->setExportedFileURL(url);
    QPointer<LernixAppDelegate> self(this);
    // Callers may pass no window; the front window then carries the progress sheet.
    QPointer<QWidget> shownOn(window ? window : frontWindow());
    // A failed import leaves the library as it was, and says so.
    runUnderProgressSheet(GMLocalizedString("Importing the library…"), shownOn, operation,
                          databaseManager()->backgroundQueue(),
                          [self, url](bool success, const GMError &error, bool stopped) {
                              if (!success && !stopped && self)
                                  self->presentOpenError(url, error);
                          });
}

void LernixAppDelegate::importStudyArchiveAtURL(const QUrl &url, QWidget *window)
{
    auto operation = std::make_shared<GMImportStudyArchiveOperation>(databaseManager());
    operation->setFileURL(url);
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window ? window : frontWindow());
    // The operation is gone by the time its end is told on the main thread: its document is
    // taken while it tells it.
    std::weak_ptr<GMImportStudyArchiveOperation> made(operation);
    auto document = std::make_shared<GMManagedObjectID>();
    runUnderProgressSheet(
        GMLocalizedFormat("Importing “%@” into the library…", {QFileInfo(url.toLocalFile()).fileName()}),
        shownOn, operation, databaseManager()->backgroundQueue(),
        [self, document, shownOn](bool success, const GMError &error, bool stopped) {
            // Tested before success, so a Cancel that arrives just as the import finishes leaves
            // the new document unopened, though it may already be in the library.
            if (!self || stopped)
                return;
            if (!success) {
                self->presentLibraryFileError(GMLocalizedString("The study archive could not be imported."),
                                              error, shownOn);
                return;
            }
            self->openDocumentWithContentsOfURL(document->URIRepresentation(), true);
        },
        {},
        [made, document] {
            // The operation stores this function, so it holds the operation weakly; a shared
            // pointer would form a cycle and neither would be freed. The ID goes into a shared
            // object that the end handler reads later on the main thread.
            if (const auto operation = made.lock())
                *document = operation->documentManagedObjectID();
        });
}

void LernixAppDelegate::importBySharingCode(QWidget *window)
{
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window);
    // The operation is created only once a code has been entered, and by then the delegate may be
    // gone. From there the steps match those of importStudyArchiveAtURL: copy the ID as the
    // operation ends, then open the document on the main thread.
    GMSharingCodePrompt::show(window, [self, shownOn](const QString &code) {
        if (!self)
            return;
        auto operation = std::make_shared<GMImportTermshareOperation>(self->databaseManager());
        operation->setSharingCode(code);
        std::weak_ptr<GMImportTermshareOperation> made(operation);
        auto document = std::make_shared<GMManagedObjectID>();
        runUnderProgressSheet(
            GMLocalizedString("Downloading the shared vocabulary…"), shownOn, operation,
            self->databaseManager()->backgroundQueue(),
            [self, document, shownOn](bool success, const GMError &error, bool stopped) {
                if (!self || stopped)
                    return;
                if (!success) {
                    self->presentLibraryFileError(
                        GMLocalizedString("The shared vocabulary could not be downloaded."), error, shownOn);
                    return;
                }
                self->openDocumentWithContentsOfURL(document->URIRepresentation(), true);
            },
            {},
            [made, document] {
                if (const auto operation = made.lock())
                    *document = operation->documentManagedObjectID();
            });
    });
}

// Works directly on the current document, without a queue or a progress sheet. The document is
// remembered when the command is given, so the words go into that one even if another comes to the
// front while the panel is open.
void LernixAppDelegate::importWordFiles(QWidget *window)
{
    QPointer<LernixDocument> document(LernixDocument::currentDocument());
    if (!document || !document->gmData())
        return;
    const auto done = [document](const QList<QUrl> &urls) {
        if (urls.isEmpty() || !document || !document->gmData())
            return;
        QList<GMWordFileItem> items;
        for (const QUrl &url : urls)
            items.append(GMWordFileItem(url.toLocalFile()));
        // One undo step for the whole import, as for any other edit of the outline.
        const GMUndoGroup step(document->managedObjectContext(), GMLocalizedString("Import Words"));
        GMImportWordsFromFiles(document->gmData(), items);
        // Called while the undo group is still open, so that changes the import left pending are
        // handled inside the step; the group ends when this function returns.
        document->managedObjectContext()->processPendingChanges();
    };
    GMOpenPanel::show(
        window, GMLocalizedString("Import Words…"),
        {GMLocalizedString("Word lists (*.txt *.csv *.tsv *.text)"), GMLocalizedString("All files (*)")},
        QFileDialog::ExistingFiles, done);
}

void LernixAppDelegate::importOlderLibraryExport(const QUrl &url, QWidget *window)
{
    auto operation = std::make_shared<GMImportGlosm2DatabaseOperation>(url, databaseManager());
    QPointer<LernixAppDelegate> self(this);
    QPointer<QWidget> shownOn(window ? window : frontWindow());
    runUnderProgressSheet(
        GMLocalizedString("Importing the library…"), shownOn, operation, databaseManager()->backgroundQueue(),
        [self, shownOn](bool success, const GMError &error, bool stopped) {
            if (!success && !stopped && self)
                self->presentLibraryFileError(GMLocalizedString("The older library could not be imported."),
                                              error, shownOn);
            // The imported documents are listed with the library's others.
            if (success && self)
                self->startingPoint()->idle(true);
        });
}
