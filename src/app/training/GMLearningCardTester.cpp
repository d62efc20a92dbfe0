/*
 * Takes each card through two verify() calls: while m_delayingChoices is set, the first only turns
 * the card over, and the next goes to the base; beginning, resuming or choosing a word hides the
 * answer again.
 */
#include "training/GMLearningCardTester.h"

bool GMLearningCardTester::beginTest(const QList<GMWord *> &words, GMPreset *preset)
{
    hideCardAnswer();
    return LernixTester::beginTest(words, preset);
}

void GMLearningCardTester::resumeTest(GMPreset *preset)
{
    hideCardAnswer();
    LernixTester::resumeTest(preset);
}

qint64 GMLearningCardTester::maxRetryCountForPreset(const GMPreset *preset) const
{
    Q_UNUSED(preset)
    return 1;
}

LernixEntry GMLearningCardTester::chooseRandomWord()
{
    LernixEntry entry = LernixTester::chooseRandomWord();
    hideCardAnswer();
    return entry;
}

void GMLearningCardTester::hideCardAnswer()
{
    setDisplayCorrectAnswer(false);
    m_delayingChoices = true;
    changed();
}

void GMLearningCardTester::verify(std::optional<bool> verdict)
{
    if (!m_delayingChoices) {
        // Stored before the base runs, so isAnswerCorrect() already returns the new verdict;
        // without one, the previous value stands.
        if (verdict)
            m_didKnow = *verdict;
        LernixTester::verify(verdict);
        return;
    }
    if (ignoreRebound() || isRunEnded() || !currentEntry())
        return;
    // A verdict given while the card was hidden is dropped: didKnowIt() here only turns it over.
    setDisplayCorrectAnswer(true);
    m_delayingChoices = false;
    // A card whose question text waited to be asked for shows it with the answer.
    m_hidingQuestionText = false;
    changed();
}

void GMLearningCardTester::giveAnswer(bool hint)
{
    Q_UNUSED(hint)
    m_showingCorrectAnswer = true;
    // Passing the stored value back leaves m_didKnow unchanged.
    verify(m_didKnow);
}

QString GMLearningCardTester::verifyTitle() const
{
    return m_delayingChoices ? QStringLiteral("Give Answer Button Title") : QString();
}
