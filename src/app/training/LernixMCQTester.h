#pragma once

#include "model/media/GMMediaReference.h"
#include "training/LernixTester.h"

#include <QList>
#include <QMap>
#include <QString>

// One choice of a multiple-choice entry: a side of a word as stored (with its markup), or in a
// picture test the word's picture and movie, and the word whose recorded sound of that side
// goes with it. Two texts are the same when their stored texts are, two pictures when they
// are the same picture and movie files; the grid never shows the same choice twice.
struct LernixMCQAnswer
{
    QString text;
    GMWord *soundWord = nullptr;
    qint64 soundPart = 0;
    // The word whose picture or movie is the choice; none for a text.
    GMWord *mediaWord = nullptr;
    GMMediaReference media;

    bool isMedia() const { return mediaWord != nullptr; }
    bool operator==(const LernixMCQAnswer &other) const
    {
        if (isMedia() != other.isMedia())
            return false;
        return isMedia() ? media == other.media : text == other.text;
    }
};

// A multiple-choice test: the user picks the answer among distractors taken from the other
// words' answers, those of the same label first. Scoring, retries and the queue are the base's;
// the picked choice decides right or wrong. Main thread.
class LernixMCQTester : public LernixTester
{
public:
    using LernixTester::LernixTester;

    // The words whose answers may be offered; before the start.
    void setAnswerWords(const QList<GMWord *> &words, GMPreset *preset);
    bool beginTest(const QList<GMWord *> &words, GMPreset *preset) override;
    void resumeTest(GMPreset *preset) override;
    LernixEntry chooseRandomWord() override;
    void verify(std::optional<bool> verdict = std::nullopt) override;
    void giveAnswer(bool hint = false) override;
    bool isAnswerCorrect() override { return m_selected >= 0 && m_selected == m_solution; }
    bool isAnswerFullyCorrect() const override { return true; }
    bool canGiveAnswer() const override { return LernixTester::canGiveAnswer() && !m_delayingChoices; }
    bool canGiveHint() const override { return false; }
    QString verifyTitle() const override;
    QList<GMWordProtocol *> allWordsForNotes() const override;

    // The pools of distinct answers of each side.
    const QList<LernixMCQAnswer> &sources() const { return m_sources; }
    const QList<LernixMCQAnswer> &targets() const { return m_targets; }
    const QList<LernixMCQAnswer> &possibleAnswers() const;
    qsizetype numberOfChoices() const;
    qsizetype maxNumberOfChoices() const;
    int columns() const { return m_columns; }
    // The rows the grid needs for the most choices an entry of this test gets.
    int rows() const;
    // The user-defaults key of the grid's row height: "Image MCQ Line Height" in a picture
    // test, else "MCQ Line Height".
    QString lineHeightKey() const;

    // The choices of the current entry in the order shown, and which of them is right.
    const QList<LernixMCQAnswer> &choices() const { return m_choices; }
    qsizetype solutionIndex() const { return m_solution; }
    bool isShowingSolution() const { return m_showingSolution; }
    // The user's pick; -1 for none. Refused while no answer may be given.
    qsizetype selectedIndex() const { return m_selected; }
    bool selectChoice(qsizetype index);
    // Hidden until the first verify press when the preset delays them.
    bool isDelayingChoices() const { return m_delayingChoices; }

protected:
    bool shouldPlayAudioForFullAnswer() const override { return false; }
    bool waitForAnswerBeforeTimerElapse() const override { return false; }

private:
    LernixMCQAnswer answerOfSide(const GMWordProtocol *entry, qint64 part) const;
    void readChoiceOptions(GMPreset *preset);

    QList<GMWord *> m_answerWords;
    QList<LernixMCQAnswer> m_sources;
    QList<LernixMCQAnswer> m_targets;
    QMap<qint64, QList<LernixMCQAnswer>> m_labeledSources;
    QMap<qint64, QList<LernixMCQAnswer>> m_labeledTargets;
    QList<LernixMCQAnswer> m_choices;
    qint64 m_numberOfChoices = 0;
    qsizetype m_solution = -1;
    qsizetype m_selected = -1;
    int m_columns = 1;
    bool m_delayedChoices = false;
    bool m_delayingChoices = false;
    bool m_showingSolution = false;
    // Fixed with the pools: a resume under another preset must not mix pictures and texts.
    bool m_pictureAnswers = false;
};
