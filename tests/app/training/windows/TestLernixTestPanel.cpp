/*
 * Runs the training windows as a user does: words are put into a library, a tester controller asks
 * them in its panel, and keys and clicks move the test on. What happened is read back from the
 * panel, from signals, from the host's reports and from the reopened store. Some tests own their
 * controller, others go through the main window's start action. Presets are set before a test
 * begins. Clock, alert presenter, key filter, screen dimming and user defaults belong to the whole
 * process, so a change to them must be undone before the next test.
 */
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "WindowSessionSupport.h"
#include "app/training/TrainingSessionSupport.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "document/LernixLabel.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/containers/LernixBackground.h"
#include "kit/containers/LernixColoredWindowView.h"
#include "kit/fields/LernixTextField.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "model/GMLanguage.h"
#include "model/history/GMHistory.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMMovieFile.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/MediaBackendFunctions.h"
#include "training/windows/GMSynonymWordPresentation.h"
#include "training/windows/LernixBackTranslationPanel.h"
#include "training/windows/LernixBackgroundStyle.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixResultView.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixSlideshowController.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixTestStarter.h"
#include "training/windows/LernixTesterImageView.h"
#include "training/windows/LernixTesterMediaView.h"
#include "training/windows/LernixTesterWindowController.h"
#include "training/windows/LernixTimerPanel.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/ScreenDimmingFunctions.h"
#include "training/windows/TesterViewFunctions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextToSpeech>
#include <QTimer>
#include <QToolButton>
#include <QVoice>
#include <cmath>

namespace {

// Half a second per look at the clock: no press is a rebound of the one before.
class AdvancingClock
{
public:
    // Puts itself in as the source of GMClock for as long as it lives. A test declares it before
    // its controller, so it is destroyed after the controller.
    AdvancingClock()
    {
        // Each test in its own hour: the rebound guard is shared by all testers.
        static int tests = 0;
        // Starts from 10:00 and adds the number of clocks made so far in hours: the first runs
        // from 11:00, the second from 12:00.
        m_now = m_now.addSecs(3600 * ++tests);
        // The lambda holds a pointer to this object, so the source has to be reset before the
        // object is gone. The destructor does that. The time moves on before it is returned, so
        // the first look of the first clock gives 11:00:00.500 and two looks at one clock are
        // never equal.
        GMClock::setSource([this] {
            m_now = m_now.addMSecs(500);
            return m_now;
        });
    }
    ~AdvancingClock() { GMClock::reset(); }

private:
    // A fixed day in UTC keeps the tests apart from the machine's date and time zone, and no
    // daylight saving change can fall into it.
    QDateTime m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
};

// The main window's side, as the test sees it.
class RecordingHost : public LernixTesterHost
{
public:
    // Null unless a test has set window, which is how a test chooses between a tester with and
    // without a main window.
    QWidget *testerMainWindow() const override { return window; }
    // The reports are plain words in one list, so a test can compare not only which calls came but
    // also their order.
    void canResumeTestWillChange() override { reports.append(QStringLiteral("will")); }
    void canResumeTestDidChange() override { reports.append(QStringLiteral("did")); }
    void testPanelDidClose() override { reports.append(QStringLiteral("closed")); }
    void testDidFinish() override { reports.append(QStringLiteral("finished")); }
    // Replaces the list instead of adding to it: revealed holds the words of the last call.
    void revealWordsInPages(const QList<GMWord *> &words) override { revealed = words; }

    // Not owned. The test that sets it keeps the window alive longer than the controller.
    QWidget *window = nullptr;
    QStringList reports;
    QList<GMWord *> revealed;
};

// Answers alerts at once with one fixed button, so no test waits for a user, and keeps them for
// later checks. It registers itself as the shared presenter on construction and clears that slot
// on destruction. Only one should live at a time, since the end of an inner one would leave the
// outer one unregistered.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    explicit AnsweringPresenter(int response) : m_response(response) { GMAlertPresenter::setShared(this); }
    ~AnsweringPresenter() override { GMAlertPresenter::setShared(nullptr); }
    // The alert is kept before the completion runs, so the list stays in order even if the
    // completion raises another alert. The completion runs before this returns, so what the caller
    // does with the answer has begun by then.
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        alerts.append(alert);
        completion(m_response);
    }
    QList<GMAlert> alerts;

private:
    // The button code given to each completion. It is fixed at construction, so a test with
    // another answer needs another presenter.
    int m_response;
};

using PanelLibrary = WindowLibrary;

// Leaves out the formatting, so questions and comments can be compared as words. An empty result
// is also how the tests see that a text is not shown.
QString plain(const QTextBrowser *view)
{
    return view->toPlainText();
}

// The one sound used throughout: as a word's recorded audio and, in the movie tests, as the data
// of a movie file.
QByteArray toneWAV()
{
    return halfSecondToneWAV();
}

// What the application object does with every key press: the running tests see it first.
class TesterKeyRouting : public QObject
{
public:
    // A filter on the application object sees the events of its widgets before the widgets do,
    // which lets a tester take a key that the answer field would otherwise type.
    TesterKeyRouting() { qApp->installEventFilter(this); }
    ~TesterKeyRouting() override { qApp->removeEventFilter(this); }

protected:
    // Returns true to swallow a press that a tester has taken. Everything else goes on to the
    // widget it was meant for.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A press climbs from the focus widget to its window; the tests hear it once.
        if (event->type() == QEvent::KeyRelease)
            m_seen.clear();
        // The pointers in m_seen are compared and not followed. They are dropped at the next key
        // release, because the memory of a finished event can be used again for a new press, which
        // would then look as if it had been seen.
        if (event->type() == QEvent::KeyPress && !m_seen.contains(event)) {
            m_seen.append(event);
            // The testers are asked in list order and the first one that takes the press ends the
            // round. With no running test the list is empty and the key goes on as usual.
            for (GMKeyDownHandler *tester : GMRunningTesters::currentTesters()) {
                if (tester->handleKeyDownEvent(static_cast<QKeyEvent *>(event)))
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The presses already offered to the testers since the last key release.
    QList<const QEvent *> m_seen;
};

// The library's main window as the program opens it, its written tests started by its own
// start action, the page marked for training and shown in the list.
GMMainWindowController *openMainWindow(PanelLibrary &library)
{
    // The page's document, its selection and the preset are set before the document is opened and
    // its window is built, so the start action finds something to ask from the beginning.
    library.page->setDocument(library.data());
    library.page->setSelected(true);
    library.data()->setSelectedPreset(library.preset);
    library.open();
    LernixTestStarter::install();
    // The factory has to be there before makeWindowControllers can build a main window. cleanup()
    // removes it after the test.
    GMMainWindowController::registerWindowControllerFactory();
    library.document->makeWindowControllers();
    // The cast gives null for a controller of another type. Callers check the result before they
    // use it.
    auto *windowController = qobject_cast<GMMainWindowController *>(library.document->mainWindowController());
    if (!windowController)
        return nullptr;
    windowController->showWindow();
    windowController->window()->resize(900, 620);
    // Tells the controller directly that the outline's selection is now the page, instead of
    // clicking in the outline. The page is wrapped as a pointer to its base class, and the variant
    // keeps exactly that type.
    windowController->pageOutlineControllerDidChangeSelectionTo(
        {QVariant::fromValue<KZManagedObject *>(library.page)});
    return windowController;
}

// Null when the window's words controller is of another type.
GMWordsController *wordList(GMMainWindowController *windowController)
{
    return qobject_cast<GMWordsController *>(windowController->wordsController());
}

// The texts a column of the word list shows, top to bottom.
QStringList columnTexts(const GMWordsController *list, const QString &identifier)
{
    // Reads the model and not the table's painted cells. The rows come in the model's order, so
    // after a sort this list shows the sorted order.
    const GMWordsTableModel *model = list->wordsModel();
    // The column is looked up by its identifier, so the tests do not depend on where it stands.
    const int column = model->columnOfIdentifier(identifier);
    // The difficulty is drawn as a gauge, without text: its value is what the gauge shows.
    const int role = identifier == QLatin1String("Difficulty") ? GMWordsTableModel::GMWordColumnValueRole
                                                               : int(Qt::DisplayRole);
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data(role).toString());
    return texts;
}

// Whether a widget shows a pixel near the colour, as the user would see it.
bool showsColor(QWidget *widget, const QColor &color)
{
    // The widget is rendered into a picture and searched pixel by pixel. The search ends at the
    // first match.
    const QImage shot = widget->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // The three channel differences are added and the sum must stay below 40. For pure
            // red, (250, 10, 5) is near with 5 + 10 + 5 = 20, while 20 off in each channel makes
            // 60 and is not.
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                40)
                return true;
        }
    }
    return false;
}

// True as soon as one pixel is not fully transparent. An icon without a picture gives an empty or
// wholly transparent image, and both end in false.
bool hasVisiblePixels(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(20, 20)).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
        }
    }
    return false;
}

