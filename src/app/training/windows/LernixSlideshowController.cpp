/*
 * Drives a slideshow as a chain of single-shot waits. start() takes the screens and the cursor and
 * begins the first wait; each wait ends by timeout or by the user's input and goes to waitEnded(),
 * which asks the LernixSlideshow for actions, carries them out in order and starts the next wait.
 * The End action starts a half-second timer instead, and end() then gives everything back and
 * emits finished(). Dimming and the override cursor are held exactly as long as m_slideshow is
 * set, so both must be released wherever it goes away.
 */
#include "training/windows/LernixSlideshowController.h"

#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/preset/GMPreset.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixSlideshowControlView.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/MovieFileFunctions.h"
#include "training/windows/ScreenDimmingFunctions.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QScreen>
#include <QTemporaryFile>

namespace {

const QString kSlideshowAutoAdvance = QStringLiteral("slideshowAutoAdvance");
const QString kSlideshowSpeed = QStringLiteral("slideshowSpeed");

// Everything but a key press counts as a click, and so does a key not listed here, such as Return
// or the right arrow.
LernixSlideshow::Input slideInputOf(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return LernixSlideshow::Input::Click;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Escape:
        return LernixSlideshow::Input::Cancel;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        return LernixSlideshow::Input::Back;
    case Qt::Key_Space:
        return LernixSlideshow::Input::Space;
    case Qt::Key_Down:
        return LernixSlideshow::Input::Skip;
    default:
        return LernixSlideshow::Input::Click;
    }
}

} // namespace

LernixSlideshowController::LernixSlideshowController(LernixDocument *document, QObject *parent)
    : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LernixSlideshowController::waitTimedOut);
    m_sounds = new LernixWordSoundPlayer(this);
    m_endTimer.setSingleShot(true);
    m_endTimer.setInterval(500);
    connect(&m_endTimer, &QTimer::timeout, this, &LernixSlideshowController::end);
}

LernixSlideshowController::~LernixSlideshowController()
{
    // Only a running slideshow holds the dimming and the cursor; after end() both are already
    // released, and a second restore could take away someone else's cursor.
    if (m_slideshow) {
        undimScreens();
        QGuiApplication::restoreOverrideCursor();
    }
    // Both are windows without a parent, so nothing else deletes them. The QPointers are null if
    // they are already gone.
    delete m_slide.data();
    delete m_control.data();
}

bool LernixSlideshowController::start(const QList<GMWord *> &words, GMPreset *preset, QWidget *alertWindow)
{
    // A slideshow in its last half second is over for the user: a new one may start.
    if (m_slideshow && m_slideshow->isEnded())
        end();
    if (m_slideshow)
        return false;
    if (words.isEmpty()) {
        GMAlert alert;
        alert.messageText = GMLocalizedString("No Word For Slideshow Alert Title");
        alert.informativeText = GMLocalizedString("No Word For Slideshow Alert Message");
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, alertWindow, [](int) {});
        return false;
    }
    GMData *data = m_document ? m_document->gmData() : nullptr;
    GMSettings *settings = data ? data->settings() : nullptr;
    const bool random = settings && settings->boolForKey(QStringLiteral("slideshowRandom"));
    m_slideshow = std::make_unique<LernixSlideshow>(LernixSlideshow::orderedWords(words, preset, random));
    GMPreset *selected = data ? data->selectedPreset() : nullptr;
    // With any direction but source to target, the target text becomes the question. Without a
    // selected preset the source stays the question.
    m_swapSides = selected && selected->testDirection() != GMTestDirection::SourceToTarget;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    dimScreensHidingMenuBar(true);
    m_control = new LernixSlideshowControlView;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect frame = screen->geometry();
        // 90 is half the panel's width and 100 its height, so it sits centred, 30 points above the
        // bottom. On a 1920 x 1080 screen at the origin that is 869, 949.
        m_control->move(frame.center().x() - 90, frame.bottom() - 30 - 100);
    }
    // No slide exists yet; showSlide() makes the first when this wait ends. The fixed arguments
    // keep the user's auto-advance and speed settings out of this first wait.
    startWait(m_slideshow->waitInterval(true, 0));
    return true;
}

void LernixSlideshowController::startWait(double seconds)
{
    m_wait = seconds;
    // The cap keeps a very long wait within an int of milliseconds (about 2.147e9) and amounts to
    // some 23 days. m_wait keeps the uncapped value.
    m_timer.start(int(std::min(seconds * 1000.0, 2.0e9)));
}

void LernixSlideshowController::waitTimedOut()
{
    if (!m_slideshow || m_slideshow->isEnded())
        return;
    // A sound or movie longer than its phase keeps the phase open, a fifth of a second at a time.
    if (m_slideshow->waitsForMedia() && (m_sounds->isPlaying() || isMoviePlaying())) {
        // The slideshow isn't told of this timeout, so its phase stays the same and the media are
        // checked again after the short wait.
        startWait(0.2);
        return;
    }
    waitEnded(LernixSlideshow::Input::Timeout);
}

void LernixSlideshowController::userInput(QEvent *event)
{
    if (!m_slideshow || m_slideshow->isEnded())
        return;
    // Without this the interrupted wait could still time out and end the next phase early.
    m_timer.stop();
    const LernixSlideshow::Input input = slideInputOf(event);
    // Read before waitEnded(), whose actions may replace the slide. The slideshow needs it to tell
    // a Space that restarts a movie from any other.
    const bool movie = m_slide && m_slide->hasMovie();
    if (input == LernixSlideshow::Input::Space && movie)
        m_slide->restartMovie();
    waitEnded(input, movie);
}

