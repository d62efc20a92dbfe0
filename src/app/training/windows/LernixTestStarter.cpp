/*
 * Connects a main window to its training: picks the words, builds the tester that suits the
 * preset's training type and answers that tester's calls as its host. A start either resumes the
 * tester already held or creates one, gives it its host and begins it. Holding m_tester is the
 * whole resumable state, so the action title and the window's flag are derived from it. A test
 * that ends comes back through testDidFinish, which gives the tester up. One slideshow controller,
 * made on first need, serves both direct slideshows and those a tester asks for.
 */
#include "training/windows/LernixTestStarter.h"

#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/wordlist/GMWordsController.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/PresetCodes.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/preset/GMPreset.h"
#include "training/LernixMCQTester.h"
#include "training/windows/GMLearningCardWindowController.h"
#include "training/windows/LernixMCQWindowController.h"
#include "training/windows/LernixSlideshowController.h"

#include <QAction>

LernixTestStarter::LernixTestStarter(GMMainWindowController *controller)
    : QObject(controller), m_controller(controller)
{}

void LernixTestStarter::install()
{
    GMMainWindowController::setTestStarter([](GMMainWindowController *controller, GMPreset *preset) {
        if (LernixTestStarter *starter = starterForWindow(controller))
            starter->startTestWithPreset(preset);
    });
    GMMainWindowController::setSlideshowStarter(
        [](GMMainWindowController *controller, const QList<GMWord *> &words) {
            if (LernixTestStarter *starter = starterForWindow(controller))
                starter->startSlideshow(words, nullptr);
        });
}

// The starter is kept as a direct child of the window controller, so later calls find the same one
// and it is destroyed with its window. Null comes back for a null controller only.
LernixTestStarter *LernixTestStarter::starterForWindow(GMMainWindowController *controller)
{
    if (!controller)
        return nullptr;
    auto *starter = controller->findChild<LernixTestStarter *>(QString(), Qt::FindDirectChildrenOnly);
    return starter ? starter : new LernixTestStarter(controller);
}

// Call it after m_tester has been set or released, since both the flag and the action's title are
// read from it. A tester that ends calls testDidFinish first for this reason.
void LernixTestStarter::canResumeTestDidChange()
{
    if (m_controller)
        m_controller->setCanResumeTest(canResumeTest());
    if (QAction *action = m_controller ? m_controller->startTestAction() : nullptr) {
        action->setText(canResumeTest() ? GMLocalizedString("Resume Test Button Title")
                                        : GMLocalizedString("Start Test Button Title"));
    }
    emit canResumeTestChanged();
}

LernixTestStarter::~LernixTestStarter() = default;

