#pragma once

#include <QList>

class GMPreset;
class GMWord;

// The course of a slideshow without its windows: which word is on show, whether its answer
// is, and what each wait's end (a click, a key, or the time running out) does next. The
// window waits as long as waitInterval() says and reports how the wait ended. Main thread.
class LernixSlideshow
{
public:
    // What the user did to end a wait; Timeout when nothing.
    enum class Input { Timeout, Click, Cancel, Back, Space, Skip };
    // What the window is to do, in order.
    enum class Action { ShowSlide, ShowAnswer, DimSlide, DimSlideWithoutFade, ToggleAutoAdvance, End };

    explicit LernixSlideshow(const QList<GMWord *> &words);

    // The slideshow's order: a preset shuffles unless it keeps the order; without one the
    // document's "slideshowRandom" decides.
    static QList<GMWord *> orderedWords(const QList<GMWord *> &words, const GMPreset *preset,
                                        bool slideshowRandom);

    // Seconds: D = s x s x 8 + 2 with s = 1 - speed (100 without auto-advance), a third of it
    // for the question alone; a quarter second before the first slide.
    double waitInterval(bool autoAdvance, double speed) const;
    // Media still playing keep a slide's phase open, never the lead-in's.
    bool waitsForMedia() const { return m_position >= 0; }

    // The wait ended. A space on a slide with a movie restarts the movie and toggles nothing.
    QList<Action> endWait(Input input, bool slideHasMovie = false);

    // -1 before the first slide, the word's index, -10 after a cancel, -11 after the last.
    int position() const { return m_position; }
    bool isShowingAnswer() const { return m_answerPhase; }
    bool isEnded() const { return m_ended; }
    const QList<GMWord *> &words() const { return m_words; }
    GMWord *currentWord() const;

private:
    QList<GMWord *> m_words;
    int m_position = -1;
    int m_start = -1;
    bool m_answerPhase = false;
    bool m_ended = false;
};
