/*
 * Imports a word list file into a page of an open document. The chosen file goes to the import
 * window, whose handler returns rows and a column mapping; a folder for the pictures is settled
 * next, and then a worker builds the words in a child context. A shared PageImportJob carries
 * rows, cancellation and results between the worker and the closing step on the main thread.
 * Windows, document and delegate can go away between these steps, so callbacks hold them in
 * QPointers and test them before going on.
 */
#include "database/GMDatabaseAndSyncManager.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "interchange/csv/CSVImport.h"
#include "kit/FolderAccessFunctions.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "shell/LernixActionController.h"
#include "shell/LernixAppDelegate.h"
#include "shell/WordListImportFunctions.h"
#include "store/GMManagedObjectContext.h"

#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <cmath>

namespace {

// One import of word rows into a page of an open document: the words are made in a private
// child of the document's context on a worker and handed to it in one save, or dropped whole
// when the user cancels.
struct PageImportJob
{
    QList<QStringList> rows;
    // Atomic because the progress sheet's cancel callback sets it while the worker may be reading
    // it.
    std::atomic<bool> cancelled = false;
    std::atomic<bool> picturesRefused = false;
    GMCSVImportReport report;
    GMError error;
    // Set after the child context has saved. It tells a cancel that came in time from one that
    // came too late to hold the words back.
    bool handedOver = false;
};

constexpr qsizetype kShownPageImportProblems = 5;

// Lists the non-empty cells of the picture column for the folder check. A negative column means no
// pictures are mapped and gives an empty list. Rows may be ragged: with column 2, a row of two
// cells is skipped instead of being read past its end.
QStringList pictureNames(const QList<QStringList> &rows, qint64 column)
{
    QStringList names;
    if (column < 0)
        return names;
    for (const QStringList &row : rows) {
        if (column < row.size() && !row[qsizetype(column)].isEmpty())
            names.append(row[qsizetype(column)]);
    }
    return names;
}

void presentWordListImportFailure(const GMError &error, QWidget *window)
{
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(GMLocalizedString("The word list could not be imported."), error,
                        {GMLocalizedString("OK")}),
        window, {});
}

} // namespace

void LernixAppDelegate::importWordListIntoCurrentDocument(QWidget *window)
{
    QPointer<GMMainWindowController> controller(
        GMMainWindowController::of(LernixDocument::currentDocument()));
    if (!controller)
        return;
    QPointer<LernixAppDelegate> self(this);
    // Shared by both ways of choosing a file, so a chooser set in m_textFileChooser leads to the
    // same import as the open panel. An empty list means nothing was chosen and ends the import
    // quietly.
    const auto done = [self, controller](const QList<QUrl> &urls) {
        // The window may have gone while the panel was open.
        if (!urls.isEmpty() && self && controller)
            self->openImportCSVWindowWithURL(urls.last(), controller);
    };
    if (m_textFileChooser) {
        m_textFileChooser(window, done);
        return;
    }
    GMOpenPanel::show(window, GMLocalizedString("Import - Choose file"),
                      {GMLocalizedString("Word lists (*.csv *.tsv *.tab *.txt)")}, QFileDialog::ExistingFile,
                      done);
}

void LernixAppDelegate::openImportCSVWindowWithURL(const QUrl &url, GMMainWindowController *controller)
{
    // One import window serves all imports. File and handler are set again on every call, so the
    // rows go to the window controller passed with the latest file.
    if (!m_importController)
        m_importController = std::make_unique<GMCSVImportWindowController>();
    m_importController->setFileURL(url.toLocalFile());
    QPointer<GMMainWindowController> target(controller);
    QPointer<LernixAppDelegate> self(this);
    m_importController->setHandler([self, target, url](QList<QStringList> rows,
                                                       const GMCSVColumnMapping &mapping,
                                                       const QList<int> &rowLines) {
        // A window closed in between gets nothing.
        if (!self || !target)
            return;
        // The first folder tried for pictures is the word list's own: for lists/animals.csv that
        // is lists, as an absolute path.
        self->choosePicturesFolderThenImport(target, url, QFileInfo(url.toLocalFile()).absolutePath(),
                                             std::move(rows), mapping, rowLines);
    });
    m_importController->show();
    m_importController->raise();
    m_importController->activateWindow();
}

