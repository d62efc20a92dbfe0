/*
 * Runs the window side of a written test, between the engine in m_tester, the panels, sound,
 * speech and the dimmed screens. Presses pass through here to the engine, which answers through
 * the tester... calls that refresh the panel or close it. Closing sends a code through the queued
 * finished signal to testPanelEnded, which pauses the test, shows the result or ends it. A tester
 * is in the registry from resumeWindow until terminateTest, and that is what running means. Each
 * dimming has a flag, m_screenDimmed for the slideshow and m_dimmedForTest for the test, so that
 * it is undone once.
 */
#include "training/windows/LernixTesterWindowController.h"

#include "document/GMDocumentLabels.h"
#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "document/LernixLabel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/ViewExtensions.h"
#include "kit/containers/LernixBackground.h"
#include "kit/containers/LernixColoredWindowView.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/media/LernixMovieView.h"
#include "kit/media/VoiceFunctions.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/history/GMHistoryProtocol.h"
#include "model/media/GMMovieFile.h"
#include "model/preset/GMPreset.h"
#include "shell/GMApplication.h"
#include "store/GMManagedObjectContext.h"
#include "training/LernixTimer.h"
#include "training/windows/GMSynonymWordPresentation.h"
#include "training/windows/LernixBackTranslationPanel.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixResultView.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixTesterImageView.h"
#include "training/windows/LernixTimerPanel.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/MovieFileFunctions.h"
#include "training/windows/ScreenDimmingFunctions.h"
#include "training/windows/TesterViewFunctions.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPalette>
#include <QTemporaryFile>
#include <QTextToSpeech>
#include <QTimer>

