/*
 * Checks documents end to end by starting the same executable in two roles, which main tells apart
 * by an environment variable. Without it, TestDocumentWindowJourney runs: it prepares a temporary
 * home, starts a child process for a named step, waits for it, and opens the resulting store to
 * compare titles, words and pictures. With it, the slot of that name in JourneyProgram drives the
 * user interface and reports through the exit code. The two sides share nothing in memory, just
 * the environment variables, the home folder and the child's output. A store is opened by the
 * parent after the child has ended, or before it starts.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

// A user's journeys through the document window. Each journey runs this test's own executable
// again as the program: it makes the application as main() does, in a home of the journey's own,
// and drives it from inside its event loop through keys and clicks only (JourneyProgram). The
// test around it starts those runs, kills one, and reads what the library kept.

namespace {

// The mere presence of this variable turns the executable into the program, and its value is the
// name of the JourneyProgram slot to run. The parent must therefore use the slot's exact name as
// the step.
const char *const kStepVariable = "GM_JOURNEY_STEP";
// Carries one path for the step: a package or a folder. Steps that need none get an empty string.
const char *const kArgumentsVariable = "GM_JOURNEY_ARGUMENTS";

QWidget *activeWindowOrNull()
{
    return QApplication::activeWindow();
}

// Titles are compared exactly and hidden windows are skipped, so a window that was closed but not
// yet destroyed is not found. Null means no match so far, which lets callers poll with it inside
// QTRY_VERIFY.
GMMainWindow *documentWindowTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

int visibleDocumentWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<GMMainWindow *>(widget) && widget->isVisible())
            ++count;
    return count;
}

// What a key does in the window that has the keyboard, as the desktop would deliver it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Falls back to the window because a window can be active while no widget in it holds the
    // focus; the key then still reaches the window's own handling. Since the target is looked up
    // at the moment of the call, callers must first wait until the wanted widget has the focus.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void typeText(const QString &text)
{
    // Has no fallback to the window, unlike press: text sent to a window without a focused editor
    // would be lost, and the step would fail much later for a reason hard to see.
    QWidget *target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the keyboard to type into");
    QTest::keyClicks(target, text);
}

QStringList sidebarTitles(GMMainWindow *window)
{
    QStringList titles;
    auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
    if (!outline)
        return titles;
    QAbstractItemModel *model = outline->model();
    // A std::function, since the lambda calls itself for the children of a row. A parent's title
    // is added before those of its children, so the first entry of the result is the top row of
    // the sidebar.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            titles << model->data(index, Qt::DisplayRole).toString();
            walk(index);
        }
    };
    walk(QModelIndex());
    return titles;
}

QModelIndex sidebarIndex(GMMainWindow *window, const QString &title)
{
    auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
    if (!outline)
        return {};
    // The search starts at the first top row and descends through the children, stopping at the
    // first exact match. If nothing matches, value(0) on the empty list yields an invalid index,
    // so callers check isValid() where the row may be absent.
    const QModelIndexList found = outline->model()->match(outline->model()->index(0, 0), Qt::DisplayRole,
                                                          title, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

QAbstractItemView *wordTable(GMMainWindow *window)
{
    return window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
}

// Finds a column by its visible heading, so the tests do not depend on the order of the columns.
// Returns -1 when no heading matches.
int columnTitled(QAbstractItemModel *model, const QString &title)
{
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == title)
            return column;
    return -1;
}

// The rows of the word list as "source = target", in the list's order.
QStringList listedWords(GMMainWindow *window)
{
    QStringList words;
    QAbstractItemView *table = wordTable(window);
    if (!table)
        return words;
    QAbstractItemModel *model = table->model();
    const int source = columnTitled(model, QStringLiteral("Source"));
    const int target = columnTitled(model, QStringLiteral("Target"));
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->data(model->index(row, source), Qt::DisplayRole).toString() + QStringLiteral(" = ") +
                     model->data(model->index(row, target), Qt::DisplayRole).toString();
    return words;
}

// What a text typed with its markup reads as.
QString plainText(QString typed)
{
    // Keeps just the text after the colour: "{#ff0000 merci}" becomes "merci". The lazy group ends
    // at the first closing brace, so two coloured pieces in one text are unwrapped separately. The
    // markers for bold and italic are then removed wherever they stand, which turns "le _monde_"
    // into "le monde"; a test word must not contain an underscore meant literally.
    static const QRegularExpression colour(QStringLiteral("\\{#\\S+ (.*?)\\}"));
    typed.replace(colour, QStringLiteral("\\1"));
    return typed.remove(QStringLiteral("**")).remove(QLatin1Char('_'));
}

// The journeys' halves that run as the program.
class JourneyProgram : public QObject
{
    Q_OBJECT

    GMMainWindow *newDocumentWindow()
    {
        // The library starts empty: the program shows its starting point, with the menus.
        if (!QTest::qWaitFor([] { return activeWindowOrNull() != nullptr; }, 10000))
            return nullptr;
        QTest::keyClick(activeWindowOrNull(), Qt::Key_N, Qt::ControlModifier);
        // Declared outside the lambda because the lambda fills it on each try. It can be set
        // although the wait failed, for instance when the window exists but is not active, so the
        // result of the wait decides what is returned.
        GMMainWindow *window = nullptr;
        // Shown once its page and the page's example word are.
        const bool shown = QTest::qWaitFor(
            [&] {
                window = documentWindowTitled(QStringLiteral("Untitled"));
                return window && QApplication::activeWindow() == window && !listedWords(window).isEmpty();
            },
            10000);
        return shown ? window : nullptr;
    }

    // Renames by clicking the row, pressing F2 and typing over the old name. The page must be
    // present under its old title and the new title must differ from those already listed, since
    // the last check just looks for the new title anywhere in the sidebar.
    void renamePage(GMMainWindow *window, const QString &from, const QString &to)
    {
        auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
        QVERIFY(outline);
        const QModelIndex page = sidebarIndex(window, from);
        QVERIFY2(page.isValid(), qPrintable(sidebarTitles(window).join(QLatin1String(", "))));
        // A row that is not laid out yet has an empty rectangle, whose centre would be no place to
        // click. visualRect gives viewport coordinates, which is why the click goes to the
        // viewport and not to the view itself.
        QTRY_VERIFY(outline->visualRect(page).isValid());
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(page).center());
        QTRY_COMPARE(outline->currentIndex(), page);
        // The desktop's key for renaming what is selected.
        press(Qt::Key_F2);
        // press and typeText send to whatever has the focus, so the editor must have taken it
        // first. Otherwise Ctrl+A and the new name would go to the outline itself.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        // Selects the whole old title so that the typed text replaces it instead of being added to
        // it.
        press(Qt::Key_A, Qt::ControlModifier);
        typeText(to);
        press(Qt::Key_Return);
        QTRY_VERIFY(sidebarTitles(window).contains(to));
    }

    // As the window system delivers a double click: press, release, press, double click, release.
    static void doubleClick(QWidget *widget, const QPoint &at)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    }

    // The source typed into the new word's cell; the target after Tab, or by a double click.
    void addWord(GMMainWindow *window, const QString &source, const QString &target, bool viaTab = false)
    {
        auto *add = window->findChild<QAbstractButton *>(QStringLiteral("toggleWordInputButton"));
        QVERIFY(add);
        QAbstractItemView *table = wordTable(window);
        // Serves twice: as the count that must grow by one, and as the row of the new word, which
        // is expected at the end of the list. With just the example word listed, before is 1, the
        // list must grow to 2, and the new word is looked for in row 1.
        const int before = listedWords(window).size();
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(listedWords(window).size(), before + 1);
        // The new word's source is being edited.
        QTRY_VERIFY(QApplication::focusWidget() && table->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != table);
        typeText(source);
        if (viaTab) {
            // Tab goes on to the target's cell, being edited.
            press(Qt::Key_Tab);
            // A cell editor is a child widget inside the table, so focus on a descendant that is
            // not the table itself means a cell is being edited. The column check that follows
            // makes sure that this is the target's cell and not still the source's.
            QTRY_VERIFY(QApplication::focusWidget() && table->isAncestorOf(QApplication::focusWidget()) &&
                        QApplication::focusWidget() != table);
            QCOMPARE(table->currentIndex().column(), columnTitled(table->model(), QStringLiteral("Target")));
        } else {
            press(Qt::Key_Return);
            // Focus coming back to the table shows that the source's editor has closed. The double
            // click must wait for that, so that it opens a new editor on the target's cell.
            QTRY_COMPARE(QApplication::focusWidget(), table);
            // Its target by a double click on its cell.
            const QModelIndex cell =
                table->model()->index(before, columnTitled(table->model(), QStringLiteral("Target")));
            doubleClick(table->viewport(), table->visualRect(cell).center());
            QTRY_VERIFY(QApplication::focusWidget() != table);
        }
        typeText(target);
        // Commits the target. The check below reads the row with value(before), which gives an
        // empty string if the row is missing, so it keeps polling until the text arrives or the
        // time is up.
        press(Qt::Key_Return);
        // The list shows the text the markup styles.
        QTRY_COMPARE(listedWords(window).value(before),
                     plainText(source) + QStringLiteral(" = ") + plainText(target));
    }

    // File ▸ Open Recent ▸ the title, clicked in the menus of the window that is left.
    void chooseFromOpenRecent(const QString &title)
    {
        // Takes any visible main window, not just a document window, because this is called after
        // the last document window has closed and another kind of window offers the menus.
        QMainWindow *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!window && qobject_cast<QMainWindow *>(widget) && widget->isVisible())
                window = qobject_cast<QMainWindow *>(widget);
        QVERIFY2(window, "no window is left");
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QMenu *file = nullptr;
        for (QAction *menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("File"))
                file = menu->menu();
        QVERIFY(file);
        // popup returns at once, whereas exec would block here until the menu closed and the steps
        // below could not run.
        file->popup(window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QAction *recentItem = nullptr;
        for (QAction *item : file->actions())
            if (item->text() == QStringLiteral("Open Recent"))
                recentItem = item;
        QVERIFY(recentItem && recentItem->menu());
        // Down to the item with the keyboard, and into its submenu.
        file->setActiveAction(recentItem);
        // The Right key opens the submenu of the active item, as it does for a user. The wait
        // below is needed because actionGeometry can be relied on for the click once the submenu
        // is shown.
        QTest::keyClick(file, Qt::Key_Right);
        QMenu *recent = recentItem->menu();
        QVERIFY(QTest::qWaitForWindowExposed(recent));
        QAction *document = nullptr;
        for (QAction *item : recent->actions())
            if (item->text() == title)
                document = item;
        QVERIFY2(document, "the document is not among the recent ones");
        QTest::mouseClick(recent, Qt::LeftButton, {}, recent->actionGeometry(document).center());
    }

    // File ▸ Synchronisation, opened with the menus of the window in front; its items.
    QMenu *openSyncMenu(QMainWindow *window)
    {
        // Takes the same route as chooseFromOpenRecent but reports trouble by returning null: the
        // QVERIFY macros leave a function with a plain return, which does not compile in one that
        // returns a value.
        QMenu *file = nullptr;
        for (QAction *menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("File"))
                file = menu->menu();
        if (!file)
            return nullptr;
        file->popup(window->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(file))
            return nullptr;
        QAction *syncItem = nullptr;
        for (QAction *item : file->actions())
            if (item->text() == QStringLiteral("Synchronisation"))
                syncItem = item;
        if (!syncItem || !syncItem->menu())
            return nullptr;
        file->setActiveAction(syncItem);
        QTest::keyClick(file, Qt::Key_Right);
        // The menus are left open on success. The caller must either click an item, or close the
        // submenu and its parents before it goes on with the window.
        return QTest::qWaitForWindowExposed(syncItem->menu()) ? syncItem->menu() : nullptr;
    }

    // Compares the whole text, including the ellipsis of an item such as "Synchronise Through a
    // Folder…", and returns null when no item has it.
    static QAction *itemTitled(QMenu *menu, const QString &title)
    {
        for (QAction *item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    // The state, the first item of the menu.
    QString syncStatus(QMainWindow *window)
    {
        // Opens the menus afresh on each call, so a QTRY_COMPARE around syncStatus sees the
        // current state on every try and not the text of a menu opened earlier. An empty string
        // means the menu could not be opened or has no items.
        QMenu *sync = openSyncMenu(window);
        if (!sync)
            return {};
        const QString status = sync->actions().value(0) ? sync->actions().value(0)->text() : QString();
        // Closes the submenu and then the menus above it, stopping at the first parent that is not
        // a menu. Otherwise an open popup would still take the keyboard and mouse from the next
        // step.
        for (QWidget *menu = sync; qobject_cast<QMenu *>(menu); menu = menu->parentWidget())
            static_cast<QMenu *>(menu)->close();
        return status;
    }

    void quit()
    {
        auto *application = GMApplication::instance();
        // Must exist before the key is pressed, because the signal may already be emitted while
        // keyClick runs. wait() looks for a new emission from then on, so the size() check below
        // covers one that was recorded earlier.
        QSignalSpy quitting(application, &GMApplication::terminationConfirmed);
        // No window may be active right after one has closed. The loop then picks the first
        // visible main window and leaves an active window alone if there is one.
        QWidget *window = activeWindowOrNull();
        // The user clicks on a window that is left.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!window && qobject_cast<QMainWindow *>(widget) && widget->isVisible())
                window = widget;
        QVERIFY2(window, "no window to quit from");
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

private slots:
    // First start: a new document, three words, a renamed page, undo and redo, the window
    // closed, the program quit.
    void editNewDocument()
    {
        GMMainWindow *window = newDocumentWindow();
        QVERIFY2(window, "File ▸ New showed no document window");
        // Typed with their markup: bold, italic, a colour.
        addWord(window, QStringLiteral("**bonjour**"), QStringLiteral("hello"));
        // The last argument sends this word through the Tab route, while the other two reach their
        // target by a double click, so both ways of editing are covered.
        addWord(window, QStringLiteral("le _monde_"), QStringLiteral("the world"), true);
        addWord(window, QStringLiteral("{#ff0000 merci}"), QStringLiteral("thank you"));
        QCOMPARE(listedWords(window), (QStringList{"Example Source = Example Target", "bonjour = hello",
                                                   "le monde = the world", "merci = thank you"}));
        // The rename comes after the words so that it is the latest change: a single Ctrl+Z then
        // has to bring back "New Page", and Ctrl+Shift+Z "Lesson One".
        renamePage(window, QStringLiteral("New Page"), QStringLiteral("Lesson One"));

        // Undo takes the rename back, redo does it again.
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(sidebarTitles(window).contains(QStringLiteral("New Page")));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(sidebarTitles(window).contains(QStringLiteral("Lesson One")));

        // Becomes null by itself when the window object is destroyed, while the raw pointer window
        // would dangle. Hiding comes first and destruction may follow later, so both are awaited,
        // and window is not used again until it has been assigned anew.
        const QPointer<GMMainWindow> closed(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(visibleDocumentWindows(), 0);
        // The closed document went with its window; File ▸ Open Recent opens it anew.
        QTRY_VERIFY(!closed);
        chooseFromOpenRecent(QStringLiteral("Untitled"));
        // The assignment inside the check is repeated on each try, so window ends up pointing at
        // the reopened window. The extra parentheses keep the assignment one expression in the
        // macro.
        QTRY_VERIFY((window = documentWindowTitled(QStringLiteral("Untitled"))));
        QVERIFY(sidebarTitles(window).contains(QStringLiteral("Lesson One")));
        // The window must be active before Ctrl+W is sent, because window shortcuts are handled
        // for the active window.
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(visibleDocumentWindows(), 0);
        quit();
    }

    // Second start: the starting point lists the library's document; past the welcome and the
    // synchronisation step, Return on its card opens it in its window as it was left.
    void secondStartShowsEverything()
    {
        QTRY_VERIFY_WITH_TIMEOUT(activeWindowOrNull() && !qobject_cast<GMMainWindow *>(activeWindowOrNull()),
                                 10000);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        // The list of cards must have the focus before the third Return, since press sends the key
        // to the focused widget and would otherwise hit another control.
        QTRY_VERIFY(qobject_cast<QAbstractItemView *>(QApplication::focusWidget()));
        press(Qt::Key_Return);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = documentWindowTitled(QStringLiteral("Untitled"))), 10000);
        QCOMPARE(sidebarTitles(window).first(), QStringLiteral("Vocabulary"));
        QVERIFY(sidebarTitles(window).contains(QStringLiteral("Lesson One")));
        const QModelIndex page = sidebarIndex(window, QStringLiteral("Lesson One"));
        auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(page).center());
        // Here the order matters: the words must appear in the order they were entered, with the
        // example word first. The parent's check of the store sorts them and so does not cover
        // this.
        QTRY_COMPARE(listedWords(window), (QStringList{"Example Source = Example Target", "bonjour = hello",
                                                       "le monde = the world", "merci = thank you"}));
        quit();
    }

    // An edit, then nothing: the test around kills the program half a second later.
    void editAndWait()
    {
        GMMainWindow *window = newDocumentWindow();
        QVERIFY(window);
        addWord(window, QStringLiteral("adieu"), QStringLiteral("farewell"));
        renamePage(window, QStringLiteral("New Page"), QStringLiteral("Last Words"));
        // Tells the parent that both edits are done. addWord and renamePage have by then waited
        // for their results to show in the window, so the half second is counted from a finished
        // edit.
        std::fputs("EDITED\n", stdout);
        // Output to a pipe is normally buffered in blocks, so without the flush the marker would
        // stay in this process and the parent would wait for it in vain.
        std::fflush(stdout);
        // qWait keeps the event loop running, so timers and other delayed work of the program go
        // on as they would while a user sits idle. A plain sleep would stop them.
        QTest::qWait(60000);
        QFAIL("the program was not ended");
    }

    // Save As names a package in the program's own save dialog.
    void saveAsPackage()
    {
        const QString path = qEnvironmentVariable(kArgumentsVariable);
        GMMainWindow *window = newDocumentWindow();
        QVERIFY(window);
        renamePage(window, QStringLiteral("New Page"), QStringLiteral("Packed Lesson"));
        addWord(window, QStringLiteral("la valise"), QStringLiteral("the suitcase"));

        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QFileDialog *dialog = nullptr;
        // The dialog is looked up as a child of the document window and must be visible as well,
        // since the object can exist before it is shown.
        QTRY_VERIFY((dialog = window->findChild<QFileDialog *>()) && dialog->isVisible());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // It opens in the home folder with the document's name proposed.
        QCOMPARE(name->text(), QStringLiteral("Untitled.glosm"));
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir::homePath());
        name->selectAll();
        // Types the name without its suffix: for "Travel.glosm" that is "Travel". The wait further
        // down looks for the store at the full path, so it passes just when the program has added
        // the suffix itself.
        QTest::keyClicks(name, QFileInfo(path).completeBaseName());
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(GMDocumentStorePath(path)));
        // The library document stays open in its window.
        QVERIFY(documentWindowTitled(QStringLiteral("Untitled")));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(visibleDocumentWindows(), 0);
        quit();
    }

    // File ▸ Synchronisation ▸ Synchronise Through a Folder…: the folder is chosen in the
    // program's own dialog, sync goes on and the library goes out into the folder.
    void syncThroughAFolder()
    {
        const QString folder = qEnvironmentVariable(kArgumentsVariable);
        GMMainWindow *window = newDocumentWindow();
        QVERIFY(window);
        addWord(window, QStringLiteral("la plage"), QStringLiteral("the beach"));
        QCOMPARE(syncStatus(window), QStringLiteral("Synchronisation is off"));
        QMenu *sync = openSyncMenu(window);
        QVERIFY(sync);
        // Both items depend on a folder having been chosen, so before that they must be present
        // but disabled.
        QVERIFY(!itemTitled(sync, QStringLiteral("Synchronise Library"))->isEnabled());
        QVERIFY(!itemTitled(sync, QStringLiteral("Synchronise Now"))->isEnabled());
        QAction *throughFolder = itemTitled(sync, QStringLiteral("Synchronise Through a Folder…"));
        QVERIFY(throughFolder && throughFolder->isEnabled());
        QTest::mouseClick(sync, Qt::LeftButton, {}, sync->actionGeometry(throughFolder).center());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<QFileDialog *>()) && dialog->isVisible());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // The folder beside the program's working folder, where the dialog opens.
        name->setFocus();
        QTest::keyClicks(name, QFileInfo(folder).fileName());
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!window->findChild<QFileDialog *>());
        // QDir::count() includes the entries "." and "..", so an empty folder counts 2 and a
        // missing one 0. More than 2 means that at least one real entry has been written.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder + QStringLiteral("/SyncedData/devices")).count() > 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(syncStatus(window), QStringLiteral("Up to date"), 30000);
        sync = openSyncMenu(window);
        QVERIFY(sync);
        QAction *toggle = itemTitled(sync, QStringLiteral("Synchronise Library"));
        QVERIFY(toggle->isEnabled() && toggle->isChecked());
        // Synchronising at once, from the menu, ends up to date with the library sent.
        for (QWidget *menu = sync; qobject_cast<QMenu *>(menu); menu = menu->parentWidget())
            static_cast<QMenu *>(menu)->close();
        // Gives the library a fresh change, so that Synchronise Now has something to send.
        addWord(window, QStringLiteral("le soleil"), QStringLiteral("the sun"));
        sync = openSyncMenu(window);
        QAction *now = itemTitled(sync, QStringLiteral("Synchronise Now"));
        QVERIFY(now && now->isEnabled());
        QTest::mouseClick(sync, Qt::LeftButton, {}, sync->actionGeometry(now).center());
        // The iterator is built anew on each try, because one made earlier would not show files
        // written since. Subfolders are searched too, and a single file is enough.
        QTRY_VERIFY_WITH_TIMEOUT(QDirIterator(folder + QStringLiteral("/SyncedData/events"), QDir::Files,
                                              QDirIterator::Subdirectories)
                                     .hasNext(),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(syncStatus(window), QStringLiteral("Up to date"), 30000);
        quit();
    }

    // The package given on the command line opens in a window of its own.
    void openPackageFromCommandLine()
    {
        // No new document is made here: runAsProgram has put the package's path on the command
        // line, so the window must appear without a key being pressed. The home is a fresh one, so
        // the page and words can come from nowhere but the package.
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = documentWindowTitled(QStringLiteral("Untitled"))), 10000);
        QVERIFY(sidebarTitles(window).contains(QStringLiteral("Packed Lesson")));
        const QModelIndex page = sidebarIndex(window, QStringLiteral("Packed Lesson"));
        auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(page).center());
        QTRY_COMPARE(listedWords(window),
                     (QStringList{"Example Source = Example Target", "la valise = the suitcase"}));
        quit();
    }

    // A word with a picture kept beside the package: deleted, saved, brought back by Ctrl+Z.
    void undoDeletionOfAWordWithAPicture()
    {
        const QString package = qEnvironmentVariable(kArgumentsVariable);
        const QString picture =
            QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("picture.png"));
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = documentWindowTitled(QStringLiteral("Pictures"))), 10000);
        const QModelIndex page = sidebarIndex(window, QStringLiteral("page 0"));
        QVERIFY2(page.isValid(), qPrintable(sidebarTitles(window).join(QLatin1String(", "))));
        auto *outline = window->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
        QTRY_VERIFY(outline->visualRect(page).isValid());
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(page).center());
        const QString word = QStringLiteral("source 0 ÿ = ziel 0 слово");
        QTRY_VERIFY(listedWords(window).contains(word));

        QAbstractItemView *table = wordTable(window);
        // The position in listedWords equals the model's row, since that list is built row by row
        // from the same model.
        const int row = int(listedWords(window).indexOf(word));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 0)).center());
        // Delete has to reach the table itself. If a cell editor had the focus, the key would
        // remove text in the cell instead of the word.
        QTRY_COMPARE(QApplication::focusWidget(), table);
        press(Qt::Key_Delete);
        QAbstractButton *confirm = nullptr;
        QTRY_VERIFY((confirm = visibleButtonTitled(QStringLiteral("Delete"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(!listedWords(window).contains(word));
        // The keyboard is back in the window once the alert has gone.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // Saved: the picture stays, since the deletion can still be undone.
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        // A fixed wait, because a file that should stay gives no event to wait for. It leaves the
        // program time to remove the picture, if it were going to, before the check.
        QTest::qWait(500);
        QVERIFY(QFile::exists(picture));

        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(listedWords(window).contains(word));
        QVERIFY(QFile::exists(picture));
        quit();
    }

    // Searches all top-level widgets, since an alert can be a window of its own. The ampersand
    // that marks a keyboard mnemonic is removed before comparing, so "&Delete" matches "Delete";
    // text() returns a copy, so the button keeps its label.
    static QAbstractButton *visibleButtonTitled(const QString &title)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->text().remove(QLatin1Char('&')) == title)
                    return button;
        return nullptr;
    }
};

// Runs one journey step as the program: the application as main() makes it, with the paths
// of the step's arguments on its command line.
int runAsProgram(int argc, char *argv[])
{
    const QByteArray step = qgetenv(kStepVariable);
    // These are static because QApplication keeps references to argc and argv, which must stay
    // valid as long as the application lives.
    static QByteArray programName = argv[0];
    static QList<QByteArray> programArguments;
    // Just these two steps open their package from the command line. For the others the path stays
    // in the environment, where the step reads it itself, so that Save As, for example, does not
    // start by opening a package that does not exist yet.
    if (step == "openPackageFromCommandLine" || step == "undoDeletionOfAWordWithAPicture")
        programArguments.append(qgetenv(kArgumentsVariable));
    static QList<char *> programArgv{programName.data()};
    for (QByteArray &argument : programArguments)
        programArgv.append(argument.data());
    // Counted before the closing null pointer is added, as argv demands: with one path the count
    // is 2 while the list ends up with 3 entries. programArguments must not change after the
    // pointers into it have been taken.
    static int programArgc = int(programArgv.size());
    programArgv.append(nullptr);
    Q_UNUSED(argc)
    return GMRunJourneyStep<JourneyProgram>(programArgc, programArgv.data(), step);
}

} // namespace

// The parent's side. Its tests use temporary homes of their own, so no library carries over from
// one test to the next, while the session bus in m_bus is shared by them all and must be running
// before the first step starts.
class TestDocumentWindowJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    // Returns as soon as the process has been started, without waiting, so that a caller can also
    // kill it midway. The caller owns the process and must keep the pointer while the program is
    // to run.
    std::unique_ptr<QProcess> startStep(const QString &home, const char *step, const QString &argument = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kStepVariable), QString::fromLatin1(step));
        environment.insert(QString::fromLatin1(kArgumentsVariable), argument);
        process->setProcessEnvironment(environment);
        process->setProgram(QCoreApplication::applicationFilePath());
        // The program's file dialogs are expected to open in the home folder, so a step can type a
        // bare name instead of a full path.
        process->setWorkingDirectory(home);
        // Error output is merged into standard output, so one readAll() returns the messages and
        // the EDITED marker together.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        return process;
    }

    // Runs the step to its end; true when it passed and the program quit as asked.
    bool runStep(const QString &home, const char *step, const QString &argument = {})
    {
        std::unique_ptr<QProcess> process = startStep(home, step, argument);
        // qWaitFor runs the parent's event loop, which is what lets QProcess notice the end of the
        // program. The two minutes have to exceed the longest waits within a step, some of which
        // are 30 seconds each.
        const bool ended = QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 120000);
        const QByteArray output = process->readAll();
        if (!ended) {
            process->kill();
            process->waitForFinished(5000);
        }
        // All three conditions are needed: a program that hung was killed, one that crashed has no
        // normal exit, and one whose checks failed ends with another exit code. The output is
        // printed just for a step that did not pass.
        const bool passed =
            ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        if (!passed)
            qInfo("%s", output.constData());
        return passed;
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    // Ends the bus here, after the last test, rather than when the test object is destroyed at the
    // end of main.
    void cleanupTestCase() { m_bus.reset(); }

    void editsSurviveClosingQuittingAndASecondStart()
    {
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "editNewDocument"));
        // Opened after the program has ended, so what is read is what it left on disk and not
        // something still held in its memory.
        HomeLibrary library(home.path());
        const auto pages = GMPage::allObjectsInContext(library.managedObjectContext());
        QVERIFY(pages);
        QCOMPARE(pages->size(), 1);
        QCOMPARE(pages->first()->title(), QStringLiteral("Lesson One"));
        // Stored with their markup.
        QStringList stored;
        for (const GMWord *word : pages->first()->words())
            stored << word->sourceWord() + QStringLiteral(" = ") + word->targetWord();
        // Sorting makes the comparison independent of the order in which the store returns the
        // words. The order is by character code, hence "*" (42), "E" (69), "l" (108) and "{"
        // (123).
        stored.sort();
        QCOMPARE(stored, (QStringList{"**bonjour** = hello", "Example Source = Example Target",
                                      "le _monde_ = the world", "{#ff0000 merci} = thank you"}));
        // Uses the same home on purpose, so that the second start finds the library the first one
        // left.
        QVERIFY(runStep(home.path(), "secondStartShowsEverything"));
    }

    void anEditSurvivesAKillHalfASecondLater()
    {
        QTemporaryDir home;
        std::unique_ptr<QProcess> program = startStep(home.path(), "editAndWait");
        QByteArray output;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // readAll empties the buffer, so the pieces are collected in output; the
                         // marker may arrive split over two reads. The wait also stops when the
                         // program ends early, and the check after it then fails with the
                         // program's messages.
                         output += program->readAll();
                         return output.contains("EDITED") || program->state() == QProcess::NotRunning;
                     },
                     60000),
                 output.constData());
        QVERIFY2(output.contains("EDITED"), output.constData());
        QTest::qWait(500);
        // The program gets no chance to save on its way out, so whatever the store holds below was
        // written during the half second before. Waiting for the end keeps the library from being
        // opened while the process still has it.
        program->kill();
        QVERIFY(program->waitForFinished(5000));

        HomeLibrary library(home.path());
        const auto pages = GMPage::allObjectsInContext(library.managedObjectContext());
        QVERIFY(pages);
        QCOMPARE(pages->size(), 1);
        QCOMPARE(pages->first()->title(), QStringLiteral("Last Words"));
        QStringList words;
        for (const GMWord *word : pages->first()->words())
            words << word->sourceWord() + QStringLiteral(" = ") + word->targetWord();
        // Capitals sort before small letters here, "E" being 69 and "a" 97, so the example word
        // comes first.
        words.sort();
        QCOMPARE(words, (QStringList{"Example Source = Example Target", "adieu = farewell"}));
    }

    void theFileMenuTurnsSyncOnThroughAFolder()
    {
        QTemporaryDir home;
        // Lies directly in the home, which is the program's working folder, because the step types
        // just the last part of this path into the dialog.
        const QString folder = home.filePath(QStringLiteral("Shared Vocabulary"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(runStep(home.path(), "syncThroughAFolder", folder));
        // The program's changes are in the folder, as change files of its device.
        QDirIterator events(folder + QStringLiteral("/SyncedData/events"), QDir::Files,
                            QDirIterator::Subdirectories);
        QVERIFY(events.hasNext());
    }

    void saveAsWritesAPackageThatOpensFromTheCommandLine()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Travel.glosm"));
        QVERIFY(runStep(home.path(), "saveAsPackage", package));
        // A package is a folder with the store inside, not a single file.
        QVERIFY(QFileInfo(package).isDir());
        // Another home: the package alone carries the document.
        QTemporaryDir elsewhere;
        // The package still lies in the first home, which is deleted when home goes out of scope,
        // so that object has to outlive this run.
        QVERIFY(runStep(elsewhere.path(), "openPackageFromCommandLine", package));
    }

    void aWordDeletedSavedAndUndoneKeepsItsPicture()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Pictures.glosm"));
        const QString picture =
            QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("picture.png"));
        // The unusual size of 6 by 4 serves as the mark by which the picture is recognised at the
        // end.
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        {
            QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
            // The block ends the life of this stack before the program is started, so that the two
            // do not have the same store open at once.
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 3);
            tree.document->setTitle(QStringLiteral("Pictures"));
            GMImageFile *file = tree.words.first()->imageFile();
            // Leaves the store without the picture's data and with just its file name, so that the
            // image has to come from the media folder. The picture itself is written there under
            // the same name.
            file->setData({});
            file->setGhostData(QStringLiteral("picture.png"));
            QVERIFY(stack.ctx()->save());
            QVERIFY(image.save(picture, "PNG"));
        }
        QVERIFY(runStep(home.path(), "undoDeletionOfAWordWithAPicture", package));
        ModelStack reopened(GMDocumentStorePath(package));
        // Picks out the word that the step deleted and brought back; exactly one must be there, so
        // neither a lost word nor a doubled one passes.
        const auto words = GMWord::allObjectsInContext(
            reopened.ctx(), GMPredicate::format(QStringLiteral("indexInFile == 0")), {});
        QVERIFY(words && words->size() == 1);
        GMImageFile *file = words->first()->imageFile();
        QVERIFY(file);
        // A picture the list has shown was taken into the store; its outside file went with the close.
        const QImage shown =
            file->isStoredExternal()
                ? QImage(QDir(GMDocumentMediaFolderPath(package)).filePath(file->ghostData()))
                : QImage::fromData(file->data());
        QCOMPARE(shown.size(), QSize(6, 4));
        // Both places are accepted as long as they agree: the outside file must exist if the store
        // says the picture is external, and must be gone if the data is in the store.
        QCOMPARE(QFile::exists(picture), file->isStoredExternal());
    }
};

int main(int argc, char *argv[])
{
    // Decided before any application object is made, since a process can have just one and the
    // program run makes its own. The arguments of a step are not read as test options either.
    if (qEnvironmentVariableIsSet(kStepVariable))
        return runAsProgram(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestDocumentWindowJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDocumentWindowJourney.moc"
