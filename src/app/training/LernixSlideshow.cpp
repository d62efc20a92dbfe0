/*
 * Steps through a list of words, each with a question phase and an answer phase. The window
 * alternates waitInterval() and endWait(): the first gives the length of a wait, the second moves
 * the state on and returns the actions to carry out. endWait() compares the position it reaches
 * with m_start, the slide on show, to tell a change of phase from a change of slide.
 */
#include "training/LernixSlideshow.h"

#include "foundation/values/ArrayFunctions.h"
#include "model/preset/GMPreset.h"

LernixSlideshow::LernixSlideshow(const QList<GMWord *> &words) : m_words(words) {}

QList<GMWord *> LernixSlideshow::orderedWords(const QList<GMWord *> &words, const GMPreset *preset,
                                              bool slideshowRandom)
{
    const bool shuffle = preset ? !preset->isDontShuffleWords() : slideshowRandom;
    return shuffle ? shuffledArray(words) : words;
}

double LernixSlideshow::waitInterval(bool autoAdvance, double speed) const
{
    if (m_position < 0)
        return 0.25;
    // Speed 0.5 gives 0.25 x 8 + 2 = 4 seconds with the answer shown; without auto-advance the
    // 80002 seconds leave the advance to the user.
    const float s = autoAdvance ? 1.0f - float(speed) : 100.0f;
    const float delay = s * s * 8.0f + 2.0f;
    return m_answerPhase ? double(delay) : double(delay / 3.0f);
}

GMWord *LernixSlideshow::currentWord() const
{
    return m_position >= 0 && m_position < m_words.size() ? m_words.at(m_position) : nullptr;
}

QList<LernixSlideshow::Action> LernixSlideshow::endWait(Input input, bool slideHasMovie)
{
    if (m_ended)
        return {};
    bool skip = false;
    switch (input) {
    case Input::Cancel:
        m_position = -10;
        break;
    case Input::Back:
        // Two back, because the common step below adds one: from 3 to 1, then 2. On word 0 it ends
        // at 0 again and returns no action.
        m_position -= 2;
        break;
    case Input::Space:
        // The word stays and its question phase starts again. Without a movie the toggle
        // restarts the wait at once: a position left one back until the next decision would
        // make a second Space within that wait go back a word.
        if (!slideHasMovie) {
            if (m_start >= 0)
                m_answerPhase = false;
            return {Action::ToggleAutoAdvance};
        }
        m_position -= 1;
        break;
    case Input::Skip:
        skip = true;
        break;
    case Input::Timeout:
    case Input::Click:
        break;
    }

    QList<Action> actions;
    if (m_position != -10) {
        // The lead-in passes through here too, hence two quarter-second waits before the first
        // slide.
        if (m_position == m_start && !m_answerPhase && !skip) {
            if (m_start >= 0)
                actions.append(Action::ShowAnswer);
            m_answerPhase = true;
        } else {
            const int old = m_position < 0 ? -1 : m_position;
            m_position = old + 1;
            if (m_position >= m_words.size())
                m_position = -11;
            m_answerPhase = false;
        }
    }
    if (m_position == m_start)
        return actions;
    if (m_start >= 0)
        actions.append(m_position == -10 ? Action::DimSlideWithoutFade : Action::DimSlide);
    if (m_position >= 0) {
        m_start = m_position;
        actions.append(Action::ShowSlide);
    } else {
        m_ended = true;
        actions.append(Action::End);
    }
    return actions;
}
