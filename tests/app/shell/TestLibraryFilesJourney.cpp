#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentMetadataWindowController.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/controls/GMImportNeededBadgeView.h"
#include "kit/tables/LernixOutlineView.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "shell/LernixActionController.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

// A user moves documents between files and the library in the real program: a file document
// opened from the command line goes into the library by File ▸ Import into Library, is written
// out as an older package by File ▸ Export…, and the whole library is exported and imported
// back by File ▸ Export Library… and File ▸ Import Library…, through the program's own dialogs; a
// word list goes into a file document's page by File ▸ Import Word List…, and the document's
// "Not in library" badge copies it into a synchronised library.

namespace {

const char *const kLibraryFilesStepVariable = "GM_LIBRARY_FILES_JOURNEY_STEP";
const char *const kLibraryFilesArgumentVariable = "GM_LIBRARY_FILES_JOURNEY_ARGUMENT";

GMMainWindow *visibleDocumentWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

// The File menu's item, opened as a click on the menu opens it, then chosen.
bool chooseFileMenuItem(QMainWindow *window, const QString &itemTitle)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() != QStringLiteral("File") || !menu->menu())
            continue;
        menu->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(menu->menu()))
            return false;
        for (QAction *item : menu->menu()->actions()) {
            if (item->text() != itemTitle || !item->isEnabled())
                continue;
            QTest::mouseClick(menu->menu(), Qt::LeftButton, {}, menu->menu()->actionGeometry(item).center());
            return true;
        }
        menu->menu()->close();
    }
    return false;
}

QFileDialog *visibleFileDialog()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Types a name into the dialog the command opened (it opens in the home folder) and clicks its
// Save or Choose button.
bool answerFileDialog(const QString &name, QString *proposed = nullptr)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = visibleFileDialog()) != nullptr; }, 10000))
        return false;
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    if (!field || !buttons || QDir(dialog->directory()).absolutePath() != QDir::homePath())
        return false;
    if (proposed)
        *proposed = field->text();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, name);
    QAbstractButton *confirm = nullptr;
    for (QAbstractButton *button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            confirm = button;
    if (!confirm)
        return false;
    QTest::mouseClick(confirm, Qt::LeftButton);
    return QTest::qWaitFor([] { return !visibleFileDialog(); }, 10000);
}

QMessageBox *visibleAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The alert with that message, answered with the button of that title.
bool answerAlert(const QString &message, const QString &buttonTitle, int timeout = 10000)
{
    QMessageBox *box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = visibleAlert()) && box->text() == message; }, timeout))
        return false;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == buttonTitle) {
            QTest::mouseClick(button, Qt::LeftButton);
            return QTest::qWaitFor([box] { return !box->isVisible(); }, 10000);
        }
    return false;
}

// A menu of the File menu, opened by the keys a user presses on its item.
QMenu *openFileSubmenu(QMainWindow *window, const QString &title)
{
    QMenu *file = nullptr;
    for (QAction *menu : window->menuBar()->actions())
        if (menu->text() == QStringLiteral("File"))
            file = menu->menu();
    if (!file)
        return nullptr;
    file->popup(window->mapToGlobal(QPoint(0, 0)));
    if (!QTest::qWaitForWindowExposed(file))
        return nullptr;
    for (QAction *item : file->actions()) {
        if (item->text() != title || !item->menu())
            continue;
        file->setActiveAction(item);
        QTest::keyClick(file, Qt::Key_Right);
        return QTest::qWaitForWindowExposed(item->menu()) ? item->menu() : nullptr;
    }
    file->close();
    return nullptr;
}

// Types a name into the open panel the command showed (it opens in the program's working folder,
// the home) and presses Return.
bool answerOpenPanel(const QString &name)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = visibleFileDialog()) != nullptr; }, 10000))
        return false;
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field)
        return false;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, name);
    // The completion list that typing an existing name opens is put away, as a click elsewhere would.
    if (QCompleter *completer = field->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide();
    QTest::keyClick(field, Qt::Key_Return);
    return QTest::qWaitFor([] { return !visibleFileDialog(); }, 10000);
}

// The synchronisation state, as the first item of File ▸ Synchronisation reads.
QString syncStatus(QMainWindow *window)
{
    QMenu *sync = openFileSubmenu(window, QStringLiteral("Synchronisation"));
    if (!sync)
        return {};
    const QString status = sync->actions().value(0) ? sync->actions().value(0)->text() : QString();
    for (QWidget *menu = sync; qobject_cast<QMenu *>(menu); menu = menu->parentWidget())
        static_cast<QMenu *>(menu)->close();
    return status;
}

QStringList pageWords(GMData *data, const QString &title)
{
    QStringList words;
    for (GMPage *page : data ? data->allPages() : QList<GMPage *>())
        if (page->title() == title)
            for (GMWord *word : page->words())
                words << word->sourceWord() + u'=' + word->targetWord();
    words.sort();
    return words;
}

