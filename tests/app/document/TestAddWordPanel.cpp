/*
 * Opens a real document window over a small library on disk and works its add-word panel with keys
 * and clicks. PanelLibrary builds the data, openPanel() loads it into a LernixDocument and brings
 * up the panel, and panelPageDump() turns the page into one line of text that is compared before
 * and after each action. The library's undo manager is shared with the document, so undoing in the
 * panel and undoing directly act on the same steps. Each test opens its own library, and cleanup()
 * takes down the window, document and library in that order.
 */
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "data/model/ModelTestSupport.h"
#include "document/AudioRecorderFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/addword/GMAddWordController.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "kit/fields/LernixTextField.h"
#include "shell/DefaultSettingsFunctions.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// A library with one document from French to German: its page holds words numbered up to 7.
struct PanelLibrary
{
    // Declared before the stack, so it is destroyed after it: the database file's folder is
    // removed only once the stack is gone.
    QTemporaryDir folder;
    std::unique_ptr<ModelStack> stack;
    GMUndoManager undoManager;
    GMData *data = nullptr;
    GMPage *page = nullptr;

    // Builds and saves the whole library first and attaches the undo manager last, so that none of
    // the setup can be undone.
    PanelLibrary()
    {
        stack = std::make_unique<ModelStack>(folder.filePath(QStringLiteral("Library.sqlite")));
        GMManagedObjectContext *context = stack->ctx();
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Panel"));
        data->setSourceLanguage(QStringLiteral("French"));
        data->setTargetLanguage(QStringLiteral("German"));
        data->setSourceLanguageCode(QStringLiteral("fr"));
        data->setTargetLanguageCode(QStringLiteral("de"));
        data->setSettings(GMSettings::insertNewObjectInContext(context));
        data->settings()->setObjectForKey(GMDefaultLabels(), QStringLiteral("Labels"));
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        page = GMPage::insertNewObjectInContext(context);
        page->setTitle(QStringLiteral("Lesson 1"));
        page->setNumber(1);
        page->setDocument(data);
        page->setParent(root);
        // The numbers have gaps on purpose: the next word must become 8, one above the highest,
        // and not 4, one above the count.
        const QList<QPair<int, const char *>> words = {{1, "un"}, {4, "quatre"}, {7, "sept"}};
        for (const auto &[number, source] : words) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QString::fromLatin1(source));
            word->setTargetWord(QString::fromLatin1(source).toUpper());
            word->setNumber(number);
            word->setPage(page);
        }
        GMError error;
        // Without a saved library no test can run, so the program stops here.
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        context->setUndoManager(&undoManager);
        // The library context is a static setting that LernixDocument opens documents from; the
        // destructor clears it before the stack goes away.
        LernixDocument::setLibraryContext(context);
    }
    ~PanelLibrary() { LernixDocument::setLibraryContext(nullptr); }
};

