#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentMetadataWindowController.h"
#include "document/GMMainWindow.h"
#include "document/LernixDocument.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

// A user moves documents between files and the library in the real program: a file document
// opened from the command line goes into the library by File ▸ Import into Library, is written
// out as an older package by File ▸ Export…, and the whole library is exported and imported
// back by File ▸ Export Library… and File ▸ Import Library…, through the program's own dialogs.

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
