/*
 * Drives the word list's search for doubles through a document window and checks how it ends: with
 * doubles found, with none, or cancelled. open() builds a library store, installs a finder factory
 * that takes its languages from that store, opens the document and waits for the first page's
 * words. A test then starts the search, waits for its outcome with the QTRY macros and compares
 * the filter, the listed words, the alerts and the stored marks. The alert presenter, the
 * factories and the library context are set through static functions, so init() and cleanup() must
 * bracket each test.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMLanguage.h"
#include "store/GMUndoManager.h"
#include "training/GMDoubleWordSearch.h"

#include <QTemporaryDir>
#include <QToolButton>

// The word list's double-word search: which words it marks and lists, what a cancel or a list
// without doubles leaves, and what the library keeps.

namespace {

// A library on a file: a document from French to German, case and accents not mattering in
// French; its first page's words as given, its second page with one word marked by an
// earlier search.
struct DoublesLibrary
{
    // Stands before the stack because members are destroyed in reverse order: the store goes
    // before its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<ModelStack> stack;
    GMUndoManager undoManager;
    GMData *data = nullptr;
    QList<GMPage *> pages;

    // A tuple holds source word, target word and the mark of an earlier search. The order of the
    // list gives the word numbers, from 1.
    explicit DoublesLibrary(const QList<std::tuple<QString, QString, bool>> &firstPage)
    {
        stack = std::make_unique<ModelStack>(folder.filePath(QStringLiteral("Library.sqlite")));
        GMManagedObjectContext *context = stack->ctx();
        GMLanguage *french = GMLanguage::insertNewObjectInContext(context);
        french->setName(QStringLiteral("French"));
        french->setCaseSensitive(false);
        french->setAccentSensitive(false);
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Doubles"));
        // The same text as the name of the language object above; the finder factory passes it to
        // setLanguage() together with this context. No language object is inserted for German.
        data->setSourceLanguage(QStringLiteral("French"));
        data->setTargetLanguage(QStringLiteral("German"));
        data->setSettings(GMSettings::insertNewObjectInContext(context));
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        for (int p = 0; p < 2; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Lesson %1").arg(p + 1));
            page->setNumber(p + 1);
            page->setDocument(data);
            page->setParent(root);
            pages.append(page);
        }
        int number = 1;
        for (const auto &[source, target, marked] : firstPage) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(source);
            word->setTargetWord(target);
            word->setIsDouble(marked);
            word->setNumber(number++);
            word->setPage(pages.first());
        }
        // This word has no partner on the first page. A search that went beyond the selected page
        // would clear its mark, as it does with "chien", and the first test would notice.
        GMWord *other = GMWord::insertNewObjectInContext(context);
        other->setSourceWord(QStringLiteral("chat"));
        other->setTargetWord(QStringLiteral("Katze"));
        other->setIsDouble(true);
        other->setNumber(1);
        other->setPage(pages.at(1));
        // The undo manager is attached after this save, so the insertions above are made without
        // it. A library that cannot be saved ends the whole run.
        GMError error;
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        context->setUndoManager(&undoManager);
        LernixDocument::setLibraryContext(context);
    }
    // The body runs before the members are destroyed, so the document class lets go of the context
    // while it still exists.
    ~DoublesLibrary() { LernixDocument::setLibraryContext(nullptr); }
};

// Answers a sheet with the first button inside the call itself, so no dialog waits for a user. The
// texts are kept for comparison.
class DoublesAlertPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.messageText);
        if (completion)
            completion(GMAlertFirstButtonReturn);
    }
    QStringList shown;
};

// "source=target mark" of every word of the page, in number order.
QStringList doublesPageDump(const GMPage *page)
{
    QList<GMWord *> words = page->words();
    std::sort(words.begin(), words.end(), [](GMWord *a, GMWord *b) { return a->number() < b->number(); });
    QStringList lines;
    // The mark goes into the text as a number: a marked "ete" gives "ete=Sommer 1", an unmarked
    // one ends in 0.
    for (const GMWord *word : words)
        lines << QStringLiteral("%1=%2 %3").arg(word->sourceWord(), word->targetWord()).arg(word->isDouble());
    return lines;
}

// Gives whatever the list shows at the moment, in its own order, so it also serves to check the
// unfiltered list.
QStringList doublesListed(const GMWordsController *list)
{
    QStringList sources;
    for (const GMWord *word : list->words())
        sources << word->sourceWord();
    return sources;
}

} // namespace

class TestWordListDoubles : public QObject
{
    Q_OBJECT

    std::unique_ptr<DoublesLibrary> m_library;
    // Declared after the library and reset before it in cleanup(), because the document works on
    // the library's context.
    std::unique_ptr<LernixDocument> m_document;
    GMMainWindowController *m_window = nullptr;
    DoublesAlertPresenter m_alerts;

    // Returns null when the document has no main window controller, which each test checks first.
    // Waits that run out show in the test's later comparisons.
    GMWordsController *open(const QList<std::tuple<QString, QString, bool>> &firstPage)
    {
        m_library = std::make_unique<DoublesLibrary>(firstPage);
        // The factory keeps this plain pointer, so it must not be called once the library is gone;
        // cleanup() puts an empty factory in its place.
        GMManagedObjectContext *library = m_library->stack->ctx();
        // The languages come from the test's library, as the program takes them from its own.
        GMWordsController::setDoubleWordFinderFactory([library](GMData *data) {
            LernixSilentTester source(data);
            source.setLanguage(data->sourceLanguage(), library);
            LernixSilentTester target(data);
            target.setLanguage(data->targetLanguage(), library);
            return std::make_unique<GMDoubleWordSearch>(source, target);
        });
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // Needed for each test anew, since cleanup() empties the factory that
        // makeWindowControllers() relies on.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        m_window = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!m_window)
            return nullptr;
        m_window->window()->resize(900, 500);
        m_window->showWindow();
        GMWordsController *list = m_window->wordsController();
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        // Comes after the sidebar has made a selection of its own, so that a late first selection
        // cannot replace this one.
        sidebar->selectPages({m_library->pages.first()});
        // The number of words tells the pages apart: the first test waits for 6, while the second
        // page has 1 and both together have 7.
        const qsizetype count = firstPage.size();
        (void)QTest::qWaitFor([list, count] { return list->words().size() == count; }, 5000);
        return list;
    }

    static QString selectedFilter(const GMWordsController *list)
    {
        // value(0) gives an empty result when there is no first group. Two selected items would be
        // joined by a comma and match no expected name.
        return list->scopeBar()->selectedItems().value(0).join(QLatin1Char(','));
    }

private slots:
    void init()
    {
        // One presenter serves all tests, so the texts of the test before have to go.
        m_alerts.shown.clear();
        GMAlertPresenter::setShared(&m_alerts);
    }

    void cleanup()
    {
        // Runs after a failed test too, when there may be no window. The window closes while
        // document and library still live, and with the presenter still in place to answer an
        // alert.
        if (m_window)
            m_window->window()->close();
        m_window = nullptr;
        m_document.reset();
        m_library.reset();
        GMAlertPresenter::setShared(nullptr);
        GMWordsController::setDoubleWordFinderFactory({});
        LernixDocument::setWindowControllerFactory({});
    }

    // Case and accents do not matter in French, so "Été" doubles "ete"; "Maus" only by its
    // target. The old mark of "chien" goes; the other page's mark stays.
    void marksAndListsTheDoubles()
    {
        GMWordsController *list = open({{"ete", "Sommer", false},
                                        {"chien", "Hund", true},
                                        {"Été", "Sommer (m)", false},
                                        {"souris", "Maus", false},
                                        {"rat", "Maus", false},
                                        {"Ete!", "Sommer", false}});
        QVERIFY(list);
        // Empties the undo stack after opening, so that canUndo() below speaks for the search
        // alone.
        m_library->undoManager.removeAllActions();
        // Starts the search and returns; the sheet is there at once, but the outcome arrives
        // through the event loop, hence the waiting comparisons.
        QVERIFY(list->findDoubles());
        QVERIFY(list->findDoublesSheet());
        QTRY_COMPARE(selectedFilter(list), QStringLiteral("kGMWordsControllerScopeItemDoubles"));
        // "Ete!" shares its target with "ete", and "souris" and "rat" share "Maus"; "chien" shares
        // neither word with another.
        QTRY_COMPARE(doublesListed(list).join(u','), QStringLiteral("ete,Été,souris,rat,Ete!"));
        QVERIFY(!list->findDoublesSheet());
        QVERIFY(m_alerts.shown.isEmpty());
        // The marks are no step of Undo.
        QVERIFY(!m_library->undoManager.canUndo());
        QVERIFY(m_document->flushUnsavedChanges());
        // After the flush, a library context without changes means that the marks were passed on
        // to the store.
        QVERIFY(!m_library->stack->ctx()->hasChanges());
        QCOMPARE(doublesPageDump(m_library->pages.at(0)),
                 (QStringList{"ete=Sommer 1", "chien=Hund 0", "Été=Sommer (m) 1", "souris=Maus 1",
                              "rat=Maus 1", "Ete!=Sommer 1"}));
        QCOMPARE(doublesPageDump(m_library->pages.at(1)), QStringList{"chat=Katze 1"});
    }

    // The scope bar's Doubles searches too; nothing to find: the alert, and All again.
    void noDoublesShowsTheAlert()
    {
        GMWordsController *list = open({{"un", "eins", true}, {"deux", "zwei", false}});
        QVERIFY(list);
        // Takes the user's way through the button instead of calling findDoubles().
        list->scopeBar()->buttonForItem(QStringLiteral("kGMWordsControllerScopeItemDoubles"), 0)->click();
        QTRY_COMPARE(m_alerts.shown, QStringList{"No Doubles Found"});
        // Needs no waiting: the presenter answers within the alert's own call.
        QCOMPARE(selectedFilter(list), QStringLiteral("GMWordsControllerScopeItemAll"));
        QCOMPARE(doublesListed(list), (QStringList{"un", "deux"}));
        // Without doubles the old marks stay.
        QCOMPARE(doublesPageDump(m_library->pages.at(0)), (QStringList{"un=eins 1", "deux=zwei 0"}));
    }

    void cancelChangesNothing()
    {
        // A search that ran to its end would turn the marks 0, 0, 1 into 1, 1, 0, so each word
        // would betray it.
        GMWordsController *list =
            open({{"un", "eins", false}, {"un", "zwei", false}, {"deux", "drei", true}});
        QVERIFY(list);
        QVERIFY(list->findDoubles());
        list->findDoublesSheet()->cancel();
        QTRY_VERIFY(!list->findDoublesSheet());
        // Gives a late result time to arrive; without this wait the checks below could pass too
        // early.
        QTest::qWait(200);
        QVERIFY(m_alerts.shown.isEmpty());
        QCOMPARE(selectedFilter(list), QStringLiteral("GMWordsControllerScopeItemAll"));
        QCOMPARE(doublesListed(list), (QStringList{"un", "un", "deux"}));
        QCOMPARE(doublesPageDump(m_library->pages.at(0)),
                 (QStringList{"un=eins 0", "un=zwei 0", "deux=drei 1"}));
    }
};

GM_TEST_MAIN(TestWordListDoubles)
#include "TestWordListDoubles.moc"
