/*
 * Plays two roles, chosen in main() by an environment variable. Without it, TestImportsJourney
 * fills a temporary home with a study archive, a word file and an older database, runs the program
 * step and then compares the whole library. With it, the process becomes the program, and
 * ImportsJourneyProgram works its menus and dialogs from inside. Both halves depend on the same
 * file names and words, so a change to the prepared files has to be followed in the step and in
 * the final comparison. The imports run in sequence in one session, each starting from the window
 * the last one left in front.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "data/network/LoopbackHTTPServer.h"
#include "document/GMMainWindow.h"
#include "document/LernixDocument.h"
#include "interchange/GMZipArchive.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "network/GMServiceSettings.h"
#include "shell/GMSharingCodePrompt.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

// A user brings words in from outside in the real program: File ▸ Import Study Archive… makes
// a library document of a study archive, File ▸ Import by Sharing Code… downloads a shared
// vocabulary from the sharing service (a stand-in on this machine), File ▸ Import Words…
// adds the pages of a word file to the document in front, and File ▸ Open… of an older
// database's export takes its vocabularies into the library.

namespace {

// The outer test sets this to the name of the slot to run; main() only looks at whether it is set.
const char *const kImportsStepVariable = "GM_IMPORTS_JOURNEY_STEP";

GMMainWindow *visibleWindowTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == title)
            return window;
    }
    // Null is an ordinary answer while a window is still opening, so callers poll until it is
    // there.
    return nullptr;
}

// The menu's item, opened as a click on the menu opens it, then chosen.
bool chooseMenuItem(QMainWindow *window, const QString &menuTitle, const QString &itemTitle)
{
    // Titles have to match exactly, including the "…". A disabled item counts as missing, so false
    // means that the user could not have chosen it.
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() != menuTitle || !menu->menu())
            continue;
        // The menu must be on the screen first: its items have a place to click only once it is
        // laid out.
        menu->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(menu->menu()))
            return false;
        for (QAction *item : menu->menu()->actions()) {
            if (item->text() != itemTitle || !item->isEnabled())
                continue;
            QTest::mouseClick(menu->menu(), Qt::LeftButton, {}, menu->menu()->actionGeometry(item).center());
            // Says only that the item was clicked. What it sets off comes later, and callers wait
            // for that themselves.
            return true;
        }
        // An open popup would keep taking the mouse and keys meant for the window.
        menu->menu()->close();
    }
    return false;
}

bool chooseImportsFileMenuItem(QMainWindow *window, const QString &itemTitle)
{
    return chooseMenuItem(window, QStringLiteral("File"), itemTitle);
}

// Looks through child widgets as well as windows and gives the first visible one of the type, so
// it suits types shown one at a time.
template <typename Widget> Widget *visibleWidget()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *found = qobject_cast<Widget *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Types the file's name (the dialog opens in the home folder) and clicks Open.
bool openInFileDialog(const QString &name)
{
    QFileDialog *dialog = nullptr;
    // The assignment inside the condition keeps the pointer found by the last poll for use below.
    if (!QTest::qWaitFor([&] { return (dialog = visibleWidget<QFileDialog>()) != nullptr; }, 10000))
        return false;
    // "fileNameEdit" is the object name inside Qt's own file dialog. A native dialog has no such
    // child, and the function then gives false.
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    // The name is typed relative to the dialog's folder, so any folder but home would lead to
    // another file.
    if (!field || !buttons || !buttons->button(QDialogButtonBox::Open) ||
        QDir(dialog->directory()).absolutePath() != QDir::homePath())
        return false;
    field->setFocus();
    QTest::keyClicks(field, name);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    // The dialog closes when it accepts the name; if it refuses, it stays open and this gives
    // false after 10 seconds. Whether the import worked is not known yet.
    return QTest::qWaitFor([] { return !visibleWidget<QFileDialog>(); }, 10000);
}

bool activate(QWidget *window)
{
    window->activateWindow();
    // Activation is only a request to the window system, so the result is awaited before a menu is
    // used.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000);
}

// What is on the screen, for a failure's message.
QString shownWindows()
{
    QStringList shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        QString text = widget->windowTitle();
        // Gives the title and then each visible label after a bar, as in "Title|first label|second
        // label"; windows are separated by " ; ".
        for (QLabel *label : widget->findChildren<QLabel *>())
            if (label->isVisible())
                text += u'|' + label->text();
        // Added separately because the detailed text of a message box is not held in a label.
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            text += u'|' + box->informativeText() + u'|' + box->detailedText();
        shown << text;
    }
    return shown.join(QStringLiteral(" ; "));
}

QStringList libraryTitles()
{
    QStringList titles;
    // A failed fetch counts as an empty library here, which suits a caller that polls until a
    // title turns up.
    for (GMData *document :
         GMData::allObjectsInContext(LernixDocument::libraryContext()).value_or(QList<GMData *>()))
        titles << document->title();
    return titles;
}

QStringList pageTitles(GMData *document)
{
    QStringList titles;
    // Lists direct children only, in their order; anything deeper is left out.
    for (GMSource *child : document->rootChapter()->orderedChildren())
        titles << child->title();
    return titles;
}

class ImportsJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void bringWordsInFromOutside()
    {
        LoopbackHTTPServer service;
        // The code 4711&x=1 must arrive encoded, with & as %26 and = as %3D. Sent raw, the & would
        // end the field after 4711, the body would not match and the answer would be the error.
        service.route("/termshare/download_shared.php", [](const LoopbackHTTPServer::Request &request) {
            return LoopbackHTTPServer::answer(200, request.body.contains("sharingCode=4711%26x%3D1")
                                                       ? "vocab:uno|#|one||##||dos|#|two|#|2"
                                                       : "errorcode:8");
        });
        QVERIFY(service.listen());
        // Has to be set before the sharing code is entered, so that the download goes to the local
        // server.
        QVERIFY(GMServiceSettings::setString(service.url(QStringLiteral("/termshare")).toString(),
                                             GMServiceSettings::TermshareBaseURLKey));

        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        // Being visible is not enough: the document in front follows the active window, so both
        // are awaited.
        QTRY_VERIFY_WITH_TIMEOUT((window = visibleWindowTitled(QStringLiteral("Untitled"))) &&
                                     QApplication::activeWindow() == window,
                                 10000);

        // The study archive becomes a document of its own, in a window of its own.
        QVERIFY2(chooseImportsFileMenuItem(window, QStringLiteral("Import Study Archive…")),
                 "File ▸ Import Study Archive… is not offered");
        QVERIFY(openInFileDialog(QStringLiteral("Course.studyarch")));
        QTRY_VERIFY2_WITH_TIMEOUT((window = visibleWindowTitled(QStringLiteral("Course"))),
                                  qPrintable(shownWindows()), 20000);
        // Activated first because the next line asks for the current document.
        QVERIFY(activate(window));
        QCOMPARE(LernixDocument::currentDocument()->gmData()->comments(),
                 QStringLiteral("Imported from study archive"));

        // A sharing code typed into the prompt: its words arrive as another document.
        QVERIFY2(chooseImportsFileMenuItem(window, QStringLiteral("Import by Sharing Code…")),
                 "File ▸ Import by Sharing Code… is not offered");
        GMSharingCodePrompt *prompt = nullptr;
        QTRY_VERIFY((prompt = visibleWidget<GMSharingCodePrompt>()));
        QTest::keyClicks(prompt->codeField(), QStringLiteral("4711&x=1"));
        QTest::mouseClick(prompt->importButton(), Qt::LeftButton);
        // The document is recognised by its comment. The current document may be null while
        // windows change, so that is tested first on every poll.
        QTRY_VERIFY_WITH_TIMEOUT(LernixDocument::currentDocument() &&
                                     LernixDocument::currentDocument()->gmData()->comments() ==
                                         QStringLiteral("Imported from Termshare. Sharing code: 4711&x=1"),
                                 20000);
        // The window is taken as the active one rather than looked up by title; the cast gives
        // null if some other kind of window is in front.
        window = qobject_cast<GMMainWindow *>(QApplication::activeWindow());
        QVERIFY(window);

        // A word file's pages join the document in front.
        QVERIFY2(chooseImportsFileMenuItem(window, QStringLiteral("Import Words…")),
                 "File ▸ Import Words… is not offered");
        QVERIFY(openInFileDialog(QStringLiteral("Animals.txt")));
        // Kept for the checks below, which follow this one document through import, undo and redo.
        GMData *shared = LernixDocument::currentDocument()->gmData();
        // Lektion came with the download. Animals is named after the file and holds the words
        // before the first heading, and Birds comes from the line "# Birds".
        QTRY_COMPARE(pageTitles(shared), (QStringList{QStringLiteral("Lektion"), QStringLiteral("Animals"),
                                                      QStringLiteral("Birds")}));
        // Edit ▸ Undo takes the whole import back, Redo brings it again.
        QVERIFY(activate(window));
        QVERIFY2(chooseMenuItem(window, QStringLiteral("Edit"), QStringLiteral("Undo Import Words")),
                 "Edit ▸ Undo Import Words is not offered");
        QTRY_COMPARE(pageTitles(shared), QStringList{QStringLiteral("Lektion")});
        QVERIFY(activate(window));
        QVERIFY2(chooseMenuItem(window, QStringLiteral("Edit"), QStringLiteral("Redo Import Words")),
                 "Edit ▸ Redo Import Words is not offered");
        QTRY_COMPARE(pageTitles(shared).size(), 3);
        // File ▸ Open… of an older database's export takes its vocabularies into the library.
        QVERIFY(activate(window));
        QVERIFY2(chooseImportsFileMenuItem(window, QStringLiteral("Open…")), "File ▸ Open… is not offered");
        QVERIFY(openInFileDialog(QStringLiteral("Old.glosm2export/vocabulary.db")));
        // Polls the library itself, because these vocabularies are checked there and not by a
        // window of their own.
        QTRY_VERIFY_WITH_TIMEOUT(libraryTitles().contains(QStringLiteral("Old Spanish")), 20000);
        // The library's window comes to the front to list them.
        QWidget *front = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((front = QApplication::activeWindow()) && front != window,
                                  qPrintable(shownWindows()), 10000);
        // Half a second of event handling passes before the quit key goes to the window in front.
        QTest::qWait(500);
        QVERIFY2(GMQuitByKey(front), qPrintable(shownWindows()));
    }
};

int runImportsJourney(int argc, char *argv[])
{
    // Static because QApplication keeps using argc and argv for as long as it lives. Only the
    // program name is passed on, so options meant for the test runner do not reach the program.
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<ImportsJourneyProgram>(programArgc, programArgv, qgetenv(kImportsStepVariable));
}

// QVERIFY and QCOMPARE return from this helper only: a failure is recorded, but the calling case
// goes on.
void writeJourneyFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write() may take fewer bytes than given or return -1, so the count is compared.
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestImportsJourney : public QObject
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

    // What came in through the File menu is kept in the library.
    void importedWordsAreKept()
    {
        QTemporaryDir home;
        {
            // The block keeps the writer's life short, and the archive must be closed before the
            // program opens it.
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(home.filePath(QStringLiteral("Course.studyarch"))));
            // The first line of each table is its heading and makes no word. Ungrouped words end
            // in a page without a title, seen below as ":hola>hello".
            QVERIFY(
                writer.addEntry(QStringLiteral("Archive/Ungrouped/a.csv"), "1 text,2 text\nhola,hello\n"));
            // The folder under Groups gives the page its title, seen below as "Verbs:ir>go".
            QVERIFY(
                writer.addEntry(QStringLiteral("Archive/Groups/Verbs/v.tsv"), "1 text\t2 text\nir\tgo\n"));
            QVERIFY(writer.close());
        }
        writeJourneyFile(home.filePath(QStringLiteral("Animals.txt")), "dog\tHund\n# Birds\nowl\tEule\n");
        {
            // SQLite creates a missing file but not a missing folder, so the path is made first,
            // with an empty Media folder.
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Old.glosm2export/Media"))));
            // Closed at the end of the block, before the program reads the file.
            GMSQLiteDatabase db;
            QVERIFY(db.open(home.filePath(QStringLiteral("Old.glosm2export/vocabulary.db"))));
            // The rows hang together by number: File 1 has the root, Source 2 (Food) names Source
            // 1 as its parent, and the word names Source 2. The result is the page
            // "Food:bread>pan".
            QVERIFY(db.executeScript(QStringLiteral(
                "CREATE TABLE File (fileId INTEGER, title TEXT, source TEXT, target TEXT, currentPresetId "
                "INTEGER);"
                "CREATE TABLE Source (fileId INTEGER, sourceId INTEGER, parentId INTEGER, type TEXT, "
                "orderIdx "
                "INTEGER, title TEXT);"
                "CREATE TABLE Word (parentId INTEGER, wordId INTEGER, number INTEGER, sourceWord TEXT, "
                "targetWord "
                "TEXT);"
                "CREATE TABLE Media (wordId INTEGER, key TEXT, fileName TEXT);"
                "CREATE TABLE Setting (fileId INTEGER, name TEXT, value, type TEXT);"
                "CREATE TABLE History (fileId INTEGER, historyId INTEGER, date REAL, mode INTEGER);"
                "CREATE TABLE HistoryRepetitions (historyId INTEGER, count INTEGER, idx INTEGER);"
                "CREATE TABLE Preset (fileId INTEGER, presetId INTEGER, name TEXT, orderIdx INTEGER);"
                "CREATE TABLE PresetParameter (presetId INTEGER, name TEXT, value, type TEXT);"
                "INSERT INTO File VALUES (1, 'Old Spanish', 'English', 'Spanish', 0);"
                "INSERT INTO Source VALUES (1, 1, 0, 'C', 0, 'root');"
                "INSERT INTO Source VALUES (1, 2, 1, 'P', 1, 'Food');"
                "INSERT INTO Word VALUES (2, 1, 1, 'bread', 'pan');")));
        }
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        // The value is the slot's name, so renaming the slot means changing it here too.
        environment.insert(QString::fromLatin1(kImportsStepVariable),
                           QStringLiteral("bringWordsInFromOutside"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        // Opened only after the step has returned, so this reads what was stored on disk and not
        // what the windows showed.
        HomeLibrary library(home.path());
        QStringList documents;
        for (GMData *document :
             GMData::allObjectsInContext(library.managedObjectContext()).value_or(QList<GMData *>())) {
            // Each document becomes one line of comment, " / " and its pages, and each page is its
            // title, ":" and its words, as in "Lektion:uno>one,dos>two". One comparison then
            // covers comments, titles, words and order.
            QStringList pages;
            for (GMPage *page : document->rootChapter()->allPages()) {
                QStringList words;
                for (GMWord *word : page->orderedWords())
                    words << word->sourceWord() + u'>' + word->targetWord();
                pages << page->title() + u':' + words.join(u',');
            }
            documents << document->comments() + QStringLiteral(" / ") + pages.join(QStringLiteral(" | "));
        }
        // The fetch asks for no order. Sorted, the two documents without a comment come first, as
        // they begin with a space, and "Termshare" precedes "study" because capitals sort before
        // small letters.
        documents.sort();
        // Four documents: the older database's, the untouched one made with Ctrl+N, the download
        // with the word file's pages added, and the study archive's.
        QCOMPARE(
            documents,
            (QStringList{
                QStringLiteral(" / Food:bread>pan"),
                QStringLiteral(" / New Page:Example Source>Example Target"),
                QStringLiteral("Imported from Termshare. Sharing code: 4711&x=1 / Lektion:uno>one,dos>two | "
                               "Animals:dog>Hund | Birds:owl>Eule"),
                QStringLiteral("Imported from study archive / :hola>hello | Verbs:ir>go")}));
    }
};

int main(int argc, char *argv[])
{
    // Must come before the QApplication below, because the step sets up its own run and a process
    // can have only one application object.
    if (qEnvironmentVariableIsSet(kImportsStepVariable))
        return runImportsJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestImportsJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestImportsJourney.moc"
