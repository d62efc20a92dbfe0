/*
 * Exercises the document window end to end against a small in-memory-built library. Each test
 * calls openWindow(), which fills a fresh Library, has a LernixDocument read the library's GMData
 * by its object URI, and shows the window controller the document makes. Tests then drive the
 * controller, its widgets or the model objects directly and compare the other side: a model change
 * must reach the widgets, a widget action must reach the model and its undo stack. Checks written
 * with QTRY_ spin the event loop, because some updates arrive later than the call that caused
 * them. cleanup() tears down document, library and static hooks after each run, and the tests that
 * touch stored defaults remove the keys they name.
 */
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMContentPathView.h"
#include "document/GMLanguageChooser.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/GMPresetEditorViewController.h"
#include "document/GMViewController.h"
#include "document/LernixDocument.h"
#include "document/LernixHistoryView.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/wordlist/GMScopeBarControl.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/controls/GMPathControl.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixOutlineView.h"
#include "model/history/GMHistory.h"
#include "store/GMUndoManager.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A library as users have them: languages (one of them the catalogue's "all" entry), and one
// document of three chapters, ten pages and two hundred words.
struct Library
{
    // The context lives in this stack and every raw pointer below points to an object of that
    // context, so none of them may be used once the Library is gone.
    ModelStack stack;
    // Shared by the whole context: a test that wants to count undo steps has to empty it first, as
    // the constructor and openWindow() do.
    GMUndoManager undoManager;
    GMData *data = nullptr;
    QList<GMChapter *> chapters;
    // Sits inside the first chapter and holds only the first page, which gives the tests one path
    // that is a level deeper than the rest.
    GMChapter *innerChapter = nullptr;
    // In order of creation, so pages.at(i) is titled "Lesson i+1" and numbered i+1.
    QList<GMPage *> pages;
    GMPreset *preset = nullptr;

    // Builds everything in one context, saves it, and only then publishes the context as the
    // document class's library. The order matters to openWindow(), which finds the document again
    // by its object ID in that library.
    Library()
    {
        GMManagedObjectContext *context = stack.ctx();
        context->setUndoManager(&undoManager);
        // Six entries, of which the pop-ups are expected to offer three: English, German and
        // French. The others are there to be left out; languagePopUpsListTheLibrarysLanguages
        // checks this.
        const QList<std::pair<QString, QString>> languages = {
            {QStringLiteral("English"), QStringLiteral("en")},
            {QStringLiteral("German"), QStringLiteral("de")},
            {QStringLiteral("French"), QStringLiteral("fr")},
            {QStringLiteral("All Languages"), QStringLiteral("all")},
            {QString(), QStringLiteral("xx")},
            {QStringLiteral(""), QStringLiteral("yy")}};
        for (const auto &[name, code] : languages) {
            GMLanguage *language = GMLanguage::insertNewObjectInContext(context);
            // A null name skips the setter altogether, so the "xx" language stays one whose name
            // was never set, which is a different case from one set to some text.
            if (!name.isNull())
                language->setName(name);
            language->setLanguageCode(code);
        }
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Holiday Words"));
        data->setSourceLanguage(QStringLiteral("English"));
        data->setTargetLanguage(QStringLiteral("German"));
        // The root carries no title. It is the parent of the three titled chapters and does not
        // appear in the content path, where the document's own title stands first.
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        const QStringList titles = {QStringLiteral("At the Station"), QStringLiteral("In the Hotel"),
                                    QStringLiteral("At the Market")};
        for (int c = 0; c < 3; ++c) {
            GMChapter *chapter = GMChapter::insertNewObjectInContext(context);
            chapter->setTitle(titles.at(c));
            chapter->setNumber(c + 1);
            chapter->setDocument(data);
            chapter->setParent(root);
            chapters.append(chapter);
        }
        innerChapter = GMChapter::insertNewObjectInContext(context);
        innerChapter->setTitle(QStringLiteral("Tickets"));
        innerChapter->setNumber(4);
        innerChapter->setDocument(data);
        innerChapter->setParent(chapters.first());
        for (int p = 0; p < 10; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Lesson %1").arg(p + 1));
            page->setNumber(p + 1);
            page->setDocument(data);
            // Page 0 goes into the inner chapter, the rest go round the three chapters by p % 3:
            // pages 1, 4, 7 to the second, 2, 5, 8 to the third, 3, 6, 9 to the first. So pages 1,
            // 2 and 3 have three different parents, which the "three pages" selection makes use
            // of.
            page->setParent(p == 0 ? innerChapter : chapters.at(p % 3));
            pages.append(page);
            for (int w = 0; w < 20; ++w) {
                GMWord *word = GMWord::insertNewObjectInContext(context);
                word->setSourceWord(QStringLiteral("word %1.%2").arg(p + 1).arg(w + 1));
                word->setTargetWord(QStringLiteral("Wort %1.%2").arg(p + 1).arg(w + 1));
                // Word numbers start at 0 within each page, while the texts count from 1: the
                // first word of page 0 is "word 1.1" with number 0.
                word->setNumber(w);
                word->setPage(page);
            }
        }
        preset = GMPreset::insertNewObjectInContext(context);
        preset->setPresetName(QStringLiteral("Standard"));
        preset->setDocument(data);
        // Without a saved library no test could say anything useful, so a failed save ends the
        // whole program instead of failing one test.
        GMError error;
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        // Building the library registered changes with the context's undo manager. Dropping them
        // keeps a test's undo from taking the fixture itself apart.
        undoManager.removeAllActions();
        LernixDocument::setLibraryContext(context);
    }
    // The library context is a static of LernixDocument, so it has to be cleared before the stack
    // that owns the context is destroyed, or it would point at a dead object.
    ~Library() { LernixDocument::setLibraryContext(nullptr); }
};

// Wraps the pointer as the base type on purpose. A QVariant remembers the exact pointer type, so
// one made from a GMPage * would not compare equal to one holding the same object as
// KZManagedObject *.
QVariant item(KZManagedObject *object)
{
    return QVariant::fromValue<KZManagedObject *>(object);
}