// The progress sheets of the commands have gone.
bool noProgressSheet()
{
    return QTest::qWaitFor(
        [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (qobject_cast<LernixActionController *>(widget) && widget->isVisible())
                    return false;
            return true;
        },
        20000);
}

qsizetype libraryDocumentCount()
{
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    const auto documents = library ? GMData::allObjectsInContext(library) : std::nullopt;
    return documents ? documents->size() : -1;
}

class LibraryFilesJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void moveADocumentAndTheLibraryThroughFiles()
    {
        const QString folder = qEnvironmentVariable(kLibraryFilesArgumentVariable);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = visibleDocumentWindow()) && window->windowTitle() == QStringLiteral("Trip"), 15000);
        LernixDocument *fileDocument = LernixDocument::currentDocument();
        QVERIFY(fileDocument && !fileDocument->isInLibrary());
        QCOMPARE(libraryDocumentCount(), 0);

        // Into the library: the file document gives way to the library's copy, in a window of its own.
        QVERIFY2(chooseFileMenuItem(window, QStringLiteral("Import into Library")),
                 "File ▸ Import into Library is not offered");
        QTRY_VERIFY_WITH_TIMEOUT(
            LernixDocument::currentDocument() && LernixDocument::currentDocument()->isInLibrary(), 20000);
        QTRY_VERIFY((window = visibleDocumentWindow()) && window->windowTitle() == QStringLiteral("Trip"));
        QCOMPARE(libraryDocumentCount(), 1);
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // A library document has nothing to import.
        QVERIFY(!chooseFileMenuItem(window, QStringLiteral("Import into Library")));

        // The document as an older package, its name proposed with the package's extension.
        QVERIFY2(chooseFileMenuItem(window, QStringLiteral("Export…")), "File ▸ Export… is not offered");
        QString proposed;
        QVERIFY(answerFileDialog(QStringLiteral("Trip.lrnx"), &proposed));
        QCOMPARE(proposed, QStringLiteral("Trip.lrnx"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/Trip.lrnx")), 20000);

        // The whole library out, and back in: every document once more.
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY2(chooseFileMenuItem(window, QStringLiteral("Export Library…")),
                 "File ▸ Export Library… is not offered");
        const QString exported = folder + QStringLiteral("/Everything.glosm3export");
        QVERIFY(answerFileDialog(QStringLiteral("Everything.glosm3export"), &proposed));
        QCOMPARE(proposed, QStringLiteral("Glossmere.glosm3export"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(exported + QStringLiteral("/Glossmere.sqlite")), 20000);
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY2(chooseFileMenuItem(window, QStringLiteral("Import Library…")),
                 "File ▸ Import Library… is not offered");
        QVERIFY(answerFileDialog(QStringLiteral("Everything.glosm3export")));
        QTRY_COMPARE_WITH_TIMEOUT(libraryDocumentCount(), qsizetype(2), 20000);
        QVERIFY(noProgressSheet());

        // File ▸ Document Info… by its key: the title typed there becomes the window's.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        GMDocumentMetadataWindowController *sheet = nullptr;
        QTRY_VERIFY((sheet = window->findChild<GMDocumentMetadataWindowController *>()) &&
                    sheet->isVisible());
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Trip"));
        QCOMPARE(sheet->sourceLanguageCombo()->currentText(),
                 LernixDocument::currentDocument()->gmData()->sourceLanguage());
        sheet->titleField()->setFocus();
        sheet->titleField()->selectAll();
        QTest::keyClicks(sheet->titleField(), QStringLiteral("Journey"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Journey"));

        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }

    // On the file document's window: a word list into its page by File ▸ Import Word List…, a
    // language changed in its info sheet, synchronisation switched on by File ▸ Synchronisation,
    // and then the "Not in library" badge, which asks and copies the document into the library.
    void importAWordListAndLeaveTheFileForTheLibrary()
    {
        const QString folder = qEnvironmentVariable(kLibraryFilesArgumentVariable);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = visibleDocumentWindow()) && window->windowTitle() == QStringLiteral("Trip"), 15000);
        LernixDocument *fileDocument = LernixDocument::currentDocument();
        QVERIFY(fileDocument && !fileDocument->isInLibrary());
        QPointer<GMMainWindowController> controller(GMMainWindowController::of(fileDocument));
        QVERIFY(controller && controller->importNeededBadgeView());
        // The library is not synchronised: nothing to say about it yet.
        QVERIFY(!controller->importNeededBadgeView()->isVisible());

        // The word list goes into the page the user clicks in the sidebar.
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        QVERIFY(sidebar);
        QModelIndex pageRow;
        QTRY_VERIFY([&] {
            for (const QModelIndex &row : sidebar->visibleRows())
                if (row.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0) ==
                    QStringLiteral("page 0"))
                    pageRow = row;
            return pageRow.isValid();
        }());
        LernixOutlineView *outline = sidebar->pageOutlineView();
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(pageRow).center());
        GMPage *page = nullptr;
        QTRY_VERIFY((page = controller->currentPage()));
        const QString pageTitle = page->title();
        QStringList expected = pageWords(fileDocument->gmData(), pageTitle);
        expected << QStringLiteral("Baum=tree") << QStringLiteral("Haus=house");
        expected.sort();
        QVERIFY2(chooseFileMenuItem(window, QStringLiteral("Import Word List…")),
                 "File ▸ Import Word List… is not offered");
        QVERIFY(answerOpenPanel(QStringLiteral("Words.csv")));
        GMCSVImportWindowController *import = nullptr;
        QTRY_VERIFY((import = qobject_cast<GMCSVImportWindowController *>(QApplication::activeWindow())) ||
                    [&import] {
                        for (QWidget *widget : QApplication::topLevelWidgets())
                            if (auto *found = qobject_cast<GMCSVImportWindowController *>(widget);
                                found && found->isVisible())
                                import = found;
                        return import != nullptr;
                    }());
        QPushButton *importButton = nullptr;
        for (QPushButton *button : import->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Import"))
                importButton = button;
        QVERIFY(importButton);
        QTest::mouseClick(importButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pageWords(fileDocument->gmData(), pageTitle), expected, 20000);
        // The word list shows them.
        QTRY_COMPARE(controller->selectionInfoLabel()->text(),
                     QStringLiteral("%1 words").arg(expected.size()));
        QVERIFY(noProgressSheet());

        // Ctrl+I: a new target language; the one it replaces goes from the document's store.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        GMDocumentMetadataWindowController *sheet = nullptr;
        QTRY_VERIFY((sheet = window->findChild<GMDocumentMetadataWindowController *>()) &&
                    sheet->isVisible());
        QCOMPARE(sheet->targetLanguageCombo()->currentText(), QStringLiteral("German"));
        QLineEdit *language = sheet->targetLanguageCombo()->lineEdit();
        QVERIFY(language);
        language->setFocus();
        language->selectAll();
        QTest::keyClicks(language, QStringLiteral("Klingon"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_COMPARE(fileDocument->gmData()->targetLanguage(), QStringLiteral("Klingon"));
        QVERIFY(!GMLanguage::findLanguageWithName(QStringLiteral("German"),
                                                  fileDocument->managedObjectContext()));

        // Synchronisation through a folder, chosen in the program's own dialog.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QMenu *sync = openFileSubmenu(window, QStringLiteral("Synchronisation"));
        QVERIFY(sync);
        QAction *throughFolder = nullptr;
        for (QAction *item : sync->actions())
            if (item->text() == QStringLiteral("Synchronise Through a Folder…"))
                throughFolder = item;
        QVERIFY(throughFolder && throughFolder->isEnabled());
        QTest::mouseClick(sync, Qt::LeftButton, {}, sync->actionGeometry(throughFolder).center());
        QVERIFY(answerOpenPanel(QStringLiteral("Synced")));
        QTRY_VERIFY_WITH_TIMEOUT(GMUserDefaults::standardUserDefaults().boolForKey(kGMSyncToICloudEnabled),
                                 20000);
        // The user clicks on the program's other window and back on the document's.
        QMainWindow *other = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMainWindow *>(widget);
                candidate && candidate != window && candidate->isVisible())
                other = candidate;
        QVERIFY(other);
        other->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), other);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // Back on the document window, the badge is there, and a moment later the question.
        QTRY_VERIFY_WITH_TIMEOUT(controller && controller->importNeededBadgeView()->isVisible(), 20000);
        QVERIFY(answerAlert(QStringLiteral("Import into library?"), QStringLiteral("Cancel"), 20000));
        QVERIFY(fileDocument && !fileDocument->isInLibrary());

        // The badge asks again; Import covers the window until the library's copy opens.
        QTest::mouseClick(controller->importNeededBadgeView(), Qt::LeftButton);
        QMessageBox *asked = nullptr;
        QTRY_VERIFY((asked = visibleAlert()) && asked->text() == QStringLiteral("Import into library"));
        QAbstractButton *importChoice = nullptr;
        for (QAbstractButton *button : asked->buttons())
            if (button->text() == QStringLiteral("Import"))
                importChoice = button;
        QVERIFY(importChoice);
        QTest::mouseClick(importChoice, Qt::LeftButton);
        QVERIFY(controller && controller->loadingView() && controller->loadingView()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            LernixDocument::currentDocument() && LernixDocument::currentDocument()->isInLibrary(), 30000);
        QTRY_VERIFY((window = visibleDocumentWindow()) && window->windowTitle() == QStringLiteral("Trip"));
        auto *libraryWindow = GMMainWindowController::of(LernixDocument::currentDocument());
        QVERIFY(libraryWindow && !libraryWindow->importNeededBadgeView()->isVisible());
        QVERIFY(noProgressSheet());
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // The library's copy has gone out to the folder before the user quits.
        QTRY_COMPARE_WITH_TIMEOUT(syncStatus(window), QStringLiteral("Up to date"), 60000);
        QVERIFY(GMQuitByKey(window));
    }
};

