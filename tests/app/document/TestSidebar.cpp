/*
 * Drives the document window's sidebar against a real library on disk and compares its state as
 * plain text. Before each test a fresh Library with two documents is built; openSidebar() opens
 * one in a window, and tests commonly wait until dump() equals kInitialOutline, because the
 * outline fills in after the window appears. A test then selects, edits, drags or pastes through
 * the outline's view and model. It checks dump() for what is shown, storedTree() for what is kept,
 * and the library's one undo manager for the steps recorded. Windows have to close before the
 * library is reopened or destroyed, as they work on its objects.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/sidebar/SidebarFunctions.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/tables/LernixOutlineView.h"
#include "kit/tables/TableViewStateFunctions.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// One entry of a literal tree that Library::addNodes() turns into stored objects. The sign of
// words decides the kind, so a page without words is 0 and still a page, and a default Node is an
// empty page.
struct Node
{
    QString title;
    int words = 0; // a page; -1 for a chapter
    QList<Node> children;
    // Read for chapters only. A closed chapter keeps its pages out of dump(), though they still
    // count in its number of words.
    bool opened = true;
    // Read for pages only. It is the mark for training, shown as "[x]" by dump(), and has nothing
    // to do with selected rows, which end in "*".
    bool selected = false;
};

// The initializer follows the order of Node's fields, so a field added or moved there has to be
// matched here and in chapter().
Node page(const QString &title, int words, bool selected = false)
{
    return {title, words, {}, true, selected};
}

// The -1 makes addNodes() build a chapter and descend into children.
Node chapter(const QString &title, QList<Node> children, bool opened = true)
{
    return {title, -1, std::move(children), opened, false};
}

// Two documents of one library on disk, so that a test can save and open it again.
struct Library
{
    // Declared before the stack and therefore destroyed after it, so the database is let go before
    // the temporary folder is deleted.
    QTemporaryDir folder;
    // Held by pointer so that reopen() can drop the whole stack and build another one on the same
    // file.
    std::unique_ptr<ModelStack> stack;
    // Lives outside the stack, so it outlasts reopen(), and open() hands it to each new context.
    // All windows on the library share it: canUndo() speaks for both documents at once.
    GMUndoManager undoManager;

    // Builds the fixture whose numbers the tests rely on. "Holiday Words" has 3 + 3 + 2 + 2 + 1 =
    // 11 words on five pages, all marked for training but Lesson 4; "Kitchen Words" has 2 + 1 = 3.
    // Tickets is stored closed, which hides Lesson 1 at first. Changing a title, count or mark
    // here changes the expected texts throughout.
    Library()
    {
        open();
        add(QStringLiteral("Holiday Words"),
            {chapter(QStringLiteral("At the Station"),
                     {chapter(QStringLiteral("Tickets"), {page(QStringLiteral("Lesson 1"), 3, true)}, false),
                      page(QStringLiteral("Lesson 2"), 3, true)}),
             chapter(QStringLiteral("In the Hotel"),
                     {page(QStringLiteral("Lesson 3"), 2, true), page(QStringLiteral("Lesson 4"), 2)}),
             page(QStringLiteral("Lesson 5"), 1, true)});
        add(QStringLiteral("Kitchen Words"),
            {chapter(QStringLiteral("Fruit"), {page(QStringLiteral("Apples"), 2, true)}),
             page(QStringLiteral("Tools"), 1, true)});
        // Puts both documents into the file and empties the undo manager, so building the fixture
        // cannot be undone by a test.
        save();
    }
    // Runs before the members are destroyed, so LernixDocument lets go of the context while the
    // stack still exists.
    ~Library() { LernixDocument::setLibraryContext(nullptr); }

    GMManagedObjectContext *ctx() const { return stack->ctx(); }
    void open()
    {
        // The file name stays the same, so a second open() finds what the first one saved.
        stack = std::make_unique<ModelStack>(folder.filePath(QStringLiteral("Glossmere.sqlite")));
        ctx()->setUndoManager(&undoManager);
        LernixDocument::setLibraryContext(ctx());
    }
    // A failed save ends the program, as no later comparison would mean anything. On success the
    // undo steps are dropped too, so whatever canUndo() reports afterwards happened after the
    // save.
    void save()
    {
        GMError error;
        if (!ctx()->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        undoManager.removeAllActions();
    }
    // Saves, then replaces the stack, so that what follows is read from the file. Object pointers
    // fetched earlier are invalid afterwards and have to be fetched again through document().
    // Windows must be closed first, which the tests do with closeAll().
    void reopen()
    {
        save();
        LernixDocument::setLibraryContext(nullptr);
        // Dropped explicitly before open(), because assigning the new stack would build it while
        // the old one still had the file open.
        stack.reset();
        open();
    }
    // Returns the first document with that title, or null. A failed fetch counts as an empty list
    // and so gives null as well.
    GMData *document(const QString &title) const
    {
        for (GMData *data : GMData::allObjectsInContext(ctx()).value_or(QList<GMData *>()))
            if (data->title() == title)
                return data;
        return nullptr;
    }

    // Adds a document with a root chapter, the given tree and one training mode, "Standard". It
    // does not save, so a test that calls it after the constructor has to save before opening the
    // document.
    void add(const QString &title, const QList<Node> &tree)
    {
        GMData *data = GMData::insertNewObjectInContext(ctx());
        data->setTitle(title);
        GMChapter *root = GMChapter::insertNewObjectInContext(ctx());
        // The paths of all descendants start with this one: the root's first child is listed as
        // "0.01" by storedTree(), and that child's second child as "0.01.02".
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        addNodes(root, tree);
        GMPreset *preset = GMPreset::insertNewObjectInContext(ctx());
        preset->setPresetName(QStringLiteral("Standard"));
        preset->setNumber(1);
        preset->setDocument(data);
        // Comes last so that the counts cover the tree just built.
        data->updateCounts();
    }
    // Depth first and in list order, so children get their places in the order written in the
    // literal. Each chapter or page is attached to its parent before anything is put into it.
    void addNodes(GMChapter *parent, const QList<Node> &nodes)
    {
        for (const Node &node : nodes) {
            // Any negative number means a chapter; opened goes to the chapter here, while selected
            // is read only in the page branch below.
            if (node.words < 0) {
                GMChapter *chapter = GMChapter::insertNewObjectInContext(ctx());
                chapter->setTitle(node.title);
                chapter->setOpened(node.opened);
                parent->addChild(chapter);
                addNodes(chapter, node.children);
                continue;
            }
            GMPage *page = GMPage::insertNewObjectInContext(ctx());
            page->setTitle(node.title);
            page->setSelected(node.selected);
            parent->addChild(page);
            // Words are numbered from 1. Lesson 1 with three words gets "Lesson 1 word 1" to
            // "Lesson 1 word 3", with "Lesson 1 Wort 1" and so on as targets. Every word in the
            // fixture therefore names its page, which lets the tests see where a word came from
            // after a move or copy.
            for (int w = 0; w < node.words; ++w) {
                GMWord *word = GMWord::insertNewObjectInContext(ctx());
                word->setSourceWord(QStringLiteral("%1 word %2").arg(node.title).arg(w + 1));
                word->setTargetWord(QStringLiteral("%1 Wort %2").arg(node.title).arg(w + 1));
                page->addWord(word);
            }
        }
    }
};

// Answers an alert at once instead of showing it, so a deletion that asks first has run to its end
// when the call returns. Tests set answer beforehand and read shown afterwards.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        // Noted before the completion runs, so the text is there even if the completion leads to
        // another alert.
        shown.append(alert.informativeText);
        if (completion)
            completion(answer);
    }
    // The informative texts in the order they came; init() empties the list, so it holds one
    // test's alerts. An empty list proves that nothing was asked.
    QStringList shown;
    // For deletions the first button confirms and the second cancels. init() sets it back to the
    // first, so only tests that want to cancel need to change it.
    int answer = GMAlertFirstButtonReturn;
};

// A document with plain pointers to its window controller and sidebar. Both stay null when the
// controller could not be made, and neither may be used once closeAll() has run.
struct Window
{
    std::unique_ptr<LernixDocument> document;
    GMMainWindowController *controller = nullptr;
    GMPageOutlineController *sidebar = nullptr;
};

// The outline as the user sees it: one line per shown row, indented by depth; pages with their
// training mark and number of words; selected rows end in "*".
QString dump(GMPageOutlineController *sidebar)
{
    QStringList lines;
    for (const QModelIndex &row : sidebar->visibleRows()) {
        // Counts the parents up to the invisible root: Lesson 2 lies under "At the Station" under
        // "Vocabulary", so its depth is 2 and its line starts with four spaces.
        int depth = 0;
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
            ++depth;
        QString line = QString(depth * 2, QLatin1Char(' '));
        const auto kind = GMPageOutlineModel::kindOf(row);
        if (kind == GMPageOutlineModel::Kind::Page)
            line += row.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("[x] ")
                                                                        : QStringLiteral("[ ] ");
        // The display text may run over several lines; the first one is the title. rowOf() cuts it
        // the same way, so titles match in both.
        line += row.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0);
        // Group rows, history views and training modes have no number of words, so their lines end
        // with the title.
        if (kind == GMPageOutlineModel::Kind::Page || kind == GMPageOutlineModel::Kind::Chapter)
            line += QStringLiteral(" (%1)").arg(row.data(GMPageOutlineModel::WordCountRole).toLongLong());
        // Asks for this row's own state: a page of a selected chapter gets no star unless its row
        // is selected too.
        if (sidebar->pageOutlineView()->selectionModel()->isSelected(row))
            line += QStringLiteral(" *");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// Keeps the order of the list, so a comparison also checks the order of the pages. An empty list
// gives an empty string.
QString titles(const QList<GMPage *> &pages)
{
    QStringList result;
    for (const GMPage *page : pages)
        result.append(page->title());
    return result.join(QStringLiteral(", "));
}

// What the document stores of its tree: path, title and the words of each page.
QString storedTree(const GMData *data)
{
    QStringList lines;
    // The root itself is left out. Each chapter is followed by what it holds, so the lines read
    // like the tree from top to bottom, closed chapters included.
    for (const GMSource *node : data->rootChapter()->allDescendants()) {
        QString line = node->hierarchyPath() + QLatin1Char(' ') + node->title();
        // Only pages carry words: a chapter's line ends with its title, while a page reads "0.03
        // Lesson 5: Lesson 5 word 1".
        if (const auto *page = dynamic_cast<const GMPage *>(node)) {
            QStringList words;
            for (const GMWord *word : page->orderedWords())
                words.append(word->sourceWord());
            line += QStringLiteral(": ") + words.join(QStringLiteral(", "));
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// What dump() gives for "Holiday Words" right after opening. Tickets is closed, so Lesson 1 has no
// line, yet its 3 words are in the counts: 3 for Tickets and 3 + 3 = 6 for "At the Station". The
// star is on the first row under "Vocabulary".
const QString kInitialOutline = QStringLiteral("Vocabulary\n"
                                               "  At the Station (6) *\n"
                                               "    Tickets (3)\n"
                                               "    [x] Lesson 2 (3)\n"
                                               "  In the Hotel (4)\n"
                                               "    [x] Lesson 3 (2)\n"
                                               "    [ ] Lesson 4 (2)\n"
                                               "  [x] Lesson 5 (1)\n"
                                               "History\n"
                                               "  Last Tests\n"
                                               "  Last Days\n"
                                               "  Last Weeks\n"
                                               "  Last Months\n"
                                               "Training Modes\n"
                                               "  Standard");

} // namespace

// The sidebar of the document window: its outline, what its selection shows, and editing,
// copying and dragging chapters and pages, each one undo step.
class TestSidebar : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // Windows opened by openSidebar(), the latest at the back, which is why tests reach their
    // controller through back().
    std::vector<Window> m_windows;
    // Registered as the shared presenter between init() and cleanup(), so it takes the alerts of
    // every window.
    AnsweringPresenter m_presenter;

    // Opens a stored document by its URI and shows its window. A document that cannot be found or
    // read only gives a warning here; the test then fails at its own checks.
    Window openWindow(const QString &title = QStringLiteral("Holiday Words"))
    {
        Window window;
        window.document = std::make_unique<LernixDocument>();
        window.document->setAutosaveDelay(0);
        GMError error;
        GMData *data = m_library->document(title);
        if (!data ||
            !window.document->readFromURL(data->objectID().URIRepresentation(), kLernixNativeType, &error))
            qWarning("open: %s", qPrintable(error.description()));
        // Needed for each window, since cleanup() clears the factory again, and needed before
        // makeWindowControllers(), which has to find it.
        GMMainWindowController::registerWindowControllerFactory();
        window.document->makeWindowControllers();
        // Drops what opening may have recorded, so canUndo() tells only of the test's own actions.
        // As the manager is shared, opening a second window also forgets steps made in the first:
        // open all windows before editing.
        m_library->undoManager.removeAllActions();
        window.controller = qobject_cast<GMMainWindowController *>(window.document->mainWindowController());
        // Null when there is no controller or when its outline controller is of another class.
        window.sidebar =
            window.controller
                ? qobject_cast<GMPageOutlineController *>(window.controller->pageOutlineController())
                : nullptr;
        if (window.controller)
            window.controller->showWindow();
        return window;
    }
    // Opens the document and waits for the outline's first expansion.
    GMPageOutlineController *openSidebar(const QString &title = QStringLiteral("Holiday Words"))
    {
        m_windows.push_back(openWindow(title));
        GMPageOutlineController *sidebar = m_windows.back().sidebar;
        // Before its first expansion the outline has just the three group rows, Vocabulary,
        // History and Training Modes, so more than three means it has expanded. The result is
        // ignored on purpose: after five seconds the test goes on and its own comparison reports
        // the difference.
        if (sidebar)
            (void)QTest::qWaitFor([sidebar] { return sidebar->visibleRows().size() > 3; }, 5000);
        return sidebar;
    }
    // Looks through the words of one document and returns null if none matches, so callers check
    // the result before using it.
    static GMWord *wordWithSource(const GMData *data, const QString &source)
    {
        for (GMWord *word : data->allWords())
            if (word->sourceWord() == source)
                return word;
        return nullptr;
    }
    // Sorted, so that two sets of words can be compared whatever order the word list shows them
    // in.
    static QStringList sortedSources(const QList<GMWord *> &words)
    {
        QStringList sources;
        for (const GMWord *word : words)
            sources.append(word->sourceWord());
        sources.sort();
        return sources;
    }
    // The title has to belong to a page whose row is shown. The cast is unchecked, so the title of
    // a chapter would give a wrong pointer.
    GMPage *pageOf(GMPageOutlineController *sidebar, const QString &title) const
    {
        return static_cast<GMPage *>(GMPageOutlineModel::objectOf(rowOf(sidebar, title)));
    }
    // The URIs of the page's words, as this document's drags and copies write them.
    static QStringList wordURIs(const GMPage *page)
    {
        QStringList uris;
        for (const GMWord *word : page->orderedWords())
            uris.append(word->objectID().URIRepresentation().toString());
        return uris;
    }
    // Keeps the page's own order, which is how the tests see that pasted or dropped words are
    // appended and not mixed in.
    static QString wordTexts(const GMPage *page)
    {
        QStringList result;
        for (const GMWord *word : page->orderedWords())
            result.append(word->sourceWord());
        return result.join(QStringLiteral(", "));
    }
    // Finds shown rows only: Lesson 1 gives an invalid index as long as Tickets is closed. With
    // equal titles the topmost row wins. The index is not persistent, so look it up again after
    // anything that may rebuild the rows.
    QModelIndex rowOf(GMPageOutlineController *sidebar, const QString &title) const
    {
        for (const QModelIndex &row : sidebar->visibleRows())
            if (row.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0) == title)
                return row;
        return {};
    }
    // Selects rows one after another, as clicks would, with the last one ending up current. That
    // order matters where the row chosen last decides what the window shows. All rows have to be
    // visible already.
    void select(GMPageOutlineController *sidebar, const QStringList &rows)
    {
        QItemSelectionModel *selection = sidebar->pageOutlineView()->selectionModel();
        bool first = true;
        for (const QString &title : rows) {
            const QModelIndex row = rowOf(sidebar, title);
            // Inside a helper this returns from the helper only. The test is marked as failed but
            // runs on with an incomplete selection.
            QVERIFY2(row.isValid(), qPrintable(title));
            // The first row replaces the old selection and the others extend it, so the result
            // does not depend on what was selected before. An empty list would leave the old
            // selection as it is.
            selection->setCurrentIndex(row, first ? QItemSelectionModel::ClearAndSelect
                                                  : QItemSelectionModel::Select);
            first = false;
        }
    }
    // The window is closed while its document still exists, then the document goes. Sidebar
    // pointers held by a test are invalid afterwards. Calling it twice does no harm, since the
    // list is empty the second time; cleanup() relies on that.
    void closeAll()
    {
        for (Window &window : m_windows) {
            if (window.controller)
                window.controller->window()->close();
            window.document.reset();
        }
        m_windows.clear();
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so no row sees
    // changes made by another.
    void init()
    {
        m_library = std::make_unique<Library>();
        m_presenter.shown.clear();
        m_presenter.answer = GMAlertFirstButtonReturn;
        GMAlertPresenter::setShared(&m_presenter);
    }

    // Also runs after a failed test. Windows go first, then the library they work on, and last the
    // hooks shared by the whole program, so nothing of this test reaches the next one.
    void cleanup()
    {
        closeAll();
        m_library.reset();
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setWindowControllerFactory({});
        // A test's opener refers to that test's local variables, so it must not stay registered
        // after the test.
        GMPageOutlineController::setCSVImportOpener({});
    }

    // Chapters copied in a library since closed are no drag source of a later one: a drop of
    // the document's own chapters then moves nothing (and reads nothing freed).
    void copiedChaptersOfAClosedLibraryAreNoDragSource()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        select(sidebar, {QStringLiteral("In the Hotel")});
        sidebar->pageOutlineView()->copy(); // a copy leaves the list of dragged chapters filled
        closeAll();
        // Must be reset before the new one is made. A plain assignment would build the new library
        // first and destroy the old one afterwards, and the old destructor would then take the
        // library context away from LernixDocument again.
        m_library.reset();
        m_library = std::make_unique<Library>();
        sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        QMimeData data;
        // Claims to be a drag of the document's own chapters but names none, so the drop has only
        // a remembered list of dragged chapters to draw on.
        data.setData(selfSourcesType(sidebar->document()), archivedStrings({}));
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        const QModelIndex target = rowOf(sidebar, QStringLiteral("Vocabulary"));
        // Asked first, as a view does during a drag. Neither result is checked, because what
        // counts is that both calls leave the outline as it was.
        model->canDropMimeData(&data, Qt::MoveAction, 0, 0, target);
        model->dropMimeData(&data, Qt::MoveAction, 0, 0, target);
        QCOMPARE(dump(sidebar), kInitialOutline);
    }

    void showsTheTreeAndSelectsTheFirstRow()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QVERIFY(sidebar);
        // The outline view has to sit in the place the window keeps for its sidebar, not merely
        // exist.
        QCOMPARE(m_windows.back().controller->sidebarPlace()->findChild<LernixOutlineView *>(),
                 sidebar->pageOutlineView());
        // Chapters open as they were left; the first row under "Vocabulary" is selected.
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        // One selected chapter stands for all pages below it, including Lesson 1 inside the closed
        // Tickets.
        QCOMPARE(titles(sidebar->selectedPages()), QStringLiteral("Lesson 1, Lesson 2"));
        // Of the two pages the selected chapter stands for, the last one is the current page.
        QCOMPARE(sidebar->currentPage()->title(), QStringLiteral("Lesson 2"));
        QCOMPARE(titles(sidebar->allPages()),
                 QStringLiteral("Lesson 1, Lesson 2, Lesson 3, Lesson 4, Lesson 5"));
        // The window reports the selected row, here the one chapter, and not the two pages it
        // stands for.
        QCOMPARE(m_windows.back().controller->selectedItems().size(), 1);
        // Rows differ in height by kind: 70 for a training mode, 20 for a page.
        QCOMPARE(rowOf(sidebar, QStringLiteral("Standard")).data(Qt::SizeHintRole).toSize().height(), 70);
        QCOMPARE(rowOf(sidebar, QStringLiteral("Lesson 2")).data(Qt::SizeHintRole).toSize().height(), 20);
    }

    void anEmptyDocumentSelectsNothing()
    {
        m_library->add(QStringLiteral("Empty"), {});
        // The constructor saved before this document existed, so it needs a save of its own.
        m_library->save();
        // Opening waits for the first expansion, which shows the history's four rows.
        GMPageOutlineController *sidebar = openSidebar(QStringLiteral("Empty"));
        // "History" directly after "Vocabulary" shows that the empty root has no rows. With no row
        // under "Vocabulary" there is also nothing to select first.
        QCOMPARE(dump(sidebar).section(QLatin1Char('\n'), 0, 1), QStringLiteral("Vocabulary\nHistory"));
        QVERIFY(sidebar->selectedPages().isEmpty());
        QCOMPARE(sidebar->currentPage(), nullptr);
    }

    // The columns are the rows to select in order, the pages the sidebar then reports, the
    // window's tab and the items the window reports.
    void theSelectionDecidesWhatTheWindowShows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("pages");
        // As the rows below show, tab 0 goes with chapters and pages, 1 with a training mode and 2
        // with a history view.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("reported");
        // Selected out of order and with a chapter that holds both pages: each page is still
        // reported once, and everything comes in the order of the tree.
        QTest::newRow("two pages and their chapter")
            << QStringList{"Lesson 3", "In the Hotel", "Lesson 4"} << "Lesson 3, Lesson 4" << 0
            << "In the Hotel, Lesson 3, Lesson 4";
        // The group row is chosen last and becomes current, yet neither the tab nor the reported
        // items follow it.
        QTest::newRow("a group row changes nothing")
            << QStringList{"Lesson 5", "History"} << "Lesson 5" << 0 << "Lesson 5";
        QTest::newRow("a history view beside pages keeps the pages")
            << QStringList{"Lesson 5", "Last Weeks"} << "Lesson 5" << 0 << "Lesson 5";
        // Without a page beside it the history view does take over: no pages, and the window turns
        // to tab 2. In the row above, Lesson 5 prevents that.
        QTest::newRow("a history view alone") << QStringList{"Last Weeks"} << "" << 2 << "Last Weeks";
        // Unlike a history view, a training mode wins over the page for the tab and the reported
        // item, while the sidebar still keeps Lesson 4 as its page.
        QTest::newRow("a page, then a training mode")
            << QStringList{"Lesson 4", "Standard"} << "Lesson 4" << 1 << "Standard";
    }

    void theSelectionDecidesWhatTheWindowShows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, pages);
        QFETCH(int, tab);
        QFETCH(QString, reported);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        select(sidebar, rows);
        QCOMPARE(titles(sidebar->selectedPages()), pages);
        GMMainWindowController *window = m_windows.back().controller;
        QCOMPARE(window->mainTab(), tab);
        QStringList shown;
        // An item holds either a managed object or, for a history view, something that reads as
        // text. For other contents value() gives a null pointer, both casts fail and the text is
        // used.
        for (const QVariant &item : window->selectedItems()) {
            if (auto *source = dynamic_cast<GMSource *>(item.value<KZManagedObject *>()))
                shown.append(source->title());
            else if (auto *preset = dynamic_cast<GMPreset *>(item.value<KZManagedObject *>()))
                shown.append(preset->presetName());
            else
                shown.append(item.toString());
        }
        QCOMPARE(shown.join(QStringLiteral(", ")), reported);
        // The word list lists the sidebar's pages, whichever row was chosen last.
        QStringList listed;
        // The expected words come from the sidebar's own pages, so the check also holds for a
        // history view alone, where both lists are empty.
        for (const GMPage *page : sidebar->selectedPages())
            for (const GMWord *word : page->orderedWords())
                listed.append(word->sourceWord());
        listed.sort();
        QCOMPARE(sortedSources(window->wordsController()->words()), listed);
        // Choosing the row of a training mode also makes it the one the document trains with.
        if (tab == 1)
            QCOMPARE(sidebar->data()->selectedPreset()->presetName(), QStringLiteral("Standard"));
        // Choosing rows is no edit.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    // The columns are the title to continue from, the titles already in use and the title
    // expected.
    void newPageTitles_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "Lesson 9" << QStringList() << "Lesson 10";
        QTest::newRow("number without space") << "Lesson9" << QStringList() << "Lesson10";
        QTest::newRow("no number") << "Unit" << QStringList() << "Unit 2";
        // Counting goes on until a title is free: Unit 2 leads to Unit 3, which is taken, so the
        // result is Unit 4.
        QTest::newRow("taken titles are skipped") << "Unit 2" << QStringList{"Unit 3"} << "Unit 4";
        QTest::newRow("only a number") << "12" << QStringList() << "13";
        // The number is read as a value, not as digits to keep: 007 is 7, and the next one is
        // written as plain 8.
        QTest::newRow("leading zeros") << "Lesson 007" << QStringList() << "Lesson 8";
        // Spaces at the end are reduced to the one space before the number, so the result has no
        // gap of several spaces.
        QTest::newRow("trailing spaces shrink") << "Unit   " << QStringList() << "Unit 2";
        QTest::newRow("spaces before a number shrink") << "Unit   4" << QStringList() << "Unit 5";
        // A title without a number counts as the first of its kind and is followed by 2. With no
        // text before it, the number stands alone without a space.
        QTest::newRow("empty") << "" << QStringList() << "2";
        // The Arabic-Indic digit three is understood as 3, but the new number is written with the
        // digits 0 to 9.
        QTest::newRow("other scripts") << "Урок ٣" << QStringList() << "Урок 4";
        // A number that does not fit is treated like the largest 32-bit int, 2147483647. The
        // expected title is one more, so the sum has to be made in a wider type.
        QTest::newRow("a number too long")
            << "Lesson 99999999999999999999" << QStringList() << "Lesson 2147483648";
    }

    void newPageTitles()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        // The function asks through this callback whether a title is taken, so the rule can be
        // tested without any document.
        QCOMPARE(titleForNewPageAfter(model, [&](const QString &title) { return taken.contains(title); }),
                 expected);
    }

    // The columns are the row selected beforehand, whether a chapter or a page is added, the title
    // expected and the parent it should land in; "root" stands for the top level.
    void addingLandsWhereTheUserIs_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("chapter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("parent");
        // The chapter stands for two pages, so no single title can be continued and the general
        // title is used. Its number is 6 in a document of five pages.
        QTest::newRow("page in an open chapter") << "In the Hotel" << false << "Page 6"
                                                 << "In the Hotel";
        // One selected page gives its title as the model: Lesson 3 leads to Lesson 4 and Lesson 5,
        // both taken, and so to Lesson 6.
        QTest::newRow("page beside a page") << "Lesson 3" << false << "Lesson 6"
                                            << "In the Hotel";
        // The closed chapter's one page is the model of the title.
        QTest::newRow("page beside a closed chapter") << "Tickets" << false << "Lesson 6"
                                                      << "At the Station";
        QTest::newRow("page with two pages selected") << "At the Station" << false << "Page 6"
                                                      << "At the Station";
        // A training mode lies in no chapter, so the page goes to the top level, and with no page
        // selected it gets the general title.
        QTest::newRow("page with a training mode") << "Standard" << false << "Page 6"
                                                   << "root";
        // The title stays empty for chapters, as their number depends on how many the program has
        // made before; the test checks only how it begins.
        QTest::newRow("chapter beside a chapter") << "In the Hotel" << true << ""
                                                  << "root";
        QTest::newRow("chapter beside a top page") << "Lesson 5" << true << ""
                                                   << "root";
        // Tickets lies inside "At the Station", so the new chapter joins it there and not at the
        // top level.
        QTest::newRow("chapter beside an inner chapter") << "Tickets" << true << ""
                                                         << "At the Station";
    }

    // A new page goes to the end of the open chapter the user is in, a new chapter to the end of
    // that chapter's level; it is selected, shown on the editing tab, and one undo takes it away.
    void addingLandsWhereTheUserIs()
    {
        QFETCH(QString, selected);
        QFETCH(bool, chapter);
        QFETCH(QString, title);
        QFETCH(QString, parent);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        select(sidebar, {selected});
        const QString before = storedTree(sidebar->data());
        GMSource *added = nullptr;
        if (chapter) {
            sidebar->addChapter();
            // The new chapter is taken from the selection, which checks at the same time that
            // adding selects it. Without a selection value(0) is an invalid index.
            added = dynamic_cast<GMSource *>(GMPageOutlineModel::objectOf(
                sidebar->pageOutlineView()->selectionModel()->selectedIndexes().value(0)));
            QVERIFY(added);
            QVERIFY(added->title().startsWith(QStringLiteral("Chapter ")));
        } else {
            // A page is returned directly, so that it is selected is checked separately below.
            added = sidebar->createAndAddPageWithDefaultTitle();
            QVERIFY(added);
            QCOMPARE(added->title(), title);
            QCOMPARE(titles(sidebar->selectedPages()), title);
        }
        // The new object has its permanent ID right away, without the test saving the library.
        QVERIFY(!added->objectID().isTemporaryID());
        QCOMPARE(added->parent() == sidebar->data()->rootChapter() ? QStringLiteral("root")
                                                                   : added->parent()->title(),
                 parent);
        // Together with the parent check this fixes the place: the new object comes after
        // everything its parent already held.
        QCOMPARE(added->parent()->orderedChildren().last(), added);
        QCOMPARE(m_windows.back().controller->mainTab(), 0);
        const QString addedTitle = added->title();
        // The (0) shows an object without words and the star a selected row. That its row is
        // visible at all means its parent is open.
        QVERIFY(dump(sidebar).contains(addedTitle + QStringLiteral(" (0) *")));
        m_library->undoManager.undo();
        // The stored tree is back at once, while the outline follows a moment later. That is why
        // the checks of the rows below wait.
        QCOMPARE(storedTree(sidebar->data()), before);
        QTRY_VERIFY(!dump(sidebar).contains(addedTitle));
        QTRY_VERIFY(!sidebar->outlineModel()->indexOfObject(added).isValid());
        QVERIFY(!sidebar->selectedPages().contains(added));
    }

    // Changes made elsewhere (the word list, an import, another window on the library) reach
    // the outline: a renamed page refreshes its row, a page added or removed rebuilds the rows,
    // and changes of words or of another document rebuild nothing.
    void followsChangesMadeElsewhere()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        // The two signals tell the kinds of update apart: a reset rebuilds all rows, dataChanged
        // only repaints existing ones.
        QSignalSpy resets(sidebar->outlineModel(), &QAbstractItemModel::modelReset);
        QSignalSpy refreshes(sidebar->outlineModel(), &QAbstractItemModel::dataChanged);
        auto *lesson3 =
            static_cast<GMPage *>(GMPageOutlineModel::objectOf(rowOf(sidebar, QStringLiteral("Lesson 3"))));
        // A word's text is not shown in the outline, and the page added next belongs to another
        // document. Neither may cause a signal here.
        lesson3->orderedWords().first()->setSourceWord(QStringLiteral("changed"));
        m_library->document(QStringLiteral("Kitchen Words"))
            ->rootChapter()
            ->addChild(GMPage::insertNewObjectInContext(m_library->ctx()));
        // Updates arrive after the change, so a count of zero means something only once the event
        // loop has run for a while.
        QTest::qWait(50);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(refreshes.count(), 0);
        lesson3->setTitle(QStringLiteral("Breakfast"));
        // One renamed page gives one dataChanged; the reset count below shows that the rows were
        // not rebuilt for it.
        QTRY_COMPARE(refreshes.count(), 1);
        QCOMPARE(resets.count(), 0);
        QVERIFY(dump(sidebar).contains(QStringLiteral("    [x] Breakfast (2)")));
        GMPage *added = GMPage::insertNewObjectInContext(m_library->ctx());
        added->setTitle(QStringLiteral("Dinner"));
        // The page becomes part of this document only here. Its title was set before, so the rows
        // can show it as soon as they are rebuilt.
        lesson3->parent()->addChild(added);
        QTRY_VERIFY(dump(sidebar).contains(QStringLiteral("    [ ] Dinner (0)")));
        // The rows come back as they were: the chapter stays selected and open.
        QVERIFY(dump(sidebar).contains(QStringLiteral("  At the Station (6) *")));
        // The page and its object are gone from here on, so lesson3 must not be used again.
        lesson3->deleteWithDescendants();
        QTRY_VERIFY(!dump(sidebar).contains(QStringLiteral("Breakfast")));
    }

    void chaptersAreNumberedForTheWholeProgram()
    {
        GMPageOutlineController *first = openSidebar();
        GMPageOutlineController *second = openSidebar(QStringLiteral("Kitchen Words"));
        // Adds a chapter and reads its title from the selected row, which relies on a new chapter
        // being selected.
        const auto addedTitle = [](GMPageOutlineController *sidebar) {
            sidebar->addChapter();
            return GMPageOutlineModel::objectOf(
                       sidebar->pageOutlineView()->selectionModel()->selectedIndexes().value(0))
                ->value(QStringLiteral("title"))
                .toString();
        };
        const QString one = addedTitle(first);
        const QString two = addedTitle(second);
        // The first number depends on the tests that ran before in the same program, so only the
        // step between the two windows is compared. If the first is "Chapter 5", the second has to
        // be "Chapter 6".
        const qint64 n = one.section(QLatin1Char(' '), 1).toLongLong();
        // Text that is no number is read as 0, so this also proves that the title really had a
        // number.
        QVERIFY(n >= 1);
        QCOMPARE(two, QStringLiteral("Chapter %1").arg(n + 1));
    }

    void renamingIsOneUndoStep()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        // Goes through the model with the edit role, the same way an editor in the row hands over
        // its text.
        QVERIFY(model->setData(rowOf(sidebar, QStringLiteral("Lesson 4")), QStringLiteral("Rooms"),
                               Qt::EditRole));
        // Training modes are not renamed in the outline: the model refuses the text, and the flags
        // below keep a view from opening an editor at all.
        QVERIFY(!model->setData(rowOf(sidebar, QStringLiteral("Standard")), QStringLiteral("Other"),
                                Qt::EditRole));
        QVERIFY(!(model->flags(rowOf(sidebar, QStringLiteral("Standard"))) & Qt::ItemIsEditable));
        QCOMPARE(rowOf(sidebar, QStringLiteral("Rooms")).isValid(), true);
        QCOMPARE(m_library->undoManager.undoActionName(), QStringLiteral("Rename"));
        m_library->undoManager.undo();
        QTRY_VERIFY(rowOf(sidebar, QStringLiteral("Lesson 4")).isValid());
        // One undo has brought the old title back and nothing is left to undo, so the rename
        // recorded a single step.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    void theTrainingMarkIsAnnouncedOnce()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        int announced = 0;
        QObject owner;
        GMNotificationCenter::defaultCenter().addObserver(&owner, kGMNotificationDidChangeSelectedPages,
                                                          nullptr,
                                                          [&](const GMNotification &) { ++announced; });
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        // Both marks are set without returning to the event loop, so that their announcements can
        // be joined.
        QVERIFY(model->setData(rowOf(sidebar, QStringLiteral("Lesson 4")), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(
            model->setData(rowOf(sidebar, QStringLiteral("Lesson 5")), Qt::Unchecked, Qt::CheckStateRole));
        // Still nothing: the announcement is sent later from the event loop and not from within
        // setData(), which is what lets two changes share one.
        QCOMPARE(announced, 0);
        QTRY_COMPARE(announced, 1);
        // Starting from lessons 1, 2, 3 and 5, Lesson 4 was added and Lesson 5 taken away.
        QCOMPARE(titles(sidebar->data()->selectedPages()),
                 QStringLiteral("Lesson 1, Lesson 2, Lesson 3, Lesson 4"));
    }

    // The columns are the selected rows, the row clicked with the menu, the two item titles,
    // whether the pages can be selected for training, and the line at the top of the menu. An
    // empty last column means that line is hidden.
    void contextMenuTitles_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("selectEnabled");
        QTest::addColumn<QString>("clickedItems");
        // The chapter counts as one thing to remove but as two pages to mark. Lesson 3 is among
        // the two although it is marked already.
        QTest::newRow("one chapter") << QStringList{"In the Hotel"} << "In the Hotel"
                                     << "Remove “In the Hotel”"
                                     << "Select 2 lessons for training" << true
                                     << "You clicked on: “In the Hotel”";
        // The clicked row belongs to the selection, so the menu speaks of all three rows.
        QTest::newRow("three rows") << QStringList{"Lesson 3", "Lesson 4", "Lesson 5"} << "Lesson 4"
                                    << "Remove 3 lessons/chapters"
                                    << "Select 3 lessons for training" << true << "You clicked on 3 items!";
        // A click outside the selection concerns the clicked row alone; the two selected pages are
        // not counted.
        QTest::newRow("a page outside the selection")
            << QStringList{"Lesson 3", "Lesson 4"} << "Lesson 5"
            << "Remove “Lesson 5”"
            << "Select 1 lesson for training" << true << "You clicked on: “Lesson 5”";
        QTest::newRow("a training mode") << QStringList{"Lesson 3"} << "Standard"
                                         << "Remove “Standard”"
                                         << "Select 0 lessons for training" << false << "";
        // Without a clicked row, removing falls back to the selection, while marking for training
        // does not and has no pages to work on.
        QTest::newRow("no clicked row") << QStringList{"Lesson 3", "Lesson 4"} << ""
                                        << "Remove 2 lessons/chapters"
                                        << "Select 0 lessons for training" << false << "";
    }

    void contextMenuTitles()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, clicked);
        QFETCH(QString, remove);
        QFETCH(QString, select);
        QFETCH(bool, selectEnabled);
        QFETCH(QString, clickedItems);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        // Written with this-> because the fetched column select hides the method of the same name.
        this->select(sidebar, selected);
        // -1 stands for no clicked row. Otherwise the row number has to be taken after selecting,
        // for the rows as they are shown now.
        sidebar->setClickedRow(clicked.isEmpty() ? -1 : sidebar->rowForIndex(rowOf(sidebar, clicked)));
        QMenu *menu = sidebar->structureActionMenu();
        QAction *removeItem = menu->findChild<QAction *>(QStringLiteral("deletePage"));
        QAction *selectItem = menu->findChild<QAction *>(QStringLiteral("selectPages"));
        QVERIFY(removeItem && selectItem);
        // Validating also sets the item's title for the present click, so it has to run before the
        // title is compared. The same goes for the other item.
        QVERIFY(sidebar->validateMenuItem(removeItem));
        QCOMPARE(removeItem->text(), remove);
        QCOMPARE(sidebar->validateMenuItem(selectItem), selectEnabled);
        QCOMPARE(selectItem->text(), select);
        // What happens just before the menu opens: it puts the validated state on the items and
        // fills in the line at the top.
        sidebar->menuNeedsUpdate(menu);
        QCOMPARE(selectItem->isEnabled(), selectEnabled);
        QAction *first = menu->actions().first();
        QCOMPARE(first->isVisible() ? first->text() : QString(), clickedItems);
        QCOMPARE(first->isEnabled(), !clickedItems.isEmpty());
        // True for the row with Lesson 3 and Lesson 4 selected and Lesson 5 clicked. Only Lesson 5
        // loses its mark; Lesson 3 keeps it despite being selected.
        if (clicked == QLatin1String("Lesson 5")) {
            // Only the clicked page changes.
            sidebar->selectOrDeselectPages(false);
            QCOMPARE(titles(sidebar->data()->selectedPages()),
                     QStringLiteral("Lesson 1, Lesson 2, Lesson 3"));
        }
    }

    // A deleted chapter takes its pages and words along: the outline, the selected pages, the
    // document's counts and its pages for training no longer have them, also after saving; one
    // undo brings everything back.
    void deletingRemovesTheSubtreeEverywhere()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        select(sidebar, {QStringLiteral("At the Station"), QStringLiteral("Lesson 5")});
        QCOMPARE(titles(sidebar->selectedPages()), QStringLiteral("Lesson 1, Lesson 2, Lesson 5"));
        // First the cancelled way: the question is asked, but the 11 words stay.
        m_presenter.answer = GMAlertSecondButtonReturn;
        sidebar->pageOutlineView()->deleteSelection();
        // Counts the selected rows, one chapter and one page, not the three pages that would go.
        QCOMPARE(m_presenter.shown, QStringList{QStringLiteral("Really delete 2 items?")});
        QCOMPARE(sidebar->data()->words(), 11);
        m_presenter.answer = GMAlertFirstButtonReturn;
        sidebar->pageOutlineView()->deleteSelection();
        GMData *data = sidebar->data();
        // Only the first five lines are compared; "History" right after Lesson 4 shows that Lesson
        // 5 is gone from the top level.
        QCOMPARE(dump(sidebar).section(QLatin1Char('\n'), 0, 4), QStringLiteral("Vocabulary\n"
                                                                                "  In the Hotel (4)\n"
                                                                                "    [x] Lesson 3 (2)\n"
                                                                                "    [ ] Lesson 4 (2)\n"
                                                                                "History"));
        QVERIFY(sidebar->selectedPages().isEmpty());
        // 11 words less the 6 of the chapter and the 1 of Lesson 5. The next line counts the words
        // themselves, so the stored number and the real one have to agree.
        QCOMPARE(data->words(), 4);
        QCOMPARE(data->allWords().size(), 4);
        QCOMPARE(titles(data->allPages()), QStringLiteral("Lesson 3, Lesson 4"));
        QCOMPARE(titles(data->selectedPages()), QStringLiteral("Lesson 3"));
        // Lesson 3 is the only marked page left, and it has two words.
        QCOMPARE(data->countOfWordsSelected(), 2);
        QCOMPARE(m_library->undoManager.undoActionName(), QStringLiteral("Delete"));
        m_library->undoManager.undo();
        QCOMPARE(data->words(), 11);
        QCOMPARE(titles(data->selectedPages()), QStringLiteral("Lesson 1, Lesson 2, Lesson 3, Lesson 5"));
        QTRY_VERIFY(rowOf(sidebar, QStringLiteral("Lesson 5")).isValid());
        // The redo deletes again, so what gets saved below is a deletion that has gone through
        // undo and redo.
        m_library->undoManager.redo();
        closeAll();
        m_library->reopen();
        // Fetched again, because data belongs to the stack that reopen() has just dropped.
        GMData *stored = m_library->document(QStringLiteral("Holiday Words"));
        QCOMPARE(stored->words(), 4);
        QCOMPARE(titles(stored->allPages()), QStringLiteral("Lesson 3, Lesson 4"));
        // Looks through the whole library for words without a page: a deletion that only detached
        // the words would leave them behind here, unseen by the document's own lists.
        QCOMPARE(GMWord::countOfObjectsInContext(m_library->ctx(), GMPredicate::format("page == nil")), 0);
    }

    // Revealing words opens the closed chapters their pages lie in, selects those pages in the
    // sidebar and the words in the list.
    void revealingWordsSelectsTheirPages()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMMainWindowController *window = m_windows.back().controller;
        GMWordsController *list = window->wordsController();
        QVERIFY(list);
        // Starts away from the word list, so the check for tab 0 below proves that revealing turns
        // to it.
        window->setMainTab(2);
        // One word lies on a page hidden in the closed Tickets, the other on a page at the top
        // level. Together they need a chapter opened and a selection across two levels.
        const QList<GMWord *> revealed = {wordWithSource(sidebar->data(), QStringLiteral("Lesson 1 word 2")),
                                          wordWithSource(sidebar->data(), QStringLiteral("Lesson 5 word 1"))};
        QVERIFY(revealed.first() && revealed.last());
        list->revealWordsInPages(revealed);
        QCOMPARE(window->mainTab(), 0);
        // Tickets now shows its page, the chapter selected before has lost its star, and just the
        // two pages are selected.
        QCOMPARE(dump(sidebar).section(QLatin1Char('\n'), 0, 8), QStringLiteral("Vocabulary\n"
                                                                                "  At the Station (6)\n"
                                                                                "    Tickets (3)\n"
                                                                                "      [x] Lesson 1 (3) *\n"
                                                                                "    [x] Lesson 2 (3)\n"
                                                                                "  In the Hotel (4)\n"
                                                                                "    [x] Lesson 3 (2)\n"
                                                                                "    [ ] Lesson 4 (2)\n"
                                                                                "  [x] Lesson 5 (1) *"));
        QCOMPARE(titles(sidebar->selectedPages()), QStringLiteral("Lesson 1, Lesson 5"));
        // The list shows all words of the revealed pages, 3 + 1 = 4, of which only the two
        // revealed ones get selected.
        QCOMPARE(sortedSources(list->words()),
                 (QStringList{"Lesson 1 word 1", "Lesson 1 word 2", "Lesson 1 word 3", "Lesson 5 word 1"}));
        // The selection in the list may follow a little later than its contents, hence the wait.
        QTRY_COMPARE(sortedSources(list->selectedWords()), sortedSources(revealed));
    }

    // A search handed over with an opened document looks through every page of it.
    void aHandedOverSearchSelectsEveryRow()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMMainWindowController *window = m_windows.back().controller;
        GMWordsController *list = window->wordsController();
        QVERIFY(list);
        // Not among the pages of the selected chapter.
        list->setSpotlightSearch(QStringLiteral("Lesson 4 word 2"));
        // The selection has grown from the pages of one chapter to all five, Lesson 1 in its
        // closed chapter included.
        QCOMPARE(titles(sidebar->selectedPages()),
                 QStringLiteral("Lesson 1, Lesson 2, Lesson 3, Lesson 4, Lesson 5"));
        QCOMPARE(window->mainTab(), 0);
        QCOMPARE(list->searchField()->text(), QStringLiteral("Lesson 4 word 2"));
        // The search still filters: of the 11 words of all pages only the match is listed.
        QCOMPARE(sortedSources(list->words()), QStringList{"Lesson 4 word 2"});
    }

    // Deleting in the sidebar closes the cell being edited in the word list without writing
    // what was typed into it, also when the list keeps its words.
    void deletingEndsEditingWithoutWriting()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMWordsController *list = m_windows.back().controller->wordsController();
        QVERIFY(list);
        // Lesson 5 has a single word, so row 0 is known to be that word, and it is not touched by
        // the deletion below.
        select(sidebar, {QStringLiteral("Lesson 5")});
        QCOMPARE(sortedSources(list->words()), QStringList{"Lesson 5 word 1"});
        GMWordsTableView *table = list->wordTableView();
        const QModelIndex cell =
            table->model()->index(0, list->wordsModel()->columnOfIdentifier(QStringLiteral("Source")));
        table->edit(cell);
        // The editor is the widget the table places over the cell. It is gone after the deletion,
        // so the later check asks the table for it again and does not use this pointer.
        auto *editor = qobject_cast<QTextEdit *>(table->indexWidget(cell));
        QVERIFY(editor);
        // The text stands in the editor but has not been handed to the model.
        editor->setPlainText(QStringLiteral("typed, not entered"));
        // The context menu of another chapter, outside the selection.
        sidebar->setClickedRow(sidebar->rowForIndex(rowOf(sidebar, QStringLiteral("In the Hotel"))));
        // Acts on the clicked chapter, not on the selected Lesson 5, so the word list keeps its
        // content and has no reason of its own to close the editor.
        sidebar->deletePage();
        QCOMPARE(m_presenter.shown, QStringList{QStringLiteral("Really delete 1 item?")});
        QCOMPARE(titles(sidebar->data()->allPages()), QStringLiteral("Lesson 1, Lesson 2, Lesson 5"));
        QVERIFY(!table->indexWidget(cell));
        // Had the text been written, the word's source would read "typed, not entered" here.
        QCOMPARE(sortedSources(list->words()), QStringList{"Lesson 5 word 1"});
    }

    // The confirmation counts as English does: one item, two items.
    void deletionIsAskedInTheCountsNumber_data()
    {
        // An empty question means that no alert may appear.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("question");
        QTest::newRow("one page") << QStringList{"Lesson 5"} << "Really delete 1 item?";
        QTest::newRow("a chapter and a page")
            << QStringList{"In the Hotel", "Lesson 5"} << "Really delete 2 items?";
        // A document keeps one training mode: its only one is not offered for deletion.
        QTest::newRow("the only training mode") << QStringList{"Standard"} << "";
    }

    void deletionIsAskedInTheCountsNumber()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, question);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        select(sidebar, rows);
        // The question is cancelled each time, so the tree has to stay as it was.
        m_presenter.answer = GMAlertSecondButtonReturn;
        sidebar->pageOutlineView()->deleteSelection();
        QCOMPARE(m_presenter.shown, question.isEmpty() ? QStringList() : QStringList{question});
        // The stars are taken out on both sides, since select() has moved the selection away from
        // the initial row.
        QCOMPARE(dump(sidebar).remove(QStringLiteral(" *")),
                 QString(kInitialOutline).remove(QStringLiteral(" *")));
    }

    // childIndex is the place among the target's children as they are before the move; -1 means
    // dropped onto the target itself. "Vocabulary" stands for the root chapter.
    void dragMoves_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("childIndex");
        QTest::addColumn<QString>("tree");
        // Index 1 lies between Lesson 3 and Lesson 4, so Tickets becomes 0.02.02 and Lesson 4
        // moves on to 0.02.03. The chapter it left is not renumbered: Lesson 2 keeps 0.01.02
        // although nothing stands before it any more.
        QTest::newRow("a chapter between the pages of another chapter")
            << QStringList{"Tickets"} << "In the Hotel" << 1
            << "0.01 At the Station\n0.01.02 Lesson 2: Lesson 2 word 1, Lesson 2 word 2, Lesson 2 word 3\n"
               "0.02 In the Hotel\n0.02.01 Lesson 3: Lesson 3 word 1, Lesson 3 word 2\n"
               "0.02.02 Tickets\n0.02.02.01 Lesson 1: Lesson 1 word 1, Lesson 1 word 2, Lesson 1 word 3\n"
               "0.02.03 Lesson 4: Lesson 4 word 1, Lesson 4 word 2\n0.03 Lesson 5: Lesson 5 word 1";
        // Three children stand at 0 to 2, so 3 is the end, counted with the dragged ones still in
        // place. Once they are taken out Lesson 5 is first, and the two follow as 0.02 and 0.03.
        // The paths of everything below them change along.
        QTest::newRow("the first two children to the end, in their order")
            << QStringList{"At the Station", "In the Hotel"} << "Vocabulary" << 3
            << "0.01 Lesson 5: Lesson 5 word 1\n0.02 At the Station\n0.02.01 Tickets\n"
               "0.02.01.01 Lesson 1: Lesson 1 word 1, Lesson 1 word 2, Lesson 1 word 3\n"
               "0.02.02 Lesson 2: Lesson 2 word 1, Lesson 2 word 2, Lesson 2 word 3\n0.03 In the Hotel\n"
               "0.03.01 Lesson 3: Lesson 3 word 1, Lesson 3 word 2\n0.03.02 Lesson 4: Lesson 4 word 1, "
               "Lesson 4 word 2";
        QTest::newRow("the last child to the front")
            << QStringList{"Lesson 5"} << "Vocabulary" << 0
            << "0.01 Lesson 5: Lesson 5 word 1\n0.02 At the Station\n0.02.01 Tickets\n"
               "0.02.01.01 Lesson 1: Lesson 1 word 1, Lesson 1 word 2, Lesson 1 word 3\n"
               "0.02.02 Lesson 2: Lesson 2 word 1, Lesson 2 word 2, Lesson 2 word 3\n0.03 In the Hotel\n"
               "0.03.01 Lesson 3: Lesson 3 word 1, Lesson 3 word 2\n"
               "0.03.02 Lesson 4: Lesson 4 word 1, Lesson 4 word 2";
        // Dropped onto the chapter, the page is appended after Lesson 1. Tickets need not be open
        // for that.
        QTest::newRow("a page onto a chapter")
            << QStringList{"Lesson 5"} << "Tickets" << -1
            << "0.01 At the Station\n0.01.01 Tickets\n"
               "0.01.01.01 Lesson 1: Lesson 1 word 1, Lesson 1 word 2, Lesson 1 word 3\n"
               "0.01.01.02 Lesson 5: Lesson 5 word 1\n"
               "0.01.02 Lesson 2: Lesson 2 word 1, Lesson 2 word 2, Lesson 2 word 3\n0.02 In the Hotel\n"
               "0.02.01 Lesson 3: Lesson 3 word 1, Lesson 3 word 2\n0.02.02 Lesson 4: Lesson 4 word 1, "
               "Lesson 4 word 2";
    }

    // Dragging through the outline's own model, as a drop does: the target's children are
    // numbered 1 to n, and one undo puts the tree back.
    void dragMoves()
    {
        QFETCH(QStringList, dragged);
        QFETCH(QString, target);
        QFETCH(int, childIndex);
        QFETCH(QString, tree);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        const QString before = storedTree(sidebar->data());
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        QModelIndexList rows;
        for (const QString &title : dragged)
            rows.append(rowOf(sidebar, title));
        // mimeData() hands the object over to the caller, so it is owned here.
        std::unique_ptr<QMimeData> data(model->mimeData(rows));
        QVERIFY(data);
        const QModelIndex parent = rowOf(sidebar, target);
        QVERIFY(model->canDropMimeData(data.get(), Qt::MoveAction, childIndex, 0, parent));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, childIndex, 0, parent));
        // No real drag takes place, so its end has to be reported by hand. The call is static
        // because the dragged chapters are remembered for the whole program, not per sidebar.
        GMPageOutlineController::draggingSessionEnded();
        QCOMPARE(storedTree(sidebar->data()), tree);
        QVERIFY(!dump(sidebar).isEmpty());
        QCOMPARE(m_library->undoManager.undoActionName(), QStringLiteral("Move"));
        m_library->undoManager.undo();
        QCOMPARE(storedTree(sidebar->data()), before);
        // One undo has used up everything, so even a move of two chapters is a single step.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    // The same columns as for the moves, with the kind of drop in addition.
    void refusedDrops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("childIndex");
        QTest::addColumn<int>("action");
        // The first three cases would put a chapter into itself or into something below it, which
        // would cut the branch off from the root.
        QTest::newRow("onto itself") << "At the Station"
                                     << "At the Station" << -1 << int(Qt::MoveAction);
        QTest::newRow("into its own chapter") << "At the Station"
                                              << "Tickets" << -1 << int(Qt::MoveAction);
        QTest::newRow("between its own rows") << "At the Station"
                                              << "Tickets" << 0 << int(Qt::MoveAction);
        // Pages hold words, not other pages, so a page cannot be dropped onto one.
        QTest::newRow("onto a page") << "Lesson 5"
                                     << "Lesson 3" << -1 << int(Qt::MoveAction);
        QTest::newRow("onto the history") << "Lesson 5"
                                          << "History" << 0 << int(Qt::MoveAction);
        // Within one document a drag can only move. Copying is left to copy and paste.
        QTest::newRow("copying within the document") << "Lesson 5"
                                                     << "In the Hotel" << -1 << int(Qt::CopyAction);
    }

    void refusedDrops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(int, childIndex);
        QFETCH(int, action);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        // Opens the chapter so that a drop between its rows is one a user could make.
        sidebar->pageOutlineView()->expand(rowOf(sidebar, QStringLiteral("Tickets")));
        const QString before = storedTree(sidebar->data());
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        std::unique_ptr<QMimeData> data(model->mimeData({rowOf(sidebar, dragged)}));
        const QModelIndex parent = rowOf(sidebar, target);
        // For the copy only the drop itself has to be refused; the answer to the question
        // beforehand is not laid down.
        if (action == Qt::MoveAction)
            QVERIFY(!model->canDropMimeData(data.get(), Qt::MoveAction, childIndex, 0, parent));
        QVERIFY(!model->dropMimeData(data.get(), Qt::DropAction(action), childIndex, 0, parent));
        GMPageOutlineController::draggingSessionEnded();
        QCOMPARE(storedTree(sidebar->data()), before);
        // A refused drop must not even leave an empty undo step behind.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    void aDragOfGroupRowsDoesNotStart()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        QMimeData data;
        // A group row and a history view: neither can be dragged, so nothing is written and the
        // data stays without any format.
        QVERIFY(!sidebar->writeItems(
            {rowOf(sidebar, QStringLiteral("History")), rowOf(sidebar, QStringLiteral("Last Days"))}, &data));
        QVERIFY(data.formats().isEmpty());
    }

    // A chapter with its pages and words, copied in one document and pasted into another: the
    // copy lands after the selected page, with its own identity, and one undo takes it away.
    // Other programs get the words as text.
    void copyAndPasteAChapterBetweenDocuments()
    {
        GMPageOutlineController *holiday = openSidebar();
        // Both windows are open before the first action, because opening one empties the undo
        // manager they share.
        GMPageOutlineController *kitchen = openSidebar(QStringLiteral("Kitchen Words"));
        QTRY_COMPARE(dump(holiday), kInitialOutline);
        QTRY_VERIFY(dump(kitchen).contains(QStringLiteral("Fruit (2) *")));
        select(holiday, {QStringLiteral("In the Hotel")});
        holiday->pageOutlineView()->copy();
        const QMimeData *pasteboard = QGuiApplication::clipboard()->mimeData();
        // One line for each word: source, tab, target. The words come in the order of the tree,
        // without titles of chapters or pages.
        QCOMPARE(pasteboard->text(),
                 QStringLiteral("Lesson 3 word 1\tLesson 3 Wort 1\nLesson 3 word 2\tLesson 3 Wort 2\n"
                                "Lesson 4 word 1\tLesson 4 Wort 1\nLesson 4 word 2\tLesson 4 Wort 2\n"));
        // The type is particular to each document. This is how the other document can tell that
        // the chapters are not its own and have to be copied in.
        QVERIFY(pasteboard->hasFormat(selfSourcesType(holiday->document())));
        QVERIFY(!pasteboard->hasFormat(selfSourcesType(kitchen->document())));
        QVERIFY(kitchen->pageOutlineView()->validateAction("paste"));

        // The selected page decides the place: the copy goes after Apples, inside the same
        // chapter.
        select(kitchen, {QStringLiteral("Apples")});
        kitchen->pageOutlineView()->paste();
        const QString pasted =
            QStringLiteral("0.01 Fruit\n0.01.01 Apples: Apples word 1, Apples word 2\n"
                           "0.01.02 In the Hotel\n0.01.02.01 Lesson 3: Lesson 3 word 1, Lesson 3 word 2\n"
                           "0.01.02.02 Lesson 4: Lesson 4 word 1, Lesson 4 word 2\n0.02 Tools: Tools word 1");
        QCOMPARE(storedTree(kitchen->data()), pasted);
        // 3 words of its own and the 4 pasted ones, so the document's count follows the paste.
        QCOMPARE(kitchen->data()->words(), 7);
        // The training marks come along: Lesson 3 arrives marked and Lesson 4 unmarked, as in the
        // original.
        QCOMPARE(titles(kitchen->data()->selectedPages()), QStringLiteral("Apples, Lesson 3, Tools"));
        QCOMPARE(titles(kitchen->selectedPages()), QStringLiteral("Lesson 3, Lesson 4"));
        QVERIFY(dump(kitchen).contains(QStringLiteral("  In the Hotel (4) *")));
        // The original stays where it was and keeps its own words.
        QCOMPARE(holiday->data()->words(), 11);
        QCOMPARE(storedTree(holiday->data()).count(QStringLiteral("In the Hotel")), 1);
        // The copy is looked up as the last child of the first chapter, which is its place in the
        // expected tree.
        auto *fruit = dynamic_cast<GMChapter *>(kitchen->data()->rootChapter()->orderedChildren().first());
        GMSource *copy = fruit ? fruit->orderedChildren().last() : nullptr;
        GMSource *original = dynamic_cast<GMSource *>(
            GMPageOutlineModel::objectOf(rowOf(holiday, QStringLiteral("In the Hotel"))));
        QVERIFY(copy && original && copy != original);
        // The identifier must not be copied with the other values, or two objects would share one.
        QVERIFY(copy->value(QStringLiteral("syncGlobalID")) !=
                original->value(QStringLiteral("syncGlobalID")));

        QCOMPARE(m_library->undoManager.undoActionName(), QStringLiteral("Paste"));
        m_library->undoManager.undo();
        QCOMPARE(storedTree(kitchen->data()),
                 QStringLiteral(
                     "0.01 Fruit\n0.01.01 Apples: Apples word 1, Apples word 2\n0.02 Tools: Tools word 1"));
        QCOMPARE(kitchen->data()->words(), 3);
        QTRY_VERIFY(!dump(kitchen).contains(QStringLiteral("In the Hotel")));
        // The paste made a chapter, two pages and four words, and one undo took them all.
        QVERIFY(!m_library->undoManager.canUndo());
        // Redone before closing, so that the file receives a paste that has gone through undo and
        // redo. The library is read afresh below.
        m_library->undoManager.redo();
        closeAll();
        m_library->reopen();
        QCOMPARE(storedTree(m_library->document(QStringLiteral("Kitchen Words"))), pasted);
    }

    // Dragged into another document's sidebar, a chapter is copied with its pages and words to
    // where it is dropped; the Option-less drag still leaves the original alone.
    void dragCopiesAChapterIntoAnotherDocument()
    {
        GMPageOutlineController *holiday = openSidebar();
        GMPageOutlineController *kitchen = openSidebar(QStringLiteral("Kitchen Words"));
        QTRY_COMPARE(dump(holiday), kInitialOutline);
        QTRY_VERIFY(dump(kitchen).contains(QStringLiteral("Fruit (2) *")));
        // Taken from the first window's model and offered to the second one's, as in a drag across
        // two windows.
        std::unique_ptr<QMimeData> data(
            holiday->outlineModel()->mimeData({rowOf(holiday, QStringLiteral("Tickets"))}));
        QAbstractItemModel *model = kitchen->pageOutlineView()->model();
        const QModelIndex vocabulary = rowOf(kitchen, QStringLiteral("Vocabulary"));
        // Chapters from another document cannot be dropped onto a page either.
        QVERIFY(!model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0,
                                        rowOf(kitchen, QStringLiteral("Tools"))));
        // Index 1 under the root is the gap between Fruit and Tools. The action is a move, yet the
        // original must stay, which the counts below confirm.
        QVERIFY(model->canDropMimeData(data.get(), Qt::MoveAction, 1, 0, vocabulary));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, 1, 0, vocabulary));
        GMPageOutlineController::draggingSessionEnded();
        QCOMPARE(storedTree(kitchen->data()),
                 QStringLiteral("0.01 Fruit\n0.01.01 Apples: Apples word 1, Apples word 2\n0.02 Tickets\n"
                                "0.02.01 Lesson 1: Lesson 1 word 1, Lesson 1 word 2, Lesson 1 word 3\n"
                                "0.03 Tools: Tools word 1"));
        // 3 words before and the 3 of Lesson 1; the other document keeps its 11.
        QCOMPARE(kitchen->data()->words(), 6);
        QCOMPARE(holiday->data()->words(), 11);
        QVERIFY(storedTree(holiday->data()).contains(QStringLiteral("0.01.01 Tickets")));
        m_library->undoManager.undo();
        QCOMPARE(kitchen->data()->words(), 3);
        QCOMPARE(storedTree(kitchen->data()),
                 QStringLiteral(
                     "0.01 Fruit\n0.01.01 Apples: Apples word 1, Apples word 2\n0.02 Tools: Tools word 1"));
    }

    void copyAndPasteATrainingMode()
    {
        GMPageOutlineController *holiday = openSidebar();
        QTRY_COMPARE(dump(holiday), kInitialOutline);
        GMPreset *standard = holiday->data()->orderedPresets().first();
        // Set on the original so that the copy can be recognised as carrying its settings.
        standard->setValue(true, QStringLiteral("dontShuffleWords"));
        QMimeData data;
        // Writes into a local object and not the clipboard, so the test depends on nothing outside
        // it.
        QVERIFY(holiday->writeItems({rowOf(holiday, QStringLiteral("Standard"))}, &data));
        QVERIFY(holiday->canPasteFromPasteboard(&data));
        holiday->pasteFromPasteboard(&data);
        const QList<GMPreset *> presets = holiday->data()->orderedPresets();
        QCOMPARE(presets.size(), 2);
        // The copy is numbered after the existing mode and goes to the end of the list. It keeps
        // the name, so the two differ in their number only.
        QCOMPARE(presets.last()->number(), 2);
        QCOMPARE(presets.last()->presetName(), QStringLiteral("Standard"));
        QCOMPARE(presets.last()->value(QStringLiteral("dontShuffleWords")).toBool(), true);
        QCOMPARE(presets.last()->parametersForJSON().value(QStringLiteral("labelsToTest")),
                 standard->parametersForJSON().value(QStringLiteral("labelsToTest")));
        // Both rows are called "Standard" from here on, and rowOf() would find only the upper one.
        QTRY_COMPARE(dump(holiday).count(QStringLiteral("  Standard")), 2);
    }

    // Words of this document paste as copies appended to the one selected page; words of
    // another document alone are not offered (their reader is not there yet).
    void pasteOfWordsNeedsOnePage()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMPage *from = pageOf(sidebar, QStringLiteral("Lesson 3"));
        GMPage *to = pageOf(sidebar, QStringLiteral("Lesson 4"));
        const QStringList uris = wordURIs(from);
        QMimeData words;
        words.setData(kLernixWordsType, QByteArray("x"));
        // The document's own type carries the URIs of the words. The general type above holds no
        // usable content here, so the paste has to work from this one.
        words.setData(selfWordsType(sidebar->document()), archivedStrings(uris));
        QMimeData foreign;
        foreign.setData(kLernixWordsType, QByteArray("x"));
        select(sidebar, {QStringLiteral("Lesson 3"), QStringLiteral("Lesson 4")});
        // With two pages selected it is open which one should get the words, so pasting is not
        // offered.
        QVERIFY(!sidebar->canPasteFromPasteboard(&words));
        select(sidebar, {QStringLiteral("Lesson 4")});
        QVERIFY(sidebar->canPasteFromPasteboard(&words));
        QVERIFY(!sidebar->canPasteFromPasteboard(&foreign));
        sidebar->pasteFromPasteboard(&words);
        QCOMPARE(wordTexts(to),
                 QStringLiteral("Lesson 4 word 1, Lesson 4 word 2, Lesson 3 word 1, Lesson 3 word 2"));
        // The words were copied: the page they came from still has both.
        QCOMPARE(wordTexts(from), QStringLiteral("Lesson 3 word 1, Lesson 3 word 2"));
        m_library->undoManager.undo();
        QCOMPARE(wordTexts(to), QStringLiteral("Lesson 4 word 1, Lesson 4 word 2"));
    }

    // lesson4 and lesson3 are the words expected on the two pages after dropping Lesson 3's words
    // onto Lesson 4.
    void wordsDroppedOnAPage_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("lesson4");
        QTest::addColumn<QString>("lesson3");
        // A move empties Lesson 3. For Lesson 4 the result is the same as with a copy.
        QTest::newRow("move") << int(Qt::MoveAction)
                              << "Lesson 4 word 1, Lesson 4 word 2, Lesson 3 word 1, Lesson 3 word 2"
                              << "";
        QTest::newRow("copy") << int(Qt::CopyAction)
                              << "Lesson 4 word 1, Lesson 4 word 2, Lesson 3 word 1, Lesson 3 word 2"
                              << "Lesson 3 word 1, Lesson 3 word 2";
    }

    void wordsDroppedOnAPage()
    {
        QFETCH(int, action);
        QFETCH(QString, lesson4);
        QFETCH(QString, lesson3);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMPage *from = pageOf(sidebar, QStringLiteral("Lesson 3"));
        GMPage *to = pageOf(sidebar, QStringLiteral("Lesson 4"));
        const QStringList uris = wordURIs(from);
        QMimeData data;
        data.setData(selfWordsType(sidebar->document()), archivedStrings(uris));
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        QVERIFY(model->canDropMimeData(&data, Qt::DropAction(action), -1, 0,
                                       rowOf(sidebar, QStringLiteral("Lesson 4"))));
        // Words can only land on a page, so a place between the rows of a chapter is refused
        // whatever the action.
        QVERIFY(!model->canDropMimeData(&data, Qt::DropAction(action), 0, 0,
                                        rowOf(sidebar, QStringLiteral("In the Hotel"))));
        QVERIFY(model->dropMimeData(&data, Qt::DropAction(action), -1, 0,
                                    rowOf(sidebar, QStringLiteral("Lesson 4"))));
        QCOMPARE(wordTexts(to), lesson4);
        QCOMPARE(wordTexts(from), lesson3);
        // A move changes two pages, and one undo has to put both right.
        m_library->undoManager.undo();
        QCOMPARE(wordTexts(to), QStringLiteral("Lesson 4 word 1, Lesson 4 word 2"));
        QCOMPARE(wordTexts(from), QStringLiteral("Lesson 3 word 1, Lesson 3 word 2"));
    }

    // chapter is the one the import should write into, with "root" for the top level; an empty
    // text means the drop is refused.
    void aDroppedCSVFileOpensTheImport_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("chapter");
        // The ending is compared without regard to case, and a page passes the file on to the
        // chapter it lies in.
        QTest::newRow("on a page") << QStringList{"/tmp/words.CSV"} << "Lesson 3"
                                   << "In the Hotel";
        QTest::newRow("on a chapter") << QStringList{"/tmp/words.csv"} << "Tickets"
                                      << "Tickets";
        // Rows outside the tree of pages take the file as well and send it to the top level.
        QTest::newRow("on the history") << QStringList{"/tmp/words.csv"} << "Last Days"
                                        << "root";
        // Only a single file is accepted, so two are refused even though both have the right
        // ending.
        QTest::newRow("two files") << QStringList{"/tmp/a.csv", "/tmp/b.csv"} << "Lesson 3"
                                   << "";
        QTest::newRow("another kind") << QStringList{"/tmp/words.txt"} << "Lesson 3"
                                      << "";
    }

    void aDroppedCSVFileOpensTheImport()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, target);
        QFETCH(QString, chapter);
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        QString opened;
        // Notes the call instead of opening the import, which is why the files need not exist. It
        // refers to local variables, so cleanup() has to remove it.
        GMPageOutlineController::setCSVImportOpener([&](const QUrl &url, GMChapter *into) {
            opened = url.fileName() + QLatin1Char(' ') +
                     (into == sidebar->data()->rootChapter() ? QStringLiteral("root") : into->title());
        });
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        QAbstractItemModel *model = sidebar->pageOutlineView()->model();
        const QModelIndex item = rowOf(sidebar, target);
        QCOMPARE(model->canDropMimeData(&data, Qt::CopyAction, -1, 0, item), !chapter.isEmpty());
        // Refused drops end here, as there is no import to look at.
        if (chapter.isEmpty())
            return;
        QVERIFY(model->dropMimeData(&data, Qt::CopyAction, -1, 0, item));
        // The file name comes through unchanged, for example "words.CSV In the Hotel".
        QCOMPARE(opened, urls.first().fileName() + QLatin1Char(' ') + chapter);
    }

    // The lasting expanded state is each chapter's own: what the user opened and closed comes
    // back when the library is opened again.
    void theExpandedStateComesBackAfterReopening()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        LernixOutlineView *outline = sidebar->pageOutlineView();
        outline->collapse(rowOf(sidebar, QStringLiteral("In the Hotel")));
        outline->expand(rowOf(sidebar, QStringLiteral("Tickets")));
        // Opening and closing rows changes stored chapters but is no edit the user could undo.
        QVERIFY(!m_library->undoManager.canUndo());
        // The first seven lines hold the whole tree of pages; the history and training modes below
        // are not part of the question.
        const QString shown = dump(sidebar).section(QLatin1Char('\n'), 0, 6);
        QCOMPARE(shown, QStringLiteral("Vocabulary\n"
                                       "  At the Station (6) *\n"
                                       "    Tickets (3)\n"
                                       "      [x] Lesson 1 (3)\n"
                                       "    [x] Lesson 2 (3)\n"
                                       "  In the Hotel (4)\n"
                                       "  [x] Lesson 5 (1)"));
        closeAll();
        // Saves before it drops the stack, which is what takes the changed chapters into the file.
        m_library->reopen();
        sidebar = openSidebar();
        // The star matches too, because a freshly opened document again selects the first row
        // under "Vocabulary", as it was selected here.
        QTRY_COMPARE(dump(sidebar).section(QLatin1Char('\n'), 0, 6), shown);
    }

    // A document that keeps an expanded state in its settings opens with those rows open; the
    // sidebar reads the state and leaves it as it was.
    void theSettingsExpandedStateIsRestored()
    {
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        LernixOutlineView *outline = sidebar->pageOutlineView();
        outline->expand(rowOf(sidebar, QStringLiteral("Tickets")));
        // Taken from the view while it exists; closeAll() below takes the outline away.
        const QVariantList state = expandedState(outline);
        closeAll();
        GMData *data = m_library->document(QStringLiteral("Holiday Words"));
        // The document may have no settings object yet, and the state needs one to be kept in.
        if (!data->settings())
            data->setSettings(GMSettings::insertNewObjectInContext(m_library->ctx()));
        data->settings()->setObjectForKey(state, QStringLiteral("PageExpandedState"));
        // Expanding the row has marked the chapter itself as open. Closing it here leaves the
        // settings as the only reason for Tickets to open again.
        for (GMSource *node : data->rootChapter()->allDescendants())
            if (node->title() == QLatin1String("Tickets"))
                static_cast<GMChapter *>(node)->setOpened(false);
        m_library->reopen();
        sidebar = openSidebar();
        QTRY_VERIFY(dump(sidebar).contains(QStringLiteral("      [x] Lesson 1 (3)")));
        // Read from the reopened library, so this compares what the file holds after the sidebar
        // has used it.
        QCOMPARE(m_library->document(QStringLiteral("Holiday Words"))
                     ->settings()
                     ->objectForKey(QStringLiteral("PageExpandedState")),
                 QVariant(state));
    }

    // Not a check: the picture of the sidebar for the documentation, where asked for.
    void screenshot()
    {
        // Skips the function unless the variable is set, so an ordinary run writes no picture.
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        // Removes a window frame kept from an earlier run, so that it cannot compete with the size
        // set below.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("NSWindow frame Holiday Words"));
        GMPageOutlineController *sidebar = openSidebar();
        QTRY_COMPARE(dump(sidebar), kInitialOutline);
        GMMainWindowController *controller = m_windows.back().controller;
        controller->window()->resize(900, 560);
        // The two widths add up to the 900 of the window, so the splitter does not have to scale
        // them.
        controller->mainSplitView()->setSizes({260, 640});
        select(sidebar, {QStringLiteral("Lesson 3"), QStringLiteral("Lesson 4")});
        // The window has to be on screen, and the events still waiting have to be handled, before
        // its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QCoreApplication::processEvents();
        // save() gives false when the folder does not exist, which fails the test instead of
        // losing the picture silently.
        QVERIFY(controller->window()->grab().save(QDir(folder).filePath(QStringLiteral("sidebar.png"))));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the output of moc is included below,
// where the whole class is known.
GM_TEST_MAIN(TestSidebar)
#include "TestSidebar.moc"