namespace {

const QString kDimTestBackground = QStringLiteral("dimTestBackground");
const QString kFullScreenWithMenuBar = QStringLiteral("fullScreenWithMenuBar");
const QString kTranslationCaption = QStringLiteral("translationCaption");

// Holds plain pointers to the running testers of all documents, so a tester has to take itself out
// before it is destroyed. The list is created on first use, which makes it independent of the
// order in which static objects are set up.
QList<LernixTesterWindowController *> &registry()
{
    static QList<LernixTesterWindowController *> testers;
    return testers;
}

// Turns a localized list such as "Y, J" into "y" and "j", in lower case because the pressed text
// is lowered before the comparison. A comma separates the keys and so cannot be one itself.
QStringList keyList(const char *key)
{
    QStringList keys;
    for (const QString &part : GMLocalizedString(key).split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys.append(part.trimmed().toLower());
    return keys;
}

} // namespace

LernixTesterWindowController::LernixTesterWindowController(LernixDocument *document,
                                                           std::unique_ptr<LernixTester> tester,
                                                           QObject *parent)
    : QObject(parent), m_document(document), m_tester(std::move(tester))
{
    GMData *data = document ? document->gmData() : nullptr;
    // A caller may bring its own engine; otherwise a plain one is made here, so the methods below
    // use m_tester without checking it.
    if (!m_tester)
        m_tester = std::make_unique<LernixTester>(data);
    m_tester->setDelegate(this);
    m_tester->setCanSpeak([this](qint64 part) { return canSpeakPart(part); });
    if (document) {
        // The engine's flush holds the document through a guarded pointer of its own and does
        // nothing once the document is gone.
        m_tester->setFlush([document = QPointer<LernixDocument>(document)] {
            if (document)
                document->flushUnsavedChanges();
        });
    }
    m_soundPlayer = new LernixWordSoundPlayer(this);

    // The document's own context: the library's for a library document, the file's otherwise,
    // so that an edit of the asked word shows in either.
    GMManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
    if (context) {
        GMNotificationCenter::defaultCenter().addObserver(
            this, GMManagedObjectContextObjectsDidChangeNotification, context,
            [this](const GMNotification &notification) { didUpdateManagedObjects(notification.userInfo); });
    }
    for (const QString &name :
         {kLernixSoundDidStartPlayingNotification, kLernixSoundDidStopPlayingNotification}) {
        GMNotificationCenter::defaultCenter().addObserver(
            this, name, nullptr, [this](const GMNotification &) { soundDidStartOrStop(); });
    }

    m_panel = new LernixTestPanel(this, GMApplication::hasQTKit());
    // The same panel is opened again after a pause and for a round of wrong words, so closing must
    // not delete it; the destructor does.
    m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // After the press that ended the panel is done with: the last answer is filed in the
    // history before the history is written.
    connect(m_panel, &QDialog::finished, this, &LernixTesterWindowController::testPanelEnded,
            Qt::QueuedConnection);
}

// Takes the tester out of everything that could still call it before its panels are deleted. The
// panels may by now be children of the document's window, which can have destroyed them already;
// the guarded pointers are null in that case.
LernixTesterWindowController::~LernixTesterWindowController()
{
    registry().removeAll(this);
    GMRunningTesters::remove(this);
    GMNotificationCenter::defaultCenter().removeObserver(this);
    if (m_dimmedForTest)
        undimScreens();
    // Let go while its slideshow ran: the screens it dimmed for it come back.
    if (m_screenDimmed)
        undimScreens();
    // m_speechState leaves Silent only in speak(), so the engine is stopped here only when this
    // tester set it talking.
    if (m_speech && m_speechState != Silent)
        m_speech->stop();
    m_tester->setDelegate(nullptr);
    if (m_panel) {
        // Cut off first, so that no end code of the panel reaches an object that is being
        // destroyed.
        m_panel->disconnect(this);
        delete m_panel.data();
    }
    delete m_notePanel.data();
    delete m_timerPanel.data();
    if (m_resultPanel) {
        m_resultPanel->disconnect(this);
        delete m_resultPanel.data();
    }
}

QList<LernixTesterWindowController *> LernixTesterWindowController::currentTesters()
{
    return registry();
}

LernixTestPanel *LernixTesterWindowController::testPanel() const
{
    return m_panel;
}

LernixResultPanel *LernixTesterWindowController::resultPanel() const
{
    return m_resultPanel;
}

LernixBackTranslationPanel *LernixTesterWindowController::notePanel() const
{
    return m_notePanel;
}

LernixTimerPanel *LernixTesterWindowController::timerPanel() const
{
    return m_timerPanel;
}

// Stays true while the result panel or a slideshow between two rounds is up, because terminateTest
// has not run yet. It is false during a pause and during the slideshow before the first question.
bool LernixTesterWindowController::isRunning() const
{
    return registry().contains(this);
}

QString LernixTesterWindowController::windowTitle() const
{
    return GMLocalizedString("Written Test");
}

// Start, resume, end

bool LernixTesterWindowController::beginTest(const QList<GMWord *> &words, GMPreset *preset)
{
    if (!preset)
        return false;
    // Words with no right answer so far are shown first: of three words with right() 0, 3 and 0,
    // the first and third go to the slideshow, while the test still gets all three. With no such
    // word, or no host, the test begins directly.
    if (preset->isInitialSlideshow() && m_host) {
        QList<GMWord *> unknown;
        for (GMWord *word : words) {
            if (word->right() <= 0)
                unknown.append(word);
        }
        if (!unknown.isEmpty()) {
            // The screens stay dim from the slideshow into the test.
            dimScreensHidingMenuBar(true);
            m_screenDimmed = true;
            // Set before the host is asked. It blocks resumeTest meanwhile, and the callback acts
            // only while it is still set, so a late or second call does nothing.
            m_waitingForSlideshow = true;
            // The slideshow may outlast the tester, so the callback must not rely on this being
            // alive.
            const QPointer<LernixTesterWindowController> self(this);
            const auto then = [self, words, preset] {
                if (self && self->m_waitingForSlideshow && !self->beginAfterSlideshow(words, preset) &&
                    self->m_host) {
                    // Nothing to ask after all: the host lets the tester go as after any end.
                    self->m_finished = true;
                    // The order matters to the host: testDidFinish makes it let go of the tester,
                    // and only then does canResumeTestDidChange read whether there is still one to
                    // resume.
                    self->m_host->canResumeTestWillChange();
                    self->m_host->testDidFinish();
                    self->m_host->canResumeTestDidChange();
                }
            };
            // True tells the caller that the test is under way though nothing has been asked yet,
            // so the host keeps the tester for the callback.
            if (m_host->slideshowWithWords(unknown, preset, then))
                return true;
            // The host showed nothing. The dimming made for the slideshow is still on and is
            // undone in beginAfterSlideshow or in resumeWindow.
            m_waitingForSlideshow = false;
        }
    }
    return beginAfterSlideshow(words, preset);
}

bool LernixTesterWindowController::beginAfterSlideshow(const QList<GMWord *> &words, GMPreset *preset)
{
    m_waitingForSlideshow = false;
    // The engine reads the preset and asks the first entry; the window half follows.
    if (!m_tester->beginTest(words, preset)) {
        // The engine did not begin, so no test will take the dimming over and it has to end here.
        if (m_screenDimmed) {
            m_screenDimmed = false;
            undimScreens();
        }
        return false;
    }
    // Asked only after the engine has begun. The panel is made once and kept until the destructor.
    if (LernixTimer *timer = m_tester->timer(); timer && !m_timerPanel)
        m_timerPanel = new LernixTimerPanel(timer);
    resumeWindow(preset);
    return true;
}

void LernixTesterWindowController::resumeTest(GMPreset *preset)
{
    // A second resume would enter the tester in the registry twice and open the panel over itself;
    // while a slideshow is up, its callback is what starts the test.
    if (!preset || isRunning() || m_waitingForSlideshow)
        return;
    m_tester->resumeTest(preset);
    resumeWindow(preset);
}

// The common way in for a new test and a resumed one. It is not used for a repeated round, where
// the registry entry and the dimming of the first round still stand.
void LernixTesterWindowController::resumeWindow(GMPreset *preset)
{
    m_finished = false;
    m_panel->setLabelPopUpShowsTitle(preset->isDisplayLabelText());
    // The flag allows one dimming per test, matching the single undimming in terminateTest.
    // Without settings the menu bar is hidden too.
    if (dimsTestBackground() && !m_dimmedForTest) {
        GMSettings *settings = m_tester->document() ? m_tester->document()->settings() : nullptr;
        const bool withMenuBar = settings && settings->boolForKey(kFullScreenWithMenuBar);
        dimScreensHidingMenuBar(!withMenuBar);
        m_dimmedForTest = true;
    }
    // The slideshow's dimming ends only now that the test's own has begun.
    if (m_screenDimmed) {
        m_screenDimmed = false;
        undimScreens();
    }
    // Registered before the panel opens, because key presses are refused while isRunning() is
    // false.
    registry().append(this);
    GMRunningTesters::add(this);
    openTestPanel();
    refreshPanel();
    m_panel->updateMedia();
}

// A document without settings is treated as one that wants its background dimmed.
bool LernixTesterWindowController::dimsTestBackground() const
{
    GMSettings *settings = m_tester->document() ? m_tester->document()->settings() : nullptr;
    return !settings || settings->boolForKey(kDimTestBackground, true);
}

// Chooses how the panels appear. With a dimmed background, or without a host, there is no window
// and they stand alone on top; otherwise they become sheets of the host's window.
QWidget *LernixTesterWindowController::modalWindow() const
{
    if (dimsTestBackground() || !m_host)
        return nullptr;
    return m_host->testerMainWindow();
}

// The parent is chosen at each opening, since the dimming setting may have changed since the last
// one. The answer field gets the focus last, once the window is shown and active.
void LernixTesterWindowController::openTestPanel()
{
    QWidget *window = modalWindow();
    m_panel->setWindowTitle(windowTitle());
    m_panelOpen = true;
    // Never a nested event loop: the end code arrives through finished() either way.
    if (window) {
        // A sheet: modal for the document's window only.
        m_panel->setParent(window, Qt::Sheet);
        m_panel->open();
    } else {
        m_panel->setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
        m_panel->setWindowModality(Qt::ApplicationModal);
        m_panel->show();
    }
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->focusAnswerField();
}

// Media and note stop in any case, but done() is called once per opening: m_panelOpen is cleared
// before it, so a second close from another path sends no further code.
void LernixTesterWindowController::closePanelWithCode(int code)
{
    stopMedia();
    hideNote();
    if (!m_panelOpen)
        return;
    m_panelOpen = false;
    m_panel->done(code);
}

// Runs from the event loop, not from inside done(). A pause keeps the tester for a later resume, a
// finished run goes on to the result, and any other code, AbortCode among them, ends the test
// without a result.
void LernixTesterWindowController::testPanelEnded(int code)
{
    m_panelOpen = false;
    emit testPanelDidEnd(code);
    switch (code) {
    case PauseCode:
        terminateTest(false);
        break;
    case ResultCode:
        showResult(m_tester->result());
        break;
    default:
        terminateTest(true);
        break;
    }
}

namespace {

// A normal test knows only correct and not correct. For other kinds the place in the list is the
// repetition: "Result Wrong Twice Title" is at 2 and gets the colour for 2, and an unknown title,
// at -1, is raised to 0.
QColor resultSliceColor(const QString &titleKey, GMTestKind kind)
{
    if (titleKey == QLatin1String("Result Ignored Title"))
        return GMColor::calibratedWhite(0.85, 0.5).toQColor();
    if (kind == GMTestKind::Normal) {
        // The system's green and red.
        return titleKey == QLatin1String("Result Correct Title") ? QColor(52, 199, 89) : QColor(255, 59, 48);
    }
    static const QStringList buckets = {
        QStringLiteral("Result Correct Title"), QStringLiteral("Result Wrong Once Title"),
        QStringLiteral("Result Wrong Twice Title"), QStringLiteral("Result Wrong 3+ Title")};
    return GMHistoryProtocol::colorForRepetition(quint64(std::max<qsizetype>(0, buckets.indexOf(titleKey))))
        .toQColor();
}

} // namespace

void LernixTesterWindowController::showResult(const QList<LernixResultSlice> &slices)
{
    emit resultReady(slices);
    // The panel and its label items are built for the first result and reused, while the chart,
    // the repeat button's state and the parent window are set anew each time.
    if (!m_resultPanel) {
        m_resultPanel = new LernixResultPanel;
        m_resultPanel->setAttribute(Qt::WA_DeleteOnClose, false);
        QList<LernixResultPanel::LabelItem> items = {
            {GMLocalizedString("Flagged Word Title"), GMDocumentLabels::flaggedImage()}};
        GMDocumentLabels *labels = m_document ? m_document->labels() : nullptr;
        // The flag takes the first item, so label n stands at index n + 1, up to label 9 at index
        // 10.
        for (int label = 0; label <= 9; ++label) {
            items.append({labels ? labels->stringForLabel(label) : QString(),
                          labels ? labels->imageForLabel(label) : QImage()});
        }
        m_resultPanel->setLabelItems(items);
        // After the press is done with, as for the test panel.
        connect(m_resultPanel, &QDialog::finished, this, &LernixTesterWindowController::resultPanelEnded,
                Qt::QueuedConnection);
    }
    LernixResultView *chart = m_resultPanel->resultView();
    chart->removeResults();
    for (const LernixResultSlice &slice : slices) {
        // A negative count is raised to zero before it becomes unsigned, where -1 would turn into
        // 4294967295.
        chart->addResult(GMLocalizedString(slice.titleKey), quint32(std::max<qint64>(0, slice.count)),
                         resultSliceColor(slice.titleKey, m_tester->kind()));
    }
    m_resultPanel->setCanRepeatWrongWords(m_tester->canRepeatWrongWords());
    m_resultPanel->readUserDefaults();
    if (QWidget *window = modalWindow()) {
        m_resultPanel->setParent(window, Qt::Sheet);
        m_resultPanel->open();
    } else {
        m_resultPanel->setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
        m_resultPanel->setWindowModality(Qt::ApplicationModal);
        m_resultPanel->show();
    }
    m_resultPanel->raise();
    m_resultPanel->activateWindow();
}

void LernixTesterWindowController::resultPanelEnded(int code)
{
    // The code comes through the event loop and may arrive when the test has already been ended.
    if (m_finished)
        return;
    // The engine is asked again, so a repeat code with no wrong words to repeat ends the test like
    // any other code.
    if (code != LernixResultPanel::RepeatCode || !m_tester->canRepeatWrongWords()) {
        terminateTest(true);
        return;
    }
    const GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QStringLiteral("markWrongWords")))
        m_tester->markWrongWords(defaults.integerForKey(QStringLiteral("labelForWrongWords")));
    if (defaults.boolForKey(QStringLiteral("slideShowWithWrongWords")) && m_host) {
        // Each wrong word once, in the order it was missed, whichever sides were asked.
        QList<GMWord *> words;
        for (LernixEntry entry : m_tester->wrongWords()) {
            GMWord *word = entry ? entry->gmWord() : nullptr;
            if (word && !words.contains(word))
                words.append(word);
        }
        // Marks the time between two rounds. If the slideshow does not start, the next round
        // follows directly, and repeatWrongWords clears the flag on either path.
        m_waitingForSlideshow = true;
        const QPointer<LernixTesterWindowController> self(this);
        if (m_host->slideshowWithWords(words, m_tester->preset(), [self] {
                if (self && self->m_waitingForSlideshow)
                    self->repeatWrongWords();
            }))
            return;
    }
    repeatWrongWords();
}

