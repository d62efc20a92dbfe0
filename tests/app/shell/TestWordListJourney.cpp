/*
 * Qt Test and the program under test share one executable, and main picks the role by an
 * environment variable. Without the variable, TestWordListJourney runs: it starts the same
 * executable again with the variable set, a temporary home and a private D-Bus session. In that
 * second process WordListJourneyProgram drives the windows with simulated clicks and keys, each
 * step building on the rows, selection and clipboard left by the step before, so the steps can't
 * be reordered freely. Once the step has reported success, the outer test opens the library in
 * that home and compares the stored words.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>

// The word list's commands as a user reaches them in the program: the Words menu, the context
// menu of a row, the copy and paste keys and the Delete key with its question. The journey runs
// this executable again as the program in a home of its own (see TestDocumentWindowJourney) and
// the test around it reads what the library kept.

namespace {

// runStep sets this for the second process, and main only asks whether it is set. The value handed
// on is the slot's name, "wordListCommands", so renaming the slot means changing that string too.
const char *const kWordListStepVariable = "GM_WORDLIST_JOURNEY_STEP";

// Found by object name on each call, so no pointer to the view is kept between steps. The result
// is null as long as the window has no such view.
QAbstractItemView *journeyWordTable(QWidget *window)
{
    return window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
}

// Columns are found by their header's exact text, so the journey doesn't depend on the column
// order. The first match wins, and -1 means that no header has the title.
int journeyColumn(QAbstractItemModel *model, const QString &title)
{
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == title)
            return column;
    return -1;
}

// "source = target" of each listed row.
QStringList journeyListedWords(QWidget *window)
{
    QStringList words;
    QAbstractItemView *table = journeyWordTable(window);
    // A window without the table gives an empty list, the same as a table without rows. The
    // opening wait in wordListCommands polls on this while a new window is still being filled.
    if (!table)
        return words;
    QAbstractItemModel *model = table->model();
    const int source = journeyColumn(model, QStringLiteral("Source"));
    const int target = journeyColumn(model, QStringLiteral("Target"));
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->index(row, source).data().toString() + QStringLiteral(" = ") +
                     model->index(row, target).data().toString();
    return words;
}

void journeyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The receiver is looked up at the moment of the press, so a key sent after Tab or a click
    // reaches whatever has the focus by then. The active window is the fallback when no widget has
    // the focus.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// The driver inside the program's process. Only the slot under "private slots" is run by Qt Test;
// the other methods are plain helpers. They all work on m_window, which the slot's opening wait
// sets before the first helper is called.
class WordListJourneyProgram : public QObject
{
    Q_OBJECT

    QMainWindow *m_window = nullptr;

    // A click on the row's source cell, as the user selects a word.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QAbstractItemView *table = journeyWordTable(m_window);
        const QModelIndex cell =
            table->model()->index(row, journeyColumn(table->model(), QStringLiteral("Source")));
        // visualRect is in the viewport's coordinates, so the click has to go to the viewport and
        // not to the table around it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(cell).center());
        // journeyPress sends keys to the focus widget, so a shortcut pressed after this click is
        // only sure to reach the list once the table has the focus.
        QTRY_COMPARE(QApplication::focusWidget(), table);
    }

    // The menu bar's menu of that title, open, and its item of that title chosen with the keys.
    void chooseFromMenuBar(const QString &menuTitle, const QString &itemTitle)
    {
        QMenu *menu = nullptr;
        for (QAction *item : m_window->menuBar()->actions())
            if (item->text() == menuTitle)
                menu = item->menu();
        QVERIFY2(menu, qPrintable(menuTitle));
        // popup returns at once, where exec would block, so the script can go on and send keys to
        // the open menu.
        menu->popup(m_window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *chosen = nullptr;
        // The titles are gathered only for the failure message, which then shows what the menu
        // offered instead.
        QStringList titles;
        for (QAction *item : menu->actions()) {
            titles << item->text();
            if (item->text() == itemTitle)
                chosen = item;
        }
        QVERIFY2(chosen,
                 qPrintable(itemTitle + QStringLiteral(" among ") + titles.join(QLatin1String(", "))));
        // Return on a disabled item does nothing, and the journey would then fail at some later
        // comparison. Checking here names the item at fault.
        QVERIFY2(chosen->isEnabled(), qPrintable(itemTitle));
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
        // An open popup menu takes the keyboard, so the next step must not start before it is
        // gone.
        QTRY_VERIFY(!menu->isVisible());
    }

    // The right click's menu on the row's cell of the column, as the window system delivers it.
    QMenu *openContextMenu(int row, const QString &column)
    {
        QAbstractItemView *table = journeyWordTable(m_window);
        const QModelIndex cell = table->model()->index(row, journeyColumn(table->model(), column));
        const QPoint at = table->visualRect(cell).center();
        // The simulated right click delivers only mouse press and release. The context menu event
        // that the window system would add is built by hand for the same point, with its local and
        // its global position.
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The menu is a top-level widget of its own, so it is searched for among those and
                // told from other menus by its object name. The wait handles events for up to 5
                // seconds; after that the null menu is returned and the caller reports it.
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *candidate = qobject_cast<QMenu *>(widget);
                        candidate && candidate->isVisible() &&
                        candidate->objectName() == QStringLiteral("wordListContextMenu"))
                        menu = candidate;
                return menu != nullptr;
            },
            5000);
        return menu;
    }

    QString cellText(int row, const QString &column, int role = Qt::DisplayRole) const
    {
        QAbstractItemView *table = journeyWordTable(m_window);
        return table->model()->index(row, journeyColumn(table->model(), column)).data(role).toString();
    }

    void addWord(const QString &source, const QString &target)
    {
        auto *add = m_window->findChild<QAbstractButton *>(QStringLiteral("toggleWordInputButton"));
        QVERIFY(add);
        QAbstractItemView *table = journeyWordTable(m_window);
        // The count before the click is also the index of the new row, because a new word is
        // expected at the end: with one row listed, the new one is row 1.
        const int before = int(journeyListedWords(m_window).size());
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(journeyListedWords(m_window).size(), before + 1);
        // Focus inside the table but not on the table itself means that a cell editor is open.
        // Typing before that would send the letters to the list or the button.
        QTRY_VERIFY(QApplication::focusWidget() && table->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != table);
        QTest::keyClicks(QApplication::focusWidget(), source);
        journeyPress(Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() && table->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != table);
        QTest::keyClicks(QApplication::focusWidget(), target);
        journeyPress(Qt::Key_Return);
        // value gives an empty string for an index past the end, so the comparison is simply tried
        // again until the row is there with both texts.
        QTRY_COMPARE(journeyListedWords(m_window).value(before), source + QStringLiteral(" = ") + target);
    }

    void quit()
    {
        auto *application = GMApplication::instance();
        // The spy has to exist before Ctrl+Q is sent, because the signal may come while the key
        // press is still being handled. In that case wait sees no further signal and returns
        // false, and the count of 1 decides.
        QSignalSpy quitting(application, &GMApplication::terminationConfirmed);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

private slots:
    void wordListCommands()
    {
        // Ctrl+N needs a window to receive it, so the script first waits for the program to show
        // one.
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        // The condition runs on each poll and assigns m_window anew, so it stays null while the
        // active window is no main window. The second cast tells the document window from another
        // main window, and the word list is read only after both casts succeeded.
        QTRY_VERIFY_WITH_TIMEOUT((m_window = qobject_cast<QMainWindow *>(QApplication::activeWindow())) &&
                                     qobject_cast<GMMainWindow *>(m_window) &&
                                     !journeyListedWords(m_window).isEmpty(),
                                 10000);
        addWord(QStringLiteral("ete"), QStringLiteral("summer"));
        addWord(QStringLiteral("hiver"), QStringLiteral("winter"));
        // This fixes the row numbers used below: the example is row 0, ete row 1 and hiver row 2.
        QCOMPARE(journeyListedWords(m_window),
                 (QStringList{"Example Source = Example Target", "ete = summer", "hiver = winter"}));

        // Words ▸ Swap Source and Target on the selected word, then Ctrl+Z.
        clickRow(1);
        chooseFromMenuBar(QStringLiteral("Words"), QStringLiteral("Swap English and Target Language"));
        QTRY_COMPARE(journeyListedWords(m_window).value(1), QStringLiteral("summer = ete"));
        journeyPress(Qt::Key_Z, Qt::ControlModifier);
        // The undo matters beyond this line: the clipboard text and the stored rows further on
        // expect ete as the source.
        QTRY_COMPARE(journeyListedWords(m_window).value(1), QStringLiteral("ete = summer"));

        // Words ▸ Flag Selected Words, and its key.
        clickRow(1);
        // Flags don't appear in journeyListedWords, so nothing is compared here. The outer test
        // finds them in the library as f1, one set through the menu and one through Ctrl+K.
        chooseFromMenuBar(QStringLiteral("Words"), QStringLiteral("Flag Selected Words"));
        clickRow(2);
        journeyPress(Qt::Key_K, Qt::ControlModifier);

        // The context menu of a row: a label.
        QMenu *menu = openContextMenu(2, QStringLiteral("Source"));
        QVERIFY2(menu, "no context menu");
        QAction *label = nullptr;
        QStringList titles;
        for (QAction *item : menu->actions()) {
            titles << item->text();
            // The item is found by its command name and number, not by its title. Label 3 comes
            // back as l3 in the stored rows.
            if (item->objectName() == QStringLiteral("setLabel:") && item->data().toInt() == 3)
                label = item;
        }
        QVERIFY2(label, qPrintable(titles.join(QLatin1String(", "))));
        const QString labelTitle = label->text();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(label).center());
        QTRY_VERIFY(!menu->isVisible());

        // Ctrl+C and Ctrl+V: copies at the end of the page; other programs get the text.
        clickRow(1);
        clickRow(2, Qt::ShiftModifier);
        // The Shift click has extended the selection from row 1 to row 2, so both words are
        // copied, each as source, tab, target and a newline, the last one included.
        journeyPress(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ete\tsummer\nhiver\twinter\n"));
        // The copies must keep flag and label: the stored copy of hiver has f1 and l3, which the
        // plain text doesn't hold. The list goes from 3 rows to 5, with the copies at rows 3 and
        // 4.
        journeyPress(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(journeyListedWords(m_window).size(), 5);
        QCOMPARE(journeyListedWords(m_window).mid(3), (QStringList{"ete = summer", "hiver = winter"}));

        // Text of another program, pasted the same way.
        QGuiApplication::clipboard()->setText(QStringLiteral("printemps\tspring\tseason\nnot a word\n"));
        // setText replaced the whole clipboard, so this paste has nothing but text to go by. The
        // three fields become source, target and comment, and the line without tabs adds no word,
        // which is why the list grows from 5 to 6 and not to 7.
        journeyPress(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(journeyListedWords(m_window).size(), 6);
        QCOMPARE(journeyListedWords(m_window).last(), QStringLiteral("printemps = spring"));

        // Words ▸ Increase Difficulty and Words ▸ Unflag on the first copy.
        clickRow(3);
        // Both commands act on row 3, as the selection is kept between them. The copy ends as f0
        // d1 while the original ete stays f1 d0, which shows that the two are separate words.
        chooseFromMenuBar(QStringLiteral("Words"), QStringLiteral("Increase Difficulty"));
        chooseFromMenuBar(QStringLiteral("Words"), QStringLiteral("Unflag"));

        // The Delete key asks; its Delete button deletes the selected word.
        clickRow(0);
        journeyPress(Qt::Key_Delete);
        QAbstractButton *confirm = nullptr;
        // The question is found by any visible button reading "Delete" once the mnemonic's
        // ampersand is removed; text returns a copy, so the button keeps its own. The search is
        // repeated until the button shows.
        QTRY_VERIFY((confirm = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
                    if (button->isVisible() &&
                        button->text().remove(QLatin1Char('&')) == QStringLiteral("Delete"))
                        return button;
            // The cast gives both return statements of the lambda the same type, which a bare
            // nullptr would not.
            return static_cast<QAbstractButton *>(nullptr);
        }()));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(journeyListedWords(m_window).size(), 5);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        std::fputs("COMMANDS DONE\n", stdout);
        // Output to a pipe is buffered, so the line is flushed before the program is asked to
        // quit.
        std::fflush(stdout);
        quit();
    }
};

// QApplication keeps referring to the argument count and array it was given, so these must outlive
// this call's locals and are static. Only the program name is passed on, followed by the closing
// null pointer.
int runWordListJourney(int, char *argv[])
{
    static QByteArray step = qgetenv(kWordListStepVariable);
    static QByteArray programName = argv[0];
    static QList<char *> programArgv{programName.data(), nullptr};
    static int programArgc = 1;
    return GMRunJourneyStep<WordListJourneyProgram>(programArgc, programArgv.data(), step);
}

} // namespace

// The outer side. One private bus serves the whole test case, started before the first test and
// given up after the last.
class TestWordListJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    bool runStep(const QString &home, const char *step)
    {
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kWordListStepVariable), QString::fromLatin1(step));
        return GMRunProgramStep(home, environment);
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void commandsFromTheMenusKeysAndContextMenu()
    {
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "wordListCommands"));
        // The library is declared after the temporary folder, so it is destroyed before the folder
        // is removed.
        HomeLibrary library(home.path());
        const auto pages = GMPage::allObjectsInContext(library.managedObjectContext());
        QVERIFY(pages && pages->size() == 1);
        QStringList stored;
        // Each word becomes one line: number, source=target, the comment in brackets, then mark,
        // label and difficulty. The numbers below start at 2 because deleting the example, number
        // 1, doesn't renumber the words after it.
        for (const GMWord *word : pages->first()->orderedWords())
            stored << QStringLiteral("%1 %2=%3(%4) f%5 l%6 d%7")
                          .arg(word->number())
                          .arg(word->sourceWord(), word->targetWord(), word->comment())
                          .arg(word->mark())
                          .arg(word->label())
                          .arg(word->persistentDifficulty());
        // The example word deleted; the swap undone; both words flagged, the second labelled;
        // their copies and the pasted text after them, the first copy harder and unflagged.
        QCOMPARE(stored, (QStringList{"2 ete=summer() f1 l0 d0", "3 hiver=winter() f1 l3 d0",
                                      "4 ete=summer() f0 l0 d1", "5 hiver=winter() f1 l3 d0",
                                      "6 printemps=spring(season) f0 l0 d0"}));
    }
};

int main(int argc, char *argv[])
{
    // This comes first because the second process must run as the program, without the test
    // environment or the QApplication set up below.
    if (qEnvironmentVariableIsSet(kWordListStepVariable))
        return runWordListJourney(argc, argv);
    // QApplication reads the environment while it is constructed, so the preparation has to come
    // before it.
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestWordListJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestWordListJourney.moc"