// Starts the import once the folder's pictures can be read, or asks the user what to do. Choosing
// another folder calls this method again with it, so the check and the question repeat until a
// folder passes or the user goes on without pictures.
void LernixAppDelegate::choosePicturesFolderThenImport(GMMainWindowController *shownIn, const QUrl &url,
                                                       const QString &folder, QList<QStringList> rows,
                                                       const GMCSVColumnMapping &mapping,
                                                       const QList<int> &rowLines)
{
    QPointer<GMMainWindowController> controller(shownIn);
    if (!controller)
        return;
    // The negative test comes first, so a list without a picture column needs no folder access.
    // The rows are moved on after pictureNames has read them.
    if (mapping.imageFile < 0 ||
        GMFolderAllows(folder, GMFolderAccess::Read, pictureNames(rows, mapping.imageFile))) {
        importCSVRowsIntoPage(controller, url, folder, std::move(rows), mapping, rowLines);
        return;
    }
    // The rows wait for the answer; they go with the alert's handler, not copied.
    auto waiting = std::make_shared<QList<QStringList>>(std::move(rows));
    QPointer<LernixAppDelegate> self(this);
    // Moves the rows out of the shared list, so it may run once per question. The alert's handler
    // keeps to that: each answer leads either here or to another folder, not to both.
    const auto withoutPictures = [self, controller, url, folder, waiting, mapping, rowLines] {
        if (!self || !controller)
            return;
        GMCSVColumnMapping words = mapping;
        // Takes the picture column out of a copy of the mapping; the other columns are imported as
        // the user set them.
        words.imageFile = -1;
        self->importCSVRowsIntoPage(controller, url, folder, std::move(*waiting), words, rowLines);
    };
    GMAlertPresenter::shared().beginSheetModal(
        GMFolderAccessAlert(folder, GMFolderAccess::Read, GMLocalizedString("Import Without Pictures")),
        controller->window(),
        [self, controller, url, waiting, mapping, rowLines, withoutPictures](int response) {
            if (!self || !controller)
                return;
            // Any answer but the first button brings the words in without pictures; it does not
            // cancel the import.
            if (response != GMAlertFirstButtonReturn) {
                withoutPictures();
                return;
            }
            const auto chosen = [self, controller, url, waiting, mapping, rowLines,
                                 withoutPictures](const QList<QUrl> &urls) {
                if (!self || !controller)
                    return;
                if (urls.isEmpty()) {
                    // Said as before: the words come in, their pictures do not.
                    GMAlert alert;
                    alert.style = GMAlert::Informational;
                    alert.messageText = GMLocalizedString("The word list is imported without its pictures.");
                    alert.informativeText = GMLocalizedString("Images will not be imported");
                    alert.buttonTitles = {GMLocalizedString("OK")};
                    // The import starts from this alert's handler, after the user has answered the
                    // note.
                    GMAlertPresenter::shared().beginSheetModal(alert, controller->window(),
                                                               [withoutPictures](int) { withoutPictures(); });
                    return;
                }
                self->choosePicturesFolderThenImport(controller, url, urls.last().toLocalFile(),
                                                     std::move(*waiting), mapping, rowLines);
            };
            if (self->m_folderChooser) {
                self->m_folderChooser(controller->window(), chosen);
                return;
            }
            GMOpenPanel::show(controller->window(), GMLocalizedString("Choose Another Folder…"), {},
                              QFileDialog::Directory, chosen);
        });
}