// Opens the panel without resumeWindow: the tester never left the registry and the screens are
// still dimmed as the setting asked.
void LernixTesterWindowController::repeatWrongWords()
{
    m_waitingForSlideshow = false;
    if (m_finished)
        return;
    m_tester->repeatWrongWords();
    openTestPanel();
}

// Serves a pause (false) and a real end (true). The tester leaves the registry before the engine
// and the host are told, so both find it no longer running. The host comes last: testDidFinish may
// give this object up, and canResumeTestDidChange has to follow it to report the new state.
void LernixTesterWindowController::terminateTest(bool finished)
{
    registry().removeAll(this);
    GMRunningTesters::remove(this);
    m_tester->terminateTest(finished);
    if (m_dimmedForTest) {
        m_dimmedForTest = false;
        undimScreens();
    }
    m_finished = finished;
    if (m_host) {
        m_host->canResumeTestWillChange();
        m_host->testPanelDidClose();
        if (finished)
            m_host->testDidFinish();
        m_host->canResumeTestDidChange();
    }
}

// Presses

void LernixTesterWindowController::verify()
{
    verifyWithVerdict(std::nullopt);
}

void LernixTesterWindowController::acceptAnswer()
{
    verifyWithVerdict(true);
}

void LernixTesterWindowController::rejectAnswer()
{
    verifyWithVerdict(false);
}