// Collects the texts in item order, blank entries included, so that a comparison covers the
// position of each item and not just its presence.
QStringList itemTexts(const QComboBox *popUp)
{
    QStringList texts;
    for (int i = 0; i < popUp->count(); ++i)
        texts.append(popUp->itemText(i));
    return texts;
}

} // namespace

// The document window: its shell, the path of the selection and the language pop-ups.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // Declared after the library, and so destroyed before it: the document works on objects the
    // library's context owns.
    std::unique_ptr<LernixDocument> m_document;

    // Opens the library's document and shows its window. With newLibrary false the existing
    // library is kept, which lets a test reopen the same document. Returns null when the document
    // made no GMMainWindowController; a failed read only prints a warning, so the test's own
    // checks must catch it.
    GMMainWindowController *openWindow(bool newLibrary = true)
    {
        // cleanup() has emptied m_library before the next test gets here, so no old Library is
        // destroyed after the new one has published its context.
        if (newLibrary || !m_library)
            m_library = std::make_unique<Library>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // Has to come before makeWindowControllers(), and again in every test, since cleanup()
        // takes the factory away.
        GMMainWindowController::registerWindowControllerFactory();
        // What opening put right in the document is not the user's to undo.
        m_library->undoManager.removeAllActions();
        m_document->makeWindowControllers();
        auto *controller = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (controller)
            controller->showWindow();
        return controller;
    }