// Runs on the main thread up to the queueing of the work, then returns while the import goes on.
// wordListImportFinished reports the end, with zero words and an error when the document or page
// is missing.
void LernixAppDelegate::importCSVRowsIntoPage(GMMainWindowController *shownIn, const QUrl &url,
                                              const QString &folder, QList<QStringList> rows,
                                              const GMCSVColumnMapping &mapping, const QList<int> &rowLines)
{
    QPointer<GMMainWindowController> controller(shownIn);
    LernixDocument *document = controller ? controller->document() : nullptr;
    GMManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
    GMData *data = document ? document->gmData() : nullptr;
    QWidget *window = controller ? controller->window() : nullptr;
    // Each pointer above falls back to null when the one before it is null, so this one test
    // covers a closed window, a missing document and a document without data.
    if (!context || !data) {
        const GMError error(kLernixDocumentErrorDomain, 25, GMLocalizedString("The document is not open."));
        presentWordListImportFailure(error, window);
        emit wordListImportFinished(0, error);
        return;
    }
    // The words go to the sidebar's current page, or to a new one when none is chosen.
    GMPage *page = controller->currentPage();
    if (!page) {
        // If the outline controller is of another type, the cast gives null, no page is made and
        // the error below is reported.
        if (auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController()))
            page = sidebar->createAndAddPageWithDefaultTitle();
    }
    if (!page) {
        const GMError error(kLernixDocumentErrorDomain, 26,
                            GMLocalizedString("There is no page to import into."));
        presentWordListImportFailure(error, window);
        emit wordListImportFinished(0, error);
        return;
    }
    auto job = std::make_shared<PageImportJob>();
    job->rows = std::move(rows);
    // Cancelling sets a flag and no more; the worker reads it before saving, and the finish step
    // closes the sheet.
    QPointer<LernixActionController> sheet = LernixActionController::actionControllerWithTitle(
        GMLocalizedFormat("Importing “%@”…", {QFileInfo(url.toLocalFile()).fileName()}), window,
        [job](LernixActionController *) { job->cancelled = true; });
    QPointer<LernixAppDelegate> self(this);
    QPointer<LernixDocument> importing(document);
    const QPointer<GMManagedObjectContext> parent(context);
    // Managed objects belong to their context, so the worker gets IDs and looks up its own
    // instances in the child.
    const GMManagedObjectID dataID = data->objectID();
    const GMManagedObjectID pageID = page->objectID();

    // Runs on the main thread after the worker, whatever the outcome. The sheet is closed before
    // the delegate is tested, so it does not stay up if the delegate is gone.
    const auto finish = [self, job, sheet, importing, controller] {
        if (sheet)
            sheet->finish();
        if (!self)
            return;
        QWidget *shownOn = controller ? static_cast<QWidget *>(controller->window()) : self->frontWindow();
        // A cancel in time counts as an end without error, even if the job also holds one. After
        // the hand-over the words are in the document, so a late cancel is reported like a
        // completed import.
        if (job->cancelled && !job->handedOver) {
            emit self->wordListImportFinished(0, GMError());
            return;
        }
        if (job->error.isValid()) {
            presentWordListImportFailure(job->error, shownOn);
            emit self->wordListImportFinished(0, job->error);
            return;
        }
        // The child's save reaches just the parent context. For a library document on the
        // manager's own context, the flush follows here.
        if (importing && importing->isInLibrary()) {
            GMDatabaseAndSyncManager *manager = self->databaseManager();
            if (manager->isManagedObjectContextInitialized() &&
                importing->managedObjectContext() == manager->managedObjectContext())
                manager->flushUnsavedChanges();
        }
        const QList<GMTableReadProblem> &problems = job->report.problems;
        if (!problems.isEmpty()) {
            QStringList lines;
            for (const GMTableReadProblem &problem : problems.mid(0, kShownPageImportProblems))
                lines << problem.message;
            // With 8 problems, five messages are listed and the last line says that 3 more follow.
            if (problems.size() > kShownPageImportProblems)
                lines << GMLocalizedFormat("… and %d more.",
                                           {int(problems.size() - kShownPageImportProblems)});
            GMAlert alert;
            alert.style = GMAlert::Informational;
            alert.messageText = GMLocalizedString("The word list was imported with problems.");
            alert.informativeText = lines.join(QLatin1Char('\n'));
            alert.buttonTitles = {GMLocalizedString("OK")};
            GMAlertPresenter::shared().beginSheetModal(alert, shownOn, {});
        }
        emit self->wordListImportFinished(job->report.wordCount, GMError());
    };

    const auto work = [job, parent, dataID, pageID, folder, mapping, rowLines, sheet, finish] {
        // The window's sheet keeps the document open until the end is told on the main thread.
        if (!parent) {
            GMPerformOnMainThread(finish);
            return;
        }
        GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
        child.setParentContext(parent.data());
        // Waits for the block to end, which lets it capture locals by reference and ensures the
        // job's results are written before finish is posted.
        child.performAndWait([&] {
            // The page is looked up after the document data is found. Either cast gives null when
            // the object no longer exists or has another type.
            auto *into = dynamic_cast<GMData *>(child.existingObjectWithID(dataID, &job->error));
            auto *target =
                into ? dynamic_cast<GMPage *>(child.existingObjectWithID(pageID, &job->error)) : nullptr;
            if (!into || !target) {
                // Keeps the error of the failed lookup and supplies a general one just when the
                // lookup gave none.
                if (!job->error.isValid())
                    job->error = GMError(kLernixDocumentErrorDomain, 26,
                                         GMLocalizedString("There is no page to import into."));
                return;
            }
            GMCSVImportOptions options;
            options.rowLines = rowLines;
            options.progress = GMWordListImportProgress(job, sheet);
            // A picture refused in the middle of the import is said once; the word comes in
            // without it.
            const auto access = GMWordListPictureRefusal(job);
            // Both objects belong to the child, so new words stay out of the open document until
            // the save. The rows are moved in, leaving the job's list spent.
            job->report =
                importCSV(into, std::move(job->rows), folder, mapping, target, nullptr, access, options);
            // Returning without a save drops the words together with the child. When nothing
            // changed and nobody cancelled, finish still shows the report's problems.
            if (job->cancelled || !child.hasChanges())
                return;
            if (!child.save(&job->error))
                return;
            // Has to follow the save: set earlier, a failed save combined with a cancel would no
            // longer be reported as cancelled.
            job->handedOver = true;
        });
        GMPerformOnMainThread(finish);
    };
    databaseManager()->backgroundQueue()->addOperationWithBlock(work);
}
