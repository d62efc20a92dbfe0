/*
 * Tests the start window end to end with one executable in two roles, which main() tells apart by
 * an environment variable. Without it, TestStartingPointJourney runs as an ordinary QtTest suite,
 * and its runStep() names a StartingPointProgram slot in that variable for a separate program run.
 * There the slot finds widgets by object name, sends them input and polls until the expected state
 * appears. What one run leaves for the next lies in the home folder, so the three package steps
 * must keep their order: import, later start, start after the file's removal.
 */
#include "GMTestMain.h"
#include "app/shell/JourneyStep.h"
#include "app/shell/ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "model/GMData.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"
#include "shell/startingpoint/GMDocumentCardDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

// A user's journeys through the starting point, in the program as main() makes it, in a home of
// the journey's own, driven through keys, clicks and menus only (the program half, below); the
// test around starts the runs and reads what the library kept.

namespace {

// main() only tests whether this variable is set, so its presence alone makes a process the
// program half; its value is the slot to run.
const char *const kStartingPointStepVariable = "GM_STARTING_POINT_STEP";
// Holds the path the program gets as its command-line argument; an empty value counts as no
// argument.
const char *const kStartingPointArgumentVariable = "GM_STARTING_POINT_ARGUMENT";

QMainWindow *startingPointWindow()
{
    // Looked up afresh on each call, hidden or not, so the callers can also ask whether the window
    // has been hidden. A widget of that name that is no QMainWindow gives null.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("GMStartingPoint"))
            return qobject_cast<QMainWindow *>(widget);
    return nullptr;
}

bool startingPointShows(const char *page)
{
    // A missing window or page counts as not shown, so this can be polled while the program is
    // still building its windows. A child is visible only if its parents are, which rules out a
    // page that exists but is not the current one.
    QMainWindow *window = startingPointWindow();
    QWidget *shown = window ? window->findChild<QWidget *>(QLatin1String(page)) : nullptr;
    return window && window->isVisible() && shown && shown->isVisible();
}

GMMainWindow *documentWindowTitled(const QString &title)
{
    // Hidden windows are passed over, so one that was closed but not yet destroyed does not match.
    // With several visible windows of the same title the first found is returned.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// Sends the key where the keyboard focus is, as a real key press would go, so the callers wait for
// the right window to be active first. The QVERIFY macros leave a failed function with a bare
// return, which is why the helpers using them return void.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// The type is part of the search: a child with the right name but another class is not found, and
// null is returned as it is when there is no window.
template <class T> T *inStartingPoint(const QString &name)
{
    QMainWindow *window = startingPointWindow();
    return window ? window->findChild<T *>(name) : nullptr;
}

void clickButton(const QString &name)
{
    // A hidden or disabled button fails here with its name as the message, instead of the click
    // doing nothing and a later check failing without a clear cause.
    auto *button = inStartingPoint<QAbstractButton>(name);
    QVERIFY2(button && button->isVisible() && button->isEnabled(), qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

QAbstractItemView *cards()
{
    return inStartingPoint<QAbstractItemView>(QStringLiteral("filesCollectionView"));
}

QStringList cardTitles(int role = Qt::DisplayRole)
{
    // Reads the model rather than the painted cards, so rows scrolled out of sight count too, in
    // the model's order. Without a view the list is empty.
    QStringList titles;
    QAbstractItemView *view = cards();
    for (int row = 0; view && row < view->model()->rowCount(); ++row)
        titles << view->model()->index(row, 0).data(role).toString();
    return titles;
}

// The item of a menu of the window's menu bar, clicked as the user clicks it.
void chooseFromMenu(QMainWindow *window, const QString &menuTitle, const QString &itemTitle)
{
    QVERIFY(window);
    QMenu *menu = nullptr;
    // The texts are compared whole, so a title must be given exactly as the action holds it.
    for (QAction *action : window->menuBar()->actions())
        if (action->text() == menuTitle)
            menu = action->menu();
    QVERIFY2(menu, qPrintable(menuTitle));
    // popup() returns at once, where exec() would block until the menu closed. The items are
    // looked up only afterwards, since a menu may fill itself when it is about to show, and
    // actionGeometry() needs a menu that is laid out.
    menu->popup(window->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction *item = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == itemTitle)
            item = action;
    QVERIFY2(item && item->isEnabled(), qPrintable(itemTitle));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

QStringList recentMenuItems(QMainWindow *window)
{
    QMenu *file = nullptr;
    for (QAction *action : window->menuBar()->actions())
        if (action->text() == QStringLiteral("File"))
            file = action->menu();
    QStringList titles;
    if (!file)
        return titles;
    for (QAction *item : file->actions())
        if (item->menu() && item->text() == QStringLiteral("Open Recent")) {
            // Emitting the signal by hand lets a submenu that is filled on demand build its items
            // without being opened; the actions are read only after it. The closing "Clear Menu"
            // item is no separator, so it is part of the result.
            emit item->menu()->aboutToShow();
            for (QAction *recent : item->menu()->actions())
                if (!recent->isSeparator())
                    titles << recent->text();
        }
    return titles;
}

QFileDialog *visibleFileDialog()
{
    // Finds only a dialog made of Qt widgets that is a window of its own; a hidden one left from
    // an earlier click is ignored.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Each private slot is one complete program run, chosen by name through runStep(), and ends with
// quit() so that the process finishes by itself. The private functions above the slots are shared
// passages, not steps.
class StartingPointProgram : public QObject
{
    Q_OBJECT

    void quit()
    {
        // The spy must exist before Ctrl+Q is sent, or a signal emitted during the key click would
        // be missed.
        QSignalSpy quitting(GMApplication::instance(), &GMApplication::terminationConfirmed);
        QWidget *window = QApplication::activeWindow();
        // The user clicks on a window that is left (a closed sheet leaves none active here).
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!window && qobject_cast<QMainWindow *>(widget) && widget->isVisible())
                window = widget;
        QVERIFY2(window, "no window to quit from");
        window->activateWindow();
        // Activation is asynchronous, so the key is held back until the window really is the
        // active one.
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // wait() only notices signals that arrive while it waits; the count covers one that came
        // earlier, during the key click.
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

    // The welcome, then the synchronisation step skipped, each with Return; the window is
    // clicked first when another one was just closed.
    void walkPastTheWelcome(bool clickFirst = false)
    {
        // The longer limit allows for the program still starting up.
        QTRY_VERIFY_WITH_TIMEOUT(startingPointShows("onboardingPage"), 10000);
        if (clickFirst)
            startingPointWindow()->activateWindow();
        // press() aims at the focused widget of whichever window is active, so Return would reach
        // a document window if this one were not active yet.
        QTRY_COMPARE(QApplication::activeWindow(), startingPointWindow());
        press(Qt::Key_Return);
        QTRY_VERIFY(startingPointShows("syncPage"));
        // Every way the library synchronises is offered here, as in the File menu.
        QStringList offered;
        // The buttons bear their command as object name, colon included. The texts are gathered in
        // this order and compared as one list, so a changed label or a swapped pair fails.
        for (const char *command : {"syncThroughFolder:", "syncThroughWebDAV:", "syncThroughDropbox:",
                                    "syncWithNearbyComputers:"}) {
            auto *choice = inStartingPoint<QPushButton>(QString::fromLatin1(command));
            QVERIFY2(choice && choice->isVisible(), command);
            offered << choice->text();
        }
        QCOMPARE(offered,
                 (QStringList{"Synchronise Through a Folder…", "Synchronise Through a WebDAV Server…",
                              "Synchronise Through Dropbox…", "Synchronise With Nearby Computers…"}));
        // What follows depends on the home: the library page when there is nothing to import, the
        // recent documents page otherwise. The caller waits for the one it expects.
        press(Qt::Key_Return);
    }

private slots:
    // An empty library: the welcome, the library, a new document, its card, a search, and a
    // deletion asked and declined, then asked and confirmed.
    void beginInAnEmptyLibrary()
    {
        walkPastTheWelcome();
        QTRY_VERIFY(startingPointShows("libraryPage"));
        QVERIFY(inStartingPoint<QLabel>(QStringLiteral("emptyLibraryLabel"))->isVisible());
        QVERIFY(cardTitles().isEmpty());

        clickButton(QStringLiteral("newDocument"));
        GMMainWindow *document = nullptr;
        // The assignment is evaluated again at each poll, so the pointer is set by the same try
        // that ends the wait. The inner parentheses keep it one deliberate condition.
        QTRY_VERIFY_WITH_TIMEOUT((document = documentWindowTitled(QStringLiteral("Untitled"))), 10000);
        QTRY_COMPARE(QApplication::activeWindow(), document);
        // The window is hidden, not destroyed, while a document is open, so it can still be looked
        // up here.
        QTRY_VERIFY(!startingPointWindow()->isVisible());

        // The last document window closed: the starting point is back, with the new card.
        QTest::keyClick(document, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(startingPointShows("libraryPage"));
        QTRY_COMPARE(QApplication::activeWindow(), startingPointWindow());
        QCOMPARE(cardTitles(), QStringList{"Untitled"});
        // A new document already counts one word on its card.
        QCOMPARE(cardTitles(GMDocumentCardDelegate::CountsRole), QStringList{"1 word"});

        // A search for what no document has lists none; cleared, the card is back.
        auto *search = inStartingPoint<QLineEdit>(QStringLiteral("librarySearchField"));
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("zzz"));
        QTRY_VERIFY(cardTitles().isEmpty());
        // Selecting all and deleting empties the field through key events, so the search reacts as
        // it does to typing; setting the text directly would bypass them.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(search, Qt::Key_Backspace);
        QTRY_COMPARE(cardTitles(), QStringList{"Untitled"});

        // The list instead of the cards, and back.
        clickButton(QStringLiteral("view2"));
        QTRY_VERIFY(inStartingPoint<QAbstractItemView>(QStringLiteral("filesListView"))->isVisible());
        clickButton(QStringLiteral("view1"));
        QTRY_VERIFY(cards()->isVisible());
        // The choosers of opening and of the word-list import, each closed with Escape.
        for (const QString &button : {QStringLiteral("openDocument"), QStringLiteral("newWithCSV:")}) {
            // The click has to return while the chooser is open, as the polling below starts only
            // after it.
            clickButton(button);
            QFileDialog *chooser = nullptr;
            QTRY_VERIFY2((chooser = visibleFileDialog()), qPrintable(button));
            QTest::keyClick(chooser, Qt::Key_Escape);
            // The first chooser must be gone before the next button is clicked, or
            // visibleFileDialog() would return it again.
            QTRY_VERIFY(!visibleFileDialog());
        }
        // Leaving both choosers with Escape has added no document.
        QCOMPARE(cardTitles(), QStringList{"Untitled"});

        // A second document, and the library again from its window's menu while it is open.
        clickButton(QStringLiteral("newDocument"));
        // The title is the same as before, but the first document's window is closed, so only the
        // new one can match.
        QTRY_VERIFY_WITH_TIMEOUT((document = documentWindowTitled(QStringLiteral("Untitled"))), 10000);
        QTRY_COMPARE(QApplication::activeWindow(), document);
        chooseFromMenu(document, QStringLiteral("Window"), QStringLiteral("Library"));
        QTRY_VERIFY(startingPointShows("libraryPage"));
        QCOMPARE(cardTitles(), (QStringList{"Untitled", "Untitled"}));

        // Delete asks; Escape closes the sheet and deletes nothing.
        QAbstractItemView *view = cards();
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the view. It selects the first card, which the delete button then acts on.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        clickButton(QStringLiteral("deleteDocument"));
        QMessageBox *sheet = nullptr;
        QTRY_VERIFY((sheet = startingPointWindow()->findChild<QMessageBox *>()) && sheet->isVisible());
        QVERIFY(sheet->informativeText().contains(QStringLiteral("“Untitled”")));
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Waits until the sheet is no longer a child of the window, not just hidden; otherwise the
        // next findChild() could return this old sheet instead of the new one.
        QTRY_VERIFY(!startingPointWindow()->findChild<QMessageBox *>());
        QCOMPARE(cardTitles().size(), 2);
        // Asked again and confirmed, it deletes the one document.
        clickButton(QStringLiteral("deleteDocument"));
        QTRY_VERIFY((sheet = startingPointWindow()->findChild<QMessageBox *>()) && sheet->isVisible());
        QAbstractButton *confirm = nullptr;
        for (QAbstractButton *button : sheet->buttons())
            if (button->text() == QStringLiteral("Delete Document"))
                confirm = button;
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Both cards had the same title, so one "Untitled" left means that exactly one of the two
        // was deleted.
        QTRY_COMPARE(cardTitles(), QStringList{"Untitled"});
        quit();
    }

    // A package opened from the command line at the first start, its window closed, and the
    // welcome walked: the package is offered for import and copied into the library.
    void importARecentDocument()
    {
        GMMainWindow *document = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((document = documentWindowTitled(QStringLiteral("Reise"))), 10000);
        // The welcome is due, so it stands beside the document without taking the keyboard.
        QTRY_VERIFY(startingPointShows("onboardingPage"));
        QTRY_COMPARE(QApplication::activeWindow(), document);
        // Closed with its title bar's button.
        document->close();
        // A hidden window already satisfies this, whether or not it has been destroyed.
        QTRY_VERIFY(!documentWindowTitled(QStringLiteral("Reise")));
        walkPastTheWelcome(true);
        QTRY_VERIFY(startingPointShows("recentDocumentsPage"));
        auto *table = inStartingPoint<QTreeWidget>(QStringLiteral("recentDocumentsTableView"));
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(table->topLevelItem(0)->text(0), QStringLiteral("Reise"));
        // Nothing is ticked yet, so the import is disabled. Once all is selected, clickButton()
        // itself checks that the button has become enabled.
        QVERIFY(!inStartingPoint<QPushButton>(QStringLiteral("importLernixDocuments"))->isEnabled());
        clickButton(QStringLiteral("recentDocumentsSelectAllCheckbox"));
        clickButton(QStringLiteral("importLernixDocuments"));
        // Copying the package into the library happens before this page appears, hence the more
        // generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(startingPointShows("libraryPage"), 30000);
        QTRY_COMPARE(cardTitles(), QStringList{"Reise"});
        quit();
    }

    // A later start: the library at once; the package is still a recent document, and the
    // card opens with Return.
    void aLaterStartRemembers()
    {
        QTRY_VERIFY_WITH_TIMEOUT(startingPointShows("libraryPage"), 10000);
        QTRY_COMPARE(QApplication::activeWindow(), startingPointWindow());
        // The package is listed by its file name, with the extension; the library's copy goes by
        // its title alone, as aRemovedFileIsNoLongerOffered() expects.
        QCOMPARE(recentMenuItems(startingPointWindow()), (QStringList{"Reise.glosm", "Clear Menu"}));
        // The cards must have the focus without any click, since press() sends Return to the
        // focused widget.
        QTRY_VERIFY(QApplication::focusWidget() == cards());
        press(Qt::Key_Return);
        GMMainWindow *document = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((document = documentWindowTitled(QStringLiteral("Reise"))), 10000);
        QTRY_VERIFY(!startingPointWindow()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), document);
        QTest::keyClick(document, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(startingPointShows("libraryPage"));
        QTRY_COMPARE(QApplication::activeWindow(), startingPointWindow());
        quit();
    }

    // After the package's file was removed: only the library's copy is offered.
    void aRemovedFileIsNoLongerOffered()
    {
        QTRY_VERIFY_WITH_TIMEOUT(startingPointShows("libraryPage"), 10000);
        QTRY_COMPARE(QApplication::activeWindow(), startingPointWindow());
        // "Reise" without the extension is the library's document, which the previous run opened
        // from its card; the "Reise.glosm" entry is gone with its folder.
        QCOMPARE(recentMenuItems(startingPointWindow()), (QStringList{"Reise", "Clear Menu"}));
        QCOMPARE(cardTitles(), QStringList{"Reise"});
        quit();
    }
};

int runStartingPointStep(char *argv[])
{
    const QByteArray step = qgetenv(kStartingPointStepVariable);
    // QApplication keeps referring to argc and argv for as long as it lives, so the strings, the
    // pointer list and the count are static and outlast this call.
    static QByteArray programName = argv[0];
    static QByteArray argument = qgetenv(kStartingPointArgumentVariable);
    static QList<char *> programArgv{programName.data()};
    if (!argument.isEmpty())
        programArgv.append(argument.data());
    // Counted before the closing null pointer is added, as argc leaves that out: 1 for the name
    // alone, 2 with a package path. data() is taken below, after the last append, because
    // appending may move the list.
    static int programArgc = int(programArgv.size());
    programArgv.append(nullptr);

    return GMRunJourneyStep<StartingPointProgram>(programArgc, programArgv.data(), step);
}

} // namespace

class TestStartingPointJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    // Runs one slot of StartingPointProgram in a process of its own and tells whether it
    // succeeded. Passing the same home again makes the run a later start of the same user.
    bool runStep(const QString &home, const char *step, const QString &argument = {})
    {
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kStartingPointStepVariable), QString::fromLatin1(step));
        // Set even when empty, so a value inherited from the surrounding environment cannot reach
        // the program.
        environment.insert(QString::fromLatin1(kStartingPointArgumentVariable), argument);
        return GMRunProgramStep(home, environment);
    }

    static QStringList libraryTitles(const QString &home)
    {
        // Opens the library directly, so it is called between runs, after the program has ended.
        // The titles are copied out before the library object goes away, and sorted so that the
        // fetch order does not matter.
        HomeLibrary library(home);
        QStringList titles;
        if (const auto documents = GMData::allObjectsInContext(library.managedObjectContext()))
            for (const GMData *document : *documents)
                titles << document->title();
        titles.sort();
        return titles;
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void anEmptyLibraryBeginsAtTheStartingPoint()
    {
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "beginInAnEmptyLibrary"));
        // Two documents were made in the run and one was deleted, so one must be left on disk.
        QCOMPARE(libraryTitles(home.path()), QStringList{"Untitled"});
    }

    void recentDocumentsAreImportedAndSurviveARestart()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Reise.glosm"));
        {
            // mkpath() also creates missing parent folders, so it comes before the store is
            // opened. The enclosing block destroys the tree and the stack before the program opens
            // the package.
            QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 4);
            tree.document->setTitle(QStringLiteral("Reise"));
            QVERIFY(stack.ctx()->save());
        }
        // Only this run is given the path; the next one has to know the package from what the home
        // has kept.
        QVERIFY(runStep(home.path(), "importARecentDocument", package));
        QCOMPARE(libraryTitles(home.path()), QStringList{"Reise"});
        QVERIFY(runStep(home.path(), "aLaterStartRemembers"));
        QVERIFY(QDir(package).removeRecursively());
        QVERIFY(runStep(home.path(), "aRemovedFileIsNoLongerOffered"));
    }
};

int main(int argc, char *argv[])
{
    // Decided before any QApplication is made, because a process can have only one and the program
    // half runs under its own set-up.
    if (qEnvironmentVariableIsSet(kStartingPointStepVariable))
        return runStartingPointStep(argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestStartingPointJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestStartingPointJourney.moc"