// No verdict comes from the plain verify press, true from accepting and false from rejecting the
// answer.
void LernixTesterWindowController::verifyWithVerdict(std::optional<bool> verdict)
{
    // The note belongs to the shown answer; any press on it moves on.
    if (m_tester->displayCorrectAnswer())
        hideNote();
    m_tester->verify(verdict);
}

// Option turns the press into a request for a hint, the same condition that giveAnswerTitle uses
// for the button's text.
void LernixTesterWindowController::giveAnswer()
{
    hideNote();
    m_tester->giveAnswer(isOptionHeld());
}

// Without Option the engine finishes the test, which leads to the result by way of
// testerDidEndRun. With Option the panel closes at once with AbortCode and no result is shown,
// except that a key press first takes away a visible note and needs repeating to abort.
void LernixTesterWindowController::cancelTestPanel(bool fromKeyPress)
{
    if (!isOptionHeld()) {
        hideNote();
        m_tester->finishTest();
        return;
    }
    // With Option from the keyboard while the note shows, only the note goes.
    if (fromKeyPress && hideNote())
        return;
    closePanelWithCode(AbortCode);
}

// With Option this is the Edit button: the host reveals the asked word in its list before the
// panel closes, and the test stays paused meanwhile.
void LernixTesterWindowController::pauseTestPanel()
{
    const LernixEntry entry = m_tester->currentEntry();
    if (isOptionHeld() && entry && m_host && entry->gmWord())
        m_host->revealWordsInPages({entry->gmWord()});
    closePanelWithCode(PauseCode);
}

void LernixTesterWindowController::setFlagged(bool flagged)
{
    m_tester->setFlagged(flagged);
}

