/*
 * Runs a document window's word list against a temporary SQLite library and checks what its
 * commands, menus, clipboard and drags do to the words. Tests start from open(), which builds the
 * library, the document and its window, shows the first page's five words and leaves the undo
 * stack empty, so a test can prove that one command makes one undo step. pageDump() turns a page
 * of the store into text, while listedSources() does so for the displayed rows, and the tests
 * compare those strings. init() and cleanup() install and withdraw the process-wide synthesizer,
 * presenter, voices and window factory, so that no test inherits them from the one before.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMAudioRecorderViewController.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/sidebar/SidebarFunctions.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/media/VoiceFunctions.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMLanguage.h"
#include "shell/DefaultSettingsFunctions.h"
#include "store/GMFetchRequest.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// The strings are UTF-8 bytes and have to be read with QString::fromUtf8(), since entries such as
// "été" and "fünf" go beyond ASCII.
struct ActionWordSpec
{
    const char *source;
    const char *target;
    const char *comment;
    // Printed after f in pageDump(); 1 is a flagged word.
    int mark;
    // Printed after l in pageDump(); 0 is a word without a label.
    int label;
    int right;
    int wrong;
};

// The first page's words, numbered 1 to 5 in this order.
const QList<ActionWordSpec> &actionPageWords()
{
    // Expected results across the tests rest on these values: only word 2 is flagged, words 2 and
    // 3 share label 2, word 5 has label 3, and only words 1 and 4 have a comment. The search test
    // also counts on "t" occurring in words 3 and 4 alone.
    static const QList<ActionWordSpec> words = {
        {"un", "eins", "one", 0, 0, 2, 1}, {"deux", "zwei", "", 1, 2, 0, 3},
        {"trois", "drei", "", 0, 2, 1, 0}, {"été", "Sommer", "saison", 0, 0, 0, 0},
        {"cinq", "fünf", "", 0, 3, 4, 4},
    };
    return words;
}

// A MIME type together with the colour of the picture that goes with it, so that the bytes made by
// pngOf() and the type stored beside them agree.
QPair<QString, QColor> pictureColour()
{
    return {QStringLiteral("image/png"), QColor(30, 120, 200)};
}

// Encodes a plain picture in memory. Tests keep the returned bytes and compare them with what the
// library stores, so the same array must serve for both.
QByteArray pngOf(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

// A library on a file: one document from French to German, its first page with five words,
// its second with two.
struct ActionLibrary
{
    // Declared before the stack and therefore destroyed after it: the directory is removed only
    // once the stack on its file is gone.
    QTemporaryDir folder;
    std::unique_ptr<ModelStack> stack;
    GMUndoManager undoManager;
    // This pointer and those in pages refer to objects inserted in the stack's context; they are
    // not deleted here and are of no use once the stack is gone.
    GMData *data = nullptr;
    QList<GMPage *> pages;

    // Builds the whole object graph, saves it, and only then connects the undo manager and
    // publishes the context. Tests rely on that order.
    ActionLibrary()
    {
        stack = std::make_unique<ModelStack>(folder.filePath(QStringLiteral("Library.sqlite")));
        GMManagedObjectContext *context = stack->ctx();
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Actions"));
        data->setSourceLanguage(QStringLiteral("French"));
        data->setTargetLanguage(QStringLiteral("German"));
        data->setSettings(GMSettings::insertNewObjectInContext(context));
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        // The titles become "Lesson 1" and "Lesson 2"; threeWordsDraggedToAnotherPage() finds its
        // target in the sidebar by the second one.
        for (int p = 0; p < 2; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Lesson %1").arg(p + 1));
            page->setNumber(p + 1);
            page->setDocument(data);
            page->setParent(root);
            pages.append(page);
        }
        // Numbers start at 1 while rows start at 0, so with the first page alone on show row 3 is
        // word 4, "été".
        int number = 1;
        for (const ActionWordSpec &spec : actionPageWords()) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QString::fromUtf8(spec.source));
            word->setTargetWord(QString::fromUtf8(spec.target));
            word->setComment(QString::fromUtf8(spec.comment));
            word->setMark(spec.mark);
            word->setLabel(spec.label);
            word->setRight(spec.right);
            word->setWrong(spec.wrong);
            word->setNumber(number++);
            word->setPage(pages.first());
        }
        const QStringList second = {QStringLiteral("six"), QStringLiteral("sept")};
        // Numbering starts again at 1 on this page, so words that join it later are expected from
        // 3 on. The targets are just the sources in capitals, "SIX" and "SEPT".
        for (int w = 0; w < second.size(); ++w) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(second.at(w));
            word->setTargetWord(second.at(w).toUpper());
            word->setNumber(w + 1);
            word->setPage(pages.at(1));
        }
        GMError error;
        // A failed save ends the whole test program through qFatal, so no test runs on a
        // half-built library.
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        // Attached after the save, so that inserting the fixture's own objects leaves no steps in
        // this manager.
        context->setUndoManager(&undoManager);
        // Has to be in place before open() asks a LernixDocument to read the object URI of this
        // library's document.
        LernixDocument::setLibraryContext(context);
    }
    // The body runs before the members are destroyed, so the global context is withdrawn while the
    // stack still exists.
    ~ActionLibrary() { LernixDocument::setLibraryContext(nullptr); }
};

// Answers a sheet at once with a fixed button and keeps its text. The completion runs inside
// beginSheetModal(), so a command that asks first has its answer by the time that call returns,
// and a test need not run an event loop for it.
class ActionAnsweringPresenter : public GMAlertPresenter
{
public:
    explicit ActionAnsweringPresenter(int response) : m_response(response) {}
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.informativeText);
        // Calling an empty std::function would throw, so a sheet shown without a completion is
        // only recorded.
        if (completion)
            completion(m_response);
    }
    QStringList shown;

private:
    int m_response;
};

// Speaks into a list instead of a speaker.
class RecordingSynthesizer : public GMSpeechSynthesizer
{
public:
    void startSpeaking(const QString &text) override { spoken.append(text); }
    // The voice goes in front of the text, as in "thomas: un". Speech in the default voice has no
    // such prefix, so one string shows both what was said and how.
    void startSpeakingWithVoice(const QString &text, const QString &voice) override
    {
        spoken.append(voice + QStringLiteral(": ") + text);
    }
    void stopSpeaking() override { ++stops; }
    bool isSpeaking() const override { return speaking; }
    QStringList spoken;
    int stops = 0;
    // Set by a test, not by the speaking methods: starting to speak leaves it false, and
    // stopSpeaking() does not clear it.
    bool speaking = false;
};

// "number source=target(comment) flag label right/wrong difficulty" for each word of the page in
// its numbers' order.
QString pageDump(const GMPage *page)
{
    // The order in which the page hands out its words is not relied on; they are sorted here
    // before printing.
    QList<GMWord *> words = page->words();
    // Equal numbers are put in order by the source word, so the text stays the same from run to
    // run even if two words share a number.
    std::sort(words.begin(), words.end(), [](GMWord *a, GMWord *b) {
        return a->number() != b->number() ? a->number() < b->number() : a->sourceWord() < b->sourceWord();
    });
    QStringList lines;
    for (const GMWord *word : words)
        lines << QStringLiteral("%1 %2=%3(%4) f%5 l%6 %7/%8 d%9")
                     .arg(word->number())
                     .arg(word->sourceWord(), word->targetWord(), word->comment())
                     .arg(word->mark())
                     .arg(word->label())
                     .arg(word->right())
                     .arg(word->wrong())
                     .arg(word->persistentDifficulty());
    // Several tests split the dump at this separator again, so a word used in those tests must not
    // contain "; ".
    return lines.join(QLatin1String("; "));
}

// Keeps the order of the controller's list and does not sort. A wrong row order therefore shows
// here, whereas pageDump() would hide it by sorting on the numbers.
QStringList listedSources(const GMWordsController *list)
{
    QStringList sources;
    for (const GMWord *word : list->words())
        sources << QStringLiteral("%1 %2").arg(word->number()).arg(word->sourceWord());
    return sources;
}

} // namespace

// The word list's commands on the selected words, its menus and their validation, and words on
// the pasteboard and in drags: what the list shows and what the library keeps.
class TestWordListActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ActionLibrary> m_library;
    // Declared after the library so that it is destroyed first, the order cleanup() also follows:
    // the document works on objects of the library's context.
    std::unique_ptr<LernixDocument> m_document;
    // Obtained from the document in open() and not deleted here; cleanup() clears it before the
    // document goes.
    GMMainWindowController *m_window = nullptr;
    // A plain pointer to the synthesizer handed over in init(), through which tests read what was
    // spoken and set whether it is speaking.
    RecordingSynthesizer *m_speech = nullptr;

    // Returns the list with the first page showing, or null if the document has no main window
    // controller of the expected class. A failed read or a list that does not fill within five
    // seconds does not stop it; such a failure surfaces in the comparisons of the calling test.
    GMWordsController *open()
    {
        m_library = std::make_unique<ActionLibrary>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // Needed before makeWindowControllers(), and needed anew in each test because cleanup()
        // puts an empty factory in its place.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        // Discards whatever opening the document may have registered, so that the canUndo() checks
        // count only the steps a test makes itself.
        m_library->undoManager.removeAllActions();
        m_window = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!m_window)
            return nullptr;
        // A fixed size keeps the geometry predictable: rightClickSelects() needs empty space below
        // the fifth row.
        m_window->window()->resize(900, 500);
        m_window->showWindow();
        GMWordsController *list = m_window->wordsController();
        // The list follows the pages selected in the sidebar, and not necessarily at once, hence
        // the wait for five words after this.
        selectPages({m_library->pages.first()});
        (void)QTest::qWaitFor([list] { return list->words().size() == 5; }, 5000);
        return list;
    }

    // Makes the list show the words of these pages. The list may catch up later, so callers wait
    // for the number of words they expect.
    void selectPages(const QList<GMPage *> &pages)
    {
        // Waits until the sidebar has some selection of its own, since one that arrived later
        // could replace the pages chosen here.
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        sidebar->selectPages(pages);
    }

    // Replaces the selection with exactly these rows, counted from 0 in the list as it stands; an
    // empty list of rows leaves nothing selected.
    static void selectRows(GMWordsController *list, const QList<int> &rows)
    {
        QItemSelectionModel *selection = list->wordTableView()->selectionModel();
        selection->clearSelection();
        // The Rows flag widens the index in column 0 to its entire row, which selectedRows()
        // requires before it reports a row.
        for (int row : rows)
            selection->select(list->wordsModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // An item carries its command in the object name and its variant in the data. Both must match,
    // since one command can appear several times, as setLabel: does for its labels. Data that was
    // never set reads as 0, the default tag. Returns null if nothing matches.
    QAction *findItem(QMenu *menu, const QString &command, qint64 tag = 0) const
    {
        for (QAction *item : menu->actions())
            if (item->objectName() == command && item->data().toLongLong() == tag)
                return item;
        return nullptr;
    }

private slots:
    // The program installs its recorder at launch; the list offers it once it is there.
    void initTestCase() { GMInstallAudioRecorder(); }
    // Qt Test calls this before each data row as well, so every row starts with an empty list of
    // spoken texts.
    void init()
    {
        auto speech = std::make_unique<RecordingSynthesizer>();
        // Taken before the move, which leaves speech empty and passes the ownership on.
        m_speech = speech.get();
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::move(speech));
    }

    // Runs after each data row, also after one that failed or was skipped halfway, so it must cope
    // with members that open() never set. The window closes first, then the document goes, then
    // the library beneath it.
    void cleanup()
    {
        if (m_window)
            m_window->window()->close();
        m_window = nullptr;
        m_document.reset();
        m_library.reset();
        // The presenter is a local variable of the test that set it, so its pointer must not be
        // carried into the next test.
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setWindowControllerFactory({});
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(nullptr);
        // Takes back the two fixed voices that speaksTheWordInItsColumn() sets.
        GMSetAvailableVoices(std::nullopt);
        m_speech = nullptr;
    }

    // Each command changes the words it should, is one undo step, and undo brings every word back.
    void eachCommandIsOneUndoStep_data()
    {
        // The tag selects a variant of the command: which two fields to swap, which label to set,
        // or the step by which the difficulty changes. The last column is the dump of the whole
        // page, so a change to a word outside the selection fails the row too.
        QTest::addColumn<QString>("command");
        QTest::addColumn<qint64>("tag");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("after");
        // The five words as the library starts out, one dump line each. A row of the table writes
        // out only the lines its command changes and takes the others from here.
        const QString b1 = QStringLiteral("1 un=eins(one) f0 l0 2/1 d0");
        const QString b2 = QStringLiteral("2 deux=zwei() f1 l2 0/3 d0");
        const QString b3 = QStringLiteral("3 trois=drei() f0 l2 1/0 d0");
        const QString b4 = QStringLiteral("4 été=Sommer(saison) f0 l0 0/0 d0");
        const QString b5 = QStringLiteral("5 cinq=fünf() f0 l3 4/4 d0");
        const auto join = [](const QStringList &lines) { return lines.join(QLatin1String("; ")); };
        // With one flagged and one unflagged word selected the command flags: word 1 goes from f0
        // to f1 and word 2 stays at f1.
        QTest::newRow("flag, one of two flagged") << "flag:" << qint64(0) << QList<int>{0, 1}
                                                  << join({"1 un=eins(one) f1 l0 2/1 d0", b2, b3, b4, b5});
        // Only when every selected word is flagged does the same command take the flag away, here
        // from word 2.
        QTest::newRow("flag, all flagged unflags")
            << "flag:" << qint64(0) << QList<int>{1} << join({b1, "2 deux=zwei() f0 l2 0/3 d0", b3, b4, b5});
        // Unlike flag:, this never sets a flag: word 1 had none and stays at f0.
        QTest::newRow("unflag") << "unflag:" << qint64(0) << QList<int>{0, 1}
                                << join({b1, "2 deux=zwei() f0 l2 0/3 d0", b3, b4, b5});
        // The old labels 2 and 3 of the two words are both replaced by the tag.
        QTest::newRow("label 7") << "setLabel:" << qint64(7) << QList<int>{2, 4}
                                 << join({b1, b2, "3 trois=drei() f0 l7 1/0 d0", b4,
                                          "5 cinq=fünf() f0 l7 4/4 d0"});
        // Only the two texts change places; flag, label and counters stay with the word.
        QTest::newRow("swap source and target") << "swapSourceAndTarget:" << qint64(0) << QList<int>{0}
                                                << join({"1 eins=un(one) f0 l0 2/1 d0", b2, b3, b4, b5});
        QTest::newRow("swap source and comment")
            << "swapSourceAndTarget:" << qint64(1) << QList<int>{3}
            << join({b1, b2, b3, "4 saison=Sommer(été) f0 l0 0/0 d0", b5});
        QTest::newRow("swap target and comment") << "swapSourceAndTarget:" << qint64(2) << QList<int>{0}
                                                 << join({"1 un=one(eins) f0 l0 2/1 d0", b2, b3, b4, b5});
        // An empty selection means all five listed words here, whereas the flag and label commands
        // do nothing without one.
        QTest::newRow("swap without selection: every listed word")
            << "swapSourceAndTarget:" << qint64(0) << QList<int>{}
            << join({"1 eins=un(one) f0 l0 2/1 d0", "2 zwei=deux() f1 l2 0/3 d0",
                     "3 drei=trois() f0 l2 1/0 d0", "4 Sommer=été(saison) f0 l0 0/0 d0",
                     "5 fünf=cinq() f0 l3 4/4 d0"});
        // Clears right and wrong, 2/1 and 4/4 becoming 0/0, and leaves the label of word 5 at 3.
        QTest::newRow("reset counters")
            << "resetDifficulty:" << qint64(0) << QList<int>{0, 4}
            << join({"1 un=eins(one) f0 l0 0/0 d0", b2, b3, b4, "5 cinq=fünf() f0 l3 0/0 d0"});
        // The tag is added to the stored difficulty: 0 + 1 gives d1, and the counters keep 0/3.
        QTest::newRow("harder") << "modifyDifficulty:" << qint64(1) << QList<int>{1}
                                << join({b1, "2 deux=zwei() f1 l2 0/3 d1", b3, b4, b5});
        // The value may fall below zero: 0 - 1 gives d-1 for both words.
        QTest::newRow("easier") << "modifyDifficulty:" << qint64(-1) << QList<int>{1, 2}
                                << join({b1, "2 deux=zwei() f1 l2 0/3 d-1", "3 trois=drei() f0 l2 1/0 d-1",
                                         b4, b5});
        // Tag 0 is a reset and not a step of nothing: the counters of word 1 go from 2/1 to 0/0 as
        // well.
        QTest::newRow("difficulty reset") << "modifyDifficulty:" << qint64(0) << QList<int>{0}
                                          << join({"1 un=eins(one) f0 l0 0/0 d0", b2, b3, b4, b5});
        // Both accents of "été" go. The word's other two texts have none, so they read as before.
        QTest::newRow("remove accents") << "removeAccents:" << qint64(0) << QList<int>{3}
                                        << join({b1, b2, b3, "4 ete=Sommer(saison) f0 l0 0/0 d0", b5});
    }

    void eachCommandIsOneUndoStep()
    {
        QFETCH(QString, command);
        QFETCH(qint64, tag);
        QFETCH(QList<int>, rows);
        QFETCH(QString, after);
        GMWordsController *list = open();
        QVERIFY(list);
        GMPage *page = m_library->pages.first();
        const QString before = pageDump(page);
        selectRows(list, rows);
        // Through the list's item, as a menu offers it.
        std::unique_ptr<QAction> item(list->menuItem(command, tag, nullptr));
        // The commands in the table must be choosable for their selection, the swap with no word
        // selected included.
        QVERIFY(list->validateMenuItem(item.get()));
        item->trigger();
        // The comparison is repeated for a few seconds before it fails, so a change that only
        // arrives through the event loop still counts.
        QTRY_COMPARE(pageDump(page), after);
        QVERIFY(m_library->undoManager.canUndo());
        m_library->undoManager.undo();
        // One step: nothing is left to undo.
        QVERIFY(!m_library->undoManager.canUndo());
        QTRY_COMPARE(pageDump(page), before);
    }

    void commonLabelOfTheSelection_data()
    {
        // -1 stands for no common label, be it because the labels differ or because nothing is
        // selected. 0 is a real answer: the selected word has no label.
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<qint64>("label");
        // Rows 1 and 2 are words 2 and 3, both with label 2; in the next case rows 2 and 4 carry
        // the labels 2 and 3.
        QTest::newRow("labels 2 and 2") << QList<int>{1, 2} << qint64(2);
        QTest::newRow("labels 2 and 3") << QList<int>{2, 4} << qint64(-1);
        QTest::newRow("none selected") << QList<int>{} << qint64(-1);
        QTest::newRow("one word without a label") << QList<int>{0} << qint64(0);
    }

    void commonLabelOfTheSelection()
    {
        QFETCH(QList<int>, rows);
        QFETCH(qint64, label);
        GMWordsController *list = open();
        selectRows(list, rows);
        QCOMPARE(list->labelForSelectedWords(), label);
    }

    // Without a selection the flag and label commands change nothing.
    void flagAndLabelNeedASelection()
    {
        GMWordsController *list = open();
        const QString before = pageDump(m_library->pages.first());
        selectRows(list, {});
        // Called directly and not through a menu item, so the methods themselves have to ignore an
        // empty selection, whatever the menu's validation says.
        list->flag();
        list->setLabelOnSelectedWords(5);
        QCOMPARE(pageDump(m_library->pages.first()), before);
        // Not even an empty step may be registered, or Undo would be offered with nothing to bring
        // back.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    // A side speaks in the voice of its language; the comment in the synthesizer's own.
    void speaksTheWordInItsColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("spoken");
        // The expected texts have the form RecordingSynthesizer writes: the voice and a colon for
        // the two sides, the bare text for the comment.
        QTest::newRow("source") << "Source"
                                << "thomas: un";
        QTest::newRow("target") << "Target"
                                << "anna: eins";
        QTest::newRow("comment") << "Comment"
                                 << "one";
    }

    void speaksTheWordInItsColumn()
    {
        QFETCH(QString, column);
        QFETCH(QString, spoken);
        GMWordsController *list = open();
        // A fixed list of two voices makes the test independent of those installed on the machine.
        GMSetAvailableVoices(QList<GMVoice>{{QStringLiteral("thomas"), QStringLiteral("Thomas"),
                                             QLocale(QStringLiteral("fr_FR")), GMVoice::Male},
                                            {QStringLiteral("anna"), QStringLiteral("Anna"),
                                             QLocale(QStringLiteral("de_DE")), GMVoice::Female}});
        GMManagedObjectContext *context = m_library->stack->ctx();
        // The two names must be the ones the library gave its document as source and target
        // language, as they link a side of the list to its voice.
        GMLanguage::eventuallyAddLanguage(QStringLiteral("French"), context)
            ->setVoiceIdentifier(QStringLiteral("thomas"));
        GMLanguage::eventuallyAddLanguage(QStringLiteral("German"), context)
            ->setVoiceIdentifier(QStringLiteral("anna"));
        // No row was selected beforehand; naming row 0 here is enough for the command to act on
        // word 1.
        QMenu *menu = list->menuForCell(0, list->columnWithIdentifier(column), Qt::NoModifier);
        QVERIFY(menu);
        QAction *speak = findItem(menu, QStringLiteral("startSpeakingWord:"));
        QVERIFY(speak);
        speak->trigger();
        // Comparing the whole list also shows that the text was spoken once and nothing else with
        // it.
        QCOMPARE(m_speech->spoken, QStringList{spoken});
    }

    // What each item shows and whether it can be chosen, for the selection of the row.
    void menuValidation_data()
    {
        // In these cases word 1, row 0, has a picture and no word has a sound or a movie;
        // menuValidation() arranges that before it selects the rows.
        QTest::addColumn<QString>("command");
        QTest::addColumn<qint64>("tag");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        const QList<int> none;
        // Enabled without a selection, because the command then works on all listed words. The
        // titles name the document's languages, with "Comment" for the third field.
        QTest::newRow("swap 0") << "swapSourceAndTarget:" << qint64(0) << none << false
                                << "Swap French and German" << true;
        QTest::newRow("swap 1") << "swapSourceAndTarget:" << qint64(1) << none << false
                                << "Swap French and Comment" << true;
        QTest::newRow("swap 2") << "swapSourceAndTarget:" << qint64(2) << none << false
                                << "Swap German and Comment" << true;
        QTest::newRow("flag, none flagged")
            << "flag:" << qint64(0) << QList<int>{0} << false << "Flag Selected Words" << true;
        // One unflagged word among those selected is enough for the title to offer flagging, which
        // matches what the command then does.
        QTest::newRow("flag, mixed") << "flag:" << qint64(0) << QList<int>{0, 1} << false
                                     << "Flag Selected Words" << true;
        QTest::newRow("flag, all flagged")
            << "flag:" << qint64(0) << QList<int>{1} << false << "Unflag Selected Words" << true;
        QTest::newRow("label 0") << "setLabel:" << qint64(0) << none << false << "None" << true;
        // Changing the difficulty needs selected words, whereas resetting the counters is offered
        // without any.
        QTest::newRow("harder, no selection")
            << "modifyDifficulty:" << qint64(1) << none << false << "Increase Difficulty" << false;
        QTest::newRow("harder, a selection")
            << "modifyDifficulty:" << qint64(1) << QList<int>{2} << false << "Increase Difficulty" << true;
        QTest::newRow("reveal, no selection")
            << "revealSelectedWordsInPages:" << qint64(0) << none << false << "Reveal in Pages" << false;
        QTest::newRow("reveal, a selection") << "revealSelectedWordsInPages:" << qint64(0) << QList<int>{2}
                                             << false << "Reveal in Pages" << true;
        QTest::newRow("reset counters")
            << "resetDifficulty:" << qint64(0) << none << false << "Reset Counters" << true;
        QTest::newRow("speak source")
            << "startSpeakingSourceWord:" << qint64(0) << none << false << "Start Speaking in French" << true;
        QTest::newRow("speak target")
            << "startSpeakingTargetWord:" << qint64(0) << none << false << "Start Speaking in German" << true;
        // Follows isSpeaking() of the common synthesizer, which this table's speaking column sets.
        QTest::newRow("stop, silent")
            << "stopSpeaking:" << qint64(0) << none << false << "Stop Speaking" << false;
        QTest::newRow("stop, speaking")
            << "stopSpeaking:" << qint64(0) << none << true << "Stop Speaking" << true;
        QTest::newRow("remove image, none")
            << "removeImage:" << qint64(0) << QList<int>{1} << false << "Remove Image" << false;
        QTest::newRow("remove image, one")
            << "removeImage:" << qint64(0) << QList<int>{0} << false << "Remove Image" << true;
        // Offered for a single word even though it has no sound, unlike exporting or removing one,
        // which the cases below expect to be disabled.
        QTest::newRow("play source sound")
            << "playSound:" << qint64(0) << QList<int>{0} << false << "Play Sound for French" << true;
        QTest::newRow("play source sound, two words")
            << "playSound:" << qint64(0) << QList<int>{0, 1} << false << "Play Sound for French" << false;
        QTest::newRow("export target sound, none")
            << "exportAudio:" << qint64(1) << QList<int>{0} << false << "Export Sound for German…" << false;
        QTest::newRow("remove source sound, none")
            << "removeAudio:" << qint64(0) << QList<int>{0, 1} << false << "Remove Sound for French" << false;
        QTest::newRow("import source sound")
            << "importAudio:" << qint64(0) << QList<int>{2} << false << "Import Sound for French…" << true;
        // One picture among the selected words is enough: word 1 has one and word 2 has none.
        QTest::newRow("export picture")
            << "exportImage:" << qint64(0) << QList<int>{0, 1} << false << "Export Picture…" << true;
        QTest::newRow("remove movie, none")
            << "removeMovie:" << qint64(0) << QList<int>{0} << false << "Remove Movie" << false;
        QTest::newRow("record target sound, no selection")
            << "recordSound:" << qint64(1) << none << false << "Record Sound for German" << false;
        QTest::newRow("record target sound")
            << "recordSound:" << qint64(1) << QList<int>{0} << false << "Record Sound for German" << true;
        // The list does not offer cutting, not even with a word selected.
        QTest::newRow("cut") << "cut:" << qint64(0) << QList<int>{0} << false << "Cut" << false;
    }

    void menuValidation()
    {
        QFETCH(QString, command);
        QFETCH(qint64, tag);
        QFETCH(QList<int>, rows);
        QFETCH(bool, speaking);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        GMWordsController *list = open();
        GMWord *first = list->words().first();
        // Only the first word gets a picture, which separates the cases of removeImage: on row 0
        // and on row 1.
        first->setImageFile(GMImageFile::insertNewObjectInContext(first->managedObjectContext()));
        first->imageFile()->setData(pngOf(Qt::red, QSize(4, 4)));
        m_speech->speaking = speaking;
        selectRows(list, rows);
        // For cut: a bare action is made here instead of asking the list for an item. The object
        // name and data set next are what tells validateMenuItem() the command and its variant.
        std::unique_ptr<QAction> item(command == QLatin1String("cut:")
                                          ? new QAction(QStringLiteral("Cut"))
                                          : list->menuItem(command, tag, nullptr));
        item->setObjectName(command);
        item->setData(tag);
        // Validated before the title is read, because a title such as "Unflag Selected Words"
        // depends on the selection of the moment.
        QCOMPARE(list->validateMenuItem(item.get()), enabled);
        QCOMPARE(item->text(), title);
    }

    void contextMenuFollowsTheColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("items");
        // An empty string stands for a separator. These items end the menu of every column in the
        // table, and the fixture sets no label names, so the labels read "Label 1" to "Label 9".
        QStringList common = {"", "Reveal in Pages", "", "None"};
        for (int label = 1; label <= 9; ++label)
            common << QStringLiteral("Label %1").arg(label);
        common << ""
               << "Flag Selected Words";
        QTest::newRow("source") << "Source"
                                << (QStringList{"Start Speaking in French", "Stop Speaking", "",
                                                "Play Sound for French", "Record Sound for French",
                                                "Import Sound for French…", "Export Sound for French…",
                                                "Remove Sound for French"} +
                                    common);
        // The comment can be spoken but has no sound items.
        QTest::newRow("comment") << "Comment"
                                 << (QStringList{"Start Speaking in Comment", "Stop Speaking"} + common);
        QTest::newRow("picture") << "Image"
                                 << (QStringList{"Show Image Full Screen", "Remove Image", "Import Picture…",
                                                 "Export Picture…", ""} +
                                     common);
        // A column with nothing of its own has just the common items, led by their separator.
        QTest::newRow("difficulty") << "Difficulty" << common;
    }

    void contextMenuFollowsTheColumn()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, items);
        GMWordsController *list = open();
        GMWord *first = list->words().first();
        first->setImageFile(GMImageFile::insertNewObjectInContext(first->managedObjectContext()));
        first->imageFile()->setData(pngOf(Qt::red, QSize(4, 4)));
        QMenu *menu = list->menuForCell(0, list->columnWithIdentifier(column), Qt::NoModifier);
        QVERIFY(menu);
        // Compared as one joined text, so the order of the items and the places of the separators
        // count as well as the titles.
        QStringList titles;
        for (const QAction *item : menu->actions())
            titles << (item->isSeparator() ? QString() : item->text());
        // The first separator of a column without items of its own starts the menu.
        QCOMPARE(titles.join(QLatin1Char(',')), items.join(QLatin1Char(',')));
    }

    // A right click selects the row it is on: alone, with Shift added; a selected row keeps the
    // selection. Outside the rows there is no menu.
    void rightClickSelects_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QList<int>>("after");
        // Row 3 lies outside the selection of rows 0 and 1, so the click replaces both with row 3
        // alone.
        QTest::newRow("unselected row") << QList<int>{0, 1} << 3 << false << QList<int>{3};
        QTest::newRow("with shift") << QList<int>{0} << 3 << true << QList<int>{0, 3};
        QTest::newRow("selected row") << QList<int>{0, 1} << 1 << false << QList<int>{0, 1};
    }

    void rightClickSelects()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, row);
        QFETCH(bool, shift);
        QFETCH(QList<int>, after);
        GMWordsController *list = open();
        // The cell's rectangle is asked for only once the window is on screen and its layout is
        // settled.
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectRows(list, before);
        GMWordsTableView *table = list->wordTableView();
        const QRect cell =
            table->visualRect(list->wordsModel()->index(row, list->columnWithIdentifier("Source")));
        // Handed straight to menuForEvent(), which returns the menu without opening it, so no
        // popup waits for a user.
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                                table->viewport()->mapToGlobal(cell.center()),
                                shift ? Qt::ShiftModifier : Qt::NoModifier);
        QMenu *menu = table->menuForEvent(&event);
        QVERIFY(menu);
        QList<int> selected;
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            selected << index.row();
        // The selection model promises no order for its rows, and the expected lists ascend.
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, after);
        // Below the last row: no menu.
        const QPoint below(5, table->viewport()->height() - 2);
        QContextMenuEvent outside(QContextMenuEvent::Mouse, below, table->viewport()->mapToGlobal(below));
        QVERIFY(!table->menuForEvent(&outside));
    }

    // Text from another program: each line with two or three tab-separated fields is a word at
    // the end of the current page; a line it cannot read costs no other line.
    void pastesLinesOfAnotherProgram_data()
    {
        // Expected words are written as the start of their dump line, "number
        // source=target(comment)". They count from 6, since the page already has five.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("two and three fields") << "chat\tKatze\nchien\tHund\tanimal\n"
                                              << QStringList{"6 chat=Katze()", "7 chien=Hund(animal)"};
        // "nothing here" has no tab, hence one field, and makes no word; the next line still gets
        // number 7 without a gap.
        QTest::newRow("a single field between")
            << "chat\tKatze\nnothing here\nchien\tHund" << QStringList{"6 chat=Katze()", "7 chien=Hund()"};
        // A line may end in a line feed, a carriage return or both, even within the same text.
        QTest::newRow("other line ends") << "chat\tKatze\r\nchien\tHund\rloup\tWolf\r\n"
                                         << QStringList{"6 chat=Katze()", "7 chien=Hund()", "8 loup=Wolf()"};
        // A tab alone separates two fields, but both are empty, so such a line makes no word
        // either.
        QTest::newRow("blank and empty lines") << "\n\nchat\tKatze\n\t\n  \n\t\t\nchien\tHund\n\n"
                                               << QStringList{"6 chat=Katze()", "7 chien=Hund()"};
        // The fourth field is dropped and the first three are used.
        QTest::newRow("more fields than three") << "chat\tKatze\tanimal\textra\n"
                                                << QStringList{"6 chat=Katze(animal)"};
        // A word without a source is still added as long as its target has text.
        QTest::newRow("an empty source") << "\tKatze\nchien\tHund\n"
                                         << QStringList{"6 =Katze()", "7 chien=Hund()"};
        QTest::newRow("many scripts") << "水\tWasser\nΧαρά\tFreude\tθ\nёж\tIgel\n"
                                      << QStringList{"6 水=Wasser()", "7 Χαρά=Freude(θ)", "8 ёж=Igel()"};
    }

    void pastesLinesOfAnotherProgram()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, added);
        GMWordsController *list = open();
        // The clipboard takes ownership in setMimeData(), so the object is made with new and not
        // deleted here.
        auto *data = new QMimeData;
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
        QVERIFY(list->wordTableView()->validateAction("paste"));
        list->wordTableView()->paste();
        QStringList lines;
        // Keeps the lines numbered above 5, the pasted ones, and cuts them after the second
        // space-separated part: "6 chat=Katze() f0 l0 0/0 d0" becomes "6 chat=Katze()". That only
        // works while the pasted texts have no spaces of their own.
        for (const QString &line : pageDump(m_library->pages.first()).split(QLatin1String("; ")))
            if (line.section(QLatin1Char(' '), 0, 0).toInt() > 5)
                lines << line.section(QLatin1Char(' '), 0, 1);
        // The store is compared at once, as the words exist when paste() returns; the list is
        // given time to follow.
        QCOMPARE(lines, added);
        QTRY_COMPARE(list->words().size(), 5 + added.size());
        QVERIFY(m_library->undoManager.canUndo());
        m_library->undoManager.undo();
        // One step: nothing is left to undo.
        QVERIFY(!m_library->undoManager.canUndo());
        QTRY_COMPARE(list->words().size(), 5);
        // Nothing of the paste is left without a page.
        m_library->stack->ctx()->processPendingChanges();
        // Seven are the five words of the first page and the two of the second, so the undone
        // words are gone from the library and not merely from their page.
        QCOMPARE(GMWord::allObjectsInContext(m_library->stack->ctx())->size(), 7);
    }

    // Copied words pasted into the other page are copies with their media bytes and new
    // identities; the originals stay.
    void copyAndPasteKeepsTheMediaBytes()
    {
        GMWordsController *list = open();
        GMWord *first = list->words().first();
        const QByteArray picture = pngOf(pictureColour().second, QSize(8, 6));
        first->setImageFile(GMImageFile::insertNewObjectInContext(first->managedObjectContext()));
        first->imageFile()->setData(picture);
        first->imageFile()->setMimeType(pictureColour().first);
        GMAudioFile *sound = GMAudioFile::insertNewObjectInContext(first->managedObjectContext());
        sound->setData(QByteArray("RIFF-sound-bytes"));
        first->setSourceAudioFile(sound);
        // Saved before copying, so the originals with their media are in the file that is opened
        // again at the end.
        QVERIFY(m_library->stack->ctx()->save());
        selectRows(list, {0, 2});
        list->wordTableView()->copy();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        // The format belongs to this document and lies beside the plain text, which other programs
        // read.
        QVERIFY(copied->hasFormat(selfWordsType(m_document.get())));
        // An empty comment leaves out its tab too: the second line has two fields and the first
        // has three, the same form that pasting text accepts.
        QCOMPARE(copied->text(), QStringLiteral("un\teins\tone\ntrois\tdrei\n"));

        selectPages({m_library->pages.at(1)});
        QTRY_COMPARE(list->words().size(), 2);
        list->wordTableView()->paste();
        // The copies take the next free numbers of their new page, 3 and 4, and not the 1 and 3
        // they had where they came from.
        QTRY_COMPARE(listedSources(list), (QStringList{"1 six", "2 sept", "3 un", "4 trois"}));
        QVERIFY(m_library->stack->ctx()->save());

        // What the file keeps, read anew.
        ModelStack reopened(m_library->folder.filePath(QStringLiteral("Library.sqlite")));
        // Finds the original and its copy. Which of them comes first is not fixed, so the checks
        // below treat both alike.
        const auto copies = GMWord::allObjectsInContext(
            reopened.ctx(), GMPredicate::format(QStringLiteral("sourceWord == 'un'")), {});
        QVERIFY(copies);
        QCOMPARE(copies->size(), 2);
        QCOMPARE(copies->at(0)->imageFile()->data(), picture);
        QCOMPARE(copies->at(1)->imageFile()->data(), picture);
        QCOMPARE(copies->at(0)->sourceAudioFile()->data(), QByteArray("RIFF-sound-bytes"));
        QCOMPARE(copies->at(1)->sourceAudioFile()->data(), QByteArray("RIFF-sound-bytes"));
        QVERIFY(copies->at(0)->page() != copies->at(1)->page());
        QVERIFY(copies->at(0)->value(QStringLiteral("syncGlobalID")) !=
                copies->at(1)->value(QStringLiteral("syncGlobalID")));
        // Each word has an image object of its own with equal bytes; the two do not share one.
        QVERIFY(copies->at(0)->imageFile() != copies->at(1)->imageFile());
    }

    // Dragging words within the list moves them there, and the words from there on are numbered
    // after them.
    void dropsRenumberTheList_data()
    {
        // The row is the gap where the words are dropped, counted in the list as it stands before
        // the drag: 0 is above the first word and 5 is below the last.
        QTest::addColumn<QList<int>>("dragged");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("word 4 to row 1")
            << QList<int>{3} << 1 << false << QStringList{"1 un", "2 été", "3 deux", "4 trois", "5 cinq"};
        // Words ahead of the drop keep their numbers: 1, 4 and 5 stay and the moved words follow
        // as 6 and 7. The gap at 2 and 3 is not closed.
        QTest::newRow("words 2 and 3 to the end")
            << QList<int>{1, 2} << 5 << false << QStringList{"1 un", "4 été", "5 cinq", "6 deux", "7 trois"};
        QTest::newRow("three words to row 0") << QList<int>{2, 3, 4} << 0 << false
                                              << QStringList{"1 trois", "2 été", "3 cinq", "4 un", "5 deux"};
        // The copies take 3 and 4 behind "deux", and the three words after them move on to 5, 6
        // and 7. The originals stay where they are.
        QTest::newRow("copies at row 2")
            << QList<int>{0, 4} << 2 << true
            << QStringList{"1 un", "2 deux", "3 un", "4 cinq", "5 trois", "6 été", "7 cinq"};
    }

    void dropsRenumberTheList()
    {
        QFETCH(QList<int>, dragged);
        QFETCH(int, row);
        QFETCH(bool, copy);
        QFETCH(QStringList, listed);
        GMWordsController *list = open();
        std::unique_ptr<QMimeData> drag(list->mimeDataForRows(dragged));
        const Qt::DropAction proposed = copy ? Qt::CopyAction : Qt::MoveAction;
        // Accepting means answering with the proposed action itself. The false says that the drop
        // falls between two rows and not on one.
        QCOMPARE(list->validateDrop(drag.get(), row, false, proposed), proposed);
        QVERIFY(list->acceptDrop(drag.get(), row, false, proposed));
        QTRY_COMPARE(listedSources(list), listed);
        QVERIFY(m_library->undoManager.canUndo());
        m_library->undoManager.undo();
        // One step: nothing is left to undo.
        QVERIFY(!m_library->undoManager.canUndo());
        QTRY_COMPARE(listedSources(list), (QStringList{"1 un", "2 deux", "3 trois", "4 été", "5 cinq"}));
    }

    // A drop while a search hides words of the page numbers the hidden ones on too: no two words
    // of the page share a number.
    void dropWhileSearchingKeepsNumbersApart()
    {
        GMWordsController *list = open();
        // Only "trois" and "été" contain a t, so the rows of the following drag count within these
        // two words.
        list->setFilterQuery(QStringLiteral("t"));
        QTRY_COMPARE(listedSources(list), (QStringList{"3 trois", "4 été"}));
        // Row 1 of the filtered list is "été", not the second word of the page.
        std::unique_ptr<QMimeData> drag(list->mimeDataForRows({1}));
        QVERIFY(list->acceptDrop(drag.get(), 0, false, Qt::MoveAction));
        QTRY_COMPARE(listedSources(list), (QStringList{"1 été", "4 trois"}));
        QStringList numbered;
        for (const QString &line : pageDump(m_library->pages.first()).split(QLatin1String("; ")))
            numbered << line.section(QLatin1Char('='), 0, 0);
        // "été" takes number 1, and "un", "deux" and "trois" each move on by one, to 2, 3 and 4,
        // although the search hides the first two. "cinq" keeps 5, because the old place of "été"
        // at 4 takes up the shift.
        QCOMPARE(numbered, (QStringList{"1 été", "2 un", "3 deux", "4 trois", "5 cinq"}));
    }

    // Three words dragged onto the other page in the sidebar join it after its words; moved, the
    // page they left keeps the numbers of the words it still has; copied, it keeps them all and
    // each copy is a word of its own for synchronisation.
    void threeWordsDraggedToAnotherPage_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("moved") << false << QStringList{"2 deux", "4 été"};
        QTest::newRow("copied") << true << QStringList{"1 un", "2 deux", "3 trois", "4 été", "5 cinq"};
    }

    void threeWordsDraggedToAnotherPage()
    {
        QFETCH(bool, copy);
        QFETCH(QStringList, left);
        GMWordsController *list = open();
        // Rows 0, 2 and 4 are words 1, 3 and 5, so the words left behind are not neighbours.
        std::unique_ptr<QMimeData> drag(list->mimeDataForRows({0, 2, 4}));
        auto *outline = m_window->window()->findChild<QTreeView *>(QStringLiteral("pageOutlineView"));
        QVERIFY(outline);
        // Searched through all levels, because pages are children in the tree and not necessarily
        // at its top.
        const QModelIndexList found =
            outline->model()->match(outline->model()->index(0, 0), Qt::DisplayRole,
                                    QStringLiteral("Lesson 2"), 1, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        const Qt::DropAction action = copy ? Qt::CopyAction : Qt::MoveAction;
        // Row -1 with the page's index as parent stands for a drop on the page itself and not
        // between its children.
        QVERIFY(outline->model()->canDropMimeData(drag.get(), action, -1, 0, found.first()));
        QVERIFY(outline->model()->dropMimeData(drag.get(), action, -1, 0, found.first()));
        const auto numbered = [](const GMPage *page) {
            QStringList words;
            for (const QString &line : pageDump(page).split(QLatin1String("; ")))
                words << line.section(QLatin1Char('='), 0, 0);
            return words;
        };
        // The new words continue after "2 sept" in the order they had, whether they were moved or
        // copied.
        QCOMPARE(numbered(m_library->pages.at(1)),
                 (QStringList{"1 six", "2 sept", "3 un", "4 trois", "5 cinq"}));
        QCOMPARE(numbered(m_library->pages.at(0)), left);
        // Equal identities collapse in a set, so a copy that kept its original's identity would
        // make the count fall short.
        QSet<QString> identities;
        for (const GMPage *page : m_library->pages)
            for (const GMWord *word : page->words())
                identities.insert(word->value(QStringLiteral("syncGlobalID")).toString());
        // Copying gives 5 + 2 + 3 = 10 words; moving leaves the total at 7.
        QCOMPARE(identities.size(), copy ? 10 : 7);
    }

    void dropValidation_data()
    {
        // The proposed action is a move in all cases, and the last column is the answer expected,
        // with IgnoreAction for a refusal.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("operation");
        QTest::newRow("own words above a row") << "words" << 2 << false << 1 << int(Qt::MoveAction);
        // With five words the last gap is row 5, so row 6 does not exist.
        QTest::newRow("own words past the end") << "words" << 6 << false << 1 << int(Qt::IgnoreAction);
        QTest::newRow("own words, two pages shown") << "words" << 2 << false << 2 << int(Qt::IgnoreAction);
        QTest::newRow("own words on a row") << "words" << 2 << true << 1 << int(Qt::IgnoreAction);
        // Tab-separated text can be pasted, but it is not accepted as a drop.
        QTest::newRow("text above a row") << "text" << 2 << false << 1 << int(Qt::IgnoreAction);
        // A picture goes onto a word, not between words, and is answered with a copy although a
        // move was proposed.
        QTest::newRow("PNG on a row") << "png" << 2 << true << 1 << int(Qt::CopyAction);
        QTest::newRow("PNG above a row") << "png" << 2 << false << 1 << int(Qt::IgnoreAction);
        QTest::newRow("picture file on a row") << "file" << 1 << true << 1 << int(Qt::CopyAction);
        QTest::newRow("text file on a row") << "textfile" << 1 << true << 1 << int(Qt::IgnoreAction);
    }

    void dropValidation()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(bool, onRow);
        QFETCH(int, pages);
        QFETCH(int, operation);
        GMWordsController *list = open();
        if (pages == 2) {
            selectPages(m_library->pages);
            QTRY_COMPARE(list->words().size(), 7);
        }
        // Declared outside the branch that fills it, so that the dropped file still exists when
        // the drop is validated.
        QTemporaryDir folder;
        std::unique_ptr<QMimeData> data;
        if (kind == QLatin1String("words")) {
            data.reset(list->mimeDataForRows({0}));
        } else {
            data = std::make_unique<QMimeData>();
            if (kind == QLatin1String("text"))
                data->setText(QStringLiteral("chat\tKatze\n"));
            if (kind == QLatin1String("png"))
                data->setData(QStringLiteral("image/png"), pngOf(Qt::green, QSize(4, 4)));
            if (kind == QLatin1String("file") || kind == QLatin1String("textfile")) {
                const QString path =
                    folder.filePath(kind == QLatin1String("file") ? "picture.png" : "notes.txt");
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // "notes.txt" gets the same PNG bytes as "picture.png", so the two cases differ in
                // the file's name alone, and that decides whether it counts as a picture.
                file.write(pngOf(Qt::green, QSize(4, 4)));
                file.close();
                data->setUrls({QUrl::fromLocalFile(path)});
            }
        }
        QCOMPARE(int(list->validateDrop(data.get(), row, onRow, Qt::MoveAction)), operation);
    }

    // A picture dropped or pasted on a word becomes its picture, one undo step.
    void pictureDroppedOnAWord()
    {
        GMWordsController *list = open();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picture.png"));
        const QByteArray bytes = pngOf(Qt::darkGreen, QSize(10, 6));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Row 1 with true for a drop on the row, so the picture belongs to word 2.
        QVERIFY(list->acceptDrop(&data, 1, true, Qt::CopyAction));
        GMWord *word = list->words().at(1);
        QVERIFY(word->imageFile());
        // The file's bytes are kept as they are, without being decoded and encoded again.
        QCOMPARE(word->imageFile()->data(), bytes);
        QVERIFY(m_library->undoManager.canUndo());
        m_library->undoManager.undo();
        // One step: nothing is left to undo.
        QVERIFY(!m_library->undoManager.canUndo());
        QTRY_VERIFY(!word->hasImage());
    }

    // The delete helper deletes on its Delete button only: a sheet closed any other way keeps
    // the words.
    void deletesOnlyOnTheDeleteButton_data()
    {
        // Anything but the first button must leave all five words, including -1, which belongs to
        // no button.
        QTest::addColumn<int>("response");
        QTest::addColumn<int>("left");
        QTest::newRow("Delete") << int(GMAlertFirstButtonReturn) << 3;
        QTest::newRow("Cancel") << int(GMAlertSecondButtonReturn) << 5;
        QTest::newRow("closed otherwise") << int(GMAlertThirdButtonReturn) << 5;
        QTest::newRow("no answer") << -1 << 5;
    }

    void deletesOnlyOnTheDeleteButton()
    {
        QFETCH(int, response);
        QFETCH(int, left);
        // Lives on the stack for the length of the test and is made the shared presenter before
        // the window opens.
        ActionAnsweringPresenter presenter(response);
        GMAlertPresenter::setShared(&presenter);
        GMWordsController *list = open();
        selectRows(list, {0, 3});
        list->deleteSelectedRowsInTableView();
        // Exactly one question is asked, and it names the number of selected words, here rows 0
        // and 3.
        QCOMPARE(presenter.shown, QStringList{"Really delete 2 words?"});
        QCOMPARE(list->words().size(), left);
        // Only the Delete case has a step to take back, and a single undo must return both words.
        if (left == 3) {
            m_library->undoManager.undo();
            QVERIFY(!m_library->undoManager.canUndo());
            QTRY_COMPARE(list->words().size(), 5);
        }
    }

    // Not a check: the context menu open on a word, for the documentation, where asked for.
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        // Done before open(), so that a frame kept under the fixture's title from an earlier run
        // does not shape this window.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSWindow frame Actions"));
        GMWordsController *list = open();
        // The labels' names and colours a new document of the program has.
        m_library->data->settings()->setObjectForKey(GMDefaultLabels(), QStringLiteral("Labels"));
        // The labels were written straight into the settings, so the document's label object has
        // to be told before the menu is built.
        m_document->labels()->labelColorsDidChange();
        m_window->window()->resize(1120, 600);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectRows(list, {1});
        GMWordsTableView *table = list->wordTableView();
        const QRect cell =
            table->visualRect(list->wordsModel()->index(1, list->columnWithIdentifier("Source")));
        QMenu *menu = list->menuForCell(1, list->columnWithIdentifier("Source"), Qt::NoModifier);
        QVERIFY(menu);
        // popup() returns at once, unlike exec(), which would block here until someone closed the
        // menu.
        menu->popup(table->viewport()->mapToGlobal(cell.center()));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(100);
        QWidget *window = m_window->window();
        // The menu is a window of its own, so its corner is converted from screen coordinates into
        // those of the document window.
        const QPoint at = window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0)));
        for (qreal ratio : {1.0, 2.0}) {
            // The window and the menu over it, as the screen shows them.
            const QSize size(std::max(window->width(), at.x() + menu->width()),
                             std::max(window->height(), at.y() + menu->height()));
            // The size in points times the ratio gives the pixels: a window of 1120 by 600 that
            // encloses the menu becomes 2240 by 1200 at ratio 2. With the device pixel ratio set,
            // painting still uses the same coordinates for both images.
            QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(ratio);
            // A new QImage has undefined contents, and a menu that reaches past the window's edge
            // leaves areas that neither render() call covers.
            shot.fill(window->palette().color(QPalette::Window));
            window->render(&shot);
            menu->render(&shot, at);
            const QString name =
                ratio == 1 ? QStringLiteral("word-list-menu.png") : QStringLiteral("word-list-menu@2x.png");
            QVERIFY(shot.save(QDir(folder).filePath(name)));
        }
        // Closed here, before cleanup() closes the window it was opened over.
        menu->close();
    }
};

// The .moc file included after this holds the meta-object code of the test class, which is needed
// there because a class with Q_OBJECT is defined in a .cpp file.
GM_TEST_MAIN(TestWordListActions)
#include "TestWordListActions.moc"
