#pragma once

#include "training/LernixTester.h"

// A self-graded card test: nothing is typed. The card shows its question with the answer
// hidden; verify turns it over and the user says whether they knew it. The verdict is scored
// as the base scores a shown answer, with one try, so not knowing it counts one wrong answer.
class GMLearningCardTester : public LernixTester
{
public:
    using LernixTester::LernixTester;

    bool beginTest(const QList<GMWord *> &words, GMPreset *preset) override;
    void resumeTest(GMPreset *preset) override;
    LernixEntry chooseRandomWord() override;
    void verify(std::optional<bool> verdict = std::nullopt) override;
    void didKnowIt() { verify(true); }
    void didNotKnowIt() { verify(false); }
    void giveAnswer(bool hint = false) override;
    bool isAnswerCorrect() override { return m_didKnow; }
    bool canGiveAnswer() const override { return LernixTester::canGiveAnswer() && !m_delayingChoices; }
    bool canGiveHint() const override { return false; }
    QString verifyTitle() const override;
    QString giveAnswerTitle() const { return QStringLiteral("Give Answer Button Title"); }

    // The answer side is hidden until the card is turned over.
    bool isAnswerHidden() const { return m_delayingChoices; }
    // The answer area of a turned card.
    QString cardAnswer() const { return m_delayingChoices ? QString() : answer(); }

protected:
    qint64 maxRetryCountForPreset(const GMPreset *preset) const override;

private:
    void hideCardAnswer();

    bool m_delayingChoices = false;
    bool m_didKnow = false;
};
