/*
 * Drives the application's commands through a real app delegate and checks what the user would
 * meet: menu states, alerts, exported files, opened addresses, the progress sheet and the about
 * box. Two doubles take the place of the alert presenter and the synchronising manager;
 * initTestCase() installs both before it makes the delegate, then writes the small document
 * package that several tests read. File choosers, the address opener and the device finder are
 * replaced by functions that answer at once, so results can mostly be compared right after a
 * command. The current document and the library context are shared static state, which a test that
 * sets them resets at its end.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "exchange/GMCSVExportWindowController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/tables/LernixOutlineView.h"
#include "shell/GMApplicationActions.h"
#include "shell/HWAboutDialog.h"
#include "shell/HWCreditsScroll.h"
#include "shell/LernixActionController.h"
#include "shell/LernixAppDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

namespace {

// Answers each alert with the next of the given buttons (the first when none are left).
class ScriptedPresenter : public GMAlertPresenter
{
public:
    // Each alert becomes one line, "message | informative text [button/button]", for example
    // "Error | Synchronization is now disabled [OK]", so a test compares texts and buttons
    // together. The completion is called before this returns: an alert raised by the answer is
    // appended right behind the one that caused it.
    void beginSheetModal(const GMAlert &alert, QWidget *window, std::function<void(int)> completion) override
    {
        Q_UNUSED(window)
        shown.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText +
                     QStringLiteral(" [") + alert.buttonTitles.join(QLatin1Char('/')) + QLatin1Char(']'));
        // An answer is used up by the alert that takes it. With one scripted answer and two
        // alerts, the second alert gets the first button, which for a lone OK is the only one.
        const int response = answers.isEmpty() ? GMAlertFirstButtonReturn : answers.takeFirst();
        if (completion)
            completion(response);
    }
    // Both lists grow or shrink across alerts and are emptied by init(). A test that triggers
    // several commands and compares the whole list must clear it in between or expect all the
    // lines.
    QStringList shown;
    QList<int> answers;
};

// The synchronising manager as the alerts see it: whether sync can be had, and a renewed attempt
// that fails when told to.
class SyncManagerDouble : public GMDatabaseAndSyncManager
{
public:
    // The request is recorded as it was made, but the base class is told to enable only when no
    // failure is ordered. With enabled and failRetry both true, calls gains true, the base gets
    // false, and the handler gets the "The server is away." error; switching off reports no error.
    // The base gets an empty handler, so the caller's handler runs once, from here.
    void setSyncEnabled(bool enabled, const ErrorHandler &handler) override
    {
        calls.append(enabled);
        GMDatabaseAndSyncManager::setSyncEnabled(enabled && !failRetry, {});
        if (handler)
            handler(enabled && failRetry
                        ? GMError(QStringLiteral("Sync"), 3, QStringLiteral("The server is away."))
                        : GMError());
    }
    // Static, so that a test reaches them without holding the manager that the delegate uses.
    // init() does not touch them; syncFailureAlerts() sets both anew for every row.
    static inline QList<bool> calls;
    static inline bool failRetry = false;
};

} // namespace

// The application's own commands, their menu rules, its alerts and its two small windows.
class TestApplicationActions : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, and the order here matters: the delegate goes before
    // the defaults it was given, and the folder that holds the defaults file and the package goes
    // after both.
    QTemporaryDir m_dir;
    std::unique_ptr<GMUserDefaults> m_defaults;
    std::unique_ptr<LernixAppDelegate> m_delegate;
    ScriptedPresenter m_presenter;
    // Path of the package written once by initTestCase(). Tests open it through documents of their
    // own and rely on its four words, two pages and one chapter.
    QString m_package;
    // Documents read from files look up their languages in the library: this one, not the user's.
    ModelStack m_library;

    // The file document in its main window, once the sidebar has made its first selection.
    GMMainWindowController *openWindow(LernixDocument &document)
    {
        // Every step that fails returns null instead of failing the test here, since a QVERIFY
        // inside a helper would only leave the helper. Callers must therefore check the result
        // before using it.
        if (!document.readFromURL(QUrl::fromLocalFile(m_package), kLernixNativeType))
            return nullptr;
        // The factory has to be known before makeWindowControllers() asks for the document's
        // windows, because the cast below accepts only a GMMainWindowController.
        GMMainWindowController::registerWindowControllerFactory();
        document.makeWindowControllers();
        auto *controller = qobject_cast<GMMainWindowController *>(document.mainWindowController());
        if (!controller)
            return nullptr;
        controller->showWindow();
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        // The first selection arrives while events are processed, so up to five seconds are spent
        // waiting for it. Without the wait it could arrive after selectInSidebar() and replace the
        // selection the test wants exported.
        if (!sidebar || !QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000))
            return nullptr;
        // Commands work on the current document, so it is set only when the window is ready. The
        // document belongs to the caller, who must set the current document back to null before it
        // is destroyed.
        LernixDocument::setCurrentDocument(&document);
        return controller;
    }

    // Selects the visible rows whose first line of text equals one of the titles; further lines of
    // the row's text are ignored. Rows hidden in a collapsed parent are not found, and when no
    // title matches the earlier selection stays as it was.
    static void selectInSidebar(GMMainWindowController *controller, const QStringList &titles)
    {
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        QItemSelectionModel *selection = sidebar->pageOutlineView()->selectionModel();
        auto command = QItemSelectionModel::ClearAndSelect;
        for (const QString &title : titles)
            for (const QModelIndex &row : sidebar->visibleRows())
                if (row.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0) == title) {
                    // The first match clears the old selection and later ones add to it. For "page
                    // 0" and "chapter", the opening selection goes with "page 0", then "chapter"
                    // joins it and ends as the current row. setCurrentIndex() moves the current
                    // row too, which select() would not.
                    selection->setCurrentIndex(row, command);
                    command = QItemSelectionModel::Select;
                }
    }

    // The export sheet that the command shows.
    GMCSVExportWindowController *exportSheet()
    {
        // The command's state must be brought up to date first: trigger() on a disabled action
        // does nothing, and the state may still be that of an earlier test with no document open.
        m_delegate->actions()->validate();
        m_delegate->actions()->action(QStringLiteral("exportWordList:"))->trigger();
        // The sheet is looked for among the top-level widgets because the command hands back no
        // pointer. Hidden sheets are skipped, so one that was cancelled but not yet deleted is not
        // mistaken for the new one.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<GMCSVExportWindowController *>(widget);
                found && found->isVisible())
                return found;
        return nullptr;
    }

    static QString contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }

private slots:
    void initTestCase()
    {
        // The manager class and the presenter are set before the delegate is made, so that
        // whatever it creates or shows from its first moment meets the doubles.
        // syncFailureAlerts() checks that its manager really is one.
        GMDatabaseAndSyncManager::setManagerClass<SyncManagerDouble>();
        GMAlertPresenter::setShared(&m_presenter);
        LernixDocument::setLibraryContext(m_library.ctx());
        m_defaults = std::make_unique<GMUserDefaults>(m_dir.filePath(QStringLiteral("test.defaults")));
        m_delegate = std::make_unique<LernixAppDelegate>(m_defaults.get());
        m_package = m_dir.filePath(QStringLiteral("File.glosm"));
        // mkpath() also makes the missing parent folders. The folders have to be there before the
        // store below is opened by path.
        QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(m_package)));
        // This stack is local and is gone when the function ends, so the tests meet the package
        // only as a file. Of the four words, 0 and 1 lie in "page 0" and 2 and 3 in "page 1", as
        // the expected exports show.
        ModelStack stack(GMDocumentStorePath(m_package));
        // "page 0" under the root is marked for training, "page 1" in "chapter" is not.
        DocumentTree tree(stack.ctx(), 4, 2);
        // Until it is saved the tree lives only in the context; without this the documents read
        // from the package would not contain it.
        QVERIFY(stack.ctx()->save());
    }

    void cleanupTestCase()
    {
        // The delegate goes first, while the presenter, the defaults and the library still exist.
        // The two static pointers are then cleared because they point into this object, which is
        // destroyed next.
        m_delegate.reset();
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setLibraryContext(nullptr);
    }

    void init()
    {
        // Runs before each test function and before each data row, so alerts and unused answers of
        // one row cannot reach the next. wordListExport() depends on it when it compares the whole
        // list of alerts.
        m_presenter.shown.clear();
        m_presenter.answers.clear();
    }

    // Each row names a command, what is open and whether a device is found, with the state
    // expected from both validate() and validateMenuItem().
    void menuRules_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("current"); // none, library or file
        QTest::addColumn<bool>("deviceFound");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("submit with nothing open") << "submitDocument:"
                                                  << "none" << false << false;
        // Neither an open document nor a found device makes this command available; the row sets
        // both to show it.
        QTest::newRow("submit with a document") << "submitDocument:"
                                                << "file" << true << false;
        QTest::newRow("device items without a device") << "sendToiPhone:"
                                                       << "none" << false << false;
        QTest::newRow("device items once one is found") << "sendToiPhone:"
                                                        << "none" << true << true;
        // The next three rows belong together: the import is refused only for a document that is
        // already in the library. A file document may be imported, and with nothing open the
        // command stays enabled.
        QTest::newRow("import into library, library document") << "importDocumentToLibrary:"
                                                               << "library" << false << false;
        QTest::newRow("import into library, file document") << "importDocumentToLibrary:"
                                                            << "file" << false << true;
        QTest::newRow("import into library, nothing open") << "importDocumentToLibrary:"
                                                           << "none" << false << true;
        QTest::newRow("export without a document") << "exportWordList:"
                                                   << "none" << false << false;
        QTest::newRow("export of a document") << "exportWordList:"
                                              << "file" << false << true;
        QTest::newRow("print without a document") << "printDocument:"
                                                  << "none" << false << false;
        QTest::newRow("print cards of a document") << "printCards:"
                                                   << "library" << false << true;
        QTest::newRow("save without a document") << "saveDocument:"
                                                 << "none" << false << false;
        QTest::newRow("save as of a library document") << "saveDocumentAs:"
                                                       << "library" << false << true;
        // Unlike Save As, which the row above allows, reverting needs a saved file to go back to,
        // so a library document is refused and a file document accepted.
        QTest::newRow("revert of a library document") << "revertDocumentToSaved:"
                                                      << "library" << false << false;
        QTest::newRow("revert of a file document") << "revertDocumentToSaved:"
                                                   << "file" << false << true;
        QTest::newRow("quit") << "terminate:"
                              << "none" << false << true;
        QTest::newRow("open") << "openDocument:"
                              << "none" << false << true;
        QTest::newRow("word list import") << "newWithCSV:"
                                          << "library" << false << true;
        QTest::newRow("about") << "orderFrontStandardAboutPanel:"
                               << "none" << false << true;
        // This build names no update feed: its updates come with its packages.
        QTest::newRow("updates without a feed") << "checkForUpdates:"
                                                << "none" << false << false;
        QTest::newRow("preferences") << "showPreferences:"
                                     << "none" << false << true;
        QTest::newRow("sharing code") << "importTermshare:"
                                      << "none" << false << true;
    }

    void menuRules()
    {
        QFETCH(QString, command);
        QFETCH(QString, current);
        QFETCH(bool, deviceFound);
        QFETCH(bool, enabled);
        // Each row has a library of its own, so that nothing a row creates is left in m_library.
        // The context must be switched back before this local stack is destroyed, which the last
        // line does.
        ModelStack library;
        LernixDocument::setLibraryContext(library.ctx());
        LernixDocument document;
        if (current == QLatin1String("library"))
            QVERIFY(document.initWithType(kLernixNativeType));
        else if (current == QLatin1String("file"))
            QVERIFY(document.readFromURL(QUrl::fromLocalFile(m_package), kLernixNativeType));
        LernixDocument::setCurrentDocument(current == QLatin1String("none") ? nullptr : &document);

        GMApplicationActions *actions = m_delegate->actions();
        // The flag is captured by value because the finder stays installed after the row has ended
        // and its variables are gone.
        actions->setDeviceFinder([deviceFound] { return deviceFound; });
        QAction *action = actions->action(command);
        // For a command that has no entry among the actions, this local item carrying the command
        // as its object name is validated instead. validate() does not know it, so only the answer
        // of validateMenuItem() is checked for it.
        QAction documentAction(QStringLiteral("Import into Library"));
        documentAction.setObjectName(command);
        if (!action)
            action = &documentAction;
        const QString title = action->text();
        // The title is spoiled so that the comparison below proves that validation writes "Submit
        // Document" back. The other commands must keep the title they came with.
        if (command == QLatin1String("submitDocument:"))
            action->setText(QStringLiteral("changed"));
        // Starts from the opposite of the expected state. A row that expects false begins enabled,
        // so it passes only if validate() really switched the item off.
        action->setEnabled(!enabled);
        actions->validate();
        const bool answer = actions->validateMenuItem(action);
        QCOMPARE(answer, enabled);
        if (action != &documentAction)
            QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->text(),
                 command == QLatin1String("submitDocument:") ? QStringLiteral("Submit Document") : title);
        // The current document is cleared before the document closes and goes out of scope, so no
        // command can be left pointing at it.
        LernixDocument::setCurrentDocument(nullptr);
        document.close();
        LernixDocument::setLibraryContext(m_library.ctx());
    }

    // File ▸ Revert to Saved asks first; Cancel keeps the changes, Revert throws them away.
    void revertToSavedAsksAndThrowsTheChangesAway()
    {
        LernixDocument document;
        document.setAutosaveDelay(0);
        QVERIFY(document.readFromURL(QUrl::fromLocalFile(m_package), kLernixNativeType));
        // Read from the file before the change, as the value that must come back after the revert.
        const QString saved = document.gmData()->title();
        document.gmData()->setTitle(QStringLiteral("changed, not saved"));
        LernixDocument::setCurrentDocument(&document);
        m_delegate->actions()->validate();
        QAction *revert = m_delegate->actions()->action(QStringLiteral("revertDocumentToSaved:"));
        QVERIFY(revert->isEnabled());
        m_presenter.shown.clear();
        // Buttons are counted in the order of their titles, "Revert/Cancel", so the second answer
        // is Cancel and the first, given further down, is Revert.
        m_presenter.answers = {GMAlertSecondButtonReturn};
        revert->trigger();
        QCOMPARE(m_presenter.shown,
                 QStringList{QStringLiteral("Do you want to revert “%1” to the last saved version? | Your "
                                            "current changes will be lost. [Revert/Cancel]")
                                 .arg(document.displayName())});
        QCOMPARE(document.gmData()->title(), QStringLiteral("changed, not saved"));
        m_presenter.answers = {GMAlertFirstButtonReturn};
        revert->trigger();
        QCOMPARE(document.gmData()->title(), saved);
        // An equal title alone could also come from setting it back by hand; a context without
        // changes shows that the edit itself was dropped.
        QVERIFY(!document.managedObjectContext()->hasChanges());
        LernixDocument::setCurrentDocument(nullptr);
        document.close();
    }

    // Installs the menus into a plain window and compares them as text, one line a menu:
    // separators become "-" and a submenu appears by its title only. Adding, renaming or moving an
    // item means changing the expected list too.
    void menusGoIntoEveryWindow()
    {
        QMainWindow window;
        m_delegate->actions()->installInto(window.menuBar());
        QStringList titles;
        for (QAction *menu : window.menuBar()->actions()) {
            QStringList items;
            for (QAction *item : menu->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            titles << menu->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        QCOMPARE(
            titles,
            (QStringList{
                "Glossmere: About Glossmere, Check for Updates…, -, Preferences…, -, Quit Glossmere",
                "File: New, New from Word List…, Open…, Open Recent, -, Close, Save, Save As…, "
                "Revert to Saved, -, Document Info…, Import Word List…, Export Word List…, Export…, Import "
                "into Library, -, "
                "Export Library…, Import Library…, -, Print…, "
                "Print Learning "
                "Cards…, -, Import Study Archive…, "
                "Import by Sharing "
                "Code…, Import Words…, Download Vocabularies…, Submit Document, Send to iPhone, Serve "
                "Library to "
                "Companion Devices, -, Synchronisation",
                "Edit: Undo, Redo, -, Cut, Copy, Paste, Delete, Select All, -, Find, -, Add Word, -, "
                "Services",
                "Words: Flag Selected Words, Unflag, Label, -, Swap Source and Target, Swap Source and "
                "Comment, Swap Target and Comment, Remove Accents, -, Increase Difficulty, Decrease "
                "Difficulty, Reset Difficulty, Reset Counters, -, Reveal in Pages, Find Doubles, -, "
                "Start Speaking in "
                "Source, Start Speaking in Target, Stop Speaking, -, Media",
                "Training: Start Test, Start Slideshow, -, New Training Mode, Duplicate Training Mode, "
                "Remove Training Mode",
                "Window: Library, Synonym Editor, Companion Devices",
                "Help: Discover Glossmere, Glossmere Website, Report a Bug…, Glossmere for iPhone",
            }));
        // Synchronisation: its state first (the journey reads it in the real program), then its
        // commands; with sync off and no back end chosen only the back ends can be chosen.
        QMenu *sync = window.menuBar()->actions().value(1)->menu()->actions().constLast()->menu();
        // Menu 1 is File, and its last item must be the Synchronisation submenu; an item added
        // after it would make this take the wrong one.
        QVERIFY(sync);
        // The signal is sent by hand, so the menu brings its items up to date as if it were
        // opened, without being put on screen.
        emit sync->aboutToShow();
        QStringList items;
        // The first item, the state line, is left out because its text is not compared here; only
        // that it cannot be chosen is checked below. Disabled commands get " (off)" behind their
        // text.
        for (QAction *item : sync->actions().mid(1))
            items << (item->isSeparator()
                          ? QStringLiteral("-")
                          : item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)")));
        QVERIFY(!sync->actions().constFirst()->isEnabled());
        QCOMPARE(
            items.join(QStringLiteral(", ")),
            QStringLiteral("-, Synchronise Library (off), Synchronise Now (off), -, Synchronise Through a "
                           "Folder…, Synchronise Through a WebDAV Server…, Synchronise Through Dropbox…, "
                           "Synchronise With Nearby Computers…, -, Recent Synchronisation Errors… (off)"));
    }

    // Not a check: the File menu with a document current, for the documentation, where asked for.
    void fileMenuScreenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        LernixDocument document;
        QVERIFY(document.initWithType(kLernixNativeType));
        LernixDocument::setCurrentDocument(&document);
        QMainWindow window;
        m_delegate->actions()->installInto(window.menuBar());
        m_delegate->actions()->validate();
        QMenu *file = window.menuBar()->actions().at(1)->menu();
        QVERIFY(file);
        file->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        // The result is kept and checked last, because a failed QVERIFY returns at once and would
        // skip hiding the menu and closing the document.
        const bool saved = file->grab().save(QDir(folder).filePath(QStringLiteral("file-menu.png")));
        file->hide();
        LernixDocument::setCurrentDocument(nullptr);
        document.close();
        QVERIFY(saved);
    }

    // The addresses are written in fully encoded form, as the test compares them: the space in the
    // mail subject is "%20".
    void addressesOpened_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("address");
        QTest::newRow("discover") << "discoverLernix:"
                                  << "https://www.glossmere.org/?from=app&lang=en&version=3.0.0#features";
        QTest::newRow("homepage") << "visitHomepage:"
                                  << "https://www.glossmere.org/";
        QTest::newRow("report a bug") << "reportBug:"
                                      << "mailto:support@glossmere.org?subject=Glossmere%20Mac";
        QTest::newRow("companion application") << "openGlossmereITunes:"
                                               << "https://www.glossmere.org/ios/";
    }

    void addressesOpened()
    {
        QFETCH(QString, command);
        QFETCH(QString, address);
        // The discover address carries the application's version, so it is fixed here to match the
        // "version=3.0.0" of that row.
        QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0"));
        QStringList opened;
        // Takes the place of the desktop's opener: addresses are collected and reported as opened,
        // and no browser or mail program starts. The comparison with a list of one also shows that
        // each command opens a single address.
        m_delegate->actions()->setURLOpener([&](const QUrl &url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        });
        m_delegate->actions()->action(command)->trigger();
        QCOMPARE(opened, QStringList{address});
    }

    void wordListCommandShowsTheImport()
    {
        // The umlaut in the file name checks that the path comes through the URL and back
        // unchanged.
        const QString path = m_dir.filePath(QStringLiteral("Wörter.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Haus,house\nBaum,tree\n");
        file.close();
        // The chooser answers before it returns, so the import window can be looked at directly
        // after the trigger.
        m_delegate->setTextFileChooser([&](QWidget *, std::function<void(const QList<QUrl> &)> done) {
            done({QUrl::fromLocalFile(path)});
        });
        m_delegate->actions()->action(QStringLiteral("newWithCSV:"))->trigger();
        GMCSVImportWindowController *import = m_delegate->importController();
        QVERIFY(import && import->isVisible());
        QCOMPARE(import->fileURL(), path);
        QCOMPARE(import->csvData().size(), 2);
        // Cancelling the chooser shows nothing.
        import->cancelAction();
        // An empty list is how a chooser reports that the user cancelled. The import window was
        // hidden just before, so it would be visible again only if the command had gone on without
        // a file.
        m_delegate->setTextFileChooser(
            [](QWidget *, std::function<void(const QList<QUrl> &)> done) { done({}); });
        m_delegate->newWithCSV(nullptr);
        QVERIFY(!import->isVisible());
        m_delegate->setTextFileChooser({});
    }

    // Format 0 gives tab-separated lines and format 1 quoted fields with commas. Each line holds
    // source, target, page title and comment; the comments are empty, hence the trailing tab or
    // "". The suggested name gains ".csv" unless it already ends so in either case: "Vocab.txt"
    // becomes "Vocab.txt.csv", while "VOCAB.CSV" stays.
    void wordListExport_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("sidebar");
        QTest::addColumn<qint64>("format");
        QTest::addColumn<qint64>("encoding");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("alert");
        // The chapter holds no words itself; words 2 and 3 come from "page 1" below it, although
        // that page is not marked for training.
        QTest::newRow("tab-separated, a chapter not marked for training")
            << "Tree" << QStringList{"chapter"} << qint64(0) << qint64(4) << "Tree.csv"
            << "source 2 ÿ\tziel 2 слово\tpage 1\t\nsource 3 ÿ\tziel 3 слово\tpage 1\t\n"
            << QString();
        QTest::newRow("csv, two rows")
            << "Vocab.txt" << QStringList{"page 0", "chapter"} << qint64(1) << qint64(4) << "Vocab.txt.csv"
            << "\"source 0 ÿ\",\"ziel 0 слово\",\"page 0\",\"\"\n"
               "\"source 1 ÿ\",\"ziel 1 слово\",\"page 0\",\"\"\n"
               "\"source 2 ÿ\",\"ziel 2 слово\",\"page 1\",\"\"\n"
               "\"source 3 ÿ\",\"ziel 3 слово\",\"page 1\",\"\"\n"
            << QString();
        QTest::newRow("a name that has the extension")
            << "Vocab.csv" << QStringList{"page 0"} << qint64(0) << qint64(4) << "Vocab.csv"
            << "source 0 ÿ\tziel 0 слово\tpage 0\t\n"
               "source 1 ÿ\tziel 1 слово\tpage 0\t\n"
            << QString();
        QTest::newRow("the extension in capitals")
            << "VOCAB.CSV" << QStringList{"page 0"} << qint64(1) << qint64(4) << "VOCAB.CSV"
            << "\"source 0 ÿ\",\"ziel 0 слово\",\"page 0\",\"\"\n"
               "\"source 1 ÿ\",\"ziel 1 слово\",\"page 0\",\"\"\n"
            << QString();
        // This entry leads to no page, so the file is written but empty, and no alert appears.
        QTest::newRow("no page under the selection") << "Tree" << QStringList{"Last Tests"} << qint64(0)
                                                     << qint64(4) << "Tree.csv" << QString() << QString();
        QTest::newRow("encoding without the letters")
            << "Tree" << QStringList{"chapter"} << qint64(0) << qint64(1) << "Tree.csv"
            << "<none>"
            << "The word list could not be exported. | Some words cannot be written in the chosen text "
               "encoding. [OK]";
    }

    // The sidebar's selection is written, whatever the pages' training marks say.
    void wordListExport()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, sidebar);
        QFETCH(qint64, format);
        QFETCH(qint64, encoding);
        QFETCH(QString, suggested);
        QFETCH(QString, written);
        QFETCH(QString, alert);
        LernixDocument document;
        GMMainWindowController *controller = openWindow(document);
        QVERIFY(controller);
        document.gmData()->setTitle(title);
        // The display name may follow the title only after events have run. The sheet is opened
        // once it has, since the suggested file name is compared with one built from this title.
        QTRY_COMPARE(document.displayName(), title);
        selectInSidebar(controller, sidebar);
        // Each row writes to a file named after its tag. A shared name would let an earlier row's
        // file hide that the failing encoding wrote nothing.
        const QString path = m_dir.filePath(QStringLiteral("export-%1.out").arg(QTest::currentDataTag()));
        QString proposed;
        m_delegate->setSaveChooser(
            [&](QWidget *, const QString &name, std::function<void(const QString &)> done) {
                proposed = name;
                done(path);
            });
        GMCSVExportWindowController *sheet = exportSheet();
        QVERIFY(sheet);
        sheet->setFormatTag(format);
        sheet->setTextEncodingTag(encoding);
        // Both optional columns are switched on explicitly, because the sheet's starting values
        // can come from an earlier export.
        sheet->setExportComments(true);
        sheet->setExportLessonNames(true);
        sheet->exportAction();
        QCOMPARE(proposed, suggested);
        QCOMPARE(contents(path), written);
        QCOMPARE(m_presenter.shown, alert.isEmpty() ? QStringList() : QStringList{alert});
        LernixDocument::setCurrentDocument(nullptr);
        m_delegate->setSaveChooser({});
        controller->window()->close();
        document.close();
    }

    // A cancelled sheet keeps the user's changes for the window's next export, and only there.
    void exportSheetOfAWindow()
    {
        const QString path = m_dir.filePath(QStringLiteral("kept.csv"));
        m_delegate->setSaveChooser(
            [&](QWidget *, const QString &, std::function<void(const QString &)> done) { done(path); });
        // The stored choice is the starting point: with comments on, the first sheet must open
        // with its box ticked, so that the click below unticks it.
        m_defaults->setBool(true, QStringLiteral("CSVExport.comments"));
        {
            LernixDocument document;
            GMMainWindowController *controller = openWindow(document);
            QVERIFY(controller);
            GMCSVExportWindowController *sheet = exportSheet();
            QVERIFY(sheet);
            QVERIFY(sheet->commentsBox()->isChecked());
            sheet->commentsBox()->click();
            sheet->cancelAction();
            // Deletions put off with deleteLater() are carried out now, as no event loop runs
            // between the two sheets. The next sheet is then a new one, and what it shows cannot
            // come from the old widget.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            sheet = exportSheet();
            QVERIFY(sheet);
            QVERIFY(!sheet->commentsBox()->isChecked());
            selectInSidebar(controller, {QStringLiteral("chapter")});
            sheet->setFormatTag(1);
            sheet->setTextEncodingTag(4);
            sheet->exportAction();
            // With comments off a line ends after the page title; there is no empty fourth field
            // as in wordListExport().
            QCOMPARE(contents(path), QStringLiteral("\"source 2 ÿ\",\"ziel 2 слово\",\"page 1\"\n"
                                                    "\"source 3 ÿ\",\"ziel 3 слово\",\"page 1\"\n"));
            sheet = exportSheet();
            QVERIFY(sheet);
            // Ticks the box again and cancels, after the export has stored it unticked. The window
            // and the stored settings now differ, which the second window needs to tell them
            // apart.
            sheet->commentsBox()->click();
            sheet->cancelAction();
            LernixDocument::setCurrentDocument(nullptr);
            controller->window()->close();
            document.close();
        }
        // A new window starts from what the last Export stored.
        LernixDocument document;
        GMMainWindowController *controller = openWindow(document);
        QVERIFY(controller);
        GMCSVExportWindowController *sheet = exportSheet();
        QVERIFY(sheet);
        // The box went from ticked (stored) to unticked (cancelled) to unticked (exported and
        // stored) to ticked (cancelled). A new window must show the third state; a ticked box
        // would mean that a cancelled change had escaped from its window.
        QVERIFY(!sheet->commentsBox()->isChecked());
        sheet->cancelAction();
        LernixDocument::setCurrentDocument(nullptr);
        m_delegate->setSaveChooser({});
        controller->window()->close();
        document.close();
    }

    // The switches column lists the calls the manager receives, in order: sync is turned off first
    // in every row, and a second call, true, follows only when the user chooses to retry.
    void syncFailureAlerts_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("failRetry");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<bool>("enabledAfter");

        // Without sync to be had the alert offers only Cancel and no retry, so the message that
        // sync is now disabled follows at once.
        QTest::newRow("not available")
            << false << true << int(GMAlertFirstButtonReturn) << false
            << QStringList{"Error | Initialization of synchronisation failed: The folder is gone. [Cancel]",
                           "Error | Synchronization is now disabled [OK]"}
            << QList<bool>{false} << false;
        QTest::newRow("available, retried")
            << true << true << int(GMAlertFirstButtonReturn) << false
            << QStringList{"Error | Initialization of synchronisation failed: The folder is gone.\n\nRetry "
                           "synchronization? [Activate sync/Cancel]"}
            << QList<bool>{false, true} << true;
        // The notification carries no error here, so the text ends after "failed" without a colon
        // and a reason.
        QTest::newRow("available, cancelled") << true << false << int(GMAlertSecondButtonReturn) << false
                                              << QStringList{"Error | Initialization of synchronisation "
                                                             "failed\n\nRetry synchronization? [Activate "
                                                             "sync/Cancel]",
                                                             "Error | Synchronization is now disabled [OK]"}
                                              << QList<bool>{false} << false;
        // Sync ends off although it was asked for: the double refuses the retry and hands back its
        // own error, which is shown in place of the "now disabled" message.
        QTest::newRow("available, the retry fails")
            << true << false << int(GMAlertFirstButtonReturn) << true
            << QStringList{"Error | Initialization of synchronisation failed\n\nRetry synchronization? "
                           "[Activate "
                           "sync/Cancel]",
                           "Error | The server is away. [OK]"}
            << QList<bool>{false, true} << false;
    }

    void syncFailureAlerts()
    {
        QFETCH(bool, available);
        QFETCH(bool, withError);
        QFETCH(int, answer);
        QFETCH(bool, failRetry);
        QFETCH(QStringList, alerts);
        QFETCH(QList<bool>, switches);
        QFETCH(bool, enabledAfter);
        GMDatabaseAndSyncManager *manager = m_delegate->databaseManager();
        QVERIFY(dynamic_cast<SyncManagerDouble *>(manager));
        manager->setSyncAvailable(available);
        GMUserDefaults::standardUserDefaults().setBool(true, kGMSyncToICloudEnabled);
        // Cleared after the manager has been prepared, so that only the switches made by the
        // failure handler are counted.
        SyncManagerDouble::calls.clear();
        SyncManagerDouble::failRetry = failRetry;
        // Answers the first alert only. Where a second one follows, it has a lone OK button and
        // gets the presenter's default.
        m_presenter.answers = {answer};

        GMNotification notification;
        notification.name = kGMDatabaseSyncDidFailToRegister;
        if (withError)
            notification.userInfo.insert(GMError::UnderlyingErrorKey,
                                         QVariant::fromValue(GMError(QStringLiteral("Sync"), 1,
                                                                     QStringLiteral("The folder is gone."))));
        // Called directly instead of posting the notification, so the test does not depend on who
        // is registered for it.
        m_delegate->databaseSyncDidFailToRegister(notification);
        // The error of a renewed attempt is shown from the main thread's queue.
        QTRY_COMPARE(m_presenter.shown, alerts);
        // Compared only after the alerts have arrived, when a retry has already been made and
        // answered.
        QCOMPARE(SyncManagerDouble::calls, switches);
        QCOMPARE(manager->isSyncEnabled(), enabledAfter);
    }

    void progressSheet()
    {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<LernixActionController *> cancelled;
        // The sheet deletes itself when it ends, so it is held by a QPointer, which turns null
        // then instead of dangling.
        QPointer<LernixActionController> sheet = LernixActionController::actionControllerWithTitle(
            QStringLiteral("Searching double words"), &window,
            [&](LernixActionController *controller) { cancelled.append(controller); });
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Searching double words"));
        QSignalSpy changes(sheet.data(), &LernixActionController::progressChanged);
        // The same value as a double and as a float is one change, not two, so the signal is
        // expected once.
        sheet->setProgress(QVariant(0.5));
        sheet->setProgress(QVariant(0.5f));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(sheet->progressBar()->value(), sheet->progressBar()->maximum() / 2);
        // Work of unknown length: the bar only says that it goes on.
        sheet->setProgress(QVariant(QStringLiteral("not a number")));
        // NaN is never equal to itself, so a plain comparison with the old value would report a
        // change each time. Text that is no number and NaN both count as unknown, and the two
        // calls add one signal: two in all. A QProgressBar whose maximum is 0 shows a busy bar.
        sheet->setProgress(NAN);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(sheet->progressBar()->maximum(), 0);
        sheet->setProgress(1.0f);
        QCOMPARE(sheet->progressBar()->value(), sheet->progressBar()->maximum());
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            sheet->setProgress(0.4f);
            QVERIFY(sheet->grab().save(QDir(folder).filePath(QStringLiteral("progress-sheet.png"))));
        }

        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);
        // The sheet may be gone already or only hidden at this point, and both are accepted; the
        // next line waits until it has been deleted.
        QVERIFY(sheet.isNull() || !sheet->isVisible());
        QTRY_VERIFY(sheet.isNull());

        // Finishing never tells the canceller; neither does anything after the end.
        QPointer<LernixActionController> finished = LernixActionController::actionControllerWithTitle(
            QStringLiteral("Importing"), &window, [&](LernixActionController *c) { cancelled.append(c); });
        // finish() may delete the sheet at once, hence the check before cancel(). The count stays
        // at the 1 from the first sheet, which shows that neither call reached the canceller.
        finished->finish();
        if (finished)
            finished->cancel();
        QCOMPARE(cancelled.size(), 1);
        QTRY_VERIFY(finished.isNull());
    }

    // Steps the scroll by hand, one tick at a time, so no timer is involved and each position is
    // exact.
    void creditsScroll()
    {
        HWCreditsScroll scroll;
        QList<float> shown;
        // The expected list fixes the rate at 20 ticks a second: 2 * 20 + 3 = 43 values, of which
        // 41 are zero and the last two are 1 and 2.
        for (int tick = 0; tick < 2 * HWCreditsScroll::kTicksPerSecond + 3; ++tick)
            shown.append(scroll.tick());
        // Two seconds standing, then a point a tick.
        QCOMPARE(shown.mid(0, 41), QList<float>(41, 0.0f));
        QCOMPARE(shown.mid(41), (QList<float>{1, 2}));
        // Changed modifiers take effect one tick late: from 2, the first tick still moves by 1 to
        // 3, the next by 2 to 5. Alt runs backwards, so 5 goes to 7 at the old speed and then to
        // 6; Alt with Shift doubles that, giving 5 and then 3.
        scroll.setModifiers(Qt::ShiftModifier);
        QCOMPARE(scroll.tick(), 3.0f);
        QCOMPARE(scroll.tick(), 5.0f);
        scroll.setModifiers(Qt::AltModifier);
        QCOMPARE(scroll.tick(), 7.0f);
        QCOMPARE(scroll.tick(), 6.0f);
        scroll.setModifiers(Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(scroll.tick(), 5.0f);
        QCOMPARE(scroll.tick(), 3.0f);
        // Control stops the scroll even with Alt held: the old speed of -2 still takes 3 to 1,
        // then it stays at 1. After release, one more tick stands still before it moves to 2.
        scroll.setModifiers(Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(scroll.tick(), 1.0f);
        QCOMPARE(scroll.tick(), 1.0f);
        scroll.setModifiers(Qt::NoModifier);
        QCOMPARE(scroll.tick(), 1.0f);
        QCOMPARE(scroll.tick(), 2.0f);
    }

    // The version line is the table's format with one argument, "version (build)", filled as
    // every other format is.
    void aboutBoxVersionLine_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("no translation") << "VERSION_%@"
                                        << "3.0"
                                        << "VERSION_3.0 (3.0)";
        QTest::newRow("English") << "Version %@"
                                 << "3.0.1"
                                 << "Version 3.0.1 (3.0.1)";
        QTest::newRow("Greek") << "Έκδοση %@"
                               << "3.0"
                               << "Έκδοση 3.0 (3.0)";
        // A doubled percent sign in the format comes out as a single one, as in other formats of
        // this kind.
        QTest::newRow("a percent sign in the format") << "%@ – 100%% free"
                                                      << "3.0"
                                                      << "3.0 (3.0) – 100% free";
        // The version must go in as plain text. If the filled line were gone through again, the
        // "%@" or "%1" inside the version would be taken for a place to fill.
        QTest::newRow("a version that looks like a format") << "Version %@"
                                                            << "%@-%1"
                                                            << "Version %@-%1 (%@-%1)";
    }

    void aboutBoxVersionLine()
    {
        QFETCH(QString, format);
        QFETCH(QString, version);
        QFETCH(QString, line);
        QCOMPARE(HWAboutDialog::versionText(format, version, version), line);
    }

    void aboutBox()
    {
        // Here build and version differ, unlike in the rows above, so mixing up the two arguments
        // would be noticed.
        QCOMPARE(HWAboutDialog::versionText(QStringLiteral("VERSION_%@"), QStringLiteral("3.0"),
                                            QStringLiteral("812")),
                 QStringLiteral("VERSION_3.0 (812)"));
        HWAboutDialog *about = HWAboutDialog::sharedAboutDialog();
        QCOMPARE(HWAboutDialog::sharedAboutDialog(), about);
        QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0"));
        about->displayAboutWindow(false);
        QCOMPARE(about->appNameField()->text(), QStringLiteral("Glossmere"));
        // The version set above appears twice because it also serves as the build number in the
        // box.
        QCOMPARE(about->appVersionField()->text(), QStringLiteral("Version 3.0.0 (3.0.0)"));
        about->hideAboutWindow(false);

        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            about->displayAboutWindow(false);
            QVERIFY(about->grab().save(QDir(folder).filePath(QStringLiteral("about-box.png"))));
            about->hideAboutWindow(false);
        }

        // A key pressed while the credits run closes the box and goes nowhere else.
        QLineEdit field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        bool wasRunning = false;
        // The timer must be set before showAboutWindow(), which returns only when the box has been
        // closed. The state is noted in a variable and checked afterwards, since a QVERIFY in here
        // would only leave the lambda.
        QTimer::singleShot(200, [&] {
            wasRunning = about->isRunningCredits() && about->isVisible();
            // Shift steers the speed of the credits, so it must not close the box. Had it done so,
            // the "a" that follows could reach the field, and the field is expected to stay empty.
            // Both keys are sent to the field, not to the box, to show that they are caught
            // wherever they go.
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            QApplication::sendEvent(&field, &shift);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&field, &key);
        });
        about->showAboutWindow();
        QVERIFY(wasRunning);
        QVERIFY(!about->isVisible());
        QVERIFY(!about->isRunningCredits());
        QCOMPARE(field.text(), QString());

        // Hiding it from elsewhere (the starting point does) also ends the credits.
        QTimer::singleShot(100, [about] { about->hide(); });
        // Returns only because hiding the box ends the wait inside; if it did not, the test would
        // hang here.
        about->showAboutWindow();
        QVERIFY(!about->isVisible());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included here, after the class.
GM_TEST_MAIN(TestApplicationActions)
#include "TestApplicationActions.moc"
