/*
 * Carries out save, save as, revert and close for a document, using its window as the parent of
 * dialogs and alerts. Save As runs in two stages: a dialog that does not block yields a path, then
 * writeDocumentAs writes the package and, for a file document, opens the result and closes the old
 * one. Code that runs after its method has returned holds documents through QPointer and tests
 * them before use, because a document can be closed in the meantime. Failures to save or revert
 * are shown as alert sheets.
 */
#include "shell/LernixAppDelegate.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "store/GMManagedObjectContext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

// The File menu's commands on the current document, and the rule that every library edit is
// saved. Every window, import and server edits the library's main context; one observer of that
// context asks for the coalesced save, so a new window cannot forget it.

void LernixAppDelegate::saveEveryLibraryEdit()
{
    GMDatabaseAndSyncManager *manager = databaseManager();
    GMManagedObjectContext *library = manager->managedObjectContext();
    // Removing the observer first lets this method run more than once: one observer remains, so a
    // change asks for one flush and not two.
    GMNotificationCenter::defaultCenter().removeObserver(this,
                                                         GMManagedObjectContextObjectsDidChangeNotification);
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, library,
        [manager](const GMNotification &) { manager->flushUnsavedChanges(); });
}

void LernixAppDelegate::closeDocumentWhenItsWindowCloses(LernixDocument *document, GMMainWindow *window)
{
    QPointer<LernixDocument> closing(document);
    // After the close event: the window belongs to the document, which goes with it.
    connect(window, &GMMainWindow::windowWillClose, this, [this, closing] {
        QTimer::singleShot(0, this, [this, closing] {
            // The document may have been closed by another route before the timer fires; the
            // starting point is told in either case.
            if (closing)
                documentController()->closeDocument(closing);
            startingPoint()->idle();
        });
    });
}

namespace {

// Null when the document has no window controller. saveDocumentAs then makes its dialog
// application-modal, as there is no window to block.
QWidget *windowOf(LernixDocument *document)
{
    auto *controller = GMMainWindowController::of(document);
    return controller ? controller->window() : nullptr;
}

void presentSaveError(const GMError &error, const QString &name, QWidget *window)
{
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(GMLocalizedFormat("The document “%@” could not be saved.", {name}), error,
                        {GMLocalizedString("OK")}),
        window, {});
}

} // namespace

void LernixAppDelegate::saveDocument(LernixDocument *document)
{
    if (!document)
        return;
    QPointer<QWidget> window(windowOf(document));
    // Copied now because the completion handler may run after the document is gone; the handler
    // therefore keeps the name and a guarded window, not the document.
    const QString name = document->displayName();
    document->saveToURL(document->fileURL(), document->fileType(), LernixSaveOperation::Save,
                        [window, name](const GMError &error) {
                            if (error.isValid())
                                presentSaveError(error, name, window);
                        });
}

void LernixAppDelegate::saveDocumentAs(LernixDocument *document)
{
    QWidget *window = windowOf(document);
    if (!document || !document->gmData())
        return;
    QPointer<LernixDocument> saved(document);
    auto *dialog = new QFileDialog(window, GMLocalizedString("Save As…"));
    // open() returns at once, so no caller is left to delete the dialog; it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Packages are folders: the desktop's own chooser would go into them instead of naming one.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(GMLocalizedString("Glossmere Documents (*.glosm)"));
    dialog->setDefaultSuffix(kGMDocumentPackageExtension);
    // Beside the package a file document came from; a library document has no folder: home.
    dialog->setDirectory(document->fileURL().isLocalFile()
                             ? QFileInfo(document->fileURL().toLocalFile()).absolutePath()
                             : QDir::homePath());
    QString suggested = document->displayName();
    if (suggested.isEmpty())
        suggested = GMLocalizedString("Untitled");
    // A slash would be read as a folder separator: “and/or” is suggested as “and-or”.
    suggested.replace(QLatin1Char('/'), QLatin1Char('-'));
    dialog->selectFile(suggested + QLatin1Char('.') + kGMDocumentPackageExtension);
    connect(dialog, &QDialog::accepted, this, [this, dialog, saved] {
        const QStringList files = dialog->selectedFiles();
        if (!saved || files.isEmpty())
            return;
        QString path = files.first();
        // The default suffix is added only to a name without one. “Unit 1.5” already counts as
        // having a suffix, so the package extension is appended here; an extension typed in
        // capitals is accepted as it is.
        if (!path.endsWith(QLatin1Char('.') + kGMDocumentPackageExtension, Qt::CaseInsensitive))
            path += QLatin1Char('.') + kGMDocumentPackageExtension;
        // Cleaning removes doubled separators and “.” or “..” parts, so the URL can be compared
        // with those of open documents in writeDocumentAs.
        writeDocumentAs(saved, QUrl::fromLocalFile(QDir::cleanPath(path)));
    });
    dialog->open();
}