// Enters an answer as a user does and confirms it with Return. A right answer can bring the next
// word at once, so after this call the panel may already show another question.
void type(LernixTestPanel *panel, const QString &text)
{
    LernixTextField *field = panel->answerField();
    // A wrong answer stays in the field for the next try. Selecting and deleting it first keeps
    // the new text from being added to the old one.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Holds what the cases share: the sound server and whether it runs. Each case builds its own
// library and windows, and cleanup() runs after each of them, data rows included.
class TestLernixTestPanel : public QObject
{
    Q_OBJECT

    GMTestSoundServer m_soundServer;
    // False until a sound server has started. The cases that need to hear something check it first
    // and skip when it is false.
    bool m_haveAudio = false;

private slots:
    // Runs once, before the first case. The media back end is selected first, before a case can
    // create a player or a speech engine.
    void initTestCase()
    {
        // The back end the program chooses at its start.
        GMSelectMediaBackend();
        // A server that does not start is no failure here. The answer is kept, and the cases
        // without sound still run.
        m_haveAudio = m_soundServer.start();
    }

    // Runs after each case, also after one that failed. It removes the window controller factory a
    // case may have registered and reports a dimming count that was not brought back to 0 as a
    // failure of the case that left it.
    void cleanup()
    {
        LernixDocument::setWindowControllerFactory({});
        QCOMPARE(screenDimmingCount(), 0);
    }

    // A user takes a written test from start to end: right, wrong then right, given up and
    // rejected with the no key, paused, resumed and finished; the panel shows each step and the
    // library keeps the counts and one history entry.
    void writtenTestFromStartToEnd()
    {
        // The helpers are declared before the library and the controller, so they are destroyed
        // after them. A controller that is closing can still ask for the time or raise an alert.
        AdvancingClock clock;
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        TesterKeyRouting routing;
        PanelLibrary library;
        library.addWords({QStringLiteral("house=Haus"), QStringLiteral("cat=Katze"),
                          QStringLiteral("dog=Hund"), QStringLiteral("tree=Baum")});
        // Two tries for a question, so that the first wrong answer to "cat" leaves the question
        // standing.
        library.preset->setNumberOfRetries(2);
        library.open();
        RecordingHost host;
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(controller.isRunning());
        // The tester enters the shared list when the test begins. The key filter finds it there.
        QCOMPARE(LernixTesterWindowController::currentTesters(), {&controller});
        // Over dimmed screens, modal for the whole application.
        QCOMPARE(panel->windowModality(), Qt::ApplicationModal);
        // A count of one means a single dim is in force, however many screens there are.
        QCOMPARE(screenDimmingCount(), 1);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Written Test"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("house"));
        QCOMPARE(panel->captionLabel()->text(), QStringLiteral("Translation:"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("1 / 4"));
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Verify"));
        QCOMPARE(panel->finishButton()->text(), QStringLiteral("Finish"));
        QCOMPARE(panel->pauseButton()->text(), QStringLiteral("Pause"));
        QCOMPARE(panel->giveAnswerButton()->text(), QStringLiteral("Give Answer"));
        // Accepting an answer makes sense only once the right one is shown, so the button is
        // hidden while the user is still answering.
        QVERIFY(panel->acceptAnswerButton()->isHidden());

        type(panel, QStringLiteral("Haus"));
        // A right answer brings the next word without another press, moves the progress on and
        // empties the field.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("cat"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("2 / 4"));
        QCOMPARE(panel->answerField()->text(), QString());

        // Wrong, then right on the second try.
        type(panel, QStringLiteral("Hund"));
        // After the first wrong try the word is still asked, the typed text stays for correction
        // and the right answer is not given away.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("cat"));
        QCOMPARE(panel->answerField()->text(), QStringLiteral("Hund"));
        QVERIFY(panel->correctAnswerLabel()->isHidden());
        type(panel, QStringLiteral("Katze"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("dog"));

        // Given up, then the no key: counted wrong.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QVERIFY(panel->correctAnswerLabel()->isVisible());
        // Giving up shows the answer and turns Verify into Continue. The word stays in place until
        // the user accepts or rejects the answer.
        QCOMPARE(panel->correctAnswerLabel()->text(), QStringLiteral("Hund"));
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Continue"));
        QVERIFY(panel->acceptAnswerButton()->isVisible());
        // The press goes through the key filter, which offers it to the tester before the field.
        // The tester takes it as a rejection, and this is why the field below is empty instead of
        // holding an "n".
        QTest::keyClick(panel->answerField(), Qt::Key_N);
        QCOMPARE(plain(panel->questionView()), QStringLiteral("tree"));
        QCOMPARE(panel->answerField()->text(), QString());
        QVERIFY(panel->correctAnswerLabel()->isHidden());

        // Paused: parked, the history so far written, the screens back.
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        // The panel is hidden at once, but the test stops running only after control has returned
        // to the event loop, so this check has to wait.
        QTRY_VERIFY(!controller.isRunning());
        QVERIFY(!controller.isFinished());
        QCOMPARE(screenDimmingCount(), 0);
        // The change is announced before the panel closes and confirmed after it, so the host can
        // tell when a test has become one that can be resumed.
        QCOMPARE(host.reports, (QStringList{"will", "closed", "did"}));
        // The pause itself writes an entry, so the answers so far are kept even if the test is not
        // resumed.
        QCOMPARE(library.data()->histories().size(), 1);

        // The same controller and the same panel go on. The word that was asked at the pause is
        // asked again, and the progress is not counted further.
        controller.resumeTest(library.preset);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(controller.isRunning());
        QCOMPARE(plain(panel->questionView()), QStringLiteral("tree"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("4 / 4"));

        // Attached just before the last answer, so the one signal it counts belongs to the end of
        // the test.
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        type(panel, QStringLiteral("Baum"));
        QVERIFY(!panel->isVisible());
        // The result comes after the panel has closed, through the event loop, so it is waited
        // for.
        QTRY_COMPARE(results.count(), 1);
        // The first signal's first argument, which the spy keeps as a variant, is turned back into
        // the list of slices.
        const auto slices = results.first().first().value<QList<LernixResultSlice>>();
        // Right are house, cat on its second try, and tree; wrong is dog. The titles are compared
        // as they come with the signal, while the text the user reads is checked through
        // finishFromResult.
        QCOMPARE(slices, (QList<LernixResultSlice>{{QStringLiteral("Result Correct Title"), 3},
                                                   {QStringLiteral("Result Wrong Title"), 1}}));
        // The user reads the counts; then the test is over.
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 3\nWrong: 1"));
        // The whole run needed no alert, so the presenter, which would have answered one silently,
        // has nothing.
        QVERIFY(presenter.alerts.isEmpty());
        QVERIFY(controller.isFinished());
        QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
        // Resuming added no report of its own. The second end brings "will" and "closed" again,
        // then "finished" before the last "did".
        QCOMPARE(host.reports, (QStringList{"will", "closed", "did", "will", "closed", "finished", "did"}));

        // The counts are read from the reopened store, so they show what was saved and not only
        // what was in memory.
        library.reopenStore();
        // Looks the word up anew on each call and gives its counts as "right/wrong", which makes a
        // failed comparison readable.
        const auto counts = [&library](const QString &source) {
            const GMWord *word = library.word(source);
            return QStringLiteral("%1/%2").arg(word->right()).arg(word->wrong());
        };
        QCOMPARE(counts(QStringLiteral("house")), QStringLiteral("1/0"));
        // Both tries count: the wrong one as wrong and the second as right.
        QCOMPARE(counts(QStringLiteral("cat")), QStringLiteral("1/1"));
        // One word given up and rejected is counted wrong twice here, where two tries are set. In
        // markedUpWordsAnsweredByTheirText, which does not set the tries, the same steps give
        // "0/1".
        QCOMPARE(counts(QStringLiteral("dog")), QStringLiteral("0/2"));
        QCOMPARE(counts(QStringLiteral("tree")), QStringLiteral("1/0"));
        // The entry written at the pause was replaced by one with the whole test; a word right
        // on its second try ends in the first bucket, the rejected one in the second.
        const auto histories = library.data()->histories();
        // Still one entry, although the test was written at the pause and at the end.
        QCOMPARE(histories.size(), 1);
        const GMHistory *history = *histories.begin();
        QStringList buckets;
        // The four numbers are joined into one text, so that a failure shows the whole
        // distribution and not just the first bucket that differs.
        for (int bucket = 0; bucket < 4; ++bucket)
            buckets.append(QString::number(history->numberOfRepetition(bucket)));
        QCOMPARE(buckets.join(QLatin1Char(' ')), QStringLiteral("3 1 0 0"));
    }

    // The sheet on the main window while the screens stay as they are, and the modal panel
    // over one dimming window per screen; both as pictures for the documentation.
    void panelAsSheetAndOverDimmedScreens()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("station=Bahnhof"), QStringLiteral("ticket=Fahrkarte")});
        // A comment gives the panel something to show beside the question, and it is visible in
        // the saved picture.
        library.word(QStringLiteral("station"))->setComment(QStringLiteral("die Bahn"));
        // This setting of the document decides between the two looks of the panel. It is off for
        // the first half of the test and switched on for the second.
        library.settings->setBool(false, QStringLiteral("dimTestBackground"));
        library.open();
        library.data()->setTitle(QStringLiteral("Holiday Words"));
        GMMainWindowController::registerWindowControllerFactory();
        library.document->makeWindowControllers();
        auto *windowController =
            qobject_cast<GMMainWindowController *>(library.document->mainWindowController());
        QVERIFY(windowController);
        windowController->showWindow();
        QWidget &mainWindow = *windowController->window();
        mainWindow.resize(900, 620);
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        RecordingHost host;
        // The panel needs a window to hang on as a sheet. The main window is given to it through
        // the host.
        host.window = &mainWindow;
        {
            // The inner block destroys the first controller before the second one is made, so the
            // two tests do not overlap in the shared list or the dimming.
            LernixTesterWindowController controller(library.document.get());
            controller.setHost(&host);
            QVERIFY(controller.beginTest(library.words, library.preset));
            LernixTestPanel *panel = controller.testPanel();
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            // Without dimming the panel belongs to the main window and blocks only that window.
            QCOMPARE(panel->parentWidget(), &mainWindow);
            QCOMPARE(panel->windowModality(), Qt::WindowModal);
            QCOMPARE(screenDimmingCount(), 0);
            QCOMPARE(plain(panel->commentView()), QStringLiteral("die Bahn"));
            // Typed without Return: the answer is left half written for the picture, and nothing
            // is verified.
            QTest::keyClicks(panel->answerField(), QStringLiteral("Bahn"));
            // Without this variable no picture is made. The checks of the test do not depend on
            // it.
            const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
            if (!folder.isEmpty()) {
                QImage shot = mainWindow.grab().toImage();
                QPainter painter(&shot);
                // Grabbing the main window renders the window and its child widgets, but not a
                // panel that is a window of its own. The panel is therefore painted in by hand,
                // centred at the top: with a shot of 900 and a panel of 500 it starts at x = 200.
                const QRect sheet((shot.width() - panel->width()) / 2, 0, panel->width(), panel->height());
                painter.drawPixmap(sheet.topLeft(), panel->grab());
                painter.setPen(QColor(0, 0, 0, 90));
                // A pen outline lies one pixel beyond the right and bottom of its rectangle, so
                // both are drawn in by one. The top is moved to -1, outside the picture, which
                // leaves a border on three sides only.
                painter.drawRect(sheet.adjusted(0, -1, -1, -1));
                painter.end();
                QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("test-panel.png"))));
            }
            // Ends the test without a click on the panel. The end is completed in the event loop,
            // so the next line waits for it.
            controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
            QTRY_VERIFY(controller.isFinished());
        }

        // The same document and host now start a second test with dimming on.
        library.settings->setBool(true, QStringLiteral("dimTestBackground"));
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // The host still has a main window, but over dimmed screens the panel stands alone and
        // blocks the whole application.
        QCOMPARE(panel->parentWidget(), nullptr);
        QCOMPARE(panel->windowModality(), Qt::ApplicationModal);
        // It has to stay above the dimming windows, which cover the screens.
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QList<QWidget *> dimming = screenDimmingWindows();
        // One window for each screen, the first of them covering the primary screen completely.
        QCOMPARE(dimming.size(), QGuiApplication::screens().size());
        QCOMPARE(dimming.first()->geometry(), QGuiApplication::primaryScreen()->geometry());
        QVERIFY(isMenuBarHidden());
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // The dimming window is not grabbed. A canvas is filled with its colour instead and
            // the panel is painted into the middle, so the picture does not depend on the size of
            // the screen.
            QImage shot(QSize(1100, 700), QImage::Format_ARGB32);
            shot.fill(dimming.first()->palette().color(QPalette::Window));
            QPainter painter(&shot);
            painter.drawPixmap((shot.width() - panel->width()) / 2, (shot.height() - panel->height()) / 2,
                               panel->grab());
            painter.end();
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("test-panel-dimmed.png"))));
        }
        // Abort (Finish with Option): no result, the history written, the screens back.
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        // One verified answer before the abort gives the history something to keep.
        type(panel, QStringLiteral("Bahnhof"));
        // Sets the state of the modifier keys directly, without a key event. The Finish button
        // changes its title and its effect with it.
        controller.flagsChanged(Qt::AltModifier);
        QCOMPARE(panel->finishButton()->text(), QStringLiteral("Abort"));
        QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
        QTRY_VERIFY(controller.isFinished());
        // An aborted test gives no result. The signal would have arrived by now, since the test is
        // already finished.
        QCOMPARE(results.count(), 0);
        QCOMPARE(screenDimmingWindows().size(), 0);
        QVERIFY(!isMenuBarHidden());
        // One entry after two aborted tests on this document: the first ended with nothing
        // verified, the second had one answer.
        QCOMPARE(library.data()->histories().size(), 1);
    }

    // Option turns Finish, Pause and Give Answer into Abort, Edit and Give Hint while held.
    void optionChangesTheButtons()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("bread=Brot")});
        library.open();
        RecordingHost host;
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Reads the three buttons afresh on each call, so the same lambda serves before, during
        // and after the Option key.
        const auto titles = [panel] {
            return QStringList{panel->finishButton()->text(), panel->pauseButton()->text(),
                               panel->giveAnswerButton()->text()};
        };
        QCOMPARE(titles(), (QStringList{"Finish", "Pause", "Give Answer"}));
        // A press without a release: for the panel the key is held down until the release further
        // below.
        QTest::keyPress(panel->answerField(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(titles(), (QStringList{"Abort", "Edit", "Hint"}));
        // The hint: one more letter of the answer each time.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        // The hint writes into the answer field itself. For "Brot" the first click gives "B" and
        // the second "Br".
        QCOMPARE(panel->answerField()->text(), QStringLiteral("B"));
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QCOMPARE(panel->answerField()->text(), QStringLiteral("Br"));
        QTest::keyRelease(panel->answerField(), Qt::Key_Alt, Qt::NoModifier);
        QCOMPARE(titles(), (QStringList{"Finish", "Pause", "Give Answer"}));
        // Edit: the word is shown in its pages while the test is parked.
        controller.flagsChanged(Qt::AltModifier);
        // With Option held this click means Edit. It parks the test like Pause does and also hands
        // the asked word to the host.
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
        QTRY_VERIFY(!controller.isRunning());
        // Exactly the asked word is revealed. The host keeps the list it was given last.
        QCOMPARE(host.revealed, QList<GMWord *>{library.word(QStringLiteral("bread"))});
        QVERIFY(!controller.isFinished());
        // The modifier was set by a direct call, so no key release will clear it. It is cleared by
        // hand before the test is resumed.
        controller.flagsChanged(Qt::NoModifier);
        controller.resumeTest(library.preset);
        // Editing does not use the word up: the same question is asked again.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("bread"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The keys a running test takes, before anything else sees them.
    void keysOfARunningTest_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("correctAnswerShown");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("question");
        // F1 and F2 are taken although the word has no sound. They are the test's own keys, and
        // the question does not move.
        QTest::newRow("F1 plays the question") << int(Qt::Key_F1) << 0 << false << true << true << "milk";
        QTest::newRow("F2 plays the answer") << int(Qt::Key_F2) << 0 << false << true << true << "milk";
        // Without a picture or a movie there is nothing to show, so F3 and F4 are not taken and
        // stay free for others.
        QTest::newRow("F3 without a picture") << int(Qt::Key_F3) << 0 << false << true << false << "milk";
        QTest::newRow("F4 without a movie") << int(Qt::Key_F4) << 0 << false << true << false << "milk";
        QTest::newRow("a menu shortcut")
            << int(Qt::Key_F1) << int(Qt::ControlModifier) << false << true << false << "milk";
        // The current column false takes the document away as the current one. The running test
        // must then let even its own keys pass.
        QTest::newRow("another document's test") << int(Qt::Key_F1) << 0 << false << false << false << "milk";
        // With the answer shown, yes and no both settle the word, so the next question, "tea", is
        // expected.
        QTest::newRow("yes accepts the shown answer") << int(Qt::Key_Y) << 0 << true << true << true << "tea";
        QTest::newRow("no rejects it") << int(Qt::Key_N) << 0 << true << true << true << "tea";
        QTest::newRow("another letter is typed") << int(Qt::Key_X) << 0 << true << true << false << "milk";
        // While the user is still answering, "y" is an ordinary letter and has to reach the field.
        QTest::newRow("yes while answering is typed")
            << int(Qt::Key_Y) << 0 << false << true << false << "milk";
    }

    void keysOfARunningTest()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, correctAnswerShown);
        QFETCH(bool, current);
        QFETCH(bool, consumed);
        QFETCH(QString, question);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("milk=Milch"), QStringLiteral("tea=Tee")});
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        // Brings the panel into the state with the shown answer, in which the yes and no keys have
        // their meaning.
        if (correctAnswerShown)
            controller.giveAnswer();
        // The tester keeps running. What it loses is being the tester of the current document.
        if (!current)
            LernixDocument::setCurrentDocument(nullptr);
        // Gives the event the text a keyboard would send. The key codes from Key_A to Key_Z equal
        // the capital letters, so Key_Y becomes "y". Function keys carry no text.
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        // Called directly, without a key filter or a focus widget, so the returned value is the
        // tester's own decision.
        QCOMPARE(controller.handleKeyDownEvent(&press), consumed);
        QCOMPARE(plain(controller.testPanel()->questionView()), question);
        // A taken key is also booked on the word: yes counts milk as right once, no as wrong once.
        if (key == Qt::Key_Y && consumed)
            QCOMPARE(library.word(QStringLiteral("milk"))->right(), 1);
        if (key == Qt::Key_N && consumed)
            QCOMPARE(library.word(QStringLiteral("milk"))->wrong(), 1);
        // Also reached when the document is no longer current. The abort does not depend on that.
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // When the comment and the label show: with the question, after the answer, never, or by
    // the direction asked; the panel takes the label's colour only while the label shows.
    void lateCommentsAndLabels_data()
    {
        // One number stands for the mode of the comment and of the label, so one row covers both.
        QTest::addColumn<int>("lateComments");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("shownWithQuestion");
        QTest::addColumn<QString>("shownAfterGiveUp");
        // The expected texts name what is visible in a fixed order: comment, label, colour. An
        // empty text means that none of them shows.
        QTest::newRow("with the question") << 0 << 0 << "comment label colour"
                                           << "comment label colour";
        QTest::newRow("after the answer") << 1 << 0 << ""
                                          << "comment label colour";
        QTest::newRow("never") << 2 << 0 << ""
                               << "";
        // Modes 3 and 4 depend on the direction. Mode 3 holds comments back when the target is
        // asked, so with direction 1 nothing shows until the answer does.
        QTest::newRow("late for target-first questions, asked target first") << 3 << 1 << ""
                                                                             << "comment label colour";
        // The same mode with direction 0 shows everything together with the question.
        QTest::newRow("late for target-first questions, asked source first")
            << 3 << 0 << "comment label colour"
            << "comment label colour";
        // Mode 4 is the counterpart of mode 3: here the questions asked source first are the ones
        // that wait.
        QTest::newRow("late for source-first questions, asked source first") << 4 << 0 << ""
                                                                             << "comment label colour";
    }

    void lateCommentsAndLabels()
    {
        QFETCH(int, lateComments);
        QFETCH(int, direction);
        QFETCH(QString, shownWithQuestion);
        QFETCH(QString, shownAfterGiveUp);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("apple=Apfel")});
        GMWord *apple = library.word(QStringLiteral("apple"));
        apple->setComment(QStringLiteral("fruit"));
        // A label other than 0, so the word has a label to show and to colour the panel with.
        apple->setLabel(1);
        // The row's number is turned into both enum types. If the two modes were set apart, the
        // combined texts of the table would no longer fit.
        library.preset->setLateComments(GMLateComments(lateComments));
        library.preset->setDisplayLabels(GMDisplayLabels(lateComments));
        library.preset->setColorWindowWithLabel(true);
        library.preset->setTestDirection(GMTestDirection(direction));
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // Collects what is visible in the same order as the table writes it. isHidden asks for the
        // widget's own state, so it works without waiting for the window to appear.
        const auto shown = [panel] {
            QStringList parts;
            if (!plain(panel->commentView()).isEmpty())
                parts.append(QStringLiteral("comment"));
            if (!panel->labelPopUp()->isHidden())
                parts.append(QStringLiteral("label"));
            // A colour that is not valid means the panel has its plain look. So the label's colour
            // must disappear together with the label.
            if (panel->contentView()->color().isValid())
                parts.append(QStringLiteral("colour"));
            return parts.join(QLatin1Char(' '));
        };
        QCOMPARE(shown(), shownWithQuestion);
        // Giving up is the moment after which the late parts may show.
        controller.giveAnswer();
        QCOMPARE(shown(), shownAfterGiveUp);
        if (!shownAfterGiveUp.isEmpty())
            QCOMPARE(plain(panel->commentView()), QStringLiteral("fruit"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // A picture stands in for the question text in media mode 2; a word without media keeps
    // its text. In mode 1 the text waits for Show Question.
    void mediaDisplayModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("verifyTitle");
        QTest::addColumn<QString>("afterVerify");
        // An empty last column means that the button already verifies and there is nothing to
        // reveal.
        QTest::newRow("with the text") << 0 << "sun picture"
                                       << "Verify"
                                       << "";
        // In this mode the picture alone is shown first. The same button that verifies later must
        // first bring up the text.
        QTest::newRow("text on request") << 1 << "picture"
                                         << "Show Question"
                                         << "sun picture";
        QTest::newRow("media replace the text") << 2 << "picture"
                                                << "Verify"
                                                << "";
        // The reverse of mode 1: the text comes first and the picture waits for the button.
        QTest::newRow("media on request") << 3 << "sun"
                                          << "Show Question"
                                          << "sun picture";
        QTest::newRow("no media") << 4 << "sun"
                                  << "Verify"
                                  << "";
    }

    void mediaDisplayModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        QFETCH(QString, verifyTitle);
        QFETCH(QString, afterVerify);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("sun=Sonne"), QStringLiteral("moon=Mond")});
        // A picture four times as wide as high. It is wide enough to meet the width limit of the
        // media row that is checked below.
        QImage picture(QSize(400, 100), QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        // Only the first word gets a picture. The second, "moon", shows how the panel goes back to
        // plain text.
        GMWordPresentation(library.word(QStringLiteral("sun"))).setImage(picture);
        library.preset->setMediaHideQuestion(mode);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Names what stands for the question: its text, if there is any, then "picture". The image
        // view has to be shown and also hold an image to count.
        const auto what = [panel] {
            QStringList parts;
            if (!plain(panel->questionView()).isEmpty())
                parts.append(plain(panel->questionView()));
            if (!panel->imageView()->isHidden() && !panel->imageView()->image().isNull())
                parts.append(QStringLiteral("picture"));
            return parts.join(QLatin1Char(' '));
        };
        QCOMPARE(what(), shown);
        QCOMPARE(panel->verifyButton()->text(), verifyTitle);
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        // One picture for the documentation is enough, so it is taken in the mode that shows text
        // and picture together.
        if (!folder.isEmpty() && mode == 0)
            QVERIFY(panel->grab().save(QDir(folder).filePath(QStringLiteral("test-panel-picture.png"))));
        // In the modes that hold something back the first press reveals it and does not judge an
        // answer. After it the button is an ordinary Verify.
        if (!afterVerify.isEmpty()) {
            controller.verify();
            QCOMPARE(what(), afterVerify);
            QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Verify"));
        }
        // Mode 4 shows no picture, so there is no row to measure.
        if (!panel->imageView()->isHidden()) {
            // The media row ends at the panel's right, the text ends before it.
            const QRect row = panel->mediaView()->geometry();
            // Uses x plus width, because the right() of a QRect is one less than that.
            QCOMPARE(row.x() + row.width(), panel->questionRow()->width());
            // The 400 by 100 picture gets 200 points, as it does for a height of 100 in
            // pictureWidthAtTheRowsHeight.
            QCOMPARE(row.width(), 200);
            // right() + 1 is the first point after the text. It lies 4 points before the media
            // row, which is the gap between them.
            QCOMPARE(panel->questionView()->geometry().right() + 1, row.x() - 4);
        }
        // The next word has no picture: its text shows and the media row is gone.
        type(panel, QStringLiteral("Sonne"));
        // Holds in each mode: a word without media shows its text even where media replace the
        // text.
        QCOMPARE(what(), QStringLiteral("moon"));
        QVERIFY(panel->mediaView()->isHidden());
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The question spoken by the engine in the voice of its language, or, when nobody chose
    // one, in the first voice of the language's locale: the speaker turns on, the engine
    // reports speaking and then ready, and the speaker turns off again.
    void speaksTheQuestion_data()
    {
        // True picks a voice this machine really has. False uses the next column as the stored
        // identifier instead.
        QTest::addColumn<bool>("chosenVoice");
        QTest::addColumn<QString>("stored"); // when no voice of this machine is chosen
        QTest::newRow("the language's voice") << true << QString();
        // Nothing stored, the default mark and an unknown voice all have to end in the same place:
        // the first voice for the language code.
        QTest::newRow("no voice chosen") << false << QString();
        QTest::newRow("the default voice") << false << QStringLiteral("--");
        // A voice of another machine is no voice here: never handed to the engine.
        QTest::newRow("another machine's voice") << false << QStringLiteral("com.example.voice.Elsewhere");
    }

    void speaksTheQuestion()
    {
        QFETCH(bool, chosenVoice);
        QFETCH(QString, stored);
        // Speaking needs a sound output, which the started server provides. Without it the case
        // says nothing about the panel.
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        // The program's own engine: a second one, once dropped, would break the first.
        QTextToSpeech *probe = GMSpeechEngine();
        // The engine is shared with the program, and listing the voices below changes its locale.
        // The old one is kept and put back afterwards.
        const QLocale before = probe->locale();
        QStringList englishVoices;
        const auto locales = probe->availableLocales();
        for (const QLocale &locale : locales) {
            if (locale.language() != QLocale::English)
                continue;
            // The engine lists only the voices of its current locale, so it is switched to each
            // English locale in turn.
            probe->setLocale(locale);
            for (const QVoice &voice : probe->availableVoices())
                englishVoices.append(voice.name());
        }
        probe->setLocale(before);
        // Which voices exist depends on the machine. Without an English one the case is skipped,
        // not failed.
        if (englishVoices.isEmpty())
            QSKIP("no speech engine with English voices installed");
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("good morning=guten Morgen")});
        GMLanguage *english = GMLanguage::insertNewObjectInContext(library.stack->ctx());
        english->setName(QStringLiteral("English"));
        english->setLanguageCode(QStringLiteral("en"));
        // Takes the last voice, because the first is what a language without a choice may fall
        // back to. With more than one voice installed, the choice can then be told from the
        // fallback.
        english->setVoiceIdentifier(chosenVoice ? englishVoices.last() : stored);
        // Speech is allowed for the source side only, so F1 has something to say and F2 has not.
        library.preset->setUseSpeechSynthesizer(true);
        library.preset->setUseSpeechSynthesizerTarget(false);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        // The chosen voice comes back unchanged. In the other rows the answer is the voice found
        // for the language code, also for a stored voice that is not installed here.
        QCOMPARE(controller.voiceIdentifierForLanguage(QStringLiteral("English")),
                 chosenVoice ? englishVoices.last() : GMVoiceForLanguageCode(QStringLiteral("en")));
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // The source side can be spoken, the target side has no speech allowed.
        QVERIFY(library.words.first() && controller.tester()->canPlayQuestionAudio());
        QVERIFY(!controller.tester()->canPlayAnswerAudio());
        // Asks whether the button would show together with its panel, so it does not matter if the
        // window is on the screen yet.
        QVERIFY(panel->questionAudioButton()->isVisibleTo(panel));
        QVERIFY(panel->answerAudioButton()->isHidden());
        // The speech service's own sound output can fail under a loaded machine (its stream to
        // the test's sound server cut off); what is checked here is the panel's side of speaking.
        if (controller.speechSynthesizer()->state() == QTextToSpeech::Error)
            QSKIP("the speech service reported an error of its sound output before this case");
        // Both spies are attached before the key press, one to the tester's own state and one to
        // the engine, so the whole course from start to end is recorded.
        QSignalSpy states(&controller, &LernixTesterWindowController::speechStateChanged);
        QSignalSpy engine(controller.speechSynthesizer(), &QTextToSpeech::stateChanged);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QVERIFY(controller.handleKeyDownEvent(&f1));
        // The tester says it is speaking as soon as the key has been handled, without waiting for
        // the engine.
        QCOMPARE(controller.speechSynthesizerState(), int(LernixTesterWindowController::SpeakingQuestion));
        QCOMPARE(panel->questionAudioButton()->toolTip(), QStringLiteral("SpeakerOn"));
        // Real speech takes its time, so up to 20 seconds are allowed before the state must be
        // back at 0.
        QTRY_COMPARE_WITH_TIMEOUT(controller.speechSynthesizerState(), 0, 20000);
        QCOMPARE(panel->questionAudioButton()->toolTip(), QStringLiteral("SpeakerOff"));
        // With a chosen voice the engine must have used exactly that one. Otherwise any of the
        // English voices found above will do.
        if (chosenVoice)
            QCOMPARE(controller.speechSynthesizer()->voice().name(), englishVoices.last());
        else
            QVERIFY(englishVoices.contains(controller.speechSynthesizer()->voice().name()));
        QCOMPARE(controller.speechSynthesizer()->locale().language(), QLocale::English);
        // The engine's states are taken out of the spy as numbers, so they can be searched and
        // read in order.
        QList<int> engineStates;
        for (const QList<QVariant> &change : std::as_const(engine))
            engineStates.append(change.first().value<QTextToSpeech::State>());
        // An engine that lost its output on the way says nothing about the panel, so this too is a
        // skip.
        if (engineStates.contains(QTextToSpeech::Error))
            QSKIP("the speech service lost its sound output while speaking");
        // The tester's state could go to 0 without a sound. The engine must really have been
        // speaking in between, and a failure prints how many states it went through.
        QVERIFY2(engineStates.contains(QTextToSpeech::Speaking),
                 qPrintable(QString::number(engineStates.size())));
        QCOMPARE(engineStates.last(), int(QTextToSpeech::Ready));
        // The tester's own course runs from 1, the question being spoken, back to 0.
        QCOMPARE(states.first().first().toInt(), 1);
        QCOMPARE(states.last().first().toInt(), 0);
        // F2: the answer side has no speech allowed, nothing sounds.
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        // The key is taken even though there is nothing to speak, so it does not reach the answer
        // field.
        QVERIFY(controller.handleKeyDownEvent(&f2));
        QCOMPARE(controller.speechSynthesizerState(), 0);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The word list speaks after a test that spoke has gone, in its own voice.
    void theListSpeaksAfterATestSpoke()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        // The shared synthesizer that the word list uses. Its voice is remembered before the test
        // speaks with another one.
        GMSpeechSynthesizer *list = GMSpeechSynthesizer::commonSpeechSynthesizer();
        const QString listVoice = list->voiceIdentifier();
        {
            // The block makes the controller, the library and the clock go away before the list
            // speaks. What follows is about the time after the test.
            AdvancingClock clock;
            PanelLibrary library;
            library.addWords({QStringLiteral("thank you=danke")});
            GMLanguage *english = GMLanguage::insertNewObjectInContext(library.stack->ctx());
            english->setName(QStringLiteral("English"));
            english->setLanguageCode(QStringLiteral("en"));
            library.preset->setUseSpeechSynthesizer(true);
            library.open();
            LernixTesterWindowController controller(library.document.get());
            QVERIFY(controller.beginTest(library.words, library.preset));
            // No voice identifier was set for English, so whether the question can be spoken
            // depends on the voices installed here.
            if (!controller.tester()->canPlayQuestionAudio())
                QSKIP("no speech engine with English voices installed");
            controller.playQuestionAudio();
            QCOMPARE(controller.speechSynthesizerState(),
                     int(LernixTesterWindowController::SpeakingQuestion));
            // Waits for the end of the speech, so the test is closed while the engine is quiet.
            QTRY_COMPARE_WITH_TIMEOUT(controller.speechSynthesizerState(), 0, 20000);
            controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
            QTRY_VERIFY(controller.isFinished());
        }
        list->startSpeaking(QStringLiteral("after the test"));
        QTRY_VERIFY_WITH_TIMEOUT(list->isSpeaking(), 20000);
        // The engine is the one the test has just used. It must have been given the list's voice
        // again and must not have kept the test's.
        QCOMPARE(GMSpeechEngine()->voice().name(), listVoice);
        QTRY_VERIFY_WITH_TIMEOUT(!list->isSpeaking(), 20000);
    }

    // A word's recorded sound plays, ahead of speech for the same side, and the speaker
    // follows the sound from its start to its end.
    void playsTheWordsSound()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("bell=Glocke")});
        GMWord *bell = library.word(QStringLiteral("bell"));
        // The sound is stored on the target side, whose key is 2. The source side has key 1.
        bell->setTargetAudio(toneWAV());
        bell->audioFileForKey(2)->setMimeType(QStringLiteral("audio/x-wav"));
        GMLanguage *german = GMLanguage::insertNewObjectInContext(library.stack->ctx());
        german->setName(QStringLiteral("German"));
        // The language also gets a voice, so the answer could be spoken as well. The recorded
        // sound has to win, and the speech state of 0 below shows that it does.
        german->setVoiceIdentifier(QStringLiteral("kal"));
        library.preset->setUseSpeechSynthesizerTarget(true);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // Counts the changes between playing and silent: one sound played to its end makes two.
        QSignalSpy started(controller.soundPlayer(), &LernixWordSoundPlayer::playingChanged);
        int notifications = 0;
        QObject observer;
        for (const QString &name :
             {kLernixSoundDidStartPlayingNotification, kLernixSoundDidStopPlayingNotification}) {
            // The same start and stop are also announced in the notification centre, under two
            // names. Both raise one counter.
            GMNotificationCenter::defaultCenter().addObserver(
                &observer, name, nullptr, [&notifications](const GMNotification &) { ++notifications; });
        }
        QTest::mouseClick(panel->answerAudioButton(), Qt::LeftButton);
        // The player knows the side and the word, so this also proves that the click did not play
        // something else.
        QVERIFY(controller.soundPlayer()->isPlayingAudio(2, bell));
        QCOMPARE(panel->answerAudioButton()->toolTip(), QStringLiteral("SpeakerOn"));
        // The other speaker must stay off: only the side that sounds is lit.
        QCOMPARE(panel->questionAudioButton()->toolTip(), QStringLiteral("SpeakerOff"));
        QCOMPARE(controller.speechSynthesizerState(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.soundPlayer()->isPlaying(), 20000);
        QCOMPARE(started.count(), 2);
        // One start and one stop. A sound started twice would raise the count.
        QCOMPARE(notifications, 2);
        QCOMPARE(panel->answerAudioButton()->toolTip(), QStringLiteral("SpeakerOff"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The timer's alert waits while an answer is being typed; Finish ends the test with its
    // result, One More Minute gives the timer sixty seconds more.
    void timerAlert_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("finished");
        // Each row answers the same alert with another of its three buttons. Only the first one
        // ends the test.
        QTest::newRow("finish") << int(GMAlertFirstButtonReturn) << true;
        QTest::newRow("one more minute") << int(GMAlertSecondButtonReturn) << false;
        QTest::newRow("go on") << int(GMAlertThirdButtonReturn) << false;
    }

    void timerAlert()
    {
        QFETCH(int, response);
        QFETCH(bool, finished);
        AdvancingClock clock;
        // The presenter gives the row's answer as soon as the alert appears, so the test goes on
        // within the same call.
        AnsweringPresenter presenter(response);
        PanelLibrary library;
        library.addWords({QStringLiteral("one=eins"), QStringLiteral("two=zwei")});
        // A countdown makes the timer panel appear with the test. Its 30 seconds are not waited
        // for.
        library.preset->setTimer(GMTimerMode::CountDown);
        library.preset->setTimerDuration(30);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        QVERIFY(controller.beginTest(library.words, library.preset));
        QVERIFY(controller.timerPanel());
        QVERIFY(controller.timerPanel()->isVisible());
        // Lets the time run out by a direct call. The question is still open, so the alert has to
        // wait and the presenter has none yet.
        controller.tester()->timerDidElapse();
        QCOMPARE(presenter.alerts.size(), 0);
        // Verifying the answer is the moment the waiting alert may come. It appears once and with
        // all three buttons.
        type(controller.testPanel(), QStringLiteral("eins"));
        QCOMPARE(presenter.alerts.size(), 1);
        const GMAlert &alert = presenter.alerts.first();
        QCOMPARE(alert.messageText, QStringLiteral("Time is up."));
        QCOMPARE(alert.buttonTitles, (QStringList{"Finish", "One More Minute", "Go On"}));
        if (finished) {
            QTRY_COMPARE(results.count(), 1);
            // The typed answer still counts. The second word was not answered before the end, so
            // it appears as not asked.
            QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 1\nWrong: 0\nNot asked: 1"));
            QVERIFY(controller.isFinished());
            return;
        }
        // Gives the event loop a short turn. An end of the test that was queued by mistake would
        // take effect here and be seen by the next check.
        QTest::qWait(10);
        QVERIFY(controller.isRunning());
        // The test goes on with the next word in both of the remaining rows.
        QCOMPARE(plain(controller.testPanel()->questionView()), QStringLiteral("two"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // A given-up answer that two other words have as theirs: the note lists both, when the
    // preset shows back translations and something was typed.
    void backTranslationNote_data()
    {
        QTest::addColumn<bool>("showBacktranslation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("notes");
        // Two words share the answer "Sitz", so typing it for "bank" names both as what it would
        // have been right for.
        QTest::newRow("two words") << true << "Sitz" << QStringList{"bench – Sitz", "seat – Sitz"};
        QTest::newRow("not asked for") << false << "Sitz" << QStringList{};
        // The note is about what was typed, so without a text there is no note even with the
        // option on.
        QTest::newRow("nothing typed") << true << "" << QStringList{};
        QTest::newRow("nobody's answer") << true << "Tisch" << QStringList{};
    }

    void backTranslationNote()
    {
        QFETCH(bool, showBacktranslation);
        QFETCH(QString, typed);
        QFETCH(QStringList, notes);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("bank=Bank"), QStringLiteral("bench=Sitz"), QStringLiteral("seat=Sitz")});
        library.preset->setShowBacktranslation(showBacktranslation);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // Typed but not verified. An empty text sends no key at all. The click on Give Answer is
        // what compares it with the other words.
        QTest::keyClicks(panel->answerField(), typed);
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QVERIFY(panel->correctAnswerLabel()->isVisible());
        if (notes.isEmpty()) {
            // A note comes with a short delay, so its absence can be checked only after a little
            // time has passed.
            QTest::qWait(20);
            // The panel is made when it is needed. Not being there and not being visible are both
            // right.
            QVERIFY(!controller.notePanel() || !controller.notePanel()->isVisible());
            controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
            QTRY_VERIFY(controller.isFinished());
            return;
        }
        QTRY_VERIFY(controller.notePanel() && controller.notePanel()->isVisible());
        QCOMPARE(controller.notePanel()->title(), QStringLiteral("“Sitz” is the answer of:"));
        // The notes come in this order, one line for each word with its source and target.
        QCOMPARE(controller.notePanel()->notes(), notes);
        // With Option from the keyboard, Finish only closes the note.
        controller.flagsChanged(Qt::AltModifier);
        // The first call is used up by closing the note and the test goes on. The second finds no
        // note and ends the test.
        controller.cancelTestPanel(true);
        QVERIFY(!controller.notePanel()->isVisible());
        QVERIFY(controller.isRunning());
        controller.cancelTestPanel(true);
        QTRY_VERIFY(controller.isFinished());
    }

    // Any press on the shown answer takes its note away.
    void noteGoesWithTheShownAnswer()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("bank=Bank"), QStringLiteral("bench=Sitz"), QStringLiteral("seat=Sitz")});
        library.preset->setShowBacktranslation(true);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QTest::keyClicks(panel->answerField(), QStringLiteral("Sitz"));
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QTRY_VERIFY(controller.notePanel() && controller.notePanel()->isVisible());
        // Accepts the shown answer. That settles the word, so the note that belongs to it must be
        // gone and the next question is up.
        QTest::mouseClick(panel->acceptAnswerButton(), Qt::LeftButton);
        QVERIFY(!controller.notePanel()->isVisible());
        QCOMPARE(plain(panel->questionView()), QStringLiteral("bench"));
        // Accepting counts the word as right, although the answer was given by the panel.
        QCOMPARE(library.word(QStringLiteral("bank"))->right(), 1);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // An edit of the asked word elsewhere shows in the panel at once.
    void editOfTheAskedWordShows()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("colour=Farbe")});
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        GMWord *word = library.word(QStringLiteral("colour"));
        word->setSourceWord(QStringLiteral("color"));
        word->setComment(QStringLiteral("American"));
        // Works off the context's waiting changes now, so the panel can be checked without a turn
        // of the event loop.
        library.stack->ctx()->processPendingChanges();
        // The panel is neither asked to reload nor does the test move on. It follows the change of
        // the word by itself.
        QCOMPARE(plain(controller.testPanel()->questionView()), QStringLiteral("color"));
        QCOMPARE(plain(controller.testPanel()->commentView()), QStringLiteral("American"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // A synonym asked alone shows alone, in the word's own test font.
    void synonymShowsAlone()
    {
        AdvancingClock clock;
        PanelLibrary library;
        // The slash parts two synonyms of one word, and either of them may be the one that is
        // asked.
        library.addWords({QStringLiteral("car/automobile=Auto")});
        // An unusual size, so that the font checked below can have come only from this setting.
        library.settings->setFloat(30, QStringLiteral("sourceTestFontSize"));
        library.preset->setTestDirection(GMTestDirection::SourceToTarget);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        const LernixEntry entry = controller.tester()->currentEntry();
        // A synonym is an entry of its own that points to its word. For a plain word both would be
        // the same.
        QVERIFY(entry->gmWord() != entry);
        const QString shown = plain(controller.testPanel()->questionView());
        // The choice between the synonyms is left open. What matters is that one shows without the
        // other and without the slash.
        QVERIFY2(shown == QLatin1String("car") || shown == QLatin1String("automobile"), qPrintable(shown));
        GMSynonymWordPresentation presentation(entry);
        const GMAttributedString text =
            presentation.sourceAttributedStringForTestWithTextColor(QColor(Qt::red));
        QCOMPARE(text->toPlainText(), shown);
        const QTextCharFormat format = QTextCursor(text.get()).charFormat();
        QTextCursor cursor(text.get());
        // A cursor reports the format of the character before it, so it is moved behind the first
        // one to read that one's font and colour.
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().font().pointSizeF(), 30.0);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::red));
        Q_UNUSED(format)
        // Cached without colour until the synonym changes.
        const GMAttributedString cached = presentation.sourceAttributedString();
        // The text is held through a pointer, so this asks for the same object and not just for
        // equal contents.
        QCOMPARE(presentation.sourceAttributedString(), cached);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The media row at the edge cases of its sizing rule.
    void pictureWidthAtTheRowsHeight_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("width");
        // Scaled to the row's height of 100 it would be 400 wide. The limit is twice the height,
        // which is 200.
        QTest::newRow("wide: twice the height") << QSize(400, 100) << 200.0;
        QTest::newRow("narrow: its own width") << QSize(50, 100) << 50.0;
        // Scaled from 400 down to 100 it is a quarter as high, so its width goes from 100 to 25.
        QTest::newRow("tall, scaled to the height") << QSize(100, 400) << 25.0;
        // An invalid size stands for no picture. The view then gets no image at all and must ask
        // for no width.
        QTest::newRow("no picture") << QSize() << 0.0;
    }

    void pictureWidthAtTheRowsHeight()
    {
        QFETCH(QSize, picture);
        QFETCH(double, width);
        LernixTesterImageView view;
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(Qt::blue);
            view.setImage(image);
        }
        // The result is a float. It is widened so that both sides of the comparison have the type
        // of the table's column.
        QCOMPARE(double(view.preferredWidthForHeight(100)), width);
    }

    void mediaRowSharesItsWidth_data()
    {
        QTest::addColumn<int>("superviewWidth");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<QString>("frames");
        // Both of preferred width 300 in a superview 600 wide: 350 in all, 170 each.
        QTest::newRow("both, shrunk")
            << 600 << true << true << "row 250+350 left 0+170 right 180+170 text 0+246";
        // The pictures need 300 + 10 + 300 = 610. The expected widths fit a row of at most the
        // superview less 250: 1000 allows 750, so nothing shrinks. At 600 it is 350, which leaves
        // (350 - 10) / 2 = 170 for each.
        QTest::newRow("both, room enough")
            << 1000 << true << true << "row 390+610 left 0+300 right 310+300 text 0+386";
        // One view alone needs no gap beside it. The row is 300 wide at the right end, and the
        // text ends 4 before its start at 700.
        QTest::newRow("the picture alone") << 1000 << true << false << "row 700+300 left 0+300 text 0+696";
        // 500 less 250 leaves 250, so the movie gets less than the 300 it asks for.
        QTest::newRow("the movie alone, shrunk")
            << 500 << false << true << "row 250+250 right 0+250 text 0+246";
        QTest::newRow("neither: the text takes the row") << 600 << false << false << "text 0+600";
    }

    void mediaRowSharesItsWidth()
    {
        QFETCH(int, superviewWidth);
        QFETCH(bool, picture);
        QFETCH(bool, movie);
        QFETCH(QString, frames);
        // A stand-in for the movie with a fixed preferred width.
        class Sized : public QWidget, public LernixTesterViewPart
        {
        public:
            // The same width for any height, so the expected frames depend only on the width of
            // the superview.
            float preferredWidthForHeight(float) const override { return 300; }
        };
        QWidget superview;
        superview.resize(superviewWidth, 100);
        auto *text = new QWidget(&superview);
        // Text and row start side by side and fill the superview. The adjustment has to work from
        // this first layout.
        text->setGeometry(0, 0, superviewWidth - 300, 100);
        // Marks the text as the part that gives up or takes over width when the row changes its
        // own.
        setWidthSizable(text, true);
        auto *row = new LernixTesterMediaView(&superview);
        row->setGeometry(superviewWidth - 300, 0, 300, 100);
        auto *left = new Sized;
        auto *right = new Sized;
        row->setLeftView(left);
        row->setRightView(right);
        // Which views are visible decides how the row divides its width, so this is set before the
        // adjustment.
        left->setVisible(picture);
        right->setVisible(movie);
        // Runs the sizing once by hand. The superview is not shown, so no layout would come by
        // itself.
        GMAdjustSize(&superview);
        const auto frame = [](const QWidget *view) {
            return QStringLiteral("%1+%2").arg(view->x()).arg(view->width());
        };
        QStringList parts;
        // A hidden row keeps whatever frame it had. It and its views are left out of the text, as
        // in the last data row.
        if (!row->isHidden())
            parts.append(QStringLiteral("row ") + frame(row));
        if (!row->isHidden() && picture)
            parts.append(QStringLiteral("left ") + frame(left));
        if (!row->isHidden() && movie)
            parts.append(QStringLiteral("right ") + frame(right));
        // The text is measured in each case, since it has to take exactly the space the row
        // leaves.
        parts.append(QStringLiteral("text ") + frame(text));
        QCOMPARE(parts.join(QLatin1Char(' ')), frames);
    }

    // Dimming nests: the windows come with the first dim and go with the last undim; an
    // undim too many changes nothing.
    void dimmingNests()
    {
        dimScreensHidingMenuBar(true);
        const QList<QWidget *> windows = screenDimmingWindows();
        QCOMPARE(windows.size(), QGuiApplication::screens().size());
        // The menu bar follows the latest dim, as the second call below shows.
        QVERIFY(isMenuBarHidden());
        // A second dim with the menu bar shows it and makes no new windows.
        dimScreensHidingMenuBar(false);
        QVERIFY(!isMenuBarHidden());
        // The same window objects as before and not just the same number.
        QCOMPARE(screenDimmingWindows(), windows);
        undimScreens();
        // Two dims need two undims. After the first the windows have to stay as they are.
        QCOMPARE(screenDimmingCount(), 1);
        QCOMPARE(screenDimmingWindows(), windows);
        undimScreens();
        QCOMPARE(screenDimmingCount(), 0);
        QVERIFY(screenDimmingWindows().isEmpty());
        // One undim too many must not take the count below 0. Otherwise the next dim would only
        // bring it back to 0 and show no windows.
        undimScreens();
        QCOMPARE(screenDimmingCount(), 0);
        // Proves that dimming still works after the extra undim.
        dimScreensHidingMenuBar(true);
        QCOMPARE(screenDimmingWindows().size(), QGuiApplication::screens().size());
        undimScreens();
        QVERIFY(screenDimmingWindows().isEmpty());
    }

    // The styles the preferences offer: bundles and loose compositions by name, the stored
    // choice, else the bundle marked default, else the first; a custom file only while it
    // exists. No backdrop is shown, so a test runs as it would without one.
    void backgroundStyles()
    {
        // The folder and all files made below are removed when the test ends.
        QTemporaryDir home;
        QDir folder(home.path());
        // Writes one bundle below the temporary folder: its Info.plist with name, identifier,
        // default mark and composition, and an empty composition file beside it. A check that
        // fails in here leaves only the lambda, so the rest of the test still runs.
        const auto bundle = [&folder](const QString &path, const QString &name, const QString &identifier,
                                      bool isDefault,
                                      const QString &composition = QStringLiteral("Contents/Look.qtz")) {
            QVERIFY(folder.mkpath(path + QStringLiteral("/Contents")));
            QFile info(folder.filePath(path + QStringLiteral("/Contents/Info.plist")));
            QVERIFY(info.open(QIODevice::WriteOnly));
            // The numbers tie each argument to its place, whatever the order in the text: %4, the
            // composition, stands before %3, the default mark.
            info.write(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>CFBundleName</key><string>%1</string>"
                               "<key>CFBundleIdentifier</key><string>%2</string>"
                               "<key>QuartzComposition</key><string>%4</string>"
                               "<key>Default</key><%3/></dict></plist>")
                    .arg(name, identifier, isDefault ? QStringLiteral("true") : QStringLiteral("false"),
                         composition)
                    .toUtf8());
            // Always written under this name, even when the plist names another composition.
            QFile look(folder.filePath(path + QStringLiteral("/Contents/Look.qtz")));
            QVERIFY(look.open(QIODevice::WriteOnly));
        };
        // The three bundles lie in different places, one of them in the built-in folder, and only
        // Stars is marked as default.
        bundle(QStringLiteral("user/PlugIns/Waves.lxback"), QStringLiteral("Waves"),
               QStringLiteral("org.waves"), false);
        bundle(QStringLiteral("user/Backgrounds/Stars.lxback"), QStringLiteral("Stars"),
               QStringLiteral("org.stars"), true);
        bundle(QStringLiteral("builtin/Dunes.lxback"), QStringLiteral("Dunes"), QStringLiteral("org.dunes"),
               false);
        // The loose composition lies one folder deeper, so the search has to look into subfolders
        // as well.
        QVERIFY(folder.mkpath(QStringLiteral("user/Backgrounds/mine")));
        QFile loose(folder.filePath(QStringLiteral("user/Backgrounds/mine/Aurora.qtz")));
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.close();
        LernixBackgroundStyle::setSearchFolders({folder.filePath(QStringLiteral("user"))},
                                                folder.filePath(QStringLiteral("builtin")));
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // The defaults are shared with other tests. Without a stored choice the default rule can
        // be checked first.
        defaults.removeObjectForKey(kCurrentBackgroundIdentifier);

        QVERIFY(!LernixBackground::isAvailable());
        QVERIFY(!LernixBackground::sharedBackground());
        // One list sorted by name, whatever folder the styles come from. The indices below, 0 to
        // 3, refer to this order.
        QCOMPARE(LernixBackgroundStyle::availableBackgroundStyleNames(),
                 (QStringList{"Aurora", "Dunes", "Stars", "Waves"}));
        const auto styles = LernixBackgroundStyle::availableBackgroundStyles();
        // A loose composition has no identifier of its own, so its file name takes that place.
        QCOMPARE(styles.at(0)->identifier(), QStringLiteral("Aurora.qtz"));
        QCOMPARE(styles.at(2)->compositionPath(),
                 folder.filePath(QStringLiteral("user/Backgrounds/Stars.lxback/Contents/Look.qtz")));
        // No choice stored: the default bundle.
        QCOMPARE(LernixBackgroundStyle::indexOfCurrentBackgroundStyle(), 2);
        // Index 3 is Waves. What gets stored is its identifier and not the index, so the choice
        // holds when the list changes.
        LernixBackgroundStyle::setIndexOfCurrentBackgroundStyle(3);
        QCOMPARE(defaults.stringForKey(kCurrentBackgroundIdentifier), QStringLiteral("org.waves"));
        QCOMPARE(LernixBackgroundStyle::indexOfCurrentBackgroundStyle(), 3);
        // Only 0 to 3 exist. An index beyond the list is ignored, and the earlier choice stays in
        // force.
        LernixBackgroundStyle::setIndexOfCurrentBackgroundStyle(9);
        QCOMPARE(LernixBackgroundStyle::indexOfCurrentBackgroundStyle(), 3);
        // A stored style that is no longer installed falls back to the default one.
        defaults.setString(QStringLiteral("org.gone"), kCurrentBackgroundIdentifier);
        QCOMPARE(LernixBackgroundStyle::currentBackgroundStyle()->name(), QStringLiteral("Stars"));

        // A composition named outside its bundle names nothing.
        bundle(QStringLiteral("elsewhere/Escape.lxback"), QStringLiteral("Escape"),
               QStringLiteral("org.escape"), false, QStringLiteral("../../user/Backgrounds/mine/Aurora.qtz"));
        // This bundle lies outside the search folders and is loaded by its path, so the list of
        // styles is not changed by it.
        const auto escaping = LernixBackgroundStyle::backgroundStyleWithPath(
            folder.filePath(QStringLiteral("elsewhere/Escape.lxback")));
        // The bundle itself can still be used and has its name. Only the composition it points to,
        // which exists but lies outside the bundle, is refused.
        QVERIFY(escaping);
        QCOMPARE(escaping->name(), QStringLiteral("Escape"));
        QCOMPARE(escaping->compositionPath(), QString());

        LernixBackgroundStyle::setCustomBackgroundCompositionPath(loose.fileName());
        QCOMPARE(LernixBackgroundStyle::customBackgroundCompositionPath(), loose.fileName());
        // The stored path is still there, but its file is gone. The getter then gives an empty
        // path, so a custom file cannot be used after it has disappeared.
        QVERIFY(loose.remove());
        QCOMPARE(LernixBackgroundStyle::customBackgroundCompositionPath(), QString());
        LernixBackgroundStyle::setCustomBackgroundCompositionPath({});
        defaults.removeObjectForKey(kCurrentBackgroundIdentifier);
        // The custom path, the stored choice and the search folders are shared by the process, so
        // all three are cleared for the tests that follow.
        LernixBackgroundStyle::setSearchFolders({});
    }

    // The flag and the label chooser change the asked word; the panel takes the new label's
    // colour when it colours by label.
    void flagAndLabelOfTheAskedWord()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("river=Fluss")});
        library.preset->setColorWindowWithLabel(true);
        library.preset->setDisplayLabelText(true);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        GMWord *river = library.word(QStringLiteral("river"));
        // The document's ten labels, 0 to 9, so the chooser's index is the number of the label.
        // With the label's text shown it is 150 wide.
        QCOMPARE(panel->labelPopUp()->count(), 10);
        QCOMPARE(panel->labelPopUp()->width(), 150);
        // Label 0 ("None") is white.
        QCOMPARE(panel->contentView()->color(), QColor(Qt::white));
        // A click toggles the flag: the mark goes from 0 to 1 and with the second click further
        // down back to 0.
        panel->flagButton()->click();
        QCOMPARE(river->mark(), 1);
        panel->labelPopUp()->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which a combo box sends only for a choice made
        // by the user. The test sends it to stand for that choice.
        emit panel->labelPopUp()->activated(3);
        QCOMPARE(river->label(), 3);
        // The panel's colour comes from the document's labels and changes with the choice, without
        // a new question.
        QCOMPARE(panel->contentView()->color(), library.document->labels()->colorForLabel(3));
        panel->flagButton()->click();
        QCOMPARE(river->mark(), 0);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The initial slideshow shows only the words never answered right, over dimmed screens
    // that stay dimmed into the test; with none of them there is no slideshow.
    void initialSlideshow_data()
    {
        // True marks both words as already answered right, which leaves nothing for a slideshow.
        QTest::addColumn<bool>("allKnown");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("letGoDuring");
        QTest::newRow("new words") << false << QStringList{"cloud"} << false;
        QTest::newRow("all known") << true << QStringList{} << false;
        // Its window closed while the slideshow runs: nothing stays dimmed, its end does nothing.
        QTest::newRow("let go during the slideshow") << false << QStringList{"cloud"} << true;
    }

    void initialSlideshow()
    {
        QFETCH(bool, allKnown);
        QFETCH(QStringList, shown);
        QFETCH(bool, letGoDuring);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("rain=Regen"), QStringLiteral("cloud=Wolke")});
        // Words with a right answer are left out of the initial slideshow, so rain does not appear
        // in it.
        library.word(QStringLiteral("rain"))->setRight(2);
        if (allKnown)
            library.word(QStringLiteral("cloud"))->setRight(1);
        library.preset->setInitialSlideshow(true);
        library.open();
        // Takes the slideshow's place: it notes what it was asked to show but shows nothing, and
        // keeps the continuation, so the test decides when the slideshow ends.
        class SlideshowHost : public RecordingHost
        {
        public:
            bool slideshowWithWords(const QList<GMWord *> &words, GMPreset *,
                                    std::function<void()> then) override
            {
                for (const GMWord *word : words)
                    shown.append(word->sourceWord());
                // Read during the call, to prove that the screens are dimmed before the slideshow
                // starts.
                dimmedDuring = screenDimmingCount();
                // Kept instead of called. Until the test calls it the tester has to wait.
                end = std::move(then);
                // Tells the tester that a slideshow runs and that the continuation will be called
                // later.
                return true;
            }
            QStringList shown;
            // Stays at -1 if the host is not asked for a slideshow at all.
            int dimmedDuring = -1;
            std::function<void()> end;
        } host;
        // Held by a pointer and not on the stack, so that one row can destroy the tester while the
        // slideshow is running.
        auto owned = std::make_unique<LernixTesterWindowController>(library.document.get());
        LernixTesterWindowController &controller = *owned;
        controller.setHost(&host);
        QVERIFY(controller.beginTest(library.words, library.preset));
        QCOMPARE(host.shown, shown);
        QCOMPARE(host.dimmedDuring, shown.isEmpty() ? -1 : 1);
        if (letGoDuring) {
            // The tester goes first and its dimming with it. The continuation that the host still
            // holds must then do nothing, although it was made by the tester.
            owned.reset();
            QCOMPARE(screenDimmingCount(), 0);
            host.end();
            QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
            return;
        }
        // The test waits for the slideshow's end, its panel closed and nothing asked.
        QCOMPARE(controller.isWaitingForSlideshow(), !shown.isEmpty());
        // With nothing to show the test begins at once, so the panel is visible exactly when no
        // slideshow was asked for.
        QCOMPARE(controller.testPanel()->isVisible(), shown.isEmpty());
        // Empty when the host was not called, so the steps of the waiting are skipped in that row.
        if (host.end) {
            // A resume during the slideshow must not open the panel early. Only the end of the
            // slideshow does that.
            controller.resumeTest(library.preset);
            QVERIFY(!controller.testPanel()->isVisible());
            host.end();
        }
        QVERIFY(controller.testPanel()->isVisible());
        QVERIFY(controller.isRunning());
        // The test's own dimming took over: one set of windows.
        QCOMPARE(screenDimmingCount(), 1);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // Started from the main window with the preset's slideshow first: the words never answered
    // right, one slide each, and only after the last one the test of all the words.
    void slideshowBeforeTheTestThenTheTest()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("rain=Regen"), QStringLiteral("cloud=Wolke"), QStringLiteral("sun=Sonne")});
        // Known already, so it gets no slide. It still belongs to the test that follows.
        library.word(QStringLiteral("rain"))->setRight(2);
        library.preset->setInitialSlideshow(true);
        // A fixed order, so that the slides and the first question can be compared by name.
        library.preset->setDontShuffleWords(true);
        // Slides change only by key here, so the test sees each of them and does not race against
        // a timer.
        GMUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("slideshowAutoAdvance"));
        GMMainWindowController *window = openMainWindow(library);
        QVERIFY(window);
        window->startTestAction()->trigger();
        LernixTestStarter *starter = LernixTestStarter::starterForWindow(window);
        QVERIFY(starter->slideshow() && starter->slideshow()->isRunning());
        // The tester already exists but does not count as running, so it is not in the shared list
        // and takes no keys.
        QVERIFY(starter->tester()->isWaitingForSlideshow());
        QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
        QStringList slides;
        for (int shown = 0; shown < 2; ++shown) {
            // Fetched anew for each slide, because the view may be another one after the change.
            LernixSlideView *slide = nullptr;
            // Waits for a visible slide whose first text has not been seen. The earlier slide can
            // still be there for a moment after the key press.
            QTRY_VERIFY((slide = starter->slideshow()->slideView()) && slide->isVisible() &&
                        !slides.contains(slide->shownTexts().first()));
            slides.append(slide->shownTexts().first());
            // The panel must stay away for the whole slideshow, not just at its start.
            QVERIFY(!starter->tester()->testPanel()->isVisible());
            // Goes on to the next slide. After the last one it ends the slideshow.
            QTest::keyClick(slide, Qt::Key_Down);
        }
        QCOMPARE(slides, (QStringList{"cloud", "sun"}));
        QTRY_VERIFY_WITH_TIMEOUT(!starter->slideshow()->isRunning(), 5000);
        LernixTesterWindowController *tester = starter->tester();
        QVERIFY(tester->isRunning());
        QVERIFY(tester->testPanel()->isVisible());
        // The test asks all three words, beginning with the one that had no slide.
        QCOMPARE(plain(tester->testPanel()->questionView()), QStringLiteral("rain"));
        QCOMPARE(tester->testPanel()->progressTitleLabel()->text(), QStringLiteral("1 / 3"));
        // The slideshow's dimming gave way to the test's own.
        QCOMPARE(screenDimmingCount(), 1);
        tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
        // The starter lets its tester go once the test is over.
        QTRY_VERIFY(!starter->tester());
        // Takes the setting back out of the shared defaults, so later tests find it unset.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("slideshowAutoAdvance"));
    }

    // Repeat Wrong Words with "slideShowWithWrongWords" on: the wrong words, and only they, as
    // a slideshow, then their repetition.
    void wrongWordsSlideshowBeforeTheRepetition()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("one=eins"), QStringLiteral("two=zwei"),
                          QStringLiteral("three=drei"), QStringLiteral("four=vier")});
        library.preset->setDontShuffleWords(true);
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // Both settings live in the user defaults and are removed at the end of the test. The
        // first brings the slideshow before the repetition, the second keeps the slides from
        // moving on by themselves.
        defaults.setBool(true, QStringLiteral("slideShowWithWrongWords"));
        defaults.setBool(false, QStringLiteral("slideshowAutoAdvance"));
        GMMainWindowController *window = openMainWindow(library);
        QVERIFY(window);
        window->startTestAction()->trigger();
        LernixTestStarter *starter = LernixTestStarter::starterForWindow(window);
        LernixTesterWindowController *tester = starter->tester();
        QVERIFY(tester && tester->isRunning());
        LernixTestPanel *panel = tester->testPanel();
        // Only these two words have an answer to type. The other two are meant to go wrong.
        const QHash<QString, QString> right = {{"one", "eins"}, {"three", "drei"}};
        for (int asked = 0; asked < 4; ++asked) {
            const QString question = plain(panel->questionView());
            type(panel, right.contains(question) ? right.value(question) : QStringLiteral("falsch"));
            // A wrong answer leaves the word on the panel, so one more press is needed before the
            // next one is asked. A right answer moves on by itself.
            if (!right.contains(question))
                QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        }
        LernixResultPanel *result = nullptr;
        // The result panel is made at the end of the test, so both its being there and its being
        // visible are waited for.
        QTRY_VERIFY((result = tester->resultPanel()) && result->isVisible());
        QTest::mouseClick(result->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(starter->slideshow() && starter->slideshow()->isRunning());
        // Counted on the slideshow itself, so a right word that slipped in would be noticed even
        // if the loop below did not reach it.
        QCOMPARE(starter->slideshow()->slideshow()->words().size(), 2);
        QStringList slides;
        for (int shown = 0; shown < 2; ++shown) {
            LernixSlideView *slide = nullptr;
            // As in the slideshow before a test: waits for a slide with a text that has not been
            // seen yet.
            QTRY_VERIFY((slide = starter->slideshow()->slideView()) && slide->isVisible() &&
                        !slides.contains(slide->shownTexts().first()));
            slides.append(slide->shownTexts().first());
            QVERIFY(!panel->isVisible());
            QTest::keyClick(slide, Qt::Key_Down);
        }
        // The wrong words come in the order in which they were asked.
        QCOMPARE(slides, (QStringList{"two", "four"}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        // The repetition counts only its own words. Which of the two comes first is left open in
        // the next line.
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("1 / 2"));
        QVERIFY((QStringList{"two", "four"}).contains(plain(panel->questionView())));
        tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(!starter->tester());
        defaults.removeObjectForKey(QStringLiteral("slideShowWithWrongWords"));
        defaults.removeObjectForKey(QStringLiteral("slideshowAutoAdvance"));
    }

    // A word with a movie: the panel's movie view gets a player on it, and F4 plays it.
    void movieOfTheQuestion()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("wave=Welle")});
        GMWord *wave = library.word(QStringLiteral("wave"));
        auto *movie = GMMovieFile::insertNewObjectInContext(library.stack->ctx());
        // The movie holds a plain sound. The player treats it like any other medium, so no video
        // data is needed.
        movie->setData(toneWAV());
        movie->setMimeType(QStringLiteral("audio/x-wav"));
        wave->setMovieFile(movie);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixMovieViewContainer *container = controller.testPanel()->movieContainer();
        QVERIFY(container->movieView());
        QVERIFY(!container->isHidden());
        QVERIFY(container->player());
        // The player works on a local file. Reading it back proves that it holds exactly the bytes
        // stored with the word.
        QFile played(container->player()->source().toLocalFile());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), toneWAV());
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QVERIFY(controller.handleKeyDownEvent(&f4));
        // The player starts in its own time, so the state is waited for.
        QTRY_COMPARE(container->player()->playbackState(), QMediaPlayer::PlayingState);
        // Stops by pausing, so the player keeps its place and its source.
        container->stopMedia(container);
        QCOMPARE(container->player()->playbackState(), QMediaPlayer::PausedState);
        // Closing the panel stops it.
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        // Checked right after the close and without waiting: the movie must not go on until the
        // test has finished.
        QVERIFY(container->player()->playbackState() != QMediaPlayer::PlayingState);
        QTRY_VERIFY(controller.isFinished());
    }

    // The main window's start action begins a written test over the selected pages with the
    // selected preset, offers to resume it while it is paused, and tells when there is nothing
    // to ask.
    void startsFromTheMainWindow()
    {
        AdvancingClock clock;
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        library.addWords({QStringLiteral("left=links"), QStringLiteral("right=rechts")});
        // The page is not marked as selected yet, unlike in openMainWindow. The first start needs
        // that to find nothing to ask.
        library.page->setDocument(library.data());
        library.data()->setSelectedPreset(library.preset);
        library.open();
        LernixTestStarter::install();
        GMMainWindowController::registerWindowControllerFactory();
        library.document->makeWindowControllers();
        auto *windowController =
            qobject_cast<GMMainWindowController *>(library.document->mainWindowController());
        QVERIFY(windowController);
        windowController->showWindow();
        QAction *start = windowController->startTestAction();
        QVERIFY(start->isVisible());
        QCOMPARE(start->text(), QStringLiteral("Start Test"));

        // No page selected: nothing to ask.
        start->trigger();
        // The start action is there and enabled even with nothing to ask. It answers with an alert
        // and leaves no tester behind.
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().messageText, QStringLiteral("No words to test"));
        QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());

        // The same action now finds the page's words. Nothing else has to be set up again.
        library.page->setSelected(true);
        start->trigger();
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        LernixTesterWindowController *tester = LernixTesterWindowController::currentTesters().first();
        QCOMPARE(plain(tester->testPanel()->questionView()), QStringLiteral("left"));
        QTest::mouseClick(tester->testPanel()->pauseButton(), Qt::LeftButton);
        QTRY_VERIFY(!tester->isRunning());
        // The one action changes its title with the state: while a test is parked it offers to
        // resume it.
        QCOMPARE(start->text(), QStringLiteral("Resume Test"));
        start->trigger();
        QVERIFY(tester->isRunning());
        // The paused word is asked again, so a resumed test skips nothing.
        QCOMPARE(plain(tester->testPanel()->questionView()), QStringLiteral("left"));
        // Edit: the asked word is shown in its page, in the editing tab, while the test waits.
        windowController->setMainTab(2);
        // The window is in another tab by now, so the switch to the editing tab below can be seen.
        tester->flagsChanged(Qt::AltModifier);
        QTest::mouseClick(tester->testPanel()->pauseButton(), Qt::LeftButton);
        QTRY_VERIFY(!tester->isRunning());
        QCOMPARE(windowController->mainTab(), 0);
        // The page of the asked word is selected as well, so that the list can show the word.
        QCOMPARE(windowController->selectedPages(), QList<GMPage *>{library.page});
        // The list takes the selection over a little later than the tab, so it is waited for.
        QTRY_COMPARE(windowController->wordsController()->selectedWords(),
                     QList<GMWord *>{library.word(QStringLiteral("left"))});
        tester->flagsChanged(Qt::NoModifier);
        start->trigger();
        QVERIFY(tester->isRunning());
        // Becomes null when the tester is deleted. The plain pointer must not be used after that.
        QPointer<LernixTesterWindowController> gone(tester);
        tester->flagsChanged(Qt::AltModifier);
        QTest::mouseClick(tester->testPanel()->finishButton(), Qt::LeftButton);
        // An aborted test is deleted by its owner, and the action goes back to offering a new
        // test.
        QTRY_VERIFY(!gone);
        QCOMPARE(start->text(), QStringLiteral("Start Test"));
        // The starter is set for the whole process, so it is cleared for the tests that follow.
        GMMainWindowController::setTestStarter({});
    }

    // Which side can be heard, by the preset's two speech switches, the direction asked and
    // the voices of the document's languages.
    void whichSidesCanBeSpoken_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("speakSource");
        QTest::addColumn<bool>("speakTarget");
        QTest::addColumn<bool>("germanVoice");
        QTest::addColumn<QString>("audible");
        QTest::newRow("source asked, source spoken") << 0 << true << false << true << "question";
        // The switches belong to the source and target sides, not to question and answer. With the
        // target asked, the spoken source is the answer.
        QTest::newRow("target asked, source spoken") << 1 << true << false << true << "answer";
        QTest::newRow("target asked, both spoken") << 1 << true << true << true << "question answer";
        // Both switches are on, but the German question has no voice, so only the English answer
        // can be heard.
        QTest::newRow("target asked, no German voice") << 1 << true << true << false << "answer";
        QTest::newRow("no speech") << 0 << false << false << true << "";
    }

    void whichSidesCanBeSpoken()
    {
        QFETCH(int, direction);
        QFETCH(bool, speakSource);
        QFETCH(bool, speakTarget);
        QFETCH(bool, germanVoice);
        QFETCH(QString, audible);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("hello=hallo")});
        for (const QString &name : {QStringLiteral("English"), QStringLiteral("German")}) {
            GMLanguage *language = GMLanguage::insertNewObjectInContext(library.stack->ctx());
            language->setName(name);
            // English has a voice in each row. German gets one only where the row says so.
            if (name == QLatin1String("English") || germanVoice)
                language->setVoiceIdentifier(QStringLiteral("kal"));
        }
        library.preset->setTestDirection(GMTestDirection(direction));
        library.preset->setUseSpeechSynthesizer(speakSource);
        library.preset->setUseSpeechSynthesizerTarget(speakTarget);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QStringList sides;
        // The buttons are the visible sign of what can be heard, so the sides are read from them.
        if (!panel->questionAudioButton()->isHidden())
            sides.append(QStringLiteral("question"));
        if (!panel->answerAudioButton()->isHidden())
            sides.append(QStringLiteral("answer"));
        QCOMPARE(sides.join(QLatin1Char(' ')), audible);
        // The speaker is drawn by the program itself, with or without a desktop icon theme.
        for (QToolButton *speaker : {panel->questionAudioButton(), panel->answerAudioButton()}) {
            // Only a button that is shown needs a picture. An empty icon would leave it there but
            // invisible.
            if (!speaker->isHidden())
                QVERIFY(hasVisiblePixels(speaker->icon()));
        }
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // Where movies cannot be played the container stays empty and F4 is left to others.
    void movieContainerWithoutMovies()
    {
        // The argument says that movies cannot be played here, so the container makes no movie
        // view.
        LernixMovieViewContainer container(false);
        QVERIFY(!container.movieView());
        // The address must be ignored and not lead to a player, so it does not matter that the
        // file does not exist.
        container.setMovieURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent.mov")));
        QVERIFY(!container.player());
        QCOMPARE(container.preferredWidthForHeight(100), 0.0f);
        // Both calls must do nothing when there is no player. Reaching the end of the test is the
        // check.
        container.play();
        container.stopMedia(&container);
    }

    // Finish before the end: the words not asked count as left out, the history has the asked.
    void finishBeforeTheEnd()
    {
        AdvancingClock clock;
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("red=rot"), QStringLiteral("green=grün"), QStringLiteral("blue=blau")});
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        type(panel, QStringLiteral("rot"));
        // The second word is already on the panel when the test is ended, but it has not been
        // answered.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("green"));
        QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QTRY_COMPARE(results.count(), 1);
        const auto slices = results.first().first().value<QList<LernixResultSlice>>();
        // The third slice is there because words were left out. In the complete run of
        // writtenTestFromStartToEnd there are only two.
        QCOMPARE(slices, (QList<LernixResultSlice>{{QStringLiteral("Result Correct Title"), 1},
                                                   {QStringLiteral("Result Wrong Title"), 0},
                                                   {QStringLiteral("Result Ignored Title"), 2}}));
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 1\nWrong: 0\nNot asked: 2"));
        library.reopenStore();
        QCOMPARE(library.data()->histories().size(), 1);
        // The history covers the asked word alone: one word, right at the first try, in bucket 0.
        QCOMPARE((*library.data()->histories().begin())->numberOfRepetition(0), 1);
        // Having been shown is not enough to count. The open question leaves the word without a
        // right or a wrong.
        QCOMPARE(library.word(QStringLiteral("green"))->right() +
                     library.word(QStringLiteral("green"))->wrong(),
                 0);
    }

    // The answer field writes in the answer side's test size and writing direction.
    void answerFieldTakesTheAnswersSide_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("rightToLeft");
        // With direction 0 the source is asked and the target is typed, so the field takes 26
        // points and writes from right to left.
        QTest::newRow("the target answers") << 0 << 26.0 << true;
        // With direction 1 the source is typed. It has 30 points, and the target's writing
        // direction must not reach the field.
        QTest::newRow("the source answers") << 1 << 30.0 << false;
    }

    void answerFieldTakesTheAnswersSide()
    {
        QFETCH(int, direction);
        QFETCH(double, size);
        QFETCH(bool, rightToLeft);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("book=كتاب")});
        // Different sizes for the two sides, so a field that took the wrong one would be noticed.
        library.settings->setFloat(30, QStringLiteral("sourceTestFontSize"));
        library.settings->setFloat(26, QStringLiteral("targetTestFontSize"));
        library.settings->setInteger(1, QStringLiteral("targetWritingDirection"));
        library.preset->setTestDirection(GMTestDirection(direction));
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTextField *field = controller.testPanel()->answerField();
        QCOMPARE(field->font().pointSizeF(), size);
        // Compares two truths, so the one line covers both directions.
        QCOMPARE(field->layoutDirection() == Qt::RightToLeft, rightToLeft);
        // The keyboard follows the answer's language.
        QCOMPARE(field->gmLanguageCode(), direction == 0 ? library.data()->targetLanguageCode()
                                                         : library.data()->sourceLanguageCode());
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // With automatic playing the question's sound starts by itself once the entry shows.
    void autoPlaysTheQuestionsSound()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("drum=Trommel")});
        GMWord *drum = library.word(QStringLiteral("drum"));
        drum->setSourceAudio(toneWAV());
        // Key 1 is the source side, which is the question here.
        drum->audioFileForKey(1)->setMimeType(QStringLiteral("audio/x-wav"));
        library.preset->setAutoPlayMedia(true);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        // Attached before the test begins, because the sound starts without any press.
        QSignalSpy playing(controller.soundPlayer(), &LernixWordSoundPlayer::playingChanged);
        QVERIFY(controller.beginTest(library.words, library.preset));
        QTRY_VERIFY(playing.count() >= 1);
        QCOMPARE(playing.first().first().toBool(), true);
        // The tone lasts half a second and may be over by now. Then the spy has counted the start
        // and the end, which makes two.
        QVERIFY(controller.soundPlayer()->isPlayingAudio(1, drum) || playing.count() == 2);
        // Closing the panel stops the sound.
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        // Checked without waiting: the close itself stops the sound.
        QVERIFY(!controller.soundPlayer()->isPlaying());
        QTRY_VERIFY(controller.isFinished());
    }

    // A test over words with a sound, a picture and a movie, with media playing by themselves,
    // runs to its end: each answer typed counts, the sounds and the movie play on the way.
    void mediaTestRunsToTheEnd()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        AdvancingClock clock;
        TesterKeyRouting routing;
        PanelLibrary library;
        library.addWords({QStringLiteral("bell=Glocke"), QStringLiteral("sun=Sonne"),
                          QStringLiteral("wave=Welle"), QStringLiteral("tree=Baum")});
        // The bell has a sound on both sides. The other words have a picture, a movie or nothing,
        // so each kind of media follows another.
        GMWord *bell = library.word(QStringLiteral("bell"));
        bell->setSourceAudio(toneWAV());
        bell->audioFileForKey(1)->setMimeType(QStringLiteral("audio/x-wav"));
        bell->setTargetAudio(toneWAV());
        bell->audioFileForKey(2)->setMimeType(QStringLiteral("audio/x-wav"));
        QImage picture(QSize(400, 100), QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        GMWordPresentation(library.word(QStringLiteral("sun"))).setImage(picture);
        auto *movie = GMMovieFile::insertNewObjectInContext(library.stack->ctx());
        movie->setData(toneWAV());
        movie->setMimeType(QStringLiteral("audio/x-wav"));
        library.word(QStringLiteral("wave"))->setMovieFile(movie);
        // Makes the sounds and the movie start by themselves, so the test must find its way
        // between them without a click on a speaker.
        library.preset->setAutoPlayMedia(true);
        library.open();
        RecordingHost host;
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QStringList played;
        LernixWordSoundPlayer *player = controller.soundPlayer();
        // Notes what starts and ignores the ends. Bell is the only word with sounds, so a sound
        // that is not its source side is its target side.
        connect(player, &LernixWordSoundPlayer::playingChanged, this, [&played, player, bell](bool playing) {
            if (playing)
                played.append(player->isPlayingAudio(1, bell) ? QStringLiteral("bell")
                                                              : QStringLiteral("Glocke"));
        });
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        // The counts shown at the end are read and closed.
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // The question's sound plays by itself; the answer's after the right answer.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("bell"));
        // Waited for, since the sound starts once the entry shows and not within beginTest.
        QTRY_COMPARE(played, QStringList{QStringLiteral("bell")});
        type(panel, QStringLiteral("Glocke"));
        // The right answer stays in the field while its sound plays. The next word does not come
        // by itself here, unlike for a word without an answer sound.
        QCOMPARE(panel->answerField()->text(), QStringLiteral("Glocke"));
        QTRY_COMPARE(played, (QStringList{QStringLiteral("bell"), QStringLiteral("Glocke")}));
        // A second Return goes on to the next word.
        QTest::keyClick(panel->answerField(), Qt::Key_Return);

        QCOMPARE(plain(panel->questionView()), QStringLiteral("sun"));
        // Visible without a press. The picture belongs to the question that has just come up.
        QVERIFY(panel->imageView()->isVisible());
        type(panel, QStringLiteral("Sonne"));

        QCOMPARE(plain(panel->questionView()), QStringLiteral("wave"));
        LernixMovieViewContainer *container = panel->movieContainer();
        QVERIFY(container->isVisible());
        QVERIFY(container->player());
        // The movie starts by itself too and needs a moment to reach this state.
        QTRY_COMPARE(container->player()->playbackState(), QMediaPlayer::PlayingState);
        type(panel, QStringLiteral("Welle"));

        QCOMPARE(plain(panel->questionView()), QStringLiteral("tree"));
        // Going on to the next word ends the movie of the one before, so nothing sounds over a
        // word without media.
        QVERIFY(container->player()->playbackState() != QMediaPlayer::PlayingState);
        type(panel, QStringLiteral("Baum"));
        QTRY_COMPARE(results.count(), 1);
        // All four are right. The second Return for the bell has not been counted as another
        // answer.
        QCOMPARE(results.first().first().value<QList<LernixResultSlice>>(),
                 (QList<LernixResultSlice>{{QStringLiteral("Result Correct Title"), 4},
                                           {QStringLiteral("Result Wrong Title"), 0}}));
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 4\nWrong: 0"));
        library.reopenStore();
        // Each word was counted right once, read from the reopened store.
        for (const char *source : {"bell", "sun", "wave", "tree"})
            QCOMPARE(library.word(QString::fromLatin1(source))->right(), 1);
    }

    // Words stored in bold, italic or colour are asked, answered and shown as their plain text.
    void markedUpWordsAnsweredByTheirText()
    {
        AdvancingClock clock;
        TesterKeyRouting routing;
        PanelLibrary library;
        // Covers bold on both sides, colour, italic inside a longer text, and bold within colour.
        library.addWords({QStringLiteral("**house**=**Haus**"), QStringLiteral("red={#ff0000 rot}"),
                          QStringLiteral("cat=die _Katze_"), QStringLiteral("dog={#00f **Hund**}")});
        library.open();
        // The counts shown at the end are read and closed.
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        RecordingHost host;
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // The question shows without its markers, and the plain text is accepted as the answer.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("house"));
        type(panel, QStringLiteral("Haus"));
        // Right at once, as typed: no full answer to show, the next word follows.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("red"));
        QCOMPARE(panel->answerField()->text(), QString());
        type(panel, QStringLiteral("rot"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("cat"));
        // Only part of this answer is italic. The marked part and the plain part have to read as
        // one text.
        type(panel, QStringLiteral("die Katze"));

        // Given up: the answer shows without its markers, and accepting with the yes key counts.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("dog"));
        // The shown answer must be free of both nested markers, the colour and the bold.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QCOMPARE(panel->correctAnswerLabel()->text(), QStringLiteral("Hund"));
        QTest::keyClick(panel->answerField(), Qt::Key_N);
        QTRY_COMPARE(results.count(), 1);
        // Three answers typed as plain text are right. The dog, given up and then settled with the
        // N key, is wrong.
        QCOMPARE(results.first().first().value<QList<LernixResultSlice>>(),
                 (QList<LernixResultSlice>{{QStringLiteral("Result Correct Title"), 3},
                                           {QStringLiteral("Result Wrong Title"), 1}}));
        library.reopenStore();
        const auto counts = [&library](const QString &source) {
            const GMWord *word = library.word(source);
            return QStringLiteral("%1/%2").arg(word->right()).arg(word->wrong());
        };
        // The word is looked up by its stored source text, so the markers belong to the name here.
        // The question on the panel had none.
        QCOMPARE(counts(QStringLiteral("**house**")), QStringLiteral("1/0"));
        QCOMPARE(counts(QStringLiteral("red")), QStringLiteral("1/0"));
        QCOMPARE(counts(QStringLiteral("cat")), QStringLiteral("1/0"));
        QCOMPARE(counts(QStringLiteral("dog")), QStringLiteral("0/1"));
        // The stored texts keep their markup.
        QCOMPARE(library.word(QStringLiteral("red"))->targetWord(), QStringLiteral("{#ff0000 rot}"));
    }

    // Repeat the wrong words: with the box ticked they get the flag (first item) or the label
    // chosen; the repetition asks only them, and the test leaves one history entry in which the
    // word right in the second run lands in bucket 1.
    void repeatTheWrongWords_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::addColumn<int>("item");
        QTest::addColumn<qint64>("flag");
        QTest::addColumn<qint64>("label");
        // The item is chosen but the box is not ticked, so neither flag nor label may change. A
        // label of -1 means that the old one is expected.
        QTest::newRow("not marked") << false << 3 << qint64(0) << qint64(-1);
        QTest::newRow("flagged") << true << 0 << qint64(1) << qint64(-1);
        // Item 0 of the chooser is the flag, and the labels follow. Label 0 is therefore item 1
        // and label 9 is item 10.
        QTest::newRow("label 0") << true << 1 << qint64(0) << qint64(0);
        QTest::newRow("label 9") << true << 10 << qint64(0) << qint64(9);
    }

    void repeatTheWrongWords()
    {
        QFETCH(bool, mark);
        QFETCH(int, item);
        QFETCH(qint64, flag);
        QFETCH(qint64, label);
        AdvancingClock clock;
        TesterKeyRouting routing;
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("one=eins"), QStringLiteral("two=zwei"), QStringLiteral("three=drei")});
        library.open();
        // Remembered before the test, for the rows in which the label must stay as it was.
        const qint64 labelBefore = library.word(QStringLiteral("two"))->label();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // In whatever order they come: "two" is missed, the others are right.
        const QHash<QString, QString> answers = {{"one", "eins"}, {"three", "drei"}};
        for (int asked = 0; asked < 3; ++asked) {
            const QString question = plain(panel->questionView());
            // Words that are in the table are answered. Whatever is not must be "two", which the
            // check below makes sure of.
            if (answers.contains(question)) {
                type(panel, answers.value(question));
                continue;
            }
            QCOMPARE(question, QStringLiteral("two"));
            // Gives up and rejects, which makes the word a wrong one and lets the test go on.
            QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
            QTest::keyClick(panel->answerField(), Qt::Key_N);
        }

        LernixResultPanel *result = nullptr;
        QTRY_VERIFY((result = controller.resultPanel()) && result->isVisible());
        // Over dimmed screens: modal for the whole program.
        QCOMPARE(result->windowModality(), Qt::ApplicationModal);
        // Only ticked in the rows that expect a mark. The item is chosen in any case.
        if (mark)
            QTest::mouseClick(result->markWrongWordsBox(), Qt::LeftButton);
        result->labelPopUp()->setCurrentIndex(item);
        // Sent by hand, because setting the index from code does not count as a choice of the
        // user.
        emit result->labelPopUp()->activated(item);
        QTest::mouseClick(result->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(panel->isVisible());
        // The repetition uses the same panel and asks only the missed word, so its progress starts
        // again at one of one.
        QCOMPARE(plain(panel->questionView()), QStringLiteral("two"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("1 / 1"));
        type(panel, QStringLiteral("zwei"));

        // Nothing left to repeat: Finish alone, on Return; the box starts unticked again.
        QTRY_VERIFY(result->isVisible());
        // The second run had no wrong word, so there is nothing to offer and Return has to mean
        // Finish.
        QVERIFY(result->retryButton()->isHidden());
        QVERIFY(result->terminateButton()->isDefault());
        QVERIFY(!result->markWrongWordsBox()->isChecked());
        // The chosen item is kept in the defaults, also when the box was not ticked.
        QCOMPARE(GMUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("labelForWrongWords")),
                 item);
        // The counts shown are those of the last run alone and not of both together.
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 1\nWrong: 0"));

        library.reopenStore();
        // A flag or a label was set on the wrong word when it was sent into the repetition. Being
        // right there does not take it away.
        QCOMPARE(library.word(QStringLiteral("two"))->mark(), flag);
        QCOMPARE(library.word(QStringLiteral("two"))->label(), label < 0 ? labelBefore : label);
        // A word that was right from the start keeps its state.
        QCOMPARE(library.word(QStringLiteral("one"))->mark(), qint64(0));
        // Both runs together make one entry.
        QCOMPARE(library.data()->histories().size(), 1);
        const GMHistory *history = *library.data()->histories().begin();
        // Bucket 0 holds the two words right in the first run, bucket 1 the one that was right in
        // the repetition.
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(history->numberOfRepetition(0))
                     .arg(history->numberOfRepetition(1))
                     .arg(history->numberOfRepetition(2))
                     .arg(history->numberOfRepetition(3)),
                 QStringLiteral("2 1 0 0"));
        // The choice made above would otherwise be the preset item of the next test's result
        // panel.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("labelForWrongWords"));
    }

    // Finish: the counts of the run show on the main window; the test ends when the user has
    // read them, and the start action offers a new test.
    void finishShowsTheCounts()
    {
        AdvancingClock clock;
        TesterKeyRouting routing;
        PanelLibrary library;
        library.addWords({QStringLiteral("rain=Regen"), QStringLiteral("snow=Schnee"),
                          QStringLiteral("wind=Wind"), QStringLiteral("fog=Nebel")});
        // Without dimming the panels are sheets, so the result has to appear on the main window.
        library.settings->setBool(false, QStringLiteral("dimTestBackground"));
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("labelForWrongWords"));
        GMMainWindowController *windowController = openMainWindow(library);
        QVERIFY(windowController);
        QWidget &mainWindow = *windowController->window();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        QAction *start = windowController->startTestAction();
        start->trigger();
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        // Tells at the end whether the tester is really gone. Until then it is used like a plain
        // pointer.
        QPointer<LernixTesterWindowController> tester =
            LernixTesterWindowController::currentTesters().first();
        LernixTestPanel *panel = tester->testPanel();
        // One word right, one given up and rejected, two left over: the test is ended with each
        // kind of outcome present.
        type(panel, QStringLiteral("Regen"));
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QTest::keyClick(panel->answerField(), Qt::Key_N);
        QCOMPARE(plain(panel->questionView()), QStringLiteral("wind"));
        QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());

        LernixResultPanel *result = nullptr;
        QTRY_VERIFY((result = tester->resultPanel()) && result->isVisible());
        // The kept choice, the flag when none was made.
        QCOMPARE(
            result->labelPopUp()->currentIndex(),
            int(GMUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("labelForWrongWords"))));
        QCOMPARE(result->windowModality(), Qt::WindowModal);
        QCOMPARE(result->parentWidget(), &mainWindow);
        // One right, one wrong and two not asked make the total of 4.
        QCOMPARE(result->resultView()->total(), 4);
        // There is a wrong word, so the repetition is offered and is what Return does.
        QVERIFY(result->retryButton()->isVisible());
        QVERIFY(result->retryButton()->isDefault());
        QCOMPARE(result->retryButton()->text(), QStringLiteral("Repeat Wrong Words"));
        QCOMPARE(result->terminateButton()->text(), QStringLiteral("Finish"));
        // The flag, then the document's ten labels by their titles.
        QCOMPARE(result->labelPopUp()->count(), 11);
        QCOMPARE(result->labelPopUp()->itemText(0), QStringLiteral("Flag"));
        QCOMPARE(result->labelPopUp()->itemText(1), library.document->labels()->stringForLabel(0));
        QVERIFY(!result->markWrongWordsBox()->isChecked());
        // Still the held test until the user has read the counts.
        QVERIFY(tester);
        // The questions are over, but the tester is held until the result is closed, and the
        // action still goes by that.
        QCOMPARE(start->text(), QStringLiteral("Resume Test"));
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            for (const qreal ratio : {1.0, 2.0}) {
                // The image has more pixels at ratio 2, but painting keeps to the window's own
                // measures: 900 by 620 becomes 1800 by 1240 pixels, and the sheet's position needs
                // no change.
                QImage shot(mainWindow.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(ratio);
                mainWindow.render(&shot);
                QPainter painter(&shot);
                const QRect sheet((mainWindow.width() - result->width()) / 2, 0, result->width(),
                                  result->height());
                // The result panel is a window of its own and does not appear when the main window
                // is rendered, so it is painted on top, centred at the upper edge.
                result->render(&painter, sheet.topLeft());
                painter.setPen(QColor(0, 0, 0, 90));
                painter.drawRect(sheet.adjusted(0, -1, -1, -1));
                painter.end();
                const QString name =
                    ratio == 1.0 ? QStringLiteral("result-panel.png") : QStringLiteral("result-panel@2x.png");
                QVERIFY(shot.save(QDir(folder).filePath(name)));
            }
        }
        QCOMPARE(finishFromResult(*tester), QStringLiteral("Correct: 1\nWrong: 1\nNot asked: 2"));
        // Closing the result ends the test, and the tester is deleted afterwards through the event
        // loop.
        QTRY_VERIFY(!tester);
        QCOMPARE(start->text(), QStringLiteral("Start Test"));
        // One entry for the test, written although it was ended early.
        QCOMPARE(library.data()->histories().size(), 1);
        GMMainWindowController::setTestStarter({});
    }

    // After a test the word list shows the new difficulties and sorts by them.
    void wordListFollowsTheTest()
    {
        AdvancingClock clock;
        TesterKeyRouting routing;
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        library.addWords(
            {QStringLiteral("one=eins"), QStringLiteral("two=zwei"), QStringLiteral("three=drei")});
        GMMainWindowController *windowController = openMainWindow(library);
        QVERIFY(windowController);
        GMWordsController *list = wordList(windowController);
        QVERIFY(list);
        // The list fills after the window has opened, so the first look has to wait.
        QTRY_COMPARE(columnTexts(list, QStringLiteral("Source")), (QStringList{"one", "two", "three"}));
        // Sorted before the test, so the new difficulties have to move the rows without another
        // click on the header.
        list->wordTableView()->sortByColumn(
            list->wordsModel()->columnOfIdentifier(QStringLiteral("Difficulty")), Qt::DescendingOrder);
        QCOMPARE(columnTexts(list, QStringLiteral("Source")), (QStringList{"three", "two", "one"}));
        // Three words never answered are alike.
        const QStringList before = columnTexts(list, QStringLiteral("Difficulty"));
        // The expected list is the first value three times over, which asks for equality without
        // fixing the number.
        QCOMPARE(before, QStringList(3, before.first()));
        // Long after the document was read, as a user starts a test: the limits it computed
        // once loaded are in.
        QTest::qWait(600);

        windowController->startTestAction()->trigger();
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        QPointer<LernixTesterWindowController> tester =
            LernixTesterWindowController::currentTesters().first();
        LernixTestPanel *panel = tester->testPanel();
        // The first word of the list, "one", is made the hard one. The other two are answered
        // right.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QTest::keyClick(panel->answerField(), Qt::Key_N);
        type(panel, QStringLiteral("zwei"));
        type(panel, QStringLiteral("drei"));
        // Closes the result as well, after which the tester goes.
        QCOMPARE(finishFromResult(*tester), QStringLiteral("Correct: 2\nWrong: 1"));
        QTRY_VERIFY(!tester);
        QVERIFY(presenter.alerts.isEmpty());
        // The hardest word first; the difficulty column spans the new limits.
        QTRY_COMPARE(columnTexts(list, QStringLiteral("Source")), (QStringList{"one", "three", "two"}));
        // Reads the column anew on each call. A row that is not there gives an empty text and so
        // 0.
        const auto difficulty = [list](int row) {
            return columnTexts(list, QStringLiteral("Difficulty")).value(row).toDouble();
        };
        // The new value can reach the list later than the new order, so it is waited for.
        QTRY_VERIFY(difficulty(0) > difficulty(1));
        // The two right words had the same course and must stay equal.
        QCOMPARE(difficulty(1), difficulty(2));
        // Scaled between the new limits: no word reads below the easiest or above the hardest.
        for (int row = 0; row < 3; ++row)
            QVERIFY2(difficulty(row) >= 0 && difficulty(row) <= 100,
                     qPrintable(columnTexts(list, QStringLiteral("Difficulty")).join(QLatin1Char(' '))));
        GMMainWindowController::setTestStarter({});
    }

    // Each training mode starts its own window from the window's start action.
    void eachTrainingTypeStartsItsOwnWindow_data()
    {
        QTest::addColumn<int>("trainingType");
        QTest::addColumn<QString>("title");
        QTest::newRow("written test") << int(GMTrainingType::WrittenTest) << "Written Test";
        QTest::newRow("multiple choice") << int(GMTrainingType::MultipleChoice) << "Multiple Choice Test";
        QTest::newRow("learning cards") << int(GMTrainingType::LearningCards) << "Learning Card Test";
        // A slideshow has no test panel. Its empty title tells the test below which way to go.
        QTest::newRow("slideshow") << int(GMTrainingType::Slideshow) << "";
    }

    void eachTrainingTypeStartsItsOwnWindow()
    {
        QFETCH(int, trainingType);
        QFETCH(QString, title);
        // There to catch an alert: a start that finds nothing to train would otherwise wait for a
        // user.
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        library.addWords({QStringLiteral("cup=Tasse")});
        library.preset->setTrainingType(GMTrainingType(trainingType));
        GMMainWindowController *windowController = openMainWindow(library);
        QVERIFY(windowController);
        QAction *start = windowController->startTestAction();
        QVERIFY(start->isEnabled() && start->isVisible());
        start->trigger();
        QVERIFY(presenter.alerts.isEmpty());
        LernixTestStarter *starter = LernixTestStarter::starterForWindow(windowController);
        // The slideshow is held by the starter and is no tester, so it has to be looked for there
        // and ended with Escape.
        if (title.isEmpty()) {
            QVERIFY(starter->slideshow() && starter->slideshow()->isRunning());
            QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
            QTRY_VERIFY(starter->slideshow()->slideView());
            QTest::keyClick(starter->slideshow()->slideView(), Qt::Key_Escape);
            QTRY_VERIFY(!starter->slideshow()->isRunning());
        } else {
            QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
            LernixTesterWindowController *tester = LernixTesterWindowController::currentTesters().first();
            // The same panel serves the three kinds of test, and its title tells them apart.
            QCOMPARE(tester->testPanel()->windowTitle(), title);
            tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
            // The starter must be free again, so that the next start begins a new test and does
            // not resume this one.
            QTRY_VERIFY(!starter->canResumeTest());
        }
        GMMainWindowController::setTestStarter({});
    }

    // A document without words says so when a test is started, and shows its editing tab,
    // where words are added; no tester is held.
    void anEmptyDocumentSaysSoAndShowsItsWords()
    {
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        PanelLibrary library;
        GMMainWindowController *windowController = openMainWindow(library);
        QVERIFY(windowController);
        // Leaves the editing tab first. The return to tab 0 further down is then the work of the
        // start action.
        windowController->setMainTab(1);
        windowController->startTestAction()->trigger();
        QCOMPARE(presenter.alerts.size(), 1);
        const GMAlert &alert = presenter.alerts.first();
        // Another message than for a document that has words but no selected page. There the alert
        // says "No words to test".
        QCOMPARE(alert.messageText, QStringLiteral("This document has no words yet"));
        QCOMPARE(alert.buttonTitles, QStringList{"OK"});
        QCOMPARE(windowController->mainTab(), 0);
        // No tester is made for an empty document, so the action must not turn into a resume.
        QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
        QCOMPARE(windowController->startTestAction()->text(), QStringLiteral("Start Test"));
        GMMainWindowController::setTestStarter({});
    }

    // Edit (Pause with Option) parks the test and shows the asked word selected in the word
    // list of the editing tab; Resume goes on with it.
    void editShowsTheAskedWordInTheList()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("door=Tor"), QStringLiteral("window=Fenster")});
        GMMainWindowController *windowController = openMainWindow(library);
        QVERIFY(windowController);
        GMWordsController *list = wordList(windowController);
        QTRY_COMPARE(columnTexts(list, QStringLiteral("Source")), (QStringList{"door", "window"}));
        // The test is started from another tab, so that Edit has to bring the editing tab to the
        // front.
        windowController->setMainTab(1);
        windowController->startTestAction()->trigger();
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        LernixTesterWindowController *tester = LernixTesterWindowController::currentTesters().first();
        LernixTestPanel *panel = tester->testPanel();
        // Moves on to the second word. If Edit showed just the first row, the check below would
        // notice.
        type(panel, QStringLiteral("Tor"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("window"));
        // Held down and not released. The button changes its title at once.
        QTest::keyPress(panel->answerField(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(panel->pauseButton()->text(), QStringLiteral("Edit"));
        // The click carries the modifier as well, as a click does while the key is held.
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton, Qt::AltModifier);
        QTRY_VERIFY(!tester->isRunning());
        QVERIFY(!panel->isVisible());
        QCOMPARE(windowController->mainTab(), 0);
        // The selection follows after the change of tab, so it is waited for.
        QTRY_COMPARE(list->selectedWords(), QList<GMWord *>{library.word(QStringLiteral("window"))});
        QCOMPARE(windowController->startTestAction()->text(), QStringLiteral("Resume Test"));
        // The release of the key was not sent, so the state is cleared by hand. The next click on
        // the button means Pause again.
        tester->flagsChanged(Qt::NoModifier);
        windowController->startTestAction()->trigger();
        QVERIFY(tester->isRunning());
        QCOMPARE(plain(panel->questionView()), QStringLiteral("window"));
        tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(LernixTesterWindowController::currentTesters().isEmpty());
        GMMainWindowController::setTestStarter({});
    }

    // F3 shows the asked word's picture full size over the screen; a click anywhere on the
    // screen, also beside the picture, ends it.
    void fullSizePictureEndsOnAClickBesideIt()
    {
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("lamp=Lampe")});
        // Small, so that the corner clicked below lies beside the picture and not on it.
        QImage picture(QSize(200, 100), QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        GMWordPresentation(library.word(QStringLiteral("lamp"))).setImage(picture);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(!panel->imageView()->isHidden());
        // Both are set by the timer's lambda and checked after the key has been handled.
        bool shown = false;
        bool endedByTheClick = false;
        // Set before the key press, because the picture keeps handleKeyDownEvent from returning
        // until it is closed. The lambda runs during that time and is the one to close it.
        QTimer::singleShot(50, panel, [&] {
            QWidget *display = nullptr;
            // The display belongs to no object the test can ask, so it is searched among the
            // top-level windows by its object name.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("fullSizeImageDisplay") && widget->isVisible())
                    display = widget;
            }
            // Stays false when there is no such window. The && then skips the wait, which needs a
            // window.
            shown = display && QTest::qWaitForWindowExposed(display);
            if (!shown) {
                // Whatever the picture shows in, the test goes on to fail rather than hang.
                if (QWidget *modal = display ? display : QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            // The click can delete the display. This pointer turns null then, where the plain one
            // would point to freed memory.
            QPointer<QWidget> open(display);
            // A click as the window system delivers it, in a corner far from the picture.
            QTest::mouseClick(display->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
            // Hidden or deleted: both mean that the click has ended the picture.
            endedByTheClick = !open || !open->isVisible();
            // If the click did not end it, it is closed here, so that the key handling returns and
            // the test fails instead of waiting on.
            if (open && open->isVisible())
                open->close();
        });
        QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        // Comes back only after the picture has gone, so the two results are ready on the next
        // lines.
        QVERIFY(controller.handleKeyDownEvent(&f3));
        QVERIFY(shown);
        QVERIFY(endedByTheClick);
        // The click ended the picture and did nothing else: the test goes on.
        QVERIFY(controller.isRunning());
        QCOMPARE(plain(panel->questionView()), QStringLiteral("lamp"));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The keyboard stays in the answer field after the buttons are clicked, so the user types
    // on without reaching for the mouse.
    void answerFieldKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("typedAfter");
        // Two hints give "Br", and the typed "o" makes it "Bro". So the hint must leave the cursor
        // at the end and select nothing.
        QTest::newRow("a hint") << "hint"
                                << "Bro";
        QTest::newRow("a wrong answer verified") << "verify"
                                                 << "Kuchen";
        QTest::newRow("the flag") << "flag"
                                  << "Kuchen";
    }

    void answerFieldKeepsTheKeyboard()
    {
        QFETCH(QString, press);
        QFETCH(QString, typedAfter);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("bread=Brot")});
        // More than one try, so the wrong answer leaves the same question standing and the field
        // open for typing.
        library.preset->setNumberOfRetries(3);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        // Keyboard focus needs an active window. Being visible is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(panel));
        LernixTextField *field = panel->answerField();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QString typed = QStringLiteral("Kuchen");
        if (press == QLatin1String("hint")) {
            // Holds Option around both clicks, since the button gives a hint only as long as it is
            // held.
            QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
            QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton, Qt::AltModifier);
            QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton, Qt::AltModifier);
            QTest::keyRelease(field, Qt::Key_Alt, Qt::NoModifier);
            QCOMPARE(field->text(), QStringLiteral("Br"));
            typed = QStringLiteral("o");
        } else if (press == QLatin1String("verify")) {
            QTest::keyClicks(field, QStringLiteral("Kuchen"));
            QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
            QCOMPARE(plain(panel->questionView()), QStringLiteral("bread"));
            // The wrong answer is still in the field. It is emptied from code, which does not move
            // the focus, so that the typed text can be compared alone.
            field->clear();
        } else {
            QTest::mouseClick(panel->flagButton(), Qt::LeftButton);
            QCOMPARE(library.word(QStringLiteral("bread"))->mark(), 1);
        }
        // The click went to another widget, yet the field must have the focus without a click of
        // its own.
        QCOMPARE(QApplication::focusWidget(), field);
        // Typed as the window system delivers keys: to the focus widget, whichever it is.
        for (const QChar character : std::as_const(typed))
            QTest::keyClick(panel->windowHandle(), character.toLatin1());
        // If the focus had moved, the characters would have gone elsewhere and the field would
        // lack them.
        QCOMPARE(field->text(), typedAfter);
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // The label chooser shows the word's label: its picture alone at 30 points, its picture and
    // title at 150; the list offers every label by its title either way.
    void labelChooserShowsTheLabel_data()
    {
        QTest::addColumn<bool>("displayLabelText");
        QTest::addColumn<int>("width");
        // The preset's switch for the label's text alone decides between the two widths.
        QTest::newRow("picture alone") << false << 30;
        QTest::newRow("picture and title") << true << 150;
    }

    void labelChooserShowsTheLabel()
    {
        QFETCH(bool, displayLabelText);
        QFETCH(int, width);
        AdvancingClock clock;
        PanelLibrary library;
        library.addWords({QStringLiteral("leaf=Blatt")});
        library.word(QStringLiteral("leaf"))->setLabel(2);
        library.preset->setDisplayLabelText(displayLabelText);
        library.open();
        LernixTesterWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QComboBox *chooser = panel->labelPopUp();
        QCOMPARE(chooser->width(), width);
        // The entry's data is the number of the label, so this does not rely on its position in
        // the list.
        QCOMPARE(chooser->currentData().toInt(), 2);
        const QColor colour = library.document->labels()->colorForLabel(2);
        // Looks at the rendered chooser. The colour must be visible there also at 30 points, with
        // the title left out.
        QVERIFY(showsColor(chooser, colour));
        // The opened list must be wide enough for its widest row, even when the chooser itself is
        // only 30 points wide.
        QVERIFY(chooser->view()->minimumWidth() >= chooser->view()->sizeHintForColumn(0));
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty() && !displayLabelText) {
            // The comment row with the chooser, twice as large for the documentation.
            const QRect row =
                chooser->geometry().united(panel->flagButton()->geometry()).adjusted(-120, -8, 8, 8);
            const QImage shot = panel->contentView()->grab(row).toImage();
            QVERIFY(shot.scaled(shot.size() * 2)
                        .save(QDir(folder).filePath(QStringLiteral("test-panel-label.png"))));
        }
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }
};

GM_TEST_MAIN(TestLernixTestPanel)
#include "TestLernixTestPanel.moc"
