/*
 * Exercises the Edit menu on a real document window, with a fresh library of one page and three
 * words for each test. init() builds the library, undo manager, document and window in that order
 * and leaves the undo stack and clipboard empty; cleanup() takes them down again, while the
 * application delegate and the alert presenter serve the whole run. Tests act through press(),
 * which sends keys to the focused widget, or choose(), which triggers a menu command. They then
 * compare the stored words from dump(), the shown words from listedSources() and the menu's state
 * from enabledCommands().
 */
#include "GMTestMain.h"
#include "app/FirstButtonPresenter.h"
#include "app/WidgetScreenshots.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/addword/GMAddWordController.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixOutlineView.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMApplicationActions.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMUndoManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// The page's words as "number:source/target", in their order.
QString dump(const GMPage *page)
{
    QStringList lines;
    // A word with both sides still empty appears as "4:/", so a freshly added row can be told from
    // no row at all.
    for (const GMWord *word : page->orderedWords())
        lines.append(
            QStringLiteral("%1:%2/%3").arg(word->number()).arg(word->sourceWord(), word->targetWord()));
    return lines.join(QLatin1Char(' '));
}

} // namespace

// The Edit menu of a document window as the user reaches it: its items and their keys, undo and
// redo of the document's edits, the pasteboard commands of whatever has the focus, Find, and
// adding a word.
class TestEditMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before the delegate, which is given a bare pointer to it, so the delegate is
    // destroyed first.
    std::unique_ptr<GMUserDefaults> m_defaults;
    std::unique_ptr<LernixAppDelegate> m_delegate;
    // Takes the place of the shared alert presenter, so no dialog has to be clicked away. It
    // collects the alerts' texts in shown, which cleanup() empties so that one test's alerts don't
    // turn up in the next.
    FirstButtonPresenter m_presenter;
    std::unique_ptr<ModelStack> m_library;
    std::unique_ptr<GMUndoManager> m_undoManager;
    std::unique_ptr<LernixDocument> m_document;
    // Obtained from m_document in init() and set back to null in cleanup() before the document
    // goes. The helpers below read it without a check, so they work just between those two.
    GMMainWindowController *m_controller = nullptr;

    GMWordsController *wordList() const
    {
        return qobject_cast<GMWordsController *>(m_controller->wordsController());
    }
    GMPageOutlineController *sidebar() const
    {
        return qobject_cast<GMPageOutlineController *>(m_controller->pageOutlineController());
    }
    // value(0) gives null for a chapter without pages, where at(0) would assert; init() checks for
    // that null.
    GMPage *page() const { return m_document->gmData()->rootChapter()->allPages().value(0); }
    QAction *action(const QString &command) const { return m_delegate->actions()->action(command); }
    QMenu *editMenu() const
    {
        for (QAction *menu : m_controller->window()->menuBar()->actions())
            if (menu->text() == QLatin1String("Edit"))
                return menu->menu();
        return nullptr;
    }
    // What the Edit menu shows when it opens: each enabled item's command.
    QStringList enabledCommands() const
    {
        // Validation brings both the enabled states and the titles up to date. Tests that read a
        // title such as "Undo Add Word" therefore call this first. Separators and submenus are
        // left out, and the commands come in menu order, so the whole list can be compared.
        m_delegate->actions()->validate();
        QStringList commands;
        for (QAction *item : editMenu()->actions())
            if (!item->isSeparator() && !item->menu() && item->isEnabled())
                commands.append(item->objectName());
        return commands;
    }
    // An item chosen in the menu, which validates its items as it opens.
    void choose(const QString &command)
    {
        // trigger() does nothing on a disabled action, so choosing a command that validation has
        // switched off leaves everything as it was.
        m_delegate->actions()->validate();
        action(command)->trigger();
    }
    // Keys go to the focus widget of the window, as the user's do.
    void press(QKeySequence keys)
    {
        // With no focus widget the keys go to the window itself. Just the first combination of the
        // sequence is sent, which is enough for the single-chord shortcuts used here. Because the
        // target depends on the focus, tests wait for the focus to settle before they press
        // anything.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_controller->window();
        const QKeyCombination combination = keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
    // What the list shows, as against dump(), which reads the stored page. The list may follow an
    // edit a little later, so tests poll this one.
    QStringList listedSources() const
    {
        QStringList sources;
        for (const GMWord *word : wordList()->words())
            sources.append(word->sourceWord());
        return sources;
    }

private slots:
    void initTestCase()
    {
        GMAlertPresenter::setShared(&m_presenter);
        // The settings live in the temporary directory, apart from the user's own.
        m_defaults = std::make_unique<GMUserDefaults>(m_dir.filePath(QStringLiteral("test.defaults")));
        m_delegate = std::make_unique<LernixAppDelegate>(m_defaults.get());
    }

    void cleanupTestCase()
    {
        // The delegate goes before the presenter is withdrawn. The shared pointer has to be
        // cleared because it refers to a member of this object.
        m_delegate.reset();
        GMAlertPresenter::setShared(nullptr);
    }

    // A library document of one page with three words, in its window with the program's menus.
    void init()
    {
        // The document's page and words live in this context, so the context and its undo manager
        // are ready before the document is made.
        m_library = std::make_unique<ModelStack>();
        m_undoManager = std::make_unique<GMUndoManager>();
        m_library->ctx()->setUndoManager(m_undoManager.get());
        LernixDocument::setLibraryContext(m_library->ctx());
        m_document = std::make_unique<LernixDocument>();
        QVERIFY(m_document->initWithType(kLernixNativeType));
        GMPage *first = page();
        QVERIFY(first);
        // The words a new document's page starts with are removed, so that the three below are
        // numbered 1 to 3.
        for (GMWord *word : first->orderedWords())
            m_library->ctx()->deleteObject(word);
        // The Cyrillic and Greek words carry non-Latin text through the list, the clipboard and
        // undo.
        const QStringList sources = {QStringLiteral("house"), QStringLiteral("tree"), QStringLiteral("сад")};
        const QStringList targets = {QStringLiteral("Haus"), QStringLiteral("Baum"), QStringLiteral("κήπος")};
        for (int i = 0; i < sources.size(); ++i) {
            GMWord *word = GMWord::insertNewObjectInContext(m_library->ctx());
            word->setSourceWord(sources.at(i));
            word->setTargetWord(targets.at(i));
            first->addWord(word);
        }
        QVERIFY(m_library->ctx()->save());
        // Pending changes are processed before the undo stack is emptied, so that the set-up edits
        // can't be registered later and show up as something to undo.
        m_library->ctx()->processPendingChanges();
        m_undoManager->removeAllActions();

        // The factory is registered before the document is asked for its window controllers;
        // cleanup() replaces it with an empty one.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        m_controller = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        QVERIFY(m_controller);
        m_delegate->actions()->installInto(m_controller->window()->menuBar());
        m_controller->showWindow();
        // Key presses and the focus depend on an active window. The waits that follow hold the
        // test back until the document is current, its page is selected and its words are listed.
        QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));
        QTRY_COMPARE(LernixDocument::currentDocument(), m_document.get());
        QTRY_COMPARE(m_controller->currentPage(), first);
        QTRY_COMPARE(listedSources(), sources);
        // Emptied a second time, so that nothing done while the window opened counts as an edit;
        // tests rely on Undo being off at the start.
        m_undoManager->removeAllActions();
        // Whether Paste is offered depends on the clipboard, so text left by an earlier test would
        // change the enabled commands.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        m_presenter.shown.clear();
        // The pointer is still null if init() stopped before the window existed. Otherwise the
        // window closes first, then the document goes, and the library last, so nothing is taken
        // away while something above it still uses it.
        if (m_controller)
            m_controller->window()->close();
        m_controller = nullptr;
        LernixDocument::setCurrentDocument(nullptr);
        m_document.reset();
        LernixDocument::setLibraryContext(nullptr);
        m_undoManager.reset();
        m_library.reset();
        LernixDocument::setWindowControllerFactory({});
    }

    // Flattens the menu into one string per entry, a dash for each separator and the keys in
    // brackets, so that a single comparison covers order, titles and shortcuts.
    void itemsAndKeys()
    {
        QMenu *menu = editMenu();
        QVERIFY(menu);
        QStringList items;
        for (QAction *item : menu->actions()) {
            if (item->isSeparator()) {
                items.append(QStringLiteral("-"));
                continue;
            }
            QStringList keys;
            // shortcuts() is read instead of shortcut() because Redo has two keys. The portable
            // format spells them alike on every platform.
            for (const QKeySequence &key : item->shortcuts())
                keys.append(key.toString(QKeySequence::PortableText));
            items.append(keys.isEmpty()
                             ? item->text()
                             : QStringLiteral("%1 (%2)").arg(item->text(), keys.join(QLatin1String(", "))));
        }
        QCOMPARE(items, (QStringList{"Undo (Ctrl+Z)", "Redo (Ctrl+Shift+Z, Ctrl+Y)", "-", "Cut (Ctrl+X)",
                                     "Copy (Ctrl+C)", "Paste (Ctrl+V)", "Delete", "Select All (Ctrl+A)", "-",
                                     "Find (Ctrl+F)", "-", "Add Word (Ctrl+Shift+N)", "-", "Services"}));
    }

    // The keys work without the menu having been opened since the edit.
    void addedWordIsUndoneAndRedone()
    {
        // Adding a word takes two undo steps: the button inserts an empty word, and committing the
        // cell fills in its source. The test goes back through both, then forward again, and
        // checks after each step that the page, the list and the menu agree.
        QVERIFY(!enabledCommands().contains("undo:"));
        QAbstractButton *plus = m_controller->toggleWordInputButton();
        QVERIFY(plus->isEnabled());
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:/"));
        // The new word is the only selected row, its source cell being edited.
        GMWordsTableView *table = wordList()->wordTableView();
        QCOMPARE(wordList()->selectedWords(), QList<GMWord *>{page()->orderedWords().last()});
        auto *editor = qobject_cast<QTextEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(table->currentIndex().column(), wordList()->wordsModel()->columnOfIdentifier("Source"));
        QTest::keyClicks(editor, QStringLiteral("garden"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Polled because the commit arrives once the editor has closed. The focus must be back on
        // the table as well, or the Undo key below would go to the text editor and not to the
        // document.
        QTRY_COMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:garden/"));
        QTRY_COMPARE(QApplication::focusWidget(), table);

        // Takes back just the typed "garden". The empty fourth word stays, and undoing its
        // insertion is the next step, which the menu names "Undo Add Word".
        press(QKeySequence::Undo);
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:/"));
        QCOMPARE(enabledCommands().contains("undo:"), true);
        QCOMPARE(action("undo:")->text(), QStringLiteral("Undo Add Word"));
        QCOMPARE(m_controller->selectionInfoLabel()->text(), QStringLiteral("4 words"));
        GMPageOutlineModel *outline = sidebar()->outlineModel();
        const QModelIndex pageRow = outline->indexOfObject(page());
        // The spy is set up before the second undo so that a redraw sent during the key press is
        // caught.
        QSignalSpy redrawn(outline, &QAbstractItemModel::dataChanged);
        press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος"));
        QTRY_COMPARE(listedSources(), (QStringList{"house", "tree", "сад"}));
        // The bottom bar and the page's count in the sidebar follow.
        QCOMPARE(m_controller->selectionInfoLabel()->text(), QStringLiteral("3 words"));
        // The first argument of dataChanged is the top-left index of the change. One change
        // starting at the page's row is enough; others are allowed.
        QTRY_VERIFY(std::any_of(redrawn.cbegin(), redrawn.cend(), [&](const QList<QVariant> &change) {
            return change.at(0).toModelIndex() == pageRow;
        }));
        QCOMPARE(outline->data(pageRow, GMPageOutlineModel::WordCountRole).toLongLong(), 3);
        QVERIFY(!enabledCommands().contains("undo:"));
        QCOMPARE(action("undo:")->text(), QStringLiteral("Undo"));
        QCOMPARE(action("redo:")->text(), QStringLiteral("Redo Add Word"));

        // Redo runs the steps in their first order: this key brings back the empty word, and
        // Ctrl+Y below brings back its text. Using a different key for each step covers both
        // shortcuts.
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:/"));
        QTRY_COMPARE(listedSources(), (QStringList{"house", "tree", "сад", ""}));
        press(QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:garden/"));
        QVERIFY(!enabledCommands().contains("redo:"));
        // What was redone is saved like any edit.
        QVERIFY(m_library->ctx()->save());
        QCOMPARE(page()->words().size(), 4);
    }

    // Goes from a page to a training mode and back, checking that the menu item and the add button
    // follow the selection together.
    void addWordNeedsAPage()
    {
        QVERIFY(enabledCommands().contains("showAddWordHUD:"));
        // A training mode selected gives no page.
        sidebar()->selectItem(
            QVariant::fromValue<KZManagedObject *>(m_document->gmData()->orderedPresets().value(0)));
        QTRY_COMPARE(m_controller->currentPage(), nullptr);
        QVERIFY(!enabledCommands().contains("showAddWordHUD:"));
        QVERIFY(!m_controller->toggleWordInputButton()->isEnabled());
        // The menu item opens the add-word panel over the editing tab; nothing is added yet.
        sidebar()->selectItem(QVariant::fromValue<KZManagedObject *>(page()));
        QTRY_VERIFY(m_controller->toggleWordInputButton()->isEnabled());
        // Leaves the editing tab first, so that the return to tab 0 is the shortcut's doing.
        m_controller->setMainTab(1);
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        QCOMPARE(m_controller->mainTab(), 0);
        QVERIFY(m_controller->addWordController());
        QTRY_VERIFY(m_controller->addWordController()->window()->isVisible());
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος"));
    }

    void commandsFollowTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        // Find and Add Word are enabled whatever has the focus. They come after the other commands
        // in the menu, so appending them to a row's list keeps menu order.
        const QStringList always = {"find:", "showAddWordHUD:"};
        QTest::newRow("word table, two rows selected")
            << "table"
            << "a\tb\n"
            << QStringList{"copy:", "paste:", "delete:", "selectAll:"} + always;
        // Without a tab the text has no separate source and target, so Paste is missing here
        // although the clipboard isn't empty.
        QTest::newRow("word table, text without fields")
            << "table"
            << "a b\n"
            << QStringList{"copy:", "delete:", "selectAll:"} + always;
        QTest::newRow("sidebar outline")
            << "outline" << QString() << QStringList{"cut:", "copy:", "delete:", "selectAll:"} + always;
        // Undo is enabled here because of the text typed into the field; the document has nothing
        // to undo.
        QTest::newRow("search field with its text selected")
            << "search"
            << "x" << QStringList{"undo:", "cut:", "copy:", "paste:", "delete:", "selectAll:"} + always;
        // No editing command applies to the pop-up, even with pasteable text on the clipboard and
        // two rows selected in the table.
        QTest::newRow("language pop-up") << "pop-up"
                                         << "a\tb\n"
                                         << always;
    }

    void commandsFollowTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        // An empty value leaves the clipboard as init() cleared it.
        if (!clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(clipboard);
        GMWordsTableView *table = wordList()->wordTableView();
        // Two rows are selected in every case, including those where the focus is elsewhere, so
        // differences in the result come from the focus and the clipboard and not from the
        // selection.
        table->selectionModel()->select(
            QItemSelection(table->model()->index(0, 0), table->model()->index(1, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (focus == QLatin1String("table")) {
            table->setFocus();
        } else if (focus == QLatin1String("outline")) {
            sidebar()->pageOutlineView()->setFocus();
        } else if (focus == QLatin1String("search")) {
            QLineEdit *search = wordList()->searchField();
            search->setFocus();
            // Typing gives the field something to undo, and selecting the text gives Cut, Copy and
            // Delete something to act on.
            QTest::keyClicks(search, QStringLiteral("zzz"));
            search->selectAll();
        } else {
            m_controller->sourceLanguagePopup()->setFocus();
        }
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(enabledCommands(), enabled);
        // Nothing was edited in the document: its undo stays off.
        QVERIFY(!m_undoManager->canUndo());
    }

    void copyAndPasteInTheWordTable()
    {
        GMWordsTableView *table = wordList()->wordTableView();
        table->setFocus();
        table->selectionModel()->select(
            QItemSelection(table->model()->index(1, 0), table->model()->index(2, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // With the pasteboard empty the menu offers no Paste; the key finds it offered after the copy.
        QVERIFY(!enabledCommands().contains("paste:"));
        press(QKeySequence::Copy);
        // One line per selected row, with a tab between source and target and a newline after
        // each, the last included. The table's Paste reads the same form.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("tree\tBaum\nсад\tκήπος\n"));
        press(QKeySequence::Paste);
        // Pasted words go to the end of the page and take the next numbers: "tree" becomes 4 and
        // "сад" becomes 5. The words they were copied from stay as they are.
        QCOMPARE(dump(page()),
                 QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος 4:tree/Baum 5:сад/κήπος"));
        QTRY_COMPARE(listedSources(), (QStringList{"house", "tree", "сад", "tree", "сад"}));
        QVERIFY(enabledCommands().contains("undo:"));
        QCOMPARE(action("undo:")->text(), QStringLiteral("Undo Paste"));
        // Both pasted words go in one step, because a paste counts as a single edit however many
        // lines it brings.
        choose("undo:");
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος"));
        QTRY_COMPARE(listedSources(), (QStringList{"house", "tree", "сад"}));
    }

    void deleteAndSelectAllInTheWordTable()
    {
        GMWordsTableView *table = wordList()->wordTableView();
        table->setFocus();
        press(QKeySequence::SelectAll);
        QCOMPARE(wordList()->selectedWords().size(), 3);
        choose("delete:");
        // The alert is answered by the presenter installed in initTestCase(), so the deletion is
        // already done when choose() returns. The text shows that the count covers the whole
        // selection.
        QCOMPARE(m_presenter.shown, QStringList{"Really delete 3 words?"});
        QCOMPARE(dump(page()), QString());
        QTRY_COMPARE(listedSources(), QStringList());
        // With no rows left there is nothing to select, so Select All is off until the undo below
        // restores all three words at once, with their old numbers.
        QVERIFY(!enabledCommands().contains("selectAll:"));
        press(QKeySequence::Undo);
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος"));
        QTRY_COMPARE(listedSources(), (QStringList{"house", "tree", "сад"}));
    }

    // While a cell is edited, the menu's Undo and Paste act on the text being typed.
    void aCellBeingEditedKeepsItsOwnCommands()
    {
        GMWordsTableView *table = wordList()->wordTableView();
        // The column is looked up by identifier, so the test doesn't depend on where the Target
        // column stands.
        const QModelIndex cell =
            table->model()->index(0, wordList()->wordsModel()->columnOfIdentifier("Target"));
        table->setFocus();
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *editor = qobject_cast<QTextEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The cursor is put at the end so that the letters extend "Haus" and don't land inside it
        // or replace selected text.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("es"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("Hauses"));
        QVERIFY(enabledCommands().contains("undo:"));
        // The plain title shows that this is the editor's own undo; a step of the document would
        // add its name, as in "Undo Paste".
        QCOMPARE(action("undo:")->text(), QStringLiteral("Undo"));
        choose("undo:");
        QCOMPARE(editor->toPlainText(), QStringLiteral("Haus"));
        QGuiApplication::clipboard()->setText(QStringLiteral("halle"));
        // The text has no tab, so the table wouldn't take it, but the cell editor accepts any text
        // and puts it at the cursor: "Haus" becomes "Haushalle".
        choose("paste:");
        QCOMPARE(editor->toPlainText(), QStringLiteral("Haushalle"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit, once the editor has closed, is one step of the document's.
        QTRY_COMPARE(dump(page()), QStringLiteral("1:house/Haushalle 2:tree/Baum 3:сад/κήπος"));
        QTRY_COMPARE(QApplication::focusWidget(), table);
        // One press goes straight from "Haushalle" back to "Haus". The typing and pasting inside
        // the editor leave no steps of their own in the document's history.
        press(QKeySequence::Undo);
        QCOMPARE(dump(page()), QStringLiteral("1:house/Haus 2:tree/Baum 3:сад/κήπος"));
    }

    // In the sidebar Select All takes every chapter and page, and the list shows their words.
    void selectAllInTheSidebar()
    {
        // A second chapter with its own page is needed to show that the selection crosses chapters
        // and that words from several pages are merged.
        sidebar()->createChapterWithTitle(QStringLiteral("Unit 2"));
        GMPage *second = sidebar()->createAndAddPageWithTitle(QStringLiteral("Lesson 2"));
        QVERIFY(second);
        GMWord *word = GMWord::insertNewObjectInContext(m_library->ctx());
        word->setSourceWord(QStringLiteral("river"));
        word->setTargetWord(QStringLiteral("Fluss"));
        second->addWord(word);
        sidebar()->pageOutlineView()->setFocus();
        press(QKeySequence::SelectAll);
        QStringList rows;
        for (const QModelIndex &row : sidebar()->selectedRows())
            rows.append(row.data().toString());
        QCOMPARE(rows, (QStringList{"New Page", "Unit 2", "Lesson 2"}));
        // The chapter is among the selected rows but adds no entry of its own here; the result
        // holds just the two pages, in sidebar order.
        QCOMPARE(sidebar()->selectedPages(), (QList<GMPage *>{page(), second}));
        QCOMPARE(m_controller->mainTab(), 0);
        // In the order of the words' numbers, page by page alike.
        QTRY_COMPARE(listedSources(), (QStringList{"house", "river", "tree", "сад"}));
    }

    void findGoesToTheSearchField()
    {
        // Starts on another tab, so that the shortcut has to switch to the editing tab as well as
        // move the focus.
        m_controller->setMainTab(2);
        wordList()->wordTableView()->setFocus();
        press(QKeySequence::Find);
        QCOMPARE(m_controller->mainTab(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), wordList()->searchField());
    }

    // Not a check: the Edit menu after a word was added, for the documentation, where asked for.
    void screenshot()
    {
        // Adding a word gives Undo a named step to show. The focus then returns to the table, so
        // that the picture has the table's commands and not those of the cell editor.
        QTest::mouseClick(m_controller->toggleWordInputButton(), Qt::LeftButton);
        wordList()->wordTableView()->setFocus();
        m_delegate->actions()->validate();
        QMenu *menu = editMenu();
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The result is kept until the menu is hidden, because a failing QVERIFY returns at once
        // and would leave the menu open.
        const bool saved = GMSaveScreenshotsAtScales(menu, QStringLiteral("edit-menu"));
        menu->hide();
        QVERIFY(saved);
    }
};

GM_TEST_MAIN(TestEditMenu)
#include "TestEditMenu.moc"