int runLibraryFilesJourney(int argc, char *argv[])
{
    static QByteArray programName = argv[0];
    static QByteArray package = qgetenv(kLibraryFilesArgumentVariable) + "/Trip.glosm";
    static char *programArgv[] = {programName.data(), package.data(), nullptr};
    static int programArgc = 2;
    Q_UNUSED(argc)
    return GMRunJourneyStep<LibraryFilesJourneyProgram>(programArgc, programArgv,
                                                        qgetenv(kLibraryFilesStepVariable));
}

} // namespace

class TestLibraryFilesJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    // A new language finds its voice through the speech engine, which wants a sound server.
    GMTestSoundServer m_soundServer;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    // What the commands wrote is kept: the library holds the document twice, words and all,
    // and the older package lies where the user named it.
    void documentsMovedThroughTheFileMenuAreKept()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Trip.glosm"));
        {
            QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 3);
            tree.document->setTitle(QStringLiteral("Trip"));
            QVERIFY(stack.ctx()->save());
        }
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kLibraryFilesStepVariable),
                           QStringLiteral("moveADocumentAndTheLibraryThroughFiles"));
        environment.insert(QString::fromLatin1(kLibraryFilesArgumentVariable), home.path());
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto documents = GMData::allObjectsInContext(library.managedObjectContext());
        QVERIFY(documents);
        QCOMPARE(documents->size(), 2);
        QStringList titles;
        for (GMData *document : *documents)
            titles.append(document->title());
        titles.sort();
        // The one the window showed was renamed in its info sheet.
        QCOMPARE(titles, (QStringList{QStringLiteral("Journey"), QStringLiteral("Trip")}));
        const auto words = GMWord::allObjectsInContext(library.managedObjectContext());
        QVERIFY(words);
        QCOMPARE(words->size(), 6);
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("Trip.lrnx"))).exists());
        // The file document itself is left on the disk as it was.
        QVERIFY(QFileInfo::exists(GMDocumentStorePath(package)));
    }

    // The word list, the language and the document are in the library as the window showed
    // them; the file stays on the disk, with the edits its window saved on closing.
    void aFileDocumentsWordsAndLanguagesGoIntoTheLibrary()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Trip.glosm"));
        {
            QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 3);
            tree.document->setTitle(QStringLiteral("Trip"));
            for (const QString &name : {QStringLiteral("French"), QStringLiteral("German")})
                GMLanguage::eventuallyAddLanguage(name, stack.ctx());
            tree.document->setSourceLanguage(QStringLiteral("French"));
            tree.document->setTargetLanguage(QStringLiteral("German"));
            QVERIFY(stack.ctx()->save());
        }
        QFile list(home.filePath(QStringLiteral("Words.csv")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Haus;house\nBaum;tree\n");
        list.close();
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Synced"))));
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        if (m_soundServer.isRunning() || m_soundServer.start())
            environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") +
                                                                   qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                                   QStringLiteral("/pulse/native"));
        environment.insert(QString::fromLatin1(kLibraryFilesStepVariable),
                           QStringLiteral("importAWordListAndLeaveTheFileForTheLibrary"));
        environment.insert(QString::fromLatin1(kLibraryFilesArgumentVariable), home.path());
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto documents = GMData::allObjectsInContext(library.managedObjectContext());
        QVERIFY(documents);
        QCOMPARE(documents->size(), 1);
        GMData *copy = documents->first();
        QCOMPARE(copy->title(), QStringLiteral("Trip"));
        QCOMPARE(copy->sourceLanguage(), QStringLiteral("French"));
        QCOMPARE(copy->targetLanguage(), QStringLiteral("Klingon"));
        QStringList words;
        for (GMPage *page : copy->allPages())
            for (GMWord *word : page->words())
                words << word->sourceWord();
        QCOMPARE(words.size(), 5);
        QVERIFY(words.contains(QStringLiteral("Haus")) && words.contains(QStringLiteral("Baum")));
        ModelStack file(GMDocumentStorePath(package));
        const auto fileWords = GMWord::allObjectsInContext(file.ctx());
        QVERIFY(fileWords);
        QCOMPARE(fileWords->size(), 5);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kLibraryFilesStepVariable))
        return runLibraryFilesJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestLibraryFilesJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestLibraryFilesJourney.moc"
