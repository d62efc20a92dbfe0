#include "training/LernixMCQTester.h"

#include "foundation/values/ArrayFunctions.h"
#include "model/GMWord.h"
#include "model/GMWordProtocol.h"
#include "model/preset/GMPreset.h"

#include <algorithm>
#include <cmath>

namespace {

void addDistinctAnswer(QList<LernixMCQAnswer> &list, const LernixMCQAnswer &answer)
{
    if (!list.contains(answer))
        list.append(answer);
}

} // namespace

LernixMCQAnswer LernixMCQTester::answerOfSide(const GMWordProtocol *entry, qint64 part) const
{
    LernixMCQAnswer answer;
    answer.soundWord = entry->gmWord();
    answer.soundPart = part;
    // In a picture test both sides of a word with a picture or movie are that picture.
    GMWord *word = entry->gmWord();
    if (m_pictureAnswers && word && (word->hasImage() || word->hasMovie())) {
        answer.mediaWord = word;
        answer.media = GMMediaReference(word->imageFile(), word->movieFile());
        return answer;
    }
    answer.text = part == 1 ? entry->sourceWord() : entry->targetWord();
    return answer;
}

void LernixMCQTester::setAnswerWords(const QList<GMWord *> &words, GMPreset *preset)
{
    m_pictureAnswers = preset && preset->isImageMCQ();
    m_answerWords = words;
    m_sources.clear();
    m_targets.clear();
    m_labeledSources.clear();
    m_labeledTargets.clear();
    for (GMWord *word : words) {
        // An unset label reads as 0, so such a word groups with the words of label 0.
        const qint64 label = word->label();
        const LernixMCQAnswer source = answerOfSide(word, 1);
        const LernixMCQAnswer target = answerOfSide(word, 2);
        // A side without text is no answer to offer: it would show as a blank choice.
        if (source.isMedia() || !source.text.isEmpty()) {
            addDistinctAnswer(m_sources, source);
            addDistinctAnswer(m_labeledSources[label], source);
        }
        if (target.isMedia() || !target.text.isEmpty()) {
            addDistinctAnswer(m_targets, target);
            addDistinctAnswer(m_labeledTargets[label], target);
        }
    }
}

void LernixMCQTester::readChoiceOptions(GMPreset *preset)
{
    m_numberOfChoices = preset->testMCQNumber();
    m_delayedChoices = preset->isDelayedMCQ();
}

bool LernixMCQTester::beginTest(const QList<GMWord *> &words, GMPreset *preset)
{
    readChoiceOptions(preset);
    // Without answer words of its own the test offers the answers of the words it asks; the
    // columns below count those pools.
    if (m_answerWords.isEmpty())
        setAnswerWords(words, preset);
    m_columns = 1;
    if (preset->isImageMCQ()) {
        m_preset = preset;
        m_requestedDirection = preset->testDirection();
        const qsizetype most = maxNumberOfChoices();
        m_columns = most < 5 ? 2 : most < 10 ? 3 : 4;
    }
    m_delayingChoices = m_delayedChoices;
    return LernixTester::beginTest(words, preset);
}

void LernixMCQTester::resumeTest(GMPreset *preset)
{
    readChoiceOptions(preset);
    LernixTester::resumeTest(preset);
}

const QList<LernixMCQAnswer> &LernixMCQTester::possibleAnswers() const
{
    return currentDirection() == 0 ? m_targets : m_sources;
}

qsizetype LernixMCQTester::numberOfChoices() const
{
    return std::min<qsizetype>(std::max<qint64>(0, m_numberOfChoices), possibleAnswers().size());
}

qsizetype LernixMCQTester::maxNumberOfChoices() const
{
    qsizetype pool = std::max(m_sources.size(), m_targets.size());
    if (m_requestedDirection == GMTestDirection::SourceToTarget)
        pool = m_targets.size();
    else if (m_requestedDirection == GMTestDirection::TargetToSource)
        pool = m_sources.size();
    return std::min<qsizetype>(std::max<qint64>(0, m_numberOfChoices), pool);
}

int LernixMCQTester::rows() const
{
    return int(std::ceil(float(maxNumberOfChoices()) / float(std::max(1, m_columns))));
}

QString LernixMCQTester::lineHeightKey() const
{
    return m_pictureAnswers ? QStringLiteral("Image MCQ Line Height") : QStringLiteral("MCQ Line Height");
}

LernixEntry LernixMCQTester::chooseRandomWord()
{
    LernixEntry entry = LernixTester::chooseRandomWord();
    // The base set the direction of this entry; the current entry is not yet this one.
    const qint64 direction = entry->respondsToDirection() ? entry->direction() : m_direction;
    const QList<LernixMCQAnswer> &pool = direction == 0 ? m_targets : m_sources;
    const qsizetype wanted = std::min<qsizetype>(std::max<qint64>(0, m_numberOfChoices), pool.size());

    QList<LernixMCQAnswer> list{answerOfSide(entry, direction == 0 ? 2 : 1)};
    const auto &groups = direction == 0 ? m_labeledTargets : m_labeledSources;
    for (const LernixMCQAnswer &answer : shuffledArray(groups.value(entry->label()))) {
        if (list.size() >= wanted)
            break;
        addDistinctAnswer(list, answer);
    }
    // A walk of the shuffled pool rather than random draws until full: it ends however the
    // pool and the right answer stand, and it offers no answer twice.
    if (list.size() < wanted) {
        for (const LernixMCQAnswer &answer : shuffledArray(pool)) {
            if (list.size() >= wanted)
                break;
            addDistinctAnswer(list, answer);
        }
    }
    const LernixMCQAnswer solution = list.first();
    m_choices = shuffledArray(list);
    m_solution = m_choices.indexOf(solution);
    m_selected = -1;
    m_showingSolution = false;
    m_delayingChoices = m_delayedChoices;
    return entry;
}

bool LernixMCQTester::selectChoice(qsizetype index)
{
    if (index < -1 || index >= m_choices.size() || !canGiveAnswer())
        return false;
    m_selected = index;
    changed();
    return true;
}

void LernixMCQTester::verify(std::optional<bool> verdict)
{
    if (!m_delayingChoices) {
        LernixTester::verify(verdict);
        return;
    }
    if (ignoreRebound() || isRunEnded() || !currentEntry())
        return;
    m_delayingChoices = false;
    m_hidingQuestionText = false;
    changed();
}

void LernixMCQTester::giveAnswer(bool hint)
{
    Q_UNUSED(hint)
    if (!currentEntry() || isRunEnded())
        return;
    m_showingSolution = true;
    LernixTester::giveAnswer(false);
}

QString LernixMCQTester::verifyTitle() const
{
    return m_delayingChoices ? QStringLiteral("Show Answers Button Title") : LernixTester::verifyTitle();
}

QList<GMWordProtocol *> LernixMCQTester::allWordsForNotes() const
{
    QList<GMWordProtocol *> words;
    for (GMWord *word : m_answerWords)
        words.append(word);
    return words;
}