void LernixTesterWindowController::setLabelIndex(qint64 label)
{
    m_tester->setLabelIndex(label);
}

void LernixTesterWindowController::setAnswerText(const QString &text)
{
    m_tester->setAnswerText(text);
}

void LernixTesterWindowController::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // Modifier events may repeat an unchanged state, and each refresh rereads the whole panel, so
    // only real changes go on. The refresh swaps the button titles that depend on Option.
    if (m_modifiers == modifiers)
        return;
    m_modifiers = modifiers;
    m_tester->setHintModifierHeld(isOptionHeld());
    refreshPanel();
}

QString LernixTesterWindowController::verifyTitle() const
{
    return GMLocalizedString(m_tester->verifyTitle());
}

QString LernixTesterWindowController::giveAnswerTitle() const
{
    return isOptionHeld() && m_tester->canGiveHint() ? GMLocalizedString("Give Hint Button Title")
                                                     : GMLocalizedString("Give Answer Button Title");
}

QString LernixTesterWindowController::pauseTitle() const
{
    return isOptionHeld() ? GMLocalizedString("Edit Button Title") : GMLocalizedString("Pause Button Title");
}

QString LernixTesterWindowController::abortTitle() const
{
    return isOptionHeld() ? GMLocalizedString("Abort Button Title")
                          : GMLocalizedString("Finish Button Title");
}

QString LernixTesterWindowController::acceptTitle() const
{
    return GMLocalizedString("Accept Button Title");
}

// A caption set for the document replaces the localized one; an empty setting counts as none.
QString LernixTesterWindowController::translationCaption() const
{
    GMSettings *settings = m_tester->document() ? m_tester->document()->settings() : nullptr;
    const QString caption = settings ? settings->stringForKey(kTranslationCaption) : QString();
    return caption.isEmpty() ? GMLocalizedString("Translation Caption") : caption;
}

// Texts

GMAttributedString LernixTesterWindowController::questionText() const
{
    const LernixEntry entry = m_tester->currentEntry();
    if (!entry || m_tester->isQuestionTextHidden())
        return {};
    const GMSynonymWordPresentation presentation(entry);
    const QColor color = GMLabelTextColor();
    // Direction 1 asks with the target side and expects the source side; any other value asks with
    // the source. The answer's text, font, writing direction and language below follow the same
    // rule from the other side.
    return m_tester->currentDirection() == 1 ? presentation.targetAttributedStringForTestWithTextColor(color)
                                             : presentation.sourceAttributedStringForTestWithTextColor(color);
}

GMAttributedString LernixTesterWindowController::answerText() const
{
    const LernixEntry entry = m_tester->currentEntry();
    if (!entry)
        return {};
    const GMSynonymWordPresentation presentation(entry);
    const QColor color = GMLabelTextColor();
    return m_tester->currentDirection() == 1 ? presentation.sourceAttributedStringForTestWithTextColor(color)
                                             : presentation.targetAttributedStringForTestWithTextColor(color);
}

GMAttributedString LernixTesterWindowController::commentText() const
{
    const LernixEntry entry = m_tester->currentEntry();
    GMWord *word = entry ? entry->gmWord() : nullptr;
    if (!word)
        return {};
    const QColor secondary = QGuiApplication::palette().color(QPalette::PlaceholderText);
    return GMWordPresentation(word).commentAttributedStringForTestWithTextColor(secondary);
}

bool LernixTesterWindowController::hideLabel() const
{
    return m_tester->shouldHideLabel();
}

// An invalid colour means no tint. A hidden label must hide its colour too, or the window would
// give the label away.
QColor LernixTesterWindowController::windowColor() const
{
    if (m_tester->shouldHideLabel() || !m_tester->colorWindowWithLabel() || !m_tester->currentEntry() ||
        !m_document)
        return {};
    GMDocumentLabels *labels = m_document->labels();
    return labels ? labels->colorForLabel(int(m_tester->labelIndex())) : QColor();
}

QFont LernixTesterWindowController::answerFont() const
{
    if (!m_document)
        return {};
    const bool sourceAnswers = m_tester->currentDirection() == 1;
    const QString family =
        sourceAnswers ? m_document->sourceFontFamilyName() : m_document->targetFontFamilyName();
    const float size = sourceAnswers ? m_document->sourceTestFontSize() : m_document->targetTestFontSize();
    QFont font;
    // An empty family name, or one that begins with a hyphen, keeps the default family, and a size
    // of zero or less keeps the default size.
    if (!family.isEmpty() && !family.startsWith(QLatin1Char('-')))
        font.setFamily(family);
    if (size > 0)
        font.setPointSizeF(double(size));
    return font;
}

qint64 LernixTesterWindowController::answerWritingDirection() const
{
    if (!m_document)
        return 0;
    return m_tester->currentDirection() == 1 ? m_document->sourceWritingDirection()
                                             : m_document->targetWritingDirection();
}

QString LernixTesterWindowController::answerLanguageCode() const
{
    GMData *data = m_tester->document();
    if (!data)
        return {};
    return m_tester->currentDirection() == 1 ? data->sourceLanguageCode() : data->targetLanguageCode();
}

// Media and speech