private slots:
    // Qt Test runs this after each test function, and after each row of a data-driven one, also
    // when a check failed. The document goes first because it still refers to objects in the
    // library. The two static hooks are emptied so that the next test starts without them; the
    // preferences opener may even hold references to a finished test's locals.
    void cleanup()
    {
        m_document.reset();
        m_library.reset();
        GMMainWindowController::setLanguagePreferencesOpener({});
        LernixDocument::setWindowControllerFactory({});
    }

    void opensOnALibraryDocument()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        QVERIFY(m_document->isInLibrary());
        QCOMPARE(controller->document(), m_document.get());
        GMMainWindow *window = controller->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Holiday Words"));
        QCOMPARE(controller->data()->allPages().size(), 10);
        // The sidebar on the left, the content on the right, the tabs starting with editing.
        QSplitter *split = controller->mainSplitView();
        QCOMPARE(split->count(), 2);
        QCOMPARE(split->widget(0), controller->sidebarPlace());
        QCOMPARE(split->widget(1), controller->tabView());
        QCOMPARE(controller->mainTab(), 0);
        QCOMPARE(controller->tabView()->currentWidget(), controller->wordListPlace());
        QVERIFY(controller->contentPathView());
        QCOMPARE(controller->contentPathView()->componentTitles(),
                 QStringList{QStringLiteral("Holiday Words")});
        // Polled, because becoming the current document may take some turns of the event loop
        // after showing. Closing, below, has to clear it at once.
        QTRY_COMPARE(LernixDocument::currentDocument(), m_document.get());
        window->close();
        QCOMPARE(LernixDocument::currentDocument(), nullptr);
    }

    // As the HTTP interface renames: a worker's child context of the library, saved into it.
    void aTitleChangedThroughAChildContextReachesTheWindow()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        GMMainWindow *window = controller->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Only the object ID crosses over to the worker. The GMData pointer belongs to the main
        // context, so the child context looks up its own instance by this ID.
        const GMManagedObjectID dataID = m_library->data->objectID();
        std::atomic<bool> saved{false};
        // The thread is joined in the same statement, so the child context is already gone when
        // the checks begin and no reference captured here outlives its variable. The main thread
        // is blocked meanwhile; whatever is queued for it runs in the QTRY_COMPARE that follows.
        std::thread([&] {
            GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
            child.setParentContext(m_library->stack.ctx());
            child.performAndWait([&] {
                auto *data = static_cast<GMData *>(child.objectWithID(dataID));
                data->setTitle(QStringLiteral("Ferienwörter"));
                saved = child.save();
            });
        }).join();
        QVERIFY(saved);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Ferienwörter"));
        // The path bar follows on its own notification, which may come a turn of the loop later.
        QTRY_COMPARE(controller->contentPathView()->componentTitles(),
                     QStringList{QStringLiteral("Ferienwörter")});
    }

    void tabsFollowTheViewSwitcher()
    {
        GMMainWindowController *controller = openWindow();
        // Counts real changes of tab only. Of the three calls below, selectView(2) changes the
        // tab, setMainTab(2) asks for the tab already shown and setMainTab(7) for one that does
        // not exist, so the count must stay at 1.
        QSignalSpy changes(controller, &GMMainWindowController::mainTabChanged);
        controller->selectView(2);
        QCOMPARE(controller->tabView()->currentWidget(), controller->historyViewPlace());
        QVERIFY(controller->isMainTabAnalysis());
        QVERIFY(controller->historyTypeControl()->isVisible());
        controller->setMainTab(2);
        controller->setMainTab(7);
        QCOMPARE(changes.count(), 1);
        controller->selectView(1);
        QCOMPARE(controller->tabView()->currentWidget(), controller->presetEditorContentView());
        QVERIFY(!controller->historyTypeControl()->isVisible());
    }

    // The analysis tab's chart type pop-up lies over nothing else of the bottom bar.
    void theHistoryPopUpCoversNoOtherControl()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QComboBox *history = controller->historyTypeControl();
        QWidget *bar = history->parentWidget();
        // Returns the object names of the visible siblings that overlap the pop-up, so a failing
        // comparison tells which control is covered. Only direct children are looked at, because
        // their geometries are all in the bar's coordinates and can be intersected without
        // mapping.
        auto covered = [&] {
            QStringList names;
            for (QWidget *other : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (other != history && other->isVisible() &&
                    other->geometry().intersects(history->geometry()))
                    names.append(other->objectName());
            return names;
        };
        controller->selectView(2);
        QVERIFY(history->isVisible());
        QCOMPARE(covered(), QStringList());
        // Back on the editing tab, the bar's word controls have to be shown again; hiding them for
        // good would also pass the overlap check above.
        controller->selectView(0);
        QVERIFY(controller->toggleWordInputButton()->isVisible());
        QVERIFY(controller->selectionInfoLabel()->isVisible());
    }

    // The analysis tab charts the document's tests: a history item of the sidebar chooses the
    // display and the bottom bar's pop-up follows it; a new test's entry is drawn at once.
    void theAnalysisTabChartsTheTests()
    {
        // Taken once, before the window opens, so that all test dates derive from the same moment.
        const QDateTime now = GMClock::now();
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        GMData *data = m_library->data;
        // Answer counts per bucket, oldest test first. The sums are 10, 11 and 15, all different,
        // so a total of 15 can only mean the newest test and not another one or the sum of 36.
        const QList<QList<qint64>> tests = {{6, 2, 1, 1}, {8, 3}, {12, 2, 1}};
        for (qsizetype i = 0; i < tests.size(); ++i) {
            GMHistory *history = GMHistory::insertNewObjectInContext(m_library->stack.ctx());
            // i - 2 gives two days ago, yesterday and today for the three tests.
            history->setDate(now.addDays(i - 2));
            // Note the argument order of setNumber: the count first, then the bucket. Buckets
            // beyond a row's length are left untouched.
            for (int bucket = 0; bucket < tests.at(i).size(); ++bucket)
                history->setNumber(tests.at(i).at(bucket), bucket);
            data->addHistory(history);
        }
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        GMPageOutlineController *sidebar = controller->pageOutlineController();
        const QModelIndex lastTests = sidebar->outlineModel()->historyIndex(0);
        QCOMPARE(lastTests.data(Qt::DisplayRole).toString(), QStringLiteral("Last Tests"));
        // Choosing the row through the selection model takes the same path as a user's selection:
        // the sidebar reports it and the window switches to tab 2 by itself.
        sidebar->pageOutlineView()->selectionModel()->setCurrentIndex(lastTests,
                                                                      QItemSelectionModel::ClearAndSelect);
        QCOMPARE(controller->mainTab(), 2);
        LernixHistoryView *chart = controller->historyView();
        QVERIFY(chart->isVisible());
        QCOMPARE(chart->display(), qint64(0));
        QCOMPARE(controller->historyTypeControl()->currentText(), QStringLiteral("Last Tests"));
        QCOMPARE(chart->total(), qint64(15));
        // setCurrentIndex() alone does not make a QComboBox emit activated(), which is kept for
        // the user's choice. The signal is therefore emitted by hand, here and in the other pop-up
        // tests.
        QCOMPARE(chart->bins().last()->total(), qint64(15));
        // The pop-up chooses too.
        controller->historyTypeControl()->setCurrentIndex(1);
        emit controller->historyTypeControl()->activated(1);
        QCOMPARE(chart->display(), qint64(1));
        // Index 11 is the slot of the current day in this display.
        QCOMPARE(chart->dateLabel(11), QStringLiteral("Today"));
        controller->historyTypeControl()->setCurrentIndex(0);
        emit controller->historyTypeControl()->activated(0);
        controller->window()->resize(900, 560);
        QVERIFY(GMSaveScreenshotsAtScales(controller->window(), QStringLiteral("history-chart")));
        // A further test: the newest bar at once.
        GMHistory *later = GMHistory::insertNewObjectInContext(m_library->stack.ctx());
        // Shares its date with the third test, yet must come out as the newest bar: 3 last, and
        // the 15 moved to the place before it.
        later->setDate(now);
        later->setNumber(3, 0);
        data->addHistory(later);
        QCOMPARE(chart->bins().last()->total(), qint64(3));
        QCOMPARE(chart->bins().at(chart->bins().size() - 2)->total(), qint64(15));
    }

    // The training tab edits the training mode the sidebar chose; each change is one undo step,
    // and the description shows the preset lists' sentences.
    void thePresetEditorsChangesUndoInOneStep()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        GMPreset *preset = m_library->preset;
        // Known starting values, so that every later step is a visible change: retries go from 1
        // to 2, the kind from Normal to UntilLearned. The undo manager is emptied afterwards,
        // because setting them here is itself recorded.
        preset->setNumberOfRetries(1);
        preset->setTestKind(GMTestKind::Normal);
        m_library->undoManager.removeAllActions();
        GMPageOutlineController *sidebar = controller->pageOutlineController();
        QModelIndex row;
        // visibleRows() leaves out what lies in a closed group. If the preset is not among the
        // rows, its group is expanded and the search repeated.
        for (const QModelIndex &candidate : sidebar->visibleRows())
            if (GMPageOutlineModel::objectOf(candidate) == preset)
                row = candidate;
        if (!row.isValid()) {
            sidebar->pageOutlineView()->expand(sidebar->outlineModel()->groupIndex(2));
            for (const QModelIndex &candidate : sidebar->visibleRows())
                if (GMPageOutlineModel::objectOf(candidate) == preset)
                    row = candidate;
        }
        QVERIFY(row.isValid());
        sidebar->pageOutlineView()->selectionModel()->setCurrentIndex(row,
                                                                      QItemSelectionModel::ClearAndSelect);
        QCOMPARE(controller->mainTab(), 1);
        GMPresetEditorViewController *editor = controller->presetEditorViewController();
        QTRY_VERIFY(editor->view()->isVisible());
        QCOMPARE(editor->preset(), preset);
        QCOMPARE(editor->nameField()->text(), preset->presetName());
        QCOMPARE(editor->sourceSpeechBox()->text(), QStringLiteral("Use speech synthesizer for English"));
        QCOMPARE(editor->targetSpeechBox()->text(), QStringLiteral("Use speech synthesizer for German"));
        // The label holds rich text, so both sides are compared as plain text with outer white
        // space trimmed; markup may change without breaking the test.
        QCOMPARE(QTextDocumentFragment::fromHtml(editor->descriptionLabel()->text()).toPlainText().trimmed(),
                 preset->longDescription().trimmed());
        // Tall and wide enough for every section of the editor.
        controller->window()->resize(1100, 860);
        QTRY_COMPARE(controller->window()->size(), QSize(1100, 860));
        QVERIFY(GMSaveScreenshotsAtScales(controller->window(), QStringLiteral("preset-editor")));
        controller->window()->resize(900, 560);

        // The spin box needs the focus before the key is sent, as it would have for a user. One
        // press of Up takes the value from 1 to 2, which must reach the preset and the description
        // without a further commit.
        editor->retriesField()->setFocus();
        QTest::keyClick(editor->retriesField(), Qt::Key_Up);
        QCOMPARE(preset->numberOfRetries(), qint64(2));
        QVERIFY(editor->descriptionLabel()->text().contains(QStringLiteral("2 attempts. ")));
        // Only the signal is sent, without setCurrentIndex(), so the handler has to take the kind
        // from the signal's argument and not from the pop-up's current item.
        emit editor->testKindPopUp()->activated(2);
        QCOMPARE(preset->testKind(), GMTestKind::UntilLearned);
        // Clicks near the left edge, where the box itself is drawn. A check box reacts only over
        // its indicator and label, so the centre of a wide one can miss.
        QTest::mouseClick(editor->reviewBox(), Qt::LeftButton, {},
                          QPoint(8, editor->reviewBox()->height() / 2));
        QVERIFY(preset->isTestWordsToReview());
        QVERIFY(QTextDocumentFragment::fromHtml(editor->descriptionLabel()->text())
                    .toPlainText()
                    .trimmed()
                    .endsWith(QStringLiteral("Test only: only words needed to be reviewed")));

        // Undo takes back one change at a time, and the editor shows it.
        controller->undo();
        QVERIFY(!preset->isTestWordsToReview());
        QTRY_VERIFY(!editor->reviewBox()->isChecked());
        controller->undo();
        QCOMPARE(preset->testKind(), GMTestKind::Normal);
        QTRY_COMPARE(editor->testKindPopUp()->currentIndex(), 0);
        controller->undo();
        QCOMPARE(preset->numberOfRetries(), qint64(1));
        QTRY_COMPARE(editor->retriesField()->value(), 1);
        QCOMPARE(QTextDocumentFragment::fromHtml(editor->descriptionLabel()->text()).toPlainText().trimmed(),
                 preset->longDescription().trimmed());
    }

    // The sidebar's right arrow hands the keyboard to the word table, in the editing tab only.
    void theRightArrowInTheSidebarFocusesTheWordTable_data()
    {
        // Both rows press the same key in the same place; only the tab differs, so the second row
        // shows that the key does not move the focus when the word table is not on show.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("focused");
        QTest::newRow("editing") << 0 << true;
        QTest::newRow("training") << 1 << false;
    }

    void theRightArrowInTheSidebarFocusesTheWordTable()
    {
        QFETCH(int, tab);
        QFETCH(bool, focused);
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        // A widget reports hasFocus() only while its window is the active one, so without this the
        // checks could fail for reasons that have nothing to do with the arrow key.
        QApplication::setActiveWindow(controller->window());
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        auto *words = qobject_cast<GMWordsController *>(controller->wordsController());
        QVERIFY(sidebar && words);
        controller->setMainTab(tab);
        QTreeView *outline = sidebar->pageOutlineView();
        outline->setFocus();
        QTRY_VERIFY(outline->hasFocus());
        QTest::keyClick(outline, Qt::Key_Right);
        if (focused) {
            QTRY_VERIFY(words->wordTableView()->hasFocus());
        } else {
            // Nothing is supposed to happen here, and a polling check would succeed on its first
            // look. Waiting first gives a delayed change of focus time to show itself.
            QTest::qWait(300);
            QVERIFY(outline->hasFocus());
        }
    }

    void contentPathFollowsTheSelection_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("images");
        // The path is read from the page upwards: Lesson 1 lies in Tickets, Tickets in At the
        // Station, and that in the root, which is skipped in favour of the document's title.
        QTest::newRow("deep page") << "deep page"
                                   << QStringList{"Holiday Words", "At the Station", "Tickets", "Lesson 1"}
                                   << QStringList{"GlosmFile", "album", "album", "page"};
        QTest::newRow("top chapter") << "chapter" << QStringList{"Holiday Words", "In the Hotel"}
                                     << QStringList{"GlosmFile", "album"};
        // The three pages lie in three different chapters, so the path gives a count right after
        // the document and names no chapter.
        QTest::newRow("three pages") << "three pages" << QStringList{"Holiday Words", "3 pages selected"}
                                     << QStringList{"GlosmFile", ""};
        QTest::newRow("training mode")
            << "preset" << QStringList{"Holiday Words", "Standard"} << QStringList{"GlosmFile", ""};
        QTest::newRow("history view") << "history" << QStringList{"Holiday Words", "Last Weeks"}
                                      << QStringList{"GlosmFile", "BarchartTemplate"};
        // Selecting the root chapter gives the same path as selecting nothing, but only the root
        // allows adding words; the last check of the test tells the two apart.
        QTest::newRow("root chapter") << "root" << QStringList{"Holiday Words"} << QStringList{"GlosmFile"};
        QTest::newRow("nothing") << "nothing" << QStringList{"Holiday Words"} << QStringList{"GlosmFile"};
    }

    void contentPathFollowsTheSelection()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, images);
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        const Library &library = *m_library;
        // Stays empty for "nothing", which matches none of the branches below. A history entry is
        // passed as its title, all the others as managed objects.
        QVariantList selection;
        if (what == QLatin1String("deep page"))
            selection = {item(library.pages.first())};
        else if (what == QLatin1String("chapter"))
            selection = {item(library.chapters.at(1))};
        else if (what == QLatin1String("three pages"))
            selection = {item(library.pages.at(1)), item(library.pages.at(2)), item(library.pages.at(3))};
        else if (what == QLatin1String("preset"))
            selection = {item(library.preset)};
        else if (what == QLatin1String("history"))
            selection = {QStringLiteral("Last Weeks")};
        else if (what == QLatin1String("root"))
            selection = {item(library.data->rootChapter())};
        // Calls the controller the way the sidebar does when its selection changes, so the test
        // does not depend on which rows happen to be open.
        controller->pageOutlineControllerDidChangeSelectionTo(selection);
        GMContentPathView *path = controller->contentPathView();
        QCOMPARE(path->componentTitles(), titles);
        QCOMPARE(path->componentImageNames(), images);
        QCOMPARE(int(path->pathControl()->pathComponentCells().size()), titles.size());
        // Every component but the pages count carries its picture, the training mode its icon.
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(path->pathControl()->pathComponentCells().at(size_t(i)).image().isNull(),
                     images.at(i).isEmpty() && what != QLatin1String("preset"));
        // The toolbar item is as wide as the path it shows, no wider.
        QCOMPARE(path->maximumWidth(), std::max(1, path->pathControl()->sizeHint().width()));
        // The toolbar gives the path all of that room: the last title is not cut.
        QTRY_COMPARE(path->width(), path->maximumWidth());
        // Words can be added where a page or chapter is selected, the root included. A training
        // mode, a history view and an empty selection rule it out.
        QCOMPARE(controller->canAddWord(),
                 what == QLatin1String("deep page") || what == QLatin1String("chapter") ||
                     what == QLatin1String("three pages") || what == QLatin1String("root"));
    }

    // The pictures are drawn: the image well of each component is not the bar's background.
    void contentPathDrawsItsPictures()
    {
        GMMainWindowController *controller = openWindow();
        controller->pageOutlineControllerDidChangeSelectionTo({item(m_library->pages.first())});
        GMPathControl *bar = controller->contentPathView()->pathControl();
        // At its preferred size the bar has no need to squeeze its cells, so the rectangles asked
        // for below are those of a fully shown path.
        bar->resize(bar->sizeHint());
        // The image starts out transparent and render() is told to leave out the window
        // background, so each pixel with some alpha was put there by the bar's own drawing.
        QImage shot(bar->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        bar->render(&shot, {}, {}, QWidget::DrawChildren);
        for (int i = 0; i < 4; ++i) {
            const GMPathComponentCell &cell = bar->pathComponentCells().at(size_t(i));
            // The cell's rectangle may lie between whole pixels; toAlignedRect() grows it to the
            // smallest whole rectangle around it, so no edge pixel is missed in the count.
            const QRect well = cell.imageRectForBounds(bar->rectOfPathComponentCell(i)).toAlignedRect();
            QVERIFY(!well.isEmpty());
            int painted = 0;
            for (int y = well.top(); y <= well.bottom(); ++y)
                for (int x = well.left(); x <= well.right(); ++x)
                    painted += qAlpha(shot.pixel(x, y)) > 0;
            QVERIFY2(painted > 20, qPrintable(cell.title()));
            // The title starts after the picture.
            QVERIFY(cell.titleRectForBounds(bar->rectOfPathComponentCell(i)).left() > well.right());
        }
    }

    // A page renamed or moved elsewhere shows its new name and place at once.
    void contentPathFollowsRenamesAndMoves()
    {
        GMMainWindowController *controller = openWindow();
        GMPage *page = m_library->pages.first();
        controller->pageOutlineControllerDidChangeSelectionTo({item(page)});
        GMContentPathView *path = controller->contentPathView();
        // Changes the model only, without telling the controller. The path has to notice by
        // itself, for the selected page as well as for a chapter above it.
        page->setTitle(QStringLiteral("Buying Tickets"));
        QTRY_COMPARE(path->componentTitles(),
                     (QStringList{"Holiday Words", "At the Station", "Tickets", "Buying Tickets"}));
        m_library->innerChapter->setTitle(QStringLiteral("Fares"));
        QTRY_COMPARE(path->componentTitles(),
                     (QStringList{"Holiday Words", "At the Station", "Fares", "Buying Tickets"}));
        // Moves the page from the inner chapter to the third one. Both old ancestors must leave
        // the path: it shrinks from four components to three, and its width has to follow.
        m_library->chapters.at(2)->addChild(page);
        QTRY_COMPARE(path->componentTitles(),
                     (QStringList{"Holiday Words", "At the Market", "Buying Tickets"}));
        QCOMPARE(path->maximumWidth(), std::max(1, path->pathControl()->sizeHint().width()));
        // A deleted page leaves the path.
        page->deleteWithDescendants();
        QTRY_COMPARE(path->componentTitles(), QStringList{"Holiday Words"});
    }

    void aShorterPathShrinksTheToolbarItem()
    {
        GMMainWindowController *controller = openWindow();
        GMContentPathView *path = controller->contentPathView();
        controller->pageOutlineControllerDidChangeSelectionTo({item(m_library->pages.first())});
        // The width for four components, to be undercut by the two of a top chapter.
        const int deep = path->maximumWidth();
        controller->pageOutlineControllerDidChangeSelectionTo({item(m_library->chapters.at(2))});
        QVERIFY(path->maximumWidth() < deep);
        // A new document empties the selection part.
        controller->setDocument(nullptr);
        QVERIFY(path->componentTitles().isEmpty());
        // Setting the same document again must not bring the old selection back: the path holds
        // the title only.
        controller->setDocument(m_document.get());
        QCOMPARE(path->componentTitles(), QStringList{QStringLiteral("Holiday Words")});
    }

    void clickingAComponentSelectsItInTheSidebar()
    {
        GMMainWindowController *controller = openWindow();
        GMPageOutlineController *sidebar = controller->pageOutlineController();
        QVERIFY(sidebar);
        QCOMPARE(sidebar->mainWindowController(), controller);
        // Once the sidebar has opened its groups.
        QTRY_VERIFY(!sidebar->selectedRows().isEmpty());
        // Converts the selected sources to base pointers, so they can be compared with the
        // library's chapters, whichever subclass the sidebar returns.
        const auto selectedSources = [&] {
            QList<KZManagedObject *> sources;
            for (GMSource *source : sidebar->selectedSourceAncestors())
                sources.append(source);
            return sources;
        };
        sidebar->selectPages({m_library->pages.first()});
        GMContentPathView *path = controller->contentPathView();
        QCOMPARE(path->componentTitles(),
                 (QStringList{"Holiday Words", "At the Station", "Tickets", "Lesson 1"}));
        GMPathControl *bar = path->pathControl();
        // Component 1 is At the Station, the first below the document. The click goes through the
        // bar's real mouse handling; the cases further down call the handler directly.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectOfPathComponentCell(1).center().toPoint());
        QCOMPARE(selectedSources(), QList<KZManagedObject *>{m_library->chapters.first()});
        QCOMPARE(controller->selectedItems(), QVariantList{item(m_library->chapters.first())});
        // The document itself has no row: the selection stays.
        path->pathControlDidSelectCell(0);
        QCOMPARE(selectedSources(), QList<KZManagedObject *>{m_library->chapters.first()});
        // Nor has "2 pages selected".
        sidebar->selectPages({m_library->pages.at(1), m_library->pages.at(2)});
        path->pathControlDidSelectCell(1);
        QCOMPARE(sidebar->selectedPages(), (QList<GMPage *>{m_library->pages.at(1), m_library->pages.at(2)}));
        // Closing the window lets go of the sidebar.
        controller->window()->close();
        // The sidebar is still asked after the window has closed, so closing may cut the tie to
        // the controller but must not delete the sidebar on the spot.
        QCOMPARE(sidebar->mainWindowController(), nullptr);
    }

    void languagePopUpsListTheLibrarysLanguages()
    {
        GMMainWindowController *controller = openWindow();
        const QStringList names = GMMainWindowController::languageNames();
        // Compared as sets, because the order of the names is no concern of this check. The order
        // matters further down, where the pop-up has to repeat the list as it is.
        QCOMPARE(
            QSet<QString>(names.begin(), names.end()),
            (QSet<QString>{QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("French")}));
        // A name the library does not have is put at the end of the list; one it has already, like
        // French below, must not appear twice.
        QCOMPARE(GMMainWindowController::languageNamesIncluding(QStringLiteral("Klingon")).last(),
                 QStringLiteral("Klingon"));
        QCOMPARE(GMMainWindowController::languageNamesIncluding(QStringLiteral("French")), names);
        QComboBox *source = controller->sourceLanguagePopup();
        QStringList expected = names;
        // After the names come a blank entry and then the item for more languages, which is why
        // other tests find that item at count() - 1.
        expected << QString() << GMLocalizedString("More Language Item");
        QCOMPARE(itemTexts(source), expected);
        QCOMPARE(source->currentText(), QStringLiteral("English"));
        QCOMPARE(controller->targetLanguagePopup()->currentText(), QStringLiteral("German"));
    }

    void choosingALanguageIsOneUndoStep_data()
    {
        QTest::addColumn<bool>("source");
        QTest::newRow("source") << true;
        QTest::newRow("target") << false;
    }

    void choosingALanguageIsOneUndoStep()
    {
        QFETCH(bool, source);
        GMMainWindowController *controller = openWindow();
        QComboBox *popUp = source ? controller->sourceLanguagePopup() : controller->targetLanguagePopup();
        GMData *data = controller->data();
        // Reads the property through the pointer each time, so the same lambda serves before the
        // choice, after it and after the undo.
        auto language = [&] { return source ? data->sourceLanguage() : data->targetLanguage(); };
        const QString before = language();
        const int french = popUp->findText(QStringLiteral("French"));
        QVERIFY(french >= 0);
        // At least one signal is asked for, not exactly one: the test cares that the change is
        // announced, not how often.
        QSignalSpy announced(controller, source ? &GMMainWindowController::sourceLanguageChanged
                                                : &GMMainWindowController::targetLanguageChanged);
        popUp->setCurrentIndex(french);
        emit popUp->activated(french);
        QCOMPARE(language(), QStringLiteral("French"));
        QCOMPARE(popUp->currentText(), QStringLiteral("French"));
        QVERIFY(announced.count() >= 1);
        GMUndoManager *undo = m_document->undoManager();
        QVERIFY(undo->canUndo());
        undo->undo();
        QCOMPARE(language(), before);
        QTRY_COMPARE(popUp->currentText(), before);
        // An empty undo stack after a single undo proves that the choice was recorded as one step.
        QVERIFY(!undo->canUndo());
    }

    void moreLanguagesKeepsTheLanguageAndOpensThePreferences()
    {
        GMMainWindowController *controller = openWindow();
        int opened = 0;
        // The opener is static and holds a reference to the local counter, so it must not outlive
        // this test; cleanup() replaces it with an empty one.
        GMMainWindowController::setLanguagePreferencesOpener([&] { ++opened; });
        QComboBox *popUp = controller->sourceLanguagePopup();
        const int more = popUp->count() - 1;
        popUp->setCurrentIndex(more);
        emit popUp->activated(more);
        QCOMPARE(opened, 1);
        // The last item is a command and not a language. The document keeps English, the pop-up
        // goes back from the command to the language, and nothing is left to undo.
        QCOMPARE(controller->data()->sourceLanguage(), QStringLiteral("English"));
        QCOMPARE(popUp->currentText(), QStringLiteral("English"));
        QVERIFY(!m_document->undoManager()->canUndo());
    }

    // Without language preferences, "More…" offers the catalogue's languages; the one chosen
    // joins the library's and becomes the document's, one undo step.
    void moreLanguagesOffersTheCatalogue_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void moreLanguagesOffersTheCatalogue()
    {
        QFETCH(bool, chosen);
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QComboBox *popUp = controller->targetLanguagePopup();
        // No opener is set here, as cleanup() has emptied it, so the same item that opened the
        // preferences in the test before leads to the chooser instead.
        const int more = popUp->count() - 1;
        popUp->setCurrentIndex(more);
        emit popUp->activated(more);
        // The pop-up returns to the current language as soon as the chooser is asked for, and not
        // only when it closes; otherwise the command's title would stand there as the language.
        QCOMPARE(popUp->currentText(), QStringLiteral("German"));
        GMLanguageChooser *chooser = controller->languageChooser();
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(chooser->parentWidget(), controller->window());
        QVERIFY(chooser->isModal());
        // The chooser draws on a much larger list than the library's three names, but it too
        // leaves out the catalogue's "all" entry.
        const QStringList offered = chooser->shownNames();
        QVERIFY2(offered.size() > 100, qPrintable(QString::number(offered.size())));
        for (const char *name : {"Japanese", "Swahili", "Greek", "Russian", "German"})
            QVERIFY2(offered.contains(QLatin1String(name)), name);
        QVERIFY(!offered.contains(QStringLiteral("All Languages")));
        // The current language is the one picked at first.
        QCOMPARE(chooser->languageList()->currentItem()->text(), QStringLiteral("German"));
        // Typing goes through real key events, so the list narrows as it would for a user.
        // Matching ignores case and looks anywhere in the name.
        QTest::keyClicks(chooser->filterField(), QStringLiteral("japa"));
        const QStringList narrowed = chooser->shownNames();
        QVERIFY(narrowed.contains(QStringLiteral("Japanese")));
        QVERIFY(narrowed.size() < 5);
        for (const QString &name : narrowed)
            QVERIFY2(name.contains(QStringLiteral("japa"), Qt::CaseInsensitive), qPrintable(name));
        // The first name left is the choice until another is picked.
        QCOMPARE(chooser->languageList()->currentItem()->text(), narrowed.first());
        QVERIFY(chooser->chooseButton()->isEnabled());
        chooser->selectName(QStringLiteral("Japanese"));
        QVERIFY(chooser->chooseButton()->isEnabled());
        GMUndoManager *undo = m_document->undoManager();
        if (!chosen) {
            // Escape must leave no trace: the target stays German, Japanese does not enter the
            // library and the undo stack stays empty.
            QTest::keyClick(chooser, Qt::Key_Escape);
            // Polled, because the dialog may be let go only on a later turn of the event loop. The
            // local pointer must not be used from here on.
            QTRY_VERIFY(!controller->languageChooser());
            QCOMPARE(controller->data()->targetLanguage(), QStringLiteral("German"));
            QVERIFY(!GMMainWindowController::languageNames().contains(QStringLiteral("Japanese")));
            QVERIFY(!undo->canUndo());
            return;
        }
        chooser->chooseButton()->click();
        QCOMPARE(controller->data()->targetLanguage(), QStringLiteral("Japanese"));
        QCOMPARE(popUp->currentText(), QStringLiteral("Japanese"));
        // A library language now, offered on both sides.
        QVERIFY(GMMainWindowController::languageNames().contains(QStringLiteral("Japanese")));
        QVERIFY(controller->sourceLanguagePopup()->findText(QStringLiteral("Japanese")) >= 0);
        QTRY_VERIFY(!controller->languageChooser());
        QVERIFY(undo->canUndo());
        // The choice added a language and set it on the document, yet one undo takes the document
        // back to German and leaves nothing further to undo.
        undo->undo();
        QCOMPARE(controller->data()->targetLanguage(), QStringLiteral("German"));
        QTRY_COMPARE(popUp->currentText(), QStringLiteral("German"));
        QVERIFY(!undo->canUndo());
    }

    void anUnknownOrMissingLanguageIsShown()
    {
        GMMainWindowController *controller = openWindow();
        // Set on the model, past the pop-up, as a document may name a language the library does
        // not list. It gets an item right after the known names, so its index equals their number:
        // 3 with this library.
        controller->data()->setSourceLanguage(QStringLiteral("Klingon"));
        QComboBox *source = controller->sourceLanguagePopup();
        QCOMPARE(source->currentText(), QStringLiteral("Klingon"));
        QCOMPARE(source->currentIndex(), GMMainWindowController::languageNames().size());
        controller->data()->setTargetLanguage(QString());
        // With no language at all, the pop-up selects nothing instead of showing the first name as
        // if it had been chosen.
        QCOMPARE(controller->targetLanguagePopup()->currentIndex(), -1);
    }

    void renamedLanguagesRebuildThePopUps()
    {
        GMMainWindowController *controller = openWindow();
        GMLanguage *french =
            GMLanguage::findLanguageWithName(QStringLiteral("French"), m_library->stack.ctx());
        QVERIFY(french);
        french->setName(QStringLiteral("Français"));
        // The test posts the notification itself after the rename. The new name must then be
        // offered and the old one gone; findText() returns -1 when no item matches.
        GMNotificationCenter::defaultCenter().post(kLXLanguageNamesDidChangeNotification);
        QVERIFY(controller->targetLanguagePopup()->findText(QStringLiteral("Français")) >= 0);
        QCOMPARE(controller->targetLanguagePopup()->findText(QStringLiteral("French")), -1);
    }

    void bottomBarFollowsTheContentPane()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QSplitter *split = controller->mainSplitView();
        // Widening the window must give the extra 200 pixels to the content and leave the sidebar
        // as wide as it was.
        const int sidebar = split->sizes().first();
        controller->window()->resize(controller->window()->width() + 200, controller->window()->height());
        QTRY_COMPARE(split->sizes().first(), sidebar);
        // Checks the bottom bar against the content pane. A failing QCOMPARE in here leaves only
        // the lambda, not the test function, but the test is still counted as failed.
        auto check = [&] {
            const QRect content = controller->tabView()->geometry();
            QCOMPARE(controller->toggleWordInputButton()->x(), content.left());
            // QRect::right() is the last column inside the rectangle, so + 1 gives the first free
            // one and + 5 is the gap. A button at 220 that is 30 wide ends at 249, and the label
            // starts at 255.
            QCOMPARE(controller->selectionInfoLabel()->x(),
                     controller->toggleWordInputButton()->geometry().right() + 1 + 5);
            QCOMPARE(controller->selectionInfoLabel()->geometry().right(), content.right());
        };
        QTRY_COMPARE(controller->toggleWordInputButton()->x(), controller->tabView()->geometry().left());
        check();
        // The two sizes and the handle add up to the splitter's width, so QSplitter has no spare
        // room to share out and the sidebar gets exactly 300. Setting sizes in code does not emit
        // splitterMoved(), hence the direct call that follows.
        split->setSizes({300, split->width() - 300 - split->handleWidth()});
        controller->splitViewDidResizeSubviews();
        check();
    }

    void doubleClickOnTheDividerCollapsesTheSidebar()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        QSplitter *split = controller->mainSplitView();
        QVERIFY(split->sizes().first() > 0);
        // handle(1) is the divider between the two panes. QSplitter also has a handle(0), which
        // stands before the first widget and is never shown.
        QTest::mouseDClick(split->handle(1), Qt::LeftButton);
        QCOMPARE(split->sizes().first(), 0);
        QCOMPARE(controller->toggleWordInputButton()->x(), controller->tabView()->geometry().left());
    }

    // A first window shows the scope bar's items whole: no title is cut.
    void aFirstWindowShowsTheWholeScopeBar()
    {
        // A frame stored earlier under this document's title would be restored and decide the
        // widths. Removing it makes the window open as if for the first time, with the sidebar at
        // 220.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("NSWindow frame Holiday Words"));
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        // A page is selected so that the word list and its scope bar have something to show; the
        // visibility is polled afterwards.
        controller->pageOutlineControllerDidChangeSelectionTo({item(m_library->pages.first())});
        auto *words = qobject_cast<GMWordsController *>(controller->wordsController());
        QVERIFY(words);
        QTRY_VERIFY(words->scopeBar()->isVisible());
        QCOMPARE(controller->mainSplitView()->sizes().first(), 220);
        const QList<QToolButton *> buttons = words->scopeBar()->findChildren<QToolButton *>();
        QVERIFY(buttons.size() >= 15);
        // A tool button narrower than its size hint would cut its title. The object name in the
        // message tells which one it was.
        for (QToolButton *button : buttons)
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
        QVERIFY(words->searchField()->width() >= words->searchField()->minimumWidth());
        controller->window()->close();
        // The window's state outlives the window under this key, so it is removed to keep it from
        // the tests that follow.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(controller->frameAutosaveName());
    }

    void windowStateIsKeptPerDocument()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        // The key is made from the document's title, so two documents with the same title would
        // share one stored state.
        QCOMPARE(controller->frameAutosaveName(), QStringLiteral("NSWindow frame Holiday Words"));
        QSplitter *split = controller->mainSplitView();
        // 333 differs from the first window's 220, so finding it again can only come from the
        // stored state.
        split->setSizes({333, split->width() - 333 - split->handleWidth()});
        controller->window()->close();
        // The first document is destroyed before the second is opened, and openWindow(false) keeps
        // the library, so both are the same stored document with the same title.
        m_document.reset();
        GMMainWindowController *again = openWindow(false);
        QVERIFY(QTest::qWaitForWindowExposed(again->window()));
        QCOMPARE(again->mainSplitView()->sizes().first(), 333);
        GMUserDefaults::standardUserDefaults().removeObjectForKey(again->frameAutosaveName());
    }

    void globalFontPreferencesReachTheDocument()
    {
        openWindow();
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // Written to the shared defaults while the document is already open: the document has to
        // answer with the new values without being reopened. 23 can be held exactly as a float, so
        // comparing for equality is sound.
        defaults.setDouble(23.0, QStringLiteral("sourceFontSize"));
        defaults.setString(QStringLiteral("Serif"), QStringLiteral("targetFontFamilyName"));
        QCOMPARE(m_document->sourceFontSize(), 23.0f);
        QCOMPARE(m_document->targetFontFamilyName(), QStringLiteral("Serif"));
        // The defaults are shared by the whole test program; left in place, these fonts would
        // carry over into the tests that follow.
        defaults.removeObjectForKey(QStringLiteral("sourceFontSize"));
        defaults.removeObjectForKey(QStringLiteral("targetFontFamilyName"));
    }

    void aScaleOfOneDifficultyShowsNoNaN()
    {
        // Every word of the library is alike: the difficulty scale has no width.
        GMMainWindowController *controller = openWindow();
        GMData *data = controller->data();
        // All ten pages with twenty words each, hence the 200 checked next; an empty list would
        // let the loop below pass without checking anything.
        const QList<GMWord *> words = data->wordsInPages(data->allPages());
        QCOMPARE(words.size(), 200);
        data->calculateDifficultyLimitsWithChangedWords(words);
        // Lowest and highest difficulty coincide, so a share of the scale taken by dividing by its
        // width would be 0 / 0, which is NaN. Each word has to show 0 instead.
        QCOMPARE(data->minDifficulty(), data->maxDifficulty());
        for (GMWord *word : words) {
            const QVariant shown = GMWordColumnValue(word, QStringLiteral("Difficulty"));
            QVERIFY(std::isfinite(shown.toFloat()));
            QCOMPARE(shown.toFloat(), 0.0f);
        }
    }

    // Not a check: the picture of the window for the documentation, where asked for.
    void screenshot()
    {
        // The pictures are written only when this variable names a folder. The folder has to exist
        // already, since saving an image does not create one and the check on save() would fail.
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        GMUserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("NSWindow frame Holiday Words"));
        GMMainWindowController *controller = openWindow();
        // The first window's own width, which fits the word list's bars.
        controller->window()->resize(controller->window()->width(), 640);
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        controller->pageOutlineControllerDidChangeSelectionTo({item(m_library->pages.first())});
        // Sets the text directly, so the picture shows a selection count although no word rows are
        // selected.
        controller->setSelectionInfo(QStringLiteral("20 words"));
        // Not a check, a picture: the scope bar's items and label images settle on later turns
        // of the event loop.
        QTest::qWait(300);
        QVERIFY(controller->window()->grab().save(QDir(folder).filePath(QStringLiteral("main-window.png"))));
        // The languages "More…" offers.
        controller->openLanguageChooser(2);
        GMLanguageChooser *chooser = controller->languageChooser();
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        // The name picked next contains "an", so it is still in the list after the filter has
        // narrowed it.
        QTest::keyClicks(chooser->filterField(), QStringLiteral("an"));
        chooser->selectName(QStringLiteral("German"));
        // Lets pending layout and paint events run, so the grabbed picture shows the filtered list
        // with the new choice.
        QCoreApplication::processEvents();
        QVERIFY(chooser->grab().save(QDir(folder).filePath(QStringLiteral("language-chooser.png"))));
        // Closes the dialog without taking over a language; the document stays as it was.
        chooser->reject();
    }
};

// Supplies the program's entry point for this class. The moc output is included below it because
// the class with Q_OBJECT is declared in a source file and not in a header; without it the private
// slots could not be found and run.
GM_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