// Returns whether the package was written, after showing an alert if it was not. True does not
// mean that the new file is open yet: the reopening reports through its own callback.
bool LernixAppDelegate::writeDocumentAs(LernixDocument *document, const QUrl &url)
{
    QWidget *window = windowOf(document);
    // A document that is open in a window already is saved there, not written over.
    LernixDocument *there = documentController()->documentForURL(url);
    // Choosing the document's own file passes this test and simply writes it again; only a
    // different open document stops the save.
    if (there && there != document) {
        presentSaveError(GMError(kLernixDocumentErrorDomain, 27,
                                 GMLocalizedString("A document of that name is open in another window.")),
                         document->displayName(), window);
        return false;
    }
    GMError error;
    if (!document->writeSafelyToURL(url, kLernixNativeType, LernixSaveOperation::SaveTo, &error)) {
        GMLog::plain(QStringLiteral("[error] could not save %1 as %2: %3")
                         .arg(document->displayName(), url.toLocalFile(), error.description()));
        presentSaveError(error, document->displayName(), window);
        return false;
    }
    GMLog::plain(QStringLiteral("[info] saved %1 as %2").arg(document->displayName(), url.toLocalFile()));
    documentController()->noteNewRecentDocumentURL(url);
    // A library document stays in the library; a file document goes on in its new file.
    if (document->isInLibrary() || url == document->fileURL())
        return true;
    QPointer<LernixDocument> old(document);
    // The old document is closed only once the new one is open, so a failed reopening leaves the
    // user with the window they had. The comparison covers the case where the same document is
    // handed back, which must not be closed.
    openDocumentWithContentsOfURL(url, true, [this, old](LernixDocument *opened, bool, const GMError &) {
        if (opened && old && old != opened)
            documentController()->closeDocument(old);
    });
    return true;
}

void LernixAppDelegate::revertDocumentToSaved(LernixDocument *document)
{
    if (!document || document->isInLibrary())
        return;
    QPointer<LernixDocument> reverted(document);
    GMAlert alert;
    alert.style = GMAlert::Warning;
    alert.messageText =
        GMLocalizedFormat("Do you want to revert “%@” to the last saved version?", {document->displayName()});
    alert.informativeText = GMLocalizedString("Your current changes will be lost.");
    // The order matters: the response handler takes the first button as consent, so Revert must
    // stay first.
    alert.buttonTitles = {GMLocalizedString("Revert"), GMLocalizedString("Cancel")};
    // Nothing is discarded until the sheet is answered, and by then the document may have been
    // closed, hence the guarded pointer.
    GMAlertPresenter::shared().beginSheetModal(alert, windowOf(document), [reverted](int response) {
        if (response != GMAlertFirstButtonReturn || !reverted)
            return;
        GMError error;
        if (!reverted->revertToContentsOfURL(reverted->fileURL(), reverted->fileType(), &error))
            GMAlertPresenter::shared().beginSheetModal(
                GMAlertForError(GMLocalizedString("The document could not be reverted."), error,
                                {GMLocalizedString("OK")}),
                windowOf(reverted), {});
    });
}

void LernixAppDelegate::closeFrontWindow()
{
    // There may be no active window, for instance while another program is in front. Going through
    // close() lets the window handle its close event, and for a document window that leads to
    // closeDocumentWhenItsWindowCloses.
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}