QImage LernixTesterWindowController::image() const
{
    const LernixEntry entry = m_tester->currentEntry();
    // A null image empties the view. Besides the preset's choices, m_maskMedia forces this for a
    // moment while a new entry is laid out.
    if (!entry || m_tester->isImageMCQ() || !m_tester->isShowingQuestionMedia() || m_maskMedia ||
        m_tester->mediaHideQuestion() == qint64(LernixMediaDisplay::NoQuestionMedia))
        return {};
    GMWord *word = entry->gmWord();
    return word ? GMWordPresentation(word, m_document ? m_document->media() : nullptr, nullptr).image()
                : QImage();
}

QUrl LernixTesterWindowController::movie() const
{
    const LernixEntry entry = m_tester->currentEntry();
    if (!entry || m_tester->isImageMCQ() || !m_tester->isShowingQuestionMedia() || m_maskMedia ||
        m_tester->mediaHideQuestion() == qint64(LernixMediaDisplay::NoQuestionMedia))
        return {};
    GMWord *word = entry->gmWord();
    if (!word || !word->hasMovie())
        return {};
    // The stored file counts only for the word it was written for. If writing this word's movie
    // failed, the result is empty instead of the previous word's movie.
    return word == m_lastMovieWord ? m_lastMovieURL : QUrl();
}

void LernixTesterWindowController::updateMovieFile()
{
    // A player opens a file: the movie's bytes go to a private temporary file, kept while it
    // is the last movie shown.
    const LernixEntry entry = m_tester->currentEntry();
    GMWord *word = entry ? entry->gmWord() : nullptr;
    // Coming back to the word whose movie was written last reuses the file, so nothing is written
    // twice in a row.
    if (!word || !word->hasMovie() || word == m_lastMovieWord)
        return;
    std::unique_ptr<QTemporaryFile> temporary =
        GMWriteMovieToTemporaryFile(word, m_document ? m_document->media() : nullptr);
    if (!temporary)
        return;
    // File, address and word belong together and change together. The address is read before the
    // move, which leaves temporary empty, and replacing the old file object lets go of the
    // previous movie.
    m_lastMovieURL = QUrl::fromLocalFile(temporary->fileName());
    m_lastMovieFile = std::move(temporary);
    m_lastMovieWord = word;
}

// An empty result means the language cannot be spoken, and both canSpeakLanguage and speak rely on
// that. Languages are looked up in the library's context, not in the document's own.
QString LernixTesterWindowController::voiceIdentifierForLanguage(const QString &language) const
{
    GMManagedObjectContext *context = LernixDocument::libraryContext();
    if (language.isEmpty() || !context)
        return {};
    const GMLanguage *object = GMLanguage::findLanguageWithName(language, context);
    if (!object)
        return {};
    // A language nobody gave a voice, or the default voice ("--"), speaks with the first voice
    // of its locale; so does a voice of another machine, which this one does not have.
    const QString stored = object->voiceIdentifier();
    if (!stored.isEmpty() && stored != kGMDefaultVoiceIdentifier && GMAvailableVoiceWithIdentifier(stored))
        return stored;
    return GMVoiceForLanguageCode(object->languageCode());
}

bool LernixTesterWindowController::canSpeakLanguage(const QString &language) const
{
    return !voiceIdentifierForLanguage(language).isEmpty();
}

bool LernixTesterWindowController::canSpeakPart(qint64 part) const
{
    const LernixEntry entry = m_tester->currentEntry();
    GMPreset *preset = m_tester->preset();
    GMData *data = m_tester->document();
    if (!entry || !preset || !data)
        return false;
    // Part 1 is the source side, anything else the target. Each side needs its own switch in the
    // preset, a text that is not empty and a voice for its language.
    if (part == 1)
        return preset->isUseSpeechSynthesizer() && !entry->sourceWord().isEmpty() &&
               canSpeakLanguage(data->sourceLanguage());
    return preset->isUseSpeechSynthesizerTarget() && !entry->targetWord().isEmpty() &&
           canSpeakLanguage(data->targetLanguage());
}

void LernixTesterWindowController::playQuestionAudio()
{
    playAudio(true);
}

void LernixTesterWindowController::playAnswerAudio()
{
    playAudio(false);
}

void LernixTesterWindowController::playAudio(bool question)
{
    // Stopped first, so that question and answer do not sound over each other and a repeated press
    // starts from the beginning.
    stopMedia();
    const LernixEntry entry = m_tester->currentEntry();
    GMWord *word = entry ? entry->gmWord() : nullptr;
    if (!word)
        return;
    const qint64 key = question ? m_tester->questionAudioKey() : m_tester->answerAudioKey();
    // A recording goes before the synthesizer and does not depend on the preset's speech switches,
    // which count only for the spoken fallback below.
    if (word->hasAudioForKey(key)) {
        m_soundPlayer->playAudio(key, word, m_document ? m_document->media() : nullptr);
        return;
    }
    if (!(question ? m_tester->canSpeakQuestion() : m_tester->canSpeakAnswer()))
        return;
    GMData *data = m_tester->document();
    const QString text = key == 1 ? entry->sourceWord() : entry->targetWord();
    const QString language = key == 1 ? data->sourceLanguage() : data->targetLanguage();
    speak(text, language, question ? SpeakingQuestion : SpeakingAnswer);
}