bool LernixTestStarter::startTestWithPreset(GMPreset *preset)
{
    LernixDocument *document = m_controller ? m_controller->document() : nullptr;
    GMData *data = document ? document->gmData() : nullptr;
    if (!preset || !data)
        return false;
    // A held tester goes before everything else, even the preset's training type: the preset is
    // handed to the paused test, and no words are picked afresh. True also comes back when the
    // tester is still running and ignores the call.
    if (m_tester) {
        m_tester->resumeTest(preset);
        return true;
    }
    // The selected preset picks the words, whichever preset is started.
    GMWordsController *list = m_controller->wordsController();
    GMPreset *selected = data->selectedPreset() ? data->selectedPreset() : preset;
    // A missing result counts as an empty list and so ends in one of the two alerts below.
    const QList<GMWord *> words =
        selected->wordsToLearnInPages(data->selectedPages()).value_or(QList<GMWord *>());
    if (words.isEmpty()) {
        // Two reasons for having nothing to ask: the list has words but the preset picks none,
        // which gets a plain notice, or there are no words, where the button leads to tab 0.
        const bool hasWords = list && !list->allWords().isEmpty();
        GMAlert alert;
        if (hasWords) {
            alert.messageText = GMLocalizedString("No Word To Test Alert Title");
            alert.informativeText = GMLocalizedString("No Word To Test Alert Message");
            alert.buttonTitles = {GMLocalizedString("OK")};
            GMAlertPresenter::shared().beginSheetModal(alert, testerMainWindow(), [](int) {});
            return false;
        }
        // The help and the download of shared vocabularies are not in this program: the alert
        // offers only what it can do.
        alert.messageText = GMLocalizedString("No Word To Test Empty Document Alert Title");
        alert.informativeText = GMLocalizedString("No Word To Test Empty Document Alert Message");
        alert.buttonTitles = {GMLocalizedString("No Word To Test Empty Document OK Button")};
        // The callback holds a guarded pointer, because the window may be gone by the time the
        // alert is answered.
        QPointer<GMMainWindowController> controller = m_controller;
        GMAlertPresenter::shared().beginSheetModal(alert, testerMainWindow(), [controller](int) {
            if (controller)
                controller->setMainTab(0);
        });
        return false;
    }
    switch (preset->trainingType()) {
    case GMTrainingType::Slideshow:
        startSlideshow(words, preset);
        return true;
    case GMTrainingType::MultipleChoice: {
        // Kept under its own type until the answer words are set, which must happen before
        // beginTest; the base pointer in m_tester gives no access to mcqTester().
        auto mcq = std::make_unique<LernixMCQWindowController>(document);
        mcq->mcqTester()->setAnswerWords(data->wordsForMCQAnswers(), preset);
        m_tester = std::move(mcq);
        break;
    }
    case GMTrainingType::LearningCards:
        m_tester = std::make_unique<GMLearningCardWindowController>(document);
        break;
    default:
        m_tester = std::make_unique<LernixTesterWindowController>(document);
        break;
    }
    // The host must be known before beginTest, which may ask it for a slideshow of the unknown
    // words at once. If the test does not begin, the tester is dropped and canResumeTest() stays
    // false.
    m_tester->setHost(this);
    if (!m_tester->beginTest(words, preset)) {
        m_tester.reset();
        return false;
    }
    canResumeTestDidChange();
    return true;
}

void LernixTestStarter::startSlideshow(const QList<GMWord *> &words, GMPreset *preset)
{
    LernixDocument *document = m_controller ? m_controller->document() : nullptr;
    if (!m_slideshow)
        m_slideshow = new LernixSlideshowController(document, this);
    m_slideshow->start(words, preset, testerMainWindow());
}

bool LernixTestStarter::slideshowWithWords(const QList<GMWord *> &words, GMPreset *preset,
                                           std::function<void()> then)
{
    // A tester's slideshow has words; an empty list would only alert and start nothing.
    if (words.isEmpty())
        return false;
    LernixDocument *document = m_controller ? m_controller->document() : nullptr;
    if (!m_slideshow)
        m_slideshow = new LernixSlideshowController(document, this);
    // The connection below is made only after a successful start, so a refused slideshow leaves
    // nothing behind that could call then later.
    if (!m_slideshow->start(words, preset, testerMainWindow()))
        return false;
    // The slideshow controller is reused, so the connection has to end after one finish, or the
    // next slideshow would call this then again. The handle lives on the heap because the lambda
    // needs it before connect has returned it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_slideshow, &LernixSlideshowController::finished, this, [connection, then] {
        disconnect(*connection);
        then();
    });
    return true;
}

void LernixTestStarter::testPanelDidClose()
{
    if (m_controller)
        m_controller->testPanelDidClose();
}

QWidget *LernixTestStarter::testerMainWindow() const
{
    return m_controller ? m_controller->window() : nullptr;
}

void LernixTestStarter::revealWordsInPages(const QList<GMWord *> &words)
{
    if (GMWordsController *list = m_controller ? m_controller->wordsController() : nullptr)
        list->revealWordsInPages(words);
}

void LernixTestStarter::testDidFinish()
{
    // Not from inside the tester's own report.
    if (LernixTesterWindowController *tester = m_tester.release())
        tester->deleteLater();
    if (m_controller)
        m_controller->testDidFinish();
}
