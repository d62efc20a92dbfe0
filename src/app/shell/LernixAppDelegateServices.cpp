/*
 * Connects the application delegate to text services, word-file import and the synonym editor.
 * installServicesProvider has to run first: translateSelection and addSelectionAsWord return at
 * once while m_serviceProvider is null. Both take their text from chosenServiceText, pass it to
 * the provider and show its error text in an alert on failure. Word files offered through the
 * scripting adaptor end in importWordsFromFiles, which fills the current document or a new one in
 * the library.
 */
#include "database/GMDatabaseAndSyncManager.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "shell/GMApplicationService.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixAppDelegate.h"
#include "shell/services/GMScriptingAdaptor.h"
#include "shell/services/GMServicesAdaptor.h"
#include "shell/services/LernixServiceProvider.h"
#include "shell/services/LernixSpotlighter.h"
#include "interchange/WordFileImportFunctions.h"
#include "shell/synonyms/GMSynonymEditor.h"
#include "store/GMManagedObjectContext.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The text the user chose: the focused field's selection, else the desktop's selection,
// else the clipboard. The field, when the text is its selection.
QString chosenServiceText(QWidget **field)
{
    *field = nullptr;
    // With no focused widget this is null; the casts below then give null too, and the search
    // moves on to the desktop's selection.
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus); line && line->hasSelectedText()) {
        *field = line;
        return line->selectedText();
    }
    if (auto *edit = qobject_cast<QTextEdit *>(focus); edit && edit->textCursor().hasSelection()) {
        *field = edit;
        // Qt separates paragraphs in this string with U+2029 rather than a newline, so a selection
        // over two paragraphs holds that character.
        return edit->textCursor().selectedText();
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(focus); edit && edit->textCursor().hasSelection()) {
        *field = edit;
        return edit->textCursor().selectedText();
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Trimming serves the test alone: a selection of blanks falls through to the clipboard, while
    // any other is returned with its outer spaces intact.
    if (clipboard->supportsSelection() && !clipboard->text(QClipboard::Selection).trimmed().isEmpty())
        return clipboard->text(QClipboard::Selection);
    return clipboard->text(QClipboard::Clipboard);
}

// The translation in place of the selection, as the service gives it back to the sender.
void replaceServiceSelection(QWidget *field, const QString &text)
{
    // Inserting replaces what is selected. A null field, as after a clipboard read, fails all
    // three casts, and a read-only one fails its own test; either way nothing is changed.
    // textCursor() returns a copy, but the copy edits the same document.
    if (auto *line = qobject_cast<QLineEdit *>(field); line && !line->isReadOnly())
        line->insert(text);
    else if (auto *edit = qobject_cast<QTextEdit *>(field); edit && !edit->isReadOnly())
        edit->textCursor().insertText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field); plain && !plain->isReadOnly())
        plain->textCursor().insertText(text);
}

} // namespace

void LernixAppDelegate::installServicesProvider(GMApplicationService *offeredObject)
{
    m_serviceProvider = std::make_unique<LernixServiceProvider>(documentController(), m_defaults);
    // The recent documents are read on each search, so the finder works with the list as it is
    // then. Non-local URLs are left out because the finder takes file paths.
    m_serviceProvider->setFileFinder([this](const QString &text) {
        LernixSpotlighter finder;
        QStringList recent;
        for (const QUrl &url : documentController()->recentDocumentURLs())
            if (url.isLocalFile())
                recent.append(url.toLocalFile());
        finder.setRecentPaths(recent);
        return finder.allLernixFilesContaining(text);
    });
    m_serviceProvider->setAddWordOpener([](LernixDocument *document, const QString &text) {
        GMMainWindowController *controller = GMMainWindowController::of(document);
        return controller && controller->openAddWordPanelWithText(text);
    });
    // Without an offered object the provider still stands, so the delegate's own two commands
    // work; just the adaptors are left out.
    if (!offeredObject)
        return;
    // Children of the offered object: the bus finds them there, and they go before this.
    new GMServicesAdaptor(offeredObject, m_serviceProvider.get());
    new GMScriptingAdaptor(offeredObject, [this](const QList<GMWordFileItem> &items, bool inNewDocument) {
        importWordsFromFiles(items, inNewDocument);
    });
}

void LernixAppDelegate::translateSelection()
{
    if (!m_serviceProvider)
        return;
    QWidget *field = nullptr;
    const QString text = chosenServiceText(&field);
    QString translations;
    QString errorText;
    if (!m_serviceProvider->translate(text, &translations, &errorText)) {
        GMAlert alert;
        alert.messageText = errorText;
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, frontWindow(), {});
        return;
    }
    // The clipboard is set before the field, so the translation can be pasted even when there is
    // no editable selection to replace. A failed translation has returned by now, leaving both as
    // they were.
    QGuiApplication::clipboard()->setText(translations);
    replaceServiceSelection(field, translations);
}

void LernixAppDelegate::addSelectionAsWord()
{
    if (!m_serviceProvider)
        return;
    // Not used afterwards, but chosenServiceText writes through the pointer unconditionally and
    // cannot be given null.
    QWidget *field = nullptr;
    const QString text = chosenServiceText(&field);
    QString errorText;
    if (!m_serviceProvider->addWord(text, &errorText)) {
        GMAlert alert;
        alert.messageText = errorText;
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, frontWindow(), {});
    }
}

void LernixAppDelegate::importWordsFromFiles(const QList<GMWordFileItem> &items, bool inNewDocument)
{
    LernixDocument *current = LernixDocument::currentDocument();
    if (!inNewDocument && current && current->gmData()) {
        GMImportWordsFromFiles(current->gmData(), items);
        return;
    }
    // As for a new document: without the library open there is nothing to make one in.
    if (m_libraryRefused || m_libraryPending) {
        GMLog::plain(QStringLiteral("[info] no import: the library is not open"));
        return;
    }
    GMError error;
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    GMData *data = library ? GMInsertNewLibraryDocument(library, &error) : nullptr;
    if (!data) {
        GMLog::plain(QStringLiteral("[error] no document to import into: %1").arg(error.description()));
        return;
    }
    // Taken before the import so that the later deletion covers the pages the document started
    // with and spares those the import adds. The word count is the test of success: 0 before and
    // 12 after goes on, 0 and 0 deletes the document again.
    const QList<GMPage *> initialPages = data->allPages();
    const qsizetype wordsBefore = data->allWords().size();
    GMImportWordsFromFiles(data, items);
    if (data->allWords().size() == wordsBefore) {
        // Nothing came in: the new document is never shown.
        library->deleteObject(data);
        return;
    }
    for (GMPage *page : initialPages)
        library->deleteObject(page);
    // The flush applies when the library context is the manager's own, and it comes before the
    // document is opened by its object URI.
    GMDatabaseAndSyncManager *manager = databaseManager();
    if (manager->isManagedObjectContextInitialized() && library == manager->managedObjectContext())
        manager->flushUnsavedChanges();
    openDocumentWithContentsOfURL(data->objectID().URIRepresentation(), true);
}

// Made on first use and kept, so later calls return the same editor. The delegate owns it; callers
// must not delete the pointer.
GMSynonymEditor *LernixAppDelegate::synonymEditor()
{
    if (!m_synonymEditor)
        m_synonymEditor = std::make_unique<GMSynonymEditor>(
            &GMLanguagesManager::sharedInstance(), databaseManager()->applicationDocumentsDirectory());
    return m_synonymEditor.get();
}

void LernixAppDelegate::openSynonymEditor()
{
    GMSynonymEditor *editor = synonymEditor();
    editor->show();
    editor->raise();
    editor->activateWindow();
}