QTextToSpeech *LernixTesterWindowController::speechSynthesizer()
{
    if (!m_speech) {
        m_speech = GMSpeechEngine();
        // Connected once, when the engine is first fetched. Any state other than Speaking ends the
        // talk, so an error also turns the speaker picture off; changes while this tester is
        // silent are ignored.
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking || m_speechState == Silent)
                return;
            m_speechState = Silent;
            emit speechStateChanged(m_speechState);
            refreshPanel();
        });
    }
    return m_speech;
}

bool LernixTesterWindowController::speak(const QString &text, const QString &language, SpeechState state)
{
    // The voice is chosen by name among the engine's own; the text goes to the engine as it is.
    const QString voiceName = voiceIdentifierForLanguage(language);
    if (voiceName.isEmpty())
        return false;
    QTextToSpeech *speech = speechSynthesizer();
    // Stop comes before m_speechState is set: a state change sent during stop() resets it to
    // Silent and would wipe out the new value.
    speech->stop();
    GMSetVoiceNamed(*speech, voiceName);
    // Set before say(), so that a failure reported from there finds a state to reset.
    m_speechState = state;
    emit speechStateChanged(m_speechState);
    speech->say(text);
    refreshPanel();
    return true;
}

// Does not fetch an engine just to stop it. The speech state is reset by the handler in
// speechSynthesizer, not here.
void LernixTesterWindowController::stopSpeaking()
{
    if (m_speech)
        m_speech->stop();
}

void LernixTesterWindowController::stopMedia()
{
    stopSpeaking();
    m_soundPlayer->stopPlayingSound();
    if (m_panel)
        GMStopMedia(m_panel->contentView());
}

QString LernixTesterWindowController::questionAudioImage() const
{
    const LernixEntry entry = m_tester->currentEntry();
    // The speaker counts as on for either source of sound: synthesized speech, known from
    // m_speechState, or a recording of the current word, known from the sound player.
    const bool on = m_speechState == SpeakingQuestion ||
                    (entry && m_soundPlayer->isPlayingAudio(m_tester->questionAudioKey(), entry->gmWord()));
    return on ? QStringLiteral("SpeakerOn") : QStringLiteral("SpeakerOff");
}

QString LernixTesterWindowController::answerAudioImage() const
{
    const LernixEntry entry = m_tester->currentEntry();
    const bool on = m_speechState == SpeakingAnswer ||
                    (entry && m_soundPlayer->isPlayingAudio(m_tester->answerAudioKey(), entry->gmWord()));
    return on ? QStringLiteral("SpeakerOn") : QStringLiteral("SpeakerOff");
}

void LernixTesterWindowController::soundDidStartOrStop()
{
    refreshPanel();
}

// Keys

bool LernixTesterWindowController::handleKeyDownEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Menu shortcuts are never a tester's.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // Keys count only for the running test of the current document. False means the key was not
    // used.
    if (!m_document || !m_document->isCurrentDocument() || !isRunning())
        return false;
    switch (event->key()) {
    case Qt::Key_F1:
        playQuestionAudio();
        return true;
    case Qt::Key_F2:
        playAnswerAudio();
        return true;
    case Qt::Key_F3:
        // With no picture shown the key is reported as not used; F4 does the same for the movie.
        if (m_panel && !m_panel->imageView()->isHidden()) {
            m_panel->imageView()->displayFullImage();
            return true;
        }
        return false;
    case Qt::Key_F4: {
        LernixMovieViewContainer *container = m_panel ? m_panel->movieContainer() : nullptr;
        if (!container || !container->movieView() || container->isHidden())
            return false;
        // Alt or Shift with F4 opens the movie on the full screen, F4 alone plays it in the panel.
        if (modifiers & (Qt::AltModifier | Qt::ShiftModifier))
            container->movieView()->fullScreen();
        else
            container->play();
        return true;
    }
    default:
        break;
    }
    // Letters act as a verdict only while the correct answer is displayed; before that they have
    // to reach the answer field as typing.
    if (!m_tester->displayCorrectAnswer())
        return false;
    const QString text = event->text().toLower();
    if (text.isEmpty())
        return false;
    // The lists are read on the first press that needs them and kept from then on, unless both
    // came back empty.
    if (m_yesCharacters.isEmpty() && m_noCharacters.isEmpty()) {
        m_yesCharacters = keyList("TesterYesKeys");
        m_noCharacters = keyList("TesterNoKeys");
    }
    // With "Y, J" as the yes keys, j and J both accept, since the text was lowered. A key in both
    // lists counts as yes.
    if (m_yesCharacters.contains(text)) {
        verifyWithVerdict(true);
        return true;
    }
    if (m_noCharacters.contains(text)) {
        verifyWithVerdict(false);
        return true;
    }
    return false;
}

// What the engine tells

