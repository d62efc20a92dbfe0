#pragma once

#include "training/LernixSlideshow.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixSlideshowControlView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class GMPreset;
class GMWord;
class LernixDocument;
class LernixWordSoundPlayer;
class QTemporaryFile;
class QWidget;

// A slideshow on screen: the screens dimmed, one full-screen slide per word, its answer after
// a third of the delay, the next word after the whole delay or at a click or key. The course is
// the LernixSlideshow's; this class waits, shows and reads the user's input. Main thread.
class LernixSlideshowController : public QObject
{
    Q_OBJECT

public:
    explicit LernixSlideshowController(LernixDocument *document, QObject *parent = nullptr);
    ~LernixSlideshowController() override;

    // With no words the user is told and nothing starts. Returns at once; finished() follows.
    bool start(const QList<GMWord *> &words, GMPreset *preset, QWidget *alertWindow);
    bool isRunning() const { return m_slideshow != nullptr; }
    LernixSlideshow *slideshow() const { return m_slideshow.get(); }
    LernixSlideView *slideView() const { return m_slide; }
    LernixSlideshowControlView *controlView() const { return m_control; }
    // The word's sounds, the question's with its slide, the answer's with the answer.
    LernixWordSoundPlayer *soundPlayer() const { return m_sounds; }
    // The wait now running, in seconds.
    double currentWait() const { return m_wait; }

signals:
    void finished();
    // A slide or its answer came on show, or the slideshow ended.
    void slideChanged();

private:
    void startWait(double seconds);
    void waitTimedOut();
    void waitEnded(LernixSlideshow::Input input, bool slideHasMovie = false);
    bool isMoviePlaying() const;
    void userInput(QEvent *event);
    void showSlide();
    void dimSlide();
    void end();

    QPointer<LernixDocument> m_document;
    std::unique_ptr<LernixSlideshow> m_slideshow;
    QPointer<LernixSlideView> m_slide;
    QPointer<LernixSlideshowControlView> m_control;
    void playSide(bool question);

    LernixWordSoundPlayer *m_sounds = nullptr;
    QTimer m_timer;
    // The last half second after the last slide, for a click or key that would otherwise
    // reach the window below.
    QTimer m_endTimer;
    std::unique_ptr<QTemporaryFile> m_movieFile;
    double m_wait = 0;
    bool m_swapSides = false;
};