// Carries out the actions in the order given, then starts one new wait. After End it starts none,
// and further input is ignored because the slideshow counts as ended.
void LernixSlideshowController::waitEnded(LernixSlideshow::Input input, bool slideHasMovie)
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    for (const LernixSlideshow::Action action : m_slideshow->endWait(input, slideHasMovie)) {
        switch (action) {
        case LernixSlideshow::Action::ShowSlide:
            showSlide();
            break;
        case LernixSlideshow::Action::ShowAnswer:
            if (m_slide)
                m_slide->setShowsAnswer(true);
            playSide(false);
            emit slideChanged();
            break;
        case LernixSlideshow::Action::DimSlide:
        case LernixSlideshow::Action::DimSlideWithoutFade:
            dimSlide();
            break;
        case LernixSlideshow::Action::ToggleAutoAdvance: {
            // The choice is stored in the user defaults, so it outlasts this slideshow.
            const bool on = !defaults.boolForKey(kSlideshowAutoAdvance);
            defaults.setBool(on, kSlideshowAutoAdvance);
            if (m_control)
                m_control->highlightControl(on ? QStringLiteral("Play") : QStringLiteral("Pause"));
            break;
        }
        case LernixSlideshow::Action::End:
            m_endTimer.start();
            emit slideChanged();
            return;
        }
    }
    // The defaults are read after the actions, so a toggle made just now already decides this
    // wait.
    startWait(m_slideshow->waitInterval(defaults.boolForKey(kSlideshowAutoAdvance),
                                        defaults.doubleForKey(kSlideshowSpeed)));
}

void LernixSlideshowController::showSlide()
{
    GMWord *word = m_slideshow->currentWord();
    const QColor background = testBackgroundColor();
    const QColor rgb = background.toRgb();
    // Black on a light background, white on a dark one, by the mean of the three components: pure
    // blue gives 0.33 and white text, pure yellow 0.67 and black.
    const QColor text =
        (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3 >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    GMWordPresentation presentation(word);
    GMAttributedString source = presentation.sourceAttributedStringWithTextColor(text);
    GMAttributedString target = presentation.targetAttributedStringWithTextColor(text);
    // The question always comes first; setShowsAnswer() and playSide() rely on the same
    // m_swapSides order.
    QList<GMAttributedString> texts{m_swapSides ? target : source, m_swapSides ? source : target};
    if (!word->comment().isEmpty())
        texts.append(presentation.commentAttributedStringWithTextColor(text));
    // Not deleted at once: the input that moved on may still be in the old slide's handler.
    dimSlide();
    m_slide = new LernixSlideView(texts, background);
    m_slide->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    GMDocumentMedia *media = m_document ? m_document->media() : nullptr;
    if (word->hasImage())
        m_slide->setImage(GMWordPresentation(word, media, nullptr).image());
    // The movie's file lives as long as its slide.
    m_movieFile = GMWriteMovieToTemporaryFile(word, media);
    if (m_movieFile)
        m_slide->setMovieURL(QUrl::fromLocalFile(m_movieFile->fileName()));
    connect(m_slide, &LernixSlideView::userInput, this, &LernixSlideshowController::userInput);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_slide->setGeometry(screen->geometry());
    m_slide->show();
    m_slide->raise();
    m_slide->activateWindow();
    m_slide->setFocus(Qt::OtherFocusReason);
    // The slide was just raised and would otherwise cover a panel still on show.
    if (m_control && m_control->isVisible())
        m_control->raise();
    playSide(true);
    emit slideChanged();
}

void LernixSlideshowController::playSide(bool question)
{
    GMWord *word = m_slideshow ? m_slideshow->currentWord() : nullptr;
    m_sounds->stopPlayingSound();
    if (word)
        m_sounds->playAudio(question != m_swapSides ? 1 : 2, word,
                            m_document ? m_document->media() : nullptr);
}

bool LernixSlideshowController::isMoviePlaying() const
{
    QMediaPlayer *player =
        m_slide && m_slide->movieContainer() ? m_slide->movieContainer()->player() : nullptr;
    // A paused or finished movie doesn't count, so it can't hold up the slideshow.
    return player && player->playbackState() == QMediaPlayer::PlayingState;
}

void LernixSlideshowController::dimSlide()
{
    m_sounds->stopPlayingSound();
    if (m_slide) {
        m_slide->hide();
        // m_slide keeps pointing at the hidden slide until the event loop deletes it or
        // showSlide() replaces it.
        m_slide->deleteLater();
    }
}

void LernixSlideshowController::end()
{
    m_timer.stop();
    m_endTimer.stop();
    m_sounds->stopPlayingSound();
    // A repeated call stops here, so finished() comes once per slideshow and the cursor is
    // restored once.
    if (!m_slideshow)
        return;
    // The slide goes before the movie file, which its player may still have open.
    delete m_slide.data();
    delete m_control.data();
    m_movieFile.reset();
    // Cleared before finished() is emitted, so a receiver sees isRunning() false and may start a
    // new slideshow.
    m_slideshow.reset();
    undimScreens();
    QGuiApplication::restoreOverrideCursor();
    emit finished();
}