void LernixTesterWindowController::testerDidPresentEntry()
{
    // The old entry's sound stops and the new movie file is written before the panel is updated,
    // because movie() only hands out a file that is ready.
    stopMedia();
    updateMovieFile();
    if (!m_panel)
        return;
    // Masked first, so that the views empty themselves and the panel lays out for the texts.
    m_maskMedia = true;
    m_panel->updateMedia();
    refreshPanel();
    // The second media update, now unmasked, brings in the new entry's picture and movie after the
    // texts have taken their places.
    m_maskMedia = false;
    m_panel->updateMedia();
    m_panel->focusAnswerField();
}

void LernixTesterWindowController::testerDidChangeState()
{
    refreshPanel();
    if (m_panel)
        m_panel->updateMedia();
}

// The common path for every change of text or button. panelDidUpdate runs after the panel has read
// the tester, so what it sets is not overwritten by that reading, and listeners hear of it last.
void LernixTesterWindowController::refreshPanel()
{
    if (m_panel)
        m_panel->updateFromTester();
    panelDidUpdate();
    emit panelChanged();
}

void LernixTesterWindowController::testerShake()
{
    // With a sheet it is the document's window that shakes, otherwise the panel itself.
    QWidget *window = modalWindow();
    shake(window ? window : m_panel.data());
}

void LernixTesterWindowController::testerUpdateBackground(int flags)
{
    // Only a shared backdrop takes the question, the answer and the triggers, and there is none
    // here (LernixBackground::isAvailable): a test runs as it would without one.
    Q_UNUSED(flags)
    Q_ASSERT(!LernixBackground::sharedBackground());
}

void LernixTesterWindowController::testerPlayQuestionAudio()
{
    // After the panel shows the entry, in any event loop the panel runs in.
    QTimer::singleShot(0, this, [this] {
        playQuestionAudio();
        if (GMApplication::hasQTKit() && m_panel)
            m_panel->movieContainer()->playIfVisible();
    });
}

void LernixTesterWindowController::testerPlayAnswerAudio()
{
    QTimer::singleShot(0, this, &LernixTesterWindowController::playAnswerAudio);
}

// The way from the engine's last question to the result: the code travels through the panel's end
// to testPanelEnded, which calls showResult.
void LernixTesterWindowController::testerDidEndRun()
{
    stopMedia();
    closePanelWithCode(ResultCode);
}

void LernixTesterWindowController::testerTimerDidElapse()
{
    GMAlert alert;
    alert.messageText = GMLocalizedString("Timer Did Elapse Title");
    alert.informativeText = GMLocalizedString("Timer Did Elapse Message");
    alert.buttonTitles = {GMLocalizedString("Timer Did Elapse Finish Button"),
                          GMLocalizedString("Timer Did Elapse 1' Button"),
                          GMLocalizedString("Timer Did Elapse Discard Button")};
    QPointer<LernixTesterWindowController> self(this);
    // The first button finishes the test, the second adds a minute and the third changes nothing.
    // The answer may come after the tester is gone, hence the guarded pointer.
    GMAlertPresenter::shared().beginSheetModal(alert, m_panel, [self](int response) {
        if (!self)
            return;
        if (response == GMAlertFirstButtonReturn)
            self->m_tester->finishTest();
        else if (response == GMAlertSecondButtonReturn)
            self->m_tester->addTimerMinute();
    });
}

void LernixTesterWindowController::testerShowNote()
{
    const QList<GMWord *> &words = m_tester->noteWords();
    if (words.isEmpty())
        return;
    if (!m_notePanel)
        m_notePanel = new LernixBackTranslationPanel;
    // The side that was asked comes first: source "Haus" with target "house" reads "Haus – house"
    // in direction 0 and "house – Haus" otherwise.
    const bool sourceFirst = m_tester->currentDirection() == 0;
    QStringList notes;
    for (const GMWord *word : words) {
        notes.append(sourceFirst ? word->sourceWord() + QStringLiteral(" – ") + word->targetWord()
                                 : word->targetWord() + QStringLiteral(" – ") + word->sourceWord());
    }
    m_notePanel->setNotes(m_tester->answerText(), notes);
    // Shown from the event loop, and only if the panel is still open by then, so a press that
    // closed it in between leaves no stray note. The note stands 8 to the right of the panel's top
    // right corner.
    QTimer::singleShot(0, this, [this] {
        if (!m_notePanel || !m_panelOpen)
            return;
        if (m_panel)
            m_notePanel->move(m_panel->frameGeometry().topRight() + QPoint(8, 0));
        m_notePanel->show();
    });
}

// True only when a visible note was taken away; cancelTestPanel uses this to let one key press
// close the note and nothing more.
bool LernixTesterWindowController::hideNote()
{
    if (!m_notePanel || m_notePanel->isHidden())
        return false;
    m_notePanel->hide();
    return true;
}

void LernixTesterWindowController::didUpdateManagedObjects(const QVariantMap &userInfo)
{
    const LernixEntry entry = m_tester->currentEntry();
    GMWord *word = entry ? entry->gmWord() : nullptr;
    if (!word)
        return;
    const auto ids = userInfo.value(GMUpdatedObjectIDsKey).value<QList<GMManagedObjectID>>();
    // Edits of other words are passed over; only a change to the asked word makes the panel read
    // its texts again.
    if (ids.contains(word->objectID()))
        refreshPanel();
}