// Gives the same bytes for the same color, so a test can call it again to get the expected picture
// data.
QByteArray panelPNG(const QColor &color)
{
    QImage image(16, 10, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// "number source=target(comment or -) f<flag> l<label> s<source sound bytes> t<target sound bytes>
// p<picture>" for each word of the page in number order.
QString panelPageDump(const GMPage *page)
{
    // An unset comment prints as "-" and an empty one as nothing between the brackets, so the two
    // can be told apart. Sounds appear by their size in bytes and a picture only as 1 or 0.
    QStringList lines;
    for (const GMWord *word : page->orderedWords())
        lines << QStringLiteral("%1 %2=%3(%4) f%5 l%6 s%7 t%8 p%9")
                     .arg(word->number())
                     .arg(word->sourceWord(), word->targetWord(),
                          word->value(QStringLiteral("comment")).isNull() ? QStringLiteral("-")
                                                                          : word->comment())
                     .arg(word->mark())
                     .arg(word->label())
                     .arg(word->hasSourceAudio() ? word->sourceAudioFile()->data().size() : 0)
                     .arg(word->hasTargetAudio() ? word->targetAudioFile()->data().size() : 0)
                     .arg(word->hasImage() ? 1 : 0);
    return lines.join(QLatin1String("; "));
}

} // namespace

// The add-word panel of a document window: what the words it adds hold, how it empties itself for
// the next word, and how each addition is one undo step.
class TestAddWordPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelLibrary> m_library;
    std::unique_ptr<LernixDocument> m_document;
    // Not owned here: it comes from the document and is set to null in cleanup() before the
    // document goes.
    GMMainWindowController *m_window = nullptr;

    // Gives null when there is no main window or the panel does not show, so each test checks the
    // result before using it. The order matters: library, document, window, page selection, then
    // panel.
    GMAddWordController *openPanel()
    {
        m_library = std::make_unique<PanelLibrary>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // The factory has to be registered before makeWindowControllers(), which builds the
        // document's windows from it.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        // Drops whatever opening the document may have recorded, so that canUndo() later speaks
        // only of what the panel did.
        m_library->undoManager.removeAllActions();
        m_window = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!m_window)
            return nullptr;
        m_window->window()->resize(900, 500);
        m_window->showWindow();
        // Waits for the sidebar to make its own first selection, so that this does not arrive
        // later and replace the page chosen next.
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        sidebar->selectPages({m_library->page});
        // The list fills after the selection; three words mean that the test page is loaded.
        GMWordsController *list = m_window->wordsController();
        (void)QTest::qWaitFor([list] { return list->words().size() == 3; }, 5000);
        m_window->showAddWordHUD();
        GMAddWordController *panel = m_window->addWordController();
        if (panel && !QTest::qWaitForWindowExposed(panel->window()))
            return nullptr;
        return panel;
    }

    // Sets the focus first, as a user's click would, and then types into the field.
    static void type(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    QString dump() const { return panelPageDump(m_library->page); }

    // The dump of the untouched page. Tests add the expected new words to it, which also shows
    // that the three old words did not change.
    static const QString &before()
    {
        static const QString lines =
            QStringLiteral("1 un=UN(-) f0 l0 s0 t0 p0; 4 quatre=QUATRE(-) f0 l0 s0 t0 p0; "
                           "7 sept=SEPT(-) f0 l0 s0 t0 p0");
        return lines;
    }

private slots:
    // Runs after each test, failed ones included. The document goes before the library it reads
    // from, and the recorder opener and window factory are reset because they are static and would
    // carry over into the next test.
    void cleanup()
    {
        if (m_window)
            m_window->window()->close();
        m_window = nullptr;
        m_document.reset();
        m_library.reset();
        GMSetAudioRecorderOpener({});
        LernixDocument::setWindowControllerFactory({});
    }

    // Return adds; two words in a row follow the page's highest number; each is one undo step.
    void addsWordsOneUndoStepEach()
    {
        GMAddWordController *panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->sourceTextField()->gmLanguageCode(), QStringLiteral("fr"));
        QCOMPARE(panel->targetTextField()->gmLanguageCode(), QStringLiteral("de"));
        // The focus arrives with the window's activation, so it is waited for; the later focus
        // checks follow a key press and need no wait.
        QTRY_COMPARE(QApplication::focusWidget(), panel->sourceTextField());
        QTest::keyClicks(panel->sourceTextField(), QStringLiteral("huit"));
        // Tab goes on to the target, then to the comment.
        QTest::keyClick(panel->sourceTextField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel->targetTextField());
        QTest::keyClicks(panel->targetTextField(), QStringLiteral("acht"));
        QTest::keyClick(panel->targetTextField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel->commentsTextView());
        QTest::keyClicks(panel->commentsTextView(), QStringLiteral("la huitieme"));
        // Return in the comment field adds the word just as it does in the other fields.
        QTest::keyClick(panel->commentsTextView(), Qt::Key_Return);
        QCOMPARE(dump(), before() + QStringLiteral("; 8 huit=acht(la huitieme) f0 l0 s0 t0 p0"));

        // The panel is empty for the next word, the focus in the source field.
        QVERIFY(panel->sourceTextField()->text().isEmpty());
        QVERIFY(panel->targetTextField()->text().isEmpty());
        QVERIFY(panel->commentsTextView()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), panel->sourceTextField());

        // An empty comment leaves the comment unset; an empty source is allowed; label and flag
        // stay for the word after.
        panel->labelPopupButton()->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for choices made by
        // the user, so the signal is sent by hand.
        emit panel->labelPopupButton()->activated(3);
        QTest::mouseClick(panel->flagCheckBox(), Qt::LeftButton);
        type(panel->targetTextField(), QStringLiteral("neun"));
        QTest::mouseClick(panel->addWordButton(), Qt::LeftButton);
        // The second word gets 9, following the 8 just added. Its source is empty, its comment
        // shows as unset, and it carries flag 1 and label 3.
        const QString added =
            before() + QStringLiteral("; 8 huit=acht(la huitieme) f0 l0 s0 t0 p0; 9 =neun(-) f1 l3 "
                                      "s0 t0 p0");
        QCOMPARE(dump(), added);
        QCOMPARE(panel->labelIndex(), 3);
        QVERIFY(panel->flagged());
        QVERIFY(panel->flagCheckBox()->isChecked());

        // The list shows the new words.
        QTRY_COMPARE(m_window->wordsController()->words().size(), 5);
        // Undo in the emptied panel takes the last word back, Redo brings it again; in a field
        // with typing of its own, Undo takes back the typing.
        QTest::keyClick(panel->sourceTextField(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dump(), before() + QStringLiteral("; 8 huit=acht(la huitieme) f0 l0 s0 t0 p0"));
        // Ctrl+Shift+Z is the panel's Redo.
        QTest::keyClick(panel->sourceTextField(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dump(), added);
        QTest::keyClicks(panel->sourceTextField(), QStringLiteral("dix"));
        // One Undo removes all three letters, since the field joins typing done in one go into a
        // single step. The page is unchanged.
        QTest::keyClick(panel->sourceTextField(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dump(), added);
        QVERIFY(panel->sourceTextField()->text().isEmpty());
        // The same two additions are now undone through the library's manager, the newest first.
        m_library->undoManager.undo();
        QCOMPARE(dump(), before() + QStringLiteral("; 8 huit=acht(la huitieme) f0 l0 s0 t0 p0"));
        m_library->undoManager.undo();
        QCOMPARE(dump(), before());
        // Two undos empty the stack: each word was exactly one step, and choosing the label and
        // flag recorded none.
        QVERIFY(!m_library->undoManager.canUndo());
        QTRY_COMPARE(m_window->wordsController()->words().size(), 3);
        // Redo brings back both words in full, with comment, label and flag.
        m_library->undoManager.redo();
        m_library->undoManager.redo();
        QCOMPARE(dump(), added);
        // What the panel added is saved like any edit.
        QVERIFY(m_library->stack->ctx()->save());
    }

    // An empty target flashes its field red for a moment and adds nothing.
    void emptyTargetFlashesAndAddsNothing()
    {
        GMAddWordController *panel = openPanel();
        QVERIFY(panel);
        // Read before anything is pressed, to know which color the field must return to.
        const QColor normal = panel->targetTextField()->palette().color(QPalette::Base);
        type(panel->sourceTextField(), QStringLiteral("dix"));
        QTest::keyClick(panel->sourceTextField(), Qt::Key_Return);
        // The refused addition keeps the typed source and moves the focus to the field that is
        // missing its text.
        QCOMPARE(dump(), before());
        QCOMPARE(panel->sourceTextField()->text(), QStringLiteral("dix"));
        QCOMPARE(QApplication::focusWidget(), panel->targetTextField());
        // Compared without waiting, because the color is there only for a moment; the next line
        // then waits for it to fade back.
        QCOMPARE(panel->targetTextField()->palette().color(QPalette::Base),
                 QColor::fromRgbF(0.9f, 0.4f, 0.4f, 0.7f));
        QTRY_COMPARE(panel->targetTextField()->palette().color(QPalette::Base), normal);
        // A refused addition must not leave an empty undo step behind.
        QVERIFY(!m_library->undoManager.canUndo());
    }

    // Without a current page (the sidebar's history chosen) nothing is added, and the panel keeps
    // what it holds.
    void noCurrentPageAddsNothing()
    {
        GMAddWordController *panel = openPanel();
        QVERIFY(panel);
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        // Choosing this item instead of a page leaves the window without a current page. The wait
        // below is needed before adding, or the word could still go to the old page.
        sidebar->selectItem(QStringLiteral("Last Tests"));
        QTRY_COMPARE(m_window->currentPage(), nullptr);
        panel->sourceTextField()->setText(QStringLiteral("douze"));
        panel->targetTextField()->setText(QStringLiteral("zwölf"));
        // Called directly for its result: false says that nothing was added, even though both
        // fields are filled.
        QVERIFY(!panel->addNewWord());
        QCOMPARE(dump(), before());
        QCOMPARE(panel->targetTextField()->text(), QStringLiteral("zwölf"));
    }

    // A picture dropped in the well and the sounds recorded in the panel go with the next word.
    void pictureAndRecordingsGoWithTheWord()
    {
        GMAddWordController *panel = openPanel();
        QVERIFY(panel);
        // Without a recorder nothing records.
        QVERIFY(!panel->recordButton(1)->isEnabled());
        // The opener only stores each request. The test then plays the recorder by calling the
        // request's recorded() with bytes of its choice.
        QList<GMAudioRecordingRequest> requests;
        GMSetAudioRecorderOpener(
            [&requests](const GMAudioRecordingRequest &request) { requests.append(request); });
        // Hidden and shown again so that the panel looks anew for a recorder; the button was
        // disabled when it first opened without one.
        panel->window()->hide();
        m_window->showAddWordHUD();
        QVERIFY(panel->recordButton(1)->isEnabled());
        QCOMPARE(panel->sourceRecordButtonTitle(), QStringLiteral("microphone"));
        QTest::mouseClick(panel->recordButton(1), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        // Part 1 is the source and part 2 the target. The request has no word, since none exists
        // until the panel adds it, so the sound is passed as pendingAudio instead.
        QCOMPARE(requests.first().part, 1);
        QVERIFY(!requests.first().word);
        QVERIFY(requests.first().pendingAudio.isEmpty());
        requests.first().recorded(QByteArray(120, 'a'));
        // The button's title tells whether a sound is held: "lowvolume" with one, "microphone"
        // without. Only the source side changes.
        QCOMPARE(panel->sourceRecordButtonTitle(), QStringLiteral("lowvolume"));
        QCOMPARE(panel->targetRecordButtonTitle(), QStringLiteral("microphone"));
        // Opened again for the source, the recorder offers the recording.
        QTest::mouseClick(panel->recordButton(1), Qt::LeftButton);
        QCOMPARE(requests.last().pendingAudio, QByteArray(120, 'a'));
        // A recording deleted in the recorder is gone from the panel too.
        requests.last().recorded({});
        QCOMPARE(panel->sourceRecordButtonTitle(), QStringLiteral("microphone"));
        QTest::mouseClick(panel->recordButton(1), Qt::LeftButton);
        QVERIFY(requests.last().pendingAudio.isEmpty());
        // The two sounds differ in size, 90 and 30 bytes, so the dump would show it if source and
        // target were swapped.
        requests.last().recorded(QByteArray(90, 'b'));
        QTest::mouseClick(panel->recordButton(2), Qt::LeftButton);
        QCOMPARE(requests.last().part, 2);
        requests.last().recorded(QByteArray(30, 'c'));

        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("p.png"));
        QFile out(picture);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(panelPNG(Qt::darkCyan));
        out.close();
        // A file that does not exist is refused with false.
        QVERIFY(!panel->setImageFile(folder.filePath(QStringLiteral("none.png"))));
        // Calls the handler the image view uses for a dropped file, with no real drag needed.
        panel->imageViewDidReceiveDraggedImageFile(panel->imageView(), picture);
        QVERIFY(panel->hasImage());
        QCOMPARE(panel->imageView()->image().size(), QSize(16, 10));

        type(panel->sourceTextField(), QStringLiteral("onze"));
        type(panel->targetTextField(), QStringLiteral("elf"));
        QTest::keyClick(panel->targetTextField(), Qt::Key_Return);
        // 8 follows the highest number 7, s90 and t30 are the recordings made last, and p1 is the
        // picture. The deleted 120-byte sound has left no trace.
        QCOMPARE(dump(), before() + QStringLiteral("; 8 onze=elf(-) f0 l0 s90 t30 p1"));
        // The word holds the same bytes as the dropped file.
        QCOMPARE(m_library->page->orderedWords().last()->imageFile()->data(), panelPNG(Qt::darkCyan));
        // Everything but label and flag is gone from the panel.
        QCOMPARE(panel->sourceRecordButtonTitle(), QStringLiteral("microphone"));
        QCOMPARE(panel->targetRecordButtonTitle(), QStringLiteral("microphone"));
        QVERIFY(!panel->hasImage());
        QVERIFY(panel->imageView()->image().isNull());
        // A single undo removes the word together with its picture and both sounds.
        m_library->undoManager.undo();
        QCOMPARE(dump(), before());
    }

    // Not a check: the panel over its window, for the documentation, where asked for.
    void screenshot()
    {
        // Checked before openPanel(), so a normal run does not open a window for nothing.
        if (qEnvironmentVariable("GM_SCREENSHOT_DIR").isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        GMAddWordController *panel = openPanel();
        QVERIFY(panel);
        panel->sourceTextField()->setText(QStringLiteral("la maison"));
        panel->targetTextField()->setText(QStringLiteral("das Haus"));
        panel->commentsTextView()->setText(QStringLiteral("feminine in French, neuter in German"));
        // The small test picture is enlarged to 90 by 60; scaled() ignores the aspect ratio unless
        // told otherwise.
        panel->setImage(QImage::fromData(panelPNG(QColor(70, 130, 180))).scaled(90, 60));
        panel->setLabelIndex(2);
        // Fits the window to the contents just set, before the picture is taken.
        panel->window()->adjustSize();
        QVERIFY(GMSaveScreenshotsAtScales(panel->window(), QStringLiteral("add-word-panel")));
    }
};

GM_TEST_MAIN(TestAddWordPanel)
#include "TestAddWordPanel.moc"
