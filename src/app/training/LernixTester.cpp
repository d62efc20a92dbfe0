/*
 * Runs a vocabulary test as a state machine over a queue of entries. beginTest() fills and orders
 * the queue, applyRandomWord() presents an entry, and a call of verify() moves it one step: reveal
 * the question, judge the typed text, confirm a shown answer or go on. The queue holds bare
 * pointers; proxies made for a direction or a synonym stay alive in m_ownedEntries. Misses are
 * kept by level in m_repetitions, while m_history sorts the entries for the record that
 * historyCommit() writes.
 */
#include "training/LernixTester.h"

#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/ArrayFunctions.h"
#include "foundation/values/GMRandom.h"
#include "model/GMData.h"
#include "model/GMDirectedWord.h"
#include "model/GMLanguage.h"
#include "model/GMSettings.h"
#include "model/GMSynonymWord.h"
#include "model/GMWord.h"
#include "model/WordDifficultyFunctions.h"
#include "model/history/GMHistory.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"
#include "text/AnswerTextFunctions.h"
#include "text/WordMarkupFunctions.h"
#include "training/LernixTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kTestSynonymsSeparately = QStringLiteral("testSynonymsSeparately");
const QString kLearnedConsecutiveRepetitions = QStringLiteral("learnedConsecutiveRepetitions");
const QString kLearnedDistractInterval = QStringLiteral("learnedDistractInterval");

// Seconds within which a second press counts as a bounce of the first; see ignoreRebound().
constexpr double kReboundInterval = 0.2;

// The stored word behind an entry; proxies pass counting on to it.
GMWord *wordOf(LernixEntry entry)
{
    return entry ? entry->gmWord() : nullptr;
}

// One wrong try taken back; the right answer that always follows recomputes the difficulty.
// A try at the counter's limit added nothing, so nothing is taken below the presented count.
void decrementWrong(LernixEntry entry, qint64 wrongWhenPresented)
{
    if (GMWord *word = wordOf(entry); word && word->wrong() > wrongWhenPresented)
        word->setWrong(word->wrong() - 1);
}

// A test's counting and its history entry are no edit of the user's: Undo in the document must
// not take back a test, nor a test's counts with an edit made just before or after it.
GMUndoRegistrationPause scoring(GMData *document)
{
    GMManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
    return GMUndoRegistrationPause(context ? context->undoManager() : nullptr);
}

// An index outside the queue means its end: 12 in a queue of 5 gives 5, which appends.
qint64 insertionIndex(qint64 index, qsizetype count)
{
    return index >= 0 && index < count ? index : count;
}

} // namespace

LernixTesterDelegate::~LernixTesterDelegate() = default;

LernixTester::LernixTester(GMData *document)
    : m_document(document), m_settings(LernixTesterSettings::fromDocument(document)), m_comparator(m_settings)
{
    if (GMSettings *settings = document ? document->settings() : nullptr) {
        m_learnedConsecutiveRepetitions = settings->integerForKey(kLearnedConsecutiveRepetitions);
        m_learnedDistractInterval = settings->integerForKey(kLearnedDistractInterval);
    }
}

LernixTester::~LernixTester() = default;

// Start and resume

bool LernixTester::beginTest(const QList<GMWord *> &words, GMPreset *preset)
{
    // The preset must not be null. Mode, direction and shuffling are read before setWords(), which
    // builds the queue from them, and the display options before restartTest(), which already
    // presents the first entry. Returns false, with nothing presented, when no entry is left to
    // ask.
    m_preset = preset;
    m_historyStart = GMClock::now();
    for (QSet<LernixEntry> &bucket : m_history)
        bucket.clear();
    m_indexOfLastWord = -1;
    m_requestedDirection = preset->testDirection();
    m_directionProbability = float(preset->testDirectionProbability());
    m_dontShuffleWords = preset->isDontShuffleWords();
    m_mode = preset->testKind();
    // Both directions at once would double a queue that never empties.
    if (m_mode == GMTestKind::Continuous && m_requestedDirection == GMTestDirection::Both) {
        m_requestedDirection = GMTestDirection::Random;
        m_directionProbability = 0.5f;
    }
    m_maxRetryCount = maxRetryCountForPreset(preset);
    readDisplayOptions(preset);
    updateDirection();
    setWords(words);
    // Each direction compares in the language of its answers.
    if (m_document) {
        m_comparator.setLanguageSettings(static_cast<const GMLanguage *>(m_document->targetLanguageObject()),
                                         0);
        m_comparator.setLanguageSettings(static_cast<const GMLanguage *>(m_document->sourceLanguageObject()),
                                         1);
    }
    if (preset->timer() > GMTimerMode::Off) {
        m_timer = std::make_unique<LernixTimer>();
        if (preset->timer() == GMTimerMode::CountDown)
            m_timer->setRemainingTime(double(preset->timerDuration()));
        // The lambda holds a bare pointer to the tester. The connection ends with the timer, which
        // the tester owns.
        QObject::connect(m_timer.get(), &LernixTimer::remainingTimeDidElapse, [this] { timerDidElapse(); });
    }
    if (m_wordsArray.isEmpty())
        return false;
    restartTest();
    resumeTest(preset);
    return true;
}

qint64 LernixTester::maxRetryCountForPreset(const GMPreset *preset) const
{
    // Zero or fewer would never show the answer by itself and score nothing on a give-up.
    return std::max<qint64>(1, preset->numberOfRetries());
}

// Rereads only what affects the display. Mode, direction and the number of tries stay as
// beginTest() took them, because the queue and the counts depend on them.
void LernixTester::resumeTest(GMPreset *preset)
{
    readDisplayOptions(preset);
    if (m_timer)
        m_timer->start();
    changed();
}

void LernixTester::readDisplayOptions(GMPreset *preset)
{
    m_lateComments = preset->lateComments();
    m_displayLabels = preset->displayLabels();
    m_autoPlayMedia = preset->isAutoPlayMedia();
    m_mediaHideQuestion = preset->mediaHideQuestion();
    // Pictures are the answers of a picture multiple choice; no other test has them.
    m_imageMCQ = preset->isImageMCQ() && preset->trainingType() == GMTrainingType::MultipleChoice;
    m_colorWindowWithLabel = preset->isColorWindowWithLabel();
    m_displayLabelText = preset->isDisplayLabelText();
    m_showBacktranslation = preset->isShowBacktranslation();
}

void LernixTester::restartTest()
{
    m_result.reset();
    m_wrongWords.clear();
    m_correctlyAnswered.clear();
    // Taken while the queue is still whole: applyRandomWord() below removes the first entry from
    // it, and makeResult() subtracts from this total.
    m_testWordMax = m_wordsArray.size();
    m_testWordCurrent = 0;
    m_indexOfLastWord = -1;
    m_runEnded = false;
    setDisplayCorrectAnswer(false);
    hideAnswer();
    applyRandomWord();
}

// The guard lets the delegate hear of the end once per run, whichever path gets here first. The
// timer is only paused, so that repeatWrongWords() can start it again; terminateTest() stops it.
void LernixTester::testEnded()
{
    if (m_runEnded)
        return;
    m_runEnded = true;
    if (m_timer)
        m_timer->pause();
    if (m_delegate) {
        m_delegate->testerUpdateBackground(1024);
        m_delegate->testerDidEndRun();
    }
}

void LernixTester::finishTest()
{
    if (m_runEnded)
        return;
    // In a Normal test the rest of the queue becomes untested. The entry on show joins the wrong
    // ones if its answer was given away, and the untested ones if it was still being asked; in a
    // late phase it has already been counted as right and goes to neither. With 3 entries queued
    // and a fourth being asked, 4 are untested.
    if (m_mode == GMTestKind::Normal) {
        m_untestedWords = m_wordsArray;
        m_wordsArray.clear();
        m_hasUntestedWords = true;
        if (m_currentWord) {
            if (m_showingCorrectAnswer)
                m_wrongWords.append(m_currentWord);
            else if (!m_showingFullAnswer && !m_showingLateComment)
                m_untestedWords.append(m_currentWord);
        }
    } else if (m_showingCorrectAnswer && m_currentWord) {
        // An entry whose answer is on show counts as one more miss in the other modes. It moves up
        // a repetition level here, because no verify() will follow to do it.
        qint64 level = 0;
        indexForRepetition(m_currentWord, &level);
        historySetRepetition(level, m_currentWord);
    }
    testEnded();
}

void LernixTester::terminateTest(bool finished)
{
    // The commit comes before the flag is set, since historyCommit() acts on the flag and clears
    // it. Set afterwards, it makes the next commit replace the record just written, so a test that
    // is paused and continued leaves one record and not two.
    historyCommit();
    if (m_timer)
        m_timer->stop();
    if (!finished)
        m_replaceLastHistory = true;
}

void LernixTester::timerDidElapse()
{
    // While the user is still answering, the elapsed time is only noted; verify() reports it after
    // the next step.
    if (waitForAnswerBeforeTimerElapse() && canGiveAnswer() && !m_runEnded) {
        m_timerDidElapse = true;
        return;
    }
    if (m_delegate)
        m_delegate->testerTimerDidElapse();
}

void LernixTester::addTimerMinute()
{
    if (m_timer)
        m_timer->addRemainingTime(60.0);
}

// Queue

void LernixTester::setWords(const QList<GMWord *> &words)
{
    // The untouched words are kept for the search for notes, which needs whole stored words and
    // not the directed or split entries.
    m_allWords = words;
    m_wordsArray.clear();
    if (m_requestedDirection == GMTestDirection::Both) {
        for (GMWord *word : words) {
            for (qint64 direction : {0, 1}) {
                auto directed = GMDirectedWord::directedWordWithWord(word, direction);
                // The bare pointer is taken before the move, which leaves the shared pointer
                // empty. The same order holds for the synonym proxies below.
                m_wordsArray.append(directed.get());
                m_ownedEntries.append(std::move(directed));
            }
        }
    } else {
        for (GMWord *word : words)
            m_wordsArray.append(word);
    }

    LernixTesterSettings settings = m_settings;
    const bool split = m_settings.useSynonymSeparator && m_document && m_document->settings() &&
                       m_document->settings()->boolForKey(kTestSynonymsSeparately);
    // Splits the side that is asked, so a source side with three synonyms becomes three entries
    // that replace the original. An entry whose side holds one synonym stays whole.
    if (split) {
        QList<LernixEntry> collected;
        // Runs backwards so that removeAt() does not shift the entries still to be visited. The
        // proxies are collected apart and appended after the loop, or they would be visited as
        // well.
        for (qsizetype i = m_wordsArray.size() - 1; i >= 0; --i) {
            LernixEntry entry = m_wordsArray.at(i);
            qint64 direction = GMCodeValue(m_requestedDirection);
            if (m_requestedDirection == GMTestDirection::Both)
                direction = entry->respondsToDirection() ? entry->direction() : 0;
            // Without a fixed direction it is not known which side will be asked, so the entry is
            // left whole.
            if (direction != 0 && direction != 1)
                continue;
            const QString side = direction == 0 ? entry->sourceWord() : entry->targetWord();
            const QStringList synonyms = synonymsWithSettings(side, settings);
            if (synonyms.size() <= 1)
                continue;
            // A directed entry belongs to m_ownedEntries, so its proxy is made from the shared
            // pointer; a stored word is not owned here and is passed bare.
            std::shared_ptr<GMWordProtocol> kept;
            for (const auto &owned : std::as_const(m_ownedEntries)) {
                if (owned.get() == entry)
                    kept = owned;
            }
            for (const QString &synonym : synonyms) {
                auto proxy =
                    kept ? std::make_shared<GMSynonymWord>(kept) : std::make_shared<GMSynonymWord>(entry);
                if (direction == 0)
                    proxy->setSourceWord(synonym);
                else
                    proxy->setTargetWord(synonym);
                collected.append(proxy.get());
                m_ownedEntries.append(std::move(proxy));
            }
            m_wordsArray.removeAt(i);
        }
        m_wordsArray.append(collected);
    }
    // After the split, so that the result and a repetition see the entries that were asked.
    m_testedWords = m_wordsArray;
    shuffleWords();
}

void LernixTester::shuffleWords()
{
    if (m_dontShuffleWords) {
        // Stable, so entries with the same number keep their order: with both directions, the two
        // entries of a word stay side by side, direction 0 first.
        std::stable_sort(m_wordsArray.begin(), m_wordsArray.end(), [](LernixEntry a, LernixEntry b) {
            return a->value(QStringLiteral("number")).toLongLong() <
                   b->value(QStringLiteral("number")).toLongLong();
        });
        return;
    }
    m_wordsArray = shuffledArray(m_wordsArray);
    // One pass to keep a word from being asked twice in a row; a pair may remain.
    const qsizetype count = m_wordsArray.size();
    // A repeat is swapped with its successor: A A B becomes A B A. At the end there is no
    // successor, so the entry before the last changes places with the first: B C A A becomes A C B
    // A. With only two entries that swap changes nothing.
    for (qsizetype i = 1; i < count; ++i) {
        if (wordOf(m_wordsArray.at(i)) != wordOf(m_wordsArray.at(i - 1)))
            continue;
        if (i + 1 < count)
            m_wordsArray.swapItemsAt(i, i + 1);
        else
            m_wordsArray.swapItemsAt(count - 2, 0);
    }
}

// Random draws anew for each entry. The probability is that of direction 1: with 0.5, the draws 0
// to 49 out of 0 to 99 give 1 and the others 0. With Both, the value set here is only a
// placeholder until the chosen entry supplies its own direction.
void LernixTester::updateDirection()
{
    m_direction = GMCodeValue(m_requestedDirection);
    if (m_requestedDirection == GMTestDirection::Random) {
        const int r = GMRandom::next() % 100;
        m_direction = m_directionProbability * 100.0f > float(r) ? 1 : 0;
    }
}

qint64 LernixTester::currentDirection() const
{
    if (m_requestedDirection == GMTestDirection::Both && m_currentWord &&
        m_currentWord->respondsToDirection())
        return m_currentWord->direction();
    return m_direction;
}

float LernixTester::difficulty() const
{
    return m_preset ? float(m_preset->testDifficulty()) : 0.0f;
}

// The difficulty lives in the preset, not in the tester. The next draw uses the new value, because
// prepareTestProbabilities() reads it again each time.
void LernixTester::setDifficulty(float difficulty)
{
    if (m_preset)
        m_preset->setTestDifficulty(double(difficulty));
}

// Must run before testProbabilityForWordAtIndex(), which uses the three values set here. The range
// covers the entries now in the queue and is taken afresh at each draw, because answers change the
// difficulties.
void LernixTester::prepareTestProbabilities()
{
    float dmin = 0;
    float dmax = 0;
    for (qsizetype i = 0; i < m_wordsArray.size(); ++i) {
        const GMWord *word = wordOf(m_wordsArray.at(i));
        const float d = word ? word->difficulty() : 0.0f;
        if (i == 0 || d < dmin)
            dmin = d;
        if (i == 0 || d > dmax)
            dmax = d;
    }
    m_difficultyMin = dmin;
    m_difficultyMax = dmax;
    // The last factor is ln 2, which turns the later exp() into a power of two. With a test
    // difficulty of 1.5 the hardest word weighs 2^3 = 8; with 0 the factor is 0, so the entries
    // weigh 1 each and the draw is even.
    m_difficultyFactor = 2.0f * difficulty() * float(0.6931471805599453);
}

float LernixTester::testProbabilityForWordAtIndex(qsizetype index) const
{
    const GMWord *word = wordOf(m_wordsArray.at(index));
    const float d = word ? word->difficulty() : 0.0f;
    // On the gauge's scale, so the hardest word weighs exactly 2^(2 x test difficulty).
    return float(
        std::exp(double(m_difficultyFactor * GMRelativeDifficulty(d, m_difficultyMin, m_difficultyMax))));
}

// The queue must not be empty. Outside Continuous the first entry is taken, as shuffleWords() has
// already settled the order. Continuous draws by weight and leaves out the entry asked last,
// unless it is the only one.
LernixEntry LernixTester::chooseRandomWord()
{
    const qsizetype count = m_wordsArray.size();
    qsizetype chosen = 0;
    if (m_mode == GMTestKind::Continuous && count > 1) {
        prepareTestProbabilities();
        float sum = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (i != m_indexOfLastWord)
                sum += testProbabilityForWordAtIndex(i);
        }
        // Scales the draw to the sum of the weights, then the loop subtracts weight after weight
        // until nothing is left. With weights 1, 4 and 3 and the second entry asked last, the sum
        // is 4; a draw of 2.5 leaves 1.5 after the first entry and falls below zero at the third,
        // which is chosen.
        float r = float(GMRandom::next()) * float(1.0 / 2147483648.0) * sum;
        qsizetype lastEligible = -1;
        chosen = -1;
        for (qsizetype i = 0; i < count; ++i) {
            if (i == m_indexOfLastWord)
                continue;
            lastEligible = i;
            r -= testProbabilityForWordAtIndex(i);
            if (r <= 0) {
                chosen = i;
                break;
            }
        }
        // Rounding may leave a little over: the last eligible entry takes it.
        if (chosen < 0)
            chosen = lastEligible;
    }
    m_indexOfLastWord = chosen;
    LernixEntry entry = m_wordsArray.at(chosen);
    if (entry->respondsToDirection())
        m_direction = entry->direction();
    return entry;
}

// False means that the queue was empty; m_currentWord then still points to the previous entry, and
// verify() ends the run.
bool LernixTester::applyRandomWord()
{
    updateDirection();
    if (m_wordsArray.isEmpty())
        return false;
    LernixEntry entry = chooseRandomWord();
    m_currentWord = entry;
    // The entry leaves the queue when it is presented, so one that must come again has to be put
    // back by verify() or wordWasAnsweredCorrectly(). In Continuous it stays, which keeps
    // m_indexOfLastWord pointing at it.
    if (m_mode != GMTestKind::Continuous)
        m_wordsArray.removeOne(entry);
    // Only after m_currentWord is set, since currentDirection() may ask the entry for its
    // direction.
    m_comparator.setDirection(currentDirection());
    m_hidingQuestionText = false;
    m_showingQuestionMedia = true;
    const GMWord *word = wordOf(entry);
    const bool hasMedia = word && (word->hasImage() || word->hasMovie());
    if (hasMedia && m_mediaHideQuestion == qint64(LernixMediaDisplay::MediaOnRequest))
        m_showingQuestionMedia = false;
    else
        displayQuestionMedia();
    m_answerText.clear();
    m_wrongRetry = 0;
    // The count before any try at this presentation. If the user later declares the shown answer
    // right, decrementWrong() does not go below it.
    m_wrongWhenPresented = word ? word->wrong() : 0;
    m_testWordCurrent += 1;
    if (m_delegate) {
        m_delegate->testerUpdateBackground(2054);
        m_delegate->testerDidPresentEntry();
    }
    return true;
}

void LernixTester::displayQuestionMedia()
{
    m_showingQuestionMedia = true;
    if (m_mediaHideQuestion == qint64(LernixMediaDisplay::NoQuestionMedia))
        return;
    // The text is hidden only if there is something to hear or see in its place; otherwise the
    // user would face an empty question.
    const GMWord *word = wordOf(m_currentWord);
    if (!word || (!canPlayQuestionAudio() && !word->hasImage() && !word->hasMovie()))
        return;
    m_hidingQuestionText = m_mediaHideQuestion == qint64(LernixMediaDisplay::QuestionTextOnRequest);
    if (m_autoPlayMedia && m_delegate)
        m_delegate->testerPlayQuestionAudio();
}

// The level is the number of misses so far: 0 for none, k + 1 for an entry in set k. An entry is
// in at most one set.
qint64 LernixTester::peekRepetitionOfWord(LernixEntry entry) const
{
    for (qsizetype k = 0; k < m_repetitions.size(); ++k) {
        if (m_repetitions.at(k).contains(entry))
            return k + 1;
    }
    return 0;
}

// Moves the entry one level up and returns how many places further back it is to be asked again.
// The distance grows with the misses since the last right answer: with an interval of 5, a second
// miss gives 10 places, but only 5 if a right answer came between the two.
qint64 LernixTester::indexForRepetition(LernixEntry entry, qint64 *level)
{
    const qint64 k = peekRepetitionOfWord(entry);
    if (k > 0)
        m_repetitions[k - 1].remove(entry);
    // One new set is enough, because a level found above is at most the number of sets there are.
    if (m_repetitions.size() <= k)
        m_repetitions.append(QSet<LernixEntry>());
    m_repetitions[k].insert(entry);
    if (level)
        *level = k + 1;
    return qint64(qint32(m_learnedDistractInterval) * qint32(k + 1 - repetitionOffsetOfLearnedWord(entry)));
}

// The level the entry had at its last right answer, or 0 if it has had none. Misses up to then no
// longer lengthen the distance.
qint64 LernixTester::repetitionOffsetOfLearnedWord(LernixEntry entry) const
{
    const auto it = m_learnedWords.constFind(entry);
    return it == m_learnedWords.constEnd() ? 0 : it->repetitionOffset;
}

// Empty both for an entry without a right answer and for one whose series was broken by a miss.
std::optional<qint64> LernixTester::consecutiveCorrectAnswers(LernixEntry entry) const
{
    const auto it = m_learnedWords.constFind(entry);
    return it == m_learnedWords.constEnd() ? std::nullopt : it->consecutiveCorrectAnswers;
}

QString LernixTester::progressTitle() const
{
    return QStringLiteral("%1 / %2").arg(m_testWordCurrent).arg(m_testWordMax);
}

// Checking

LernixTester::Phase LernixTester::phase() const
{
    // The order decides when several flags are set, and verify() tests them in the same order. A
    // question not yet revealed comes first, so nothing can be answered or confirmed before it is
    // seen.
    if (!m_showingQuestionMedia)
        return Phase::MediaOnRequest;
    if (m_hidingQuestionText)
        return Phase::TextOnRequest;
    if (m_showingCorrectAnswer)
        return Phase::CorrectAnswerShown;
    if (m_showingLateComment || m_showingFullAnswer)
        return Phase::Late;
    return Phase::Answering;
}

// True exactly when phase() is Answering.
bool LernixTester::canGiveAnswer() const
{
    return m_showingQuestionMedia && !m_hidingQuestionText && !m_showingLateComment && !m_showingFullAnswer &&
           !m_showingCorrectAnswer;
}

QString LernixTester::verifyTitle() const
{
    switch (phase()) {
    case Phase::MediaOnRequest:
    case Phase::TextOnRequest:
        return QStringLiteral("Show Question Button Title");
    case Phase::Answering:
        return QStringLiteral("Verify Button Title");
    case Phase::Late:
    case Phase::CorrectAnswerShown:
        break;
    }
    return QStringLiteral("Confirm Button Title");
}

bool LernixTester::ignoreRebound()
{
    // Shared by all testers. An ignored press moves the mark too, so of presses at 0, 0.15 and 0.3
    // seconds only the first counts. The start value lies so far back that the first press is
    // never taken for a rebound.
    static double previous = -1.0e300;
    const double now = GMClock::timeIntervalSinceReferenceDate();
    // A clock set back is no rebound: the press would be lost.
    const bool rebound = now >= previous && now - previous < kReboundInterval;
    previous = now;
    return rebound;
}

// Takes one step, chosen by the phase. An unrevealed question is revealed; a shown answer is
// scored by the verdict, where no verdict counts as wrong; a typed answer is compared; a late
// phase is left for the next entry. Scoring happens before the late phase starts, so confirming
// that phase counts nothing a second time.
void LernixTester::verify(std::optional<bool> verdict)
{
    if (ignoreRebound() || m_runEnded || !m_currentWord)
        return;
    const auto pause = scoring(m_document);
    // An equivalent answer belongs to the try that found it; left over, it would stand in front of
    // the next answer that correctAnswer() builds.
    m_equivalentAnswer.clear();
    // Kept because applyRandomWord() may replace m_currentWord before the history is written
    // below.
    LernixEntry entry = m_currentWord;
    qint64 level = peekRepetitionOfWord(entry);

    if (!m_showingQuestionMedia) {
        displayQuestionMedia();
        if (m_delegate)
            m_delegate->testerUpdateBackground(2);
    } else if (m_hidingQuestionText) {
        m_hidingQuestionText = false;
        if (m_delegate)
            m_delegate->testerUpdateBackground(2);
    } else if (m_showingCorrectAnswer) {
        if (verdict.value_or(false)) {
            // The user declares the answer right after all, so one wrong try is taken back before
            // the right one is counted.
            if (m_wrongRetry > 0)
                decrementWrong(entry, m_wrongWhenPresented);
            wordWasAnsweredCorrectly(entry);
        } else {
            level = 1;
            if (m_mode == GMTestKind::UntilLearned) {
                const qint64 distance = indexForRepetition(entry, &level);
                m_wordsArray.insert(insertionIndex(distance, m_wordsArray.size()), entry);
                // applyRandomWord() adds one for the next presentation. Taking one off here keeps
                // the progress from running past the total when an entry is asked again.
                m_testWordCurrent -= 1;
            } else if (m_mode == GMTestKind::Continuous) {
                indexForRepetition(entry, &level);
            } else {
                m_wrongWords.append(entry);
            }
            wordWasAnsweredWrongly(entry);
        }
        setDisplayCorrectAnswer(false);
        if (!applyRandomWord())
            testEnded();
    } else if (canGiveAnswer()) {
        if (isAnswerCorrect()) {
            if (m_delegate)
                m_delegate->testerUpdateBackground(4096);
            wordWasAnsweredCorrectly(entry);
            // displayAnswer() returns true when there is something left to look at. The entry then
            // stays until the next press, which takes the last branch.
            if (!displayAnswer() && !applyRandomWord())
                testEnded();
        } else {
            if (m_delegate) {
                m_delegate->testerUpdateBackground(8192);
                m_delegate->testerShake();
            }
            // Raises the level for the history only; m_repetitions changes when the shown answer
            // is rejected. A right answer at the next try files the entry at its former level
            // again.
            level += 1;
            if (GMWord *word = wordOf(entry))
                word->incrementWrong();
            m_wrongRetry += 1;
            // With the hint modifier held, giveAnswer() may extend the typed text instead of
            // showing the answer, and the entry stays open for more tries.
            if (m_wrongRetry >= m_maxRetryCount)
                giveAnswer(m_hintModifierHeld);
        }
    } else {
        hideAnswer();
        if (!applyRandomWord())
            testEnded();
    }
    historySetRepetition(level, entry);
    if (m_timerDidElapse) {
        m_timerDidElapse = false;
        // Still typing the same answer: the alert waits. A new entry has nothing typed yet,
        // and waiting for it too would let a test of right answers outrun its timer forever.
        if (m_currentWord == entry && waitForAnswerBeforeTimerElapse() && canGiveAnswer())
            m_timerDidElapse = true;
        else if (!m_runEnded && m_delegate)
            m_delegate->testerTimerDidElapse();
    }
    changed();
}

// Shows the answer but scores nothing: the verdict passed to the next verify() decides. A hint
// only replaces the typed text and leaves the phase as it is.
void LernixTester::giveAnswer(bool hint)
{
    if (!m_currentWord || m_runEnded)
        return;
    if (hint && canGiveHint()) {
        m_answerText = m_comparator.hintForAnswer(m_answerText, correctAnswer());
        changed();
        return;
    }
    showNoteForAnswer(m_answerText);
    setDisplayCorrectAnswer(true);
    changed();
}

QList<GMWordProtocol *> LernixTester::allWordsForNotes() const
{
    // With the full back translation, another meaning may be anywhere in the document.
    const QList<GMWord *> words =
        m_settings.fullBackTranslation && m_document ? m_document->allWords() : m_allWords;
    QList<GMWordProtocol *> candidates;
    candidates.reserve(words.size());
    for (GMWord *word : words)
        candidates.append(word);
    return candidates;
}

void LernixTester::showNoteForAnswer(const QString &typed)
{
    // A typed text that comes out empty in its generic form has nothing to look up.
    if (!m_showBacktranslation || typed.isEmpty() ||
        LernixAnswerComparator::genericAnswerString(typed).isEmpty())
        return;
    m_noteWords.setNotesForAnswer(typed, m_currentWord, allWordsForNotes(), m_comparator);
    if (!m_noteWords.noteWords().isEmpty() && m_delegate)
        m_delegate->testerShowNote();
}

void LernixTester::setDisplayCorrectAnswer(bool display)
{
    // Without a change nothing happens, so the audio plays once when the answer appears and not at
    // repeated calls.
    if (m_showingCorrectAnswer == display)
        return;
    m_showingCorrectAnswer = display;
    if (display && m_autoPlayMedia && canPlayAnswerAudio() && m_delegate)
        m_delegate->testerPlayAnswerAudio();
    if (m_delegate)
        m_delegate->testerUpdateBackground(4);
}

// The texts as the panel shows them: a word stored in bold or in colour is answered, and its
// answer shown, without the markers.
QString LernixTester::question() const
{
    if (!m_currentWord)
        return {};
    return GMPlainTextFromWordMarkup(currentDirection() == 1 ? m_currentWord->targetWord()
                                                             : m_currentWord->sourceWord());
}

QString LernixTester::answer() const
{
    if (!m_currentWord)
        return {};
    return GMPlainTextFromWordMarkup(currentDirection() == 1 ? m_currentWord->sourceWord()
                                                             : m_currentWord->targetWord());
}

QString LernixTester::correctAnswer() const
{
    // An accepted equivalent is put in front of the stored answer, joined by the synonym
    // separator, so that the user sees both.
    if (m_equivalentAnswer.isEmpty())
        return answer();
    return m_equivalentAnswer + m_settings.synonymSeparator + answer();
}

// More than a comparison: it also replaces the note words and may set m_equivalentAnswer. A text
// that does not match the entry's own answer is still right if the notes found for it hold a word
// with the same question. The question sides are compared as stored, markers included.
bool LernixTester::isAnswerCorrect()
{
    const QString typed = m_answerText;
    const QString expected = answer();
    if (m_comparator.isAnswer(typed, expected))
        return true;
    m_noteWords.setNotesForAnswer(typed, m_currentWord, allWordsForNotes(), m_comparator);
    const bool sourceFirst = currentDirection() == 0;
    const QString asked = sourceFirst ? m_currentWord->sourceWord() : m_currentWord->targetWord();
    for (const GMWord *note : m_noteWords.noteWords()) {
        if ((sourceFirst ? note->sourceWord() : note->targetWord()) == asked) {
            m_equivalentAnswer = typed;
            return true;
        }
    }
    return false;
}

// Stricter than isAnswerCorrect(): the whole stored answer must have been typed. If one of two
// synonyms was typed and accepted, this is false and the full answer is shown.
bool LernixTester::isAnswerFullyCorrect() const
{
    return LernixAnswerComparator::genericAnswerString(m_answerText) ==
           LernixAnswerComparator::genericAnswerString(answer());
}

namespace {

// Late modes 1, 3 and 4 hold back until the answer; 3 only for target-first questions, 4
// only for source-first ones.
bool appliesLate(qint64 mode, qint64 direction)
{
    return mode == GMCodeValue(GMLateComments::AfterAnswer) ||
           (mode == GMCodeValue(GMLateComments::WithSourceLanguage) && direction == 1) ||
           (mode == GMCodeValue(GMLateComments::WithTargetLanguage) && direction == 0);
}

} // namespace

bool LernixTester::displayAnswer()
{
    // Both are called before either result is tested, because each sets its own flag. Joined with
    // || in one condition, a late comment would keep the full answer from being shown.
    const bool comment = displayComment();
    const bool full = displayFullAnswer();
    if (!comment && !full)
        return false;
    if (m_delegate)
        m_delegate->testerUpdateBackground(4);
    return true;
}

bool LernixTester::displayComment()
{
    const qint64 direction = currentDirection();
    // The late labels follow the same codes as the late comments.
    const bool lateLabel = appliesLate(GMCodeValue(m_displayLabels), direction);
    // A label without a comment has no late phase either.
    if ((appliesLate(GMCodeValue(m_lateComments), direction) || lateLabel) &&
        !m_currentWord->comment().isEmpty()) {
        m_showingLateComment = true;
        return true;
    }
    return false;
}

// Starts a late phase if the typed text differs from the whole answer or if the answer's audio is
// to play.
bool LernixTester::displayFullAnswer()
{
    const bool audio = canPlayAnswerAudio() && m_autoPlayMedia && shouldPlayAudioForFullAnswer();
    if (isAnswerFullyCorrect() && !audio)
        return false;
    m_showingFullAnswer = true;
    if (audio && m_delegate)
        m_delegate->testerPlayAnswerAudio();
    // Replaces the typed text, so it must follow the comparison above, which reads it.
    m_answerText = correctAnswer();
    return true;
}

void LernixTester::hideAnswer()
{
    m_showingLateComment = false;
    m_showingFullAnswer = false;
}

bool LernixTester::canSpeakQuestion() const
{
    // The callback is optional; without one nothing can be spoken.
    return m_currentWord && m_canSpeak && m_canSpeak(questionAudioKey());
}

bool LernixTester::canSpeakAnswer() const
{
    return m_currentWord && m_canSpeak && m_canSpeak(answerAudioKey());
}

bool LernixTester::canPlayQuestionAudio() const
{
    const GMWord *word = wordOf(m_currentWord);
    // A recording stored with the word is enough; speech is asked for only when there is none.
    return (word && word->hasAudioForKey(questionAudioKey())) || canSpeakQuestion();
}

bool LernixTester::canPlayAnswerAudio() const
{
    const GMWord *word = wordOf(m_currentWord);
    return (word && word->hasAudioForKey(answerAudioKey())) || canSpeakAnswer();
}

bool LernixTester::hideComment() const
{
    if (m_lateComments == GMLateComments::NotShown)
        return true;
    // A late comment appears in the late phase, or earlier if the correct answer is given away.
    if (appliesLate(GMCodeValue(m_lateComments), currentDirection()))
        return !m_showingLateComment && !m_showingCorrectAnswer;
    return false;
}

bool LernixTester::shouldHideLabel() const
{
    const qint64 mode = GMCodeValue(m_displayLabels);
    if (mode == GMCodeValue(GMLateComments::NotShown))
        return true;
    if (appliesLate(mode, currentDirection()))
        return !m_showingLateComment && !m_showingCorrectAnswer;
    return false;
}

bool LernixTester::isQuestionTextHidden() const
{
    if (m_hidingQuestionText)
        return true;
    // The value 2 hides the text as long as the entry has audio or a picture. It sets no flag, so
    // phase() still allows an answer and no press is needed to reveal the text.
    if (m_mediaHideQuestion != 2 || !m_currentWord)
        return false;
    const GMWord *word = wordOf(m_currentWord);
    return canPlayQuestionAudio() || (word && (word->hasImage() || word->hasMovie()));
}

bool LernixTester::isFlagged() const
{
    return m_currentWord && m_currentWord->mark() > 0;
}

void LernixTester::setFlagged(bool flagged)
{
    if (GMWord *word = wordOf(m_currentWord))
        word->setMark(flagged ? 1 : 0);
    changed();
}

qint64 LernixTester::labelIndex() const
{
    return m_currentWord ? qint64(qint32(m_currentWord->label())) : 0;
}

void LernixTester::setLabelIndex(qint64 label)
{
    if (GMWord *word = wordOf(m_currentWord))
        word->setLabel(qint64(qint32(label)));
    changed();
}

void LernixTester::changed()
{
    if (m_delegate)
        m_delegate->testerDidChangeState();
}

// Counting

void LernixTester::wordWasAnsweredCorrectly(LernixEntry entry)
{
    // The entry left the queue when it was presented, so returning without putting it back means
    // that it is done. Only UntilLearned with more than one repetition asks for a series of right
    // answers.
    entry->incrementRight();
    m_correctlyAnswered.insert(entry);
    if (m_mode != GMTestKind::UntilLearned || m_learnedConsecutiveRepetitions <= 1)
        return;
    LearnedInfo &info = m_learnedWords[entry];
    // Stored so that the next miss is spaced as if it were the first again.
    info.repetitionOffset = peekRepetitionOfWord(entry);
    info.consecutiveCorrectAnswers = info.consecutiveCorrectAnswers.value_or(0) + 1;
    // The last entry of the queue is learned with one right answer: nothing is left to
    // distract from it.
    if (*info.consecutiveCorrectAnswers < m_learnedConsecutiveRepetitions && !m_wordsArray.isEmpty()) {
        // With an interval of 5 the entry comes back 5 to 9 places later, or at the end of a
        // shorter queue. The random part keeps entries learned together from returning in the same
        // order.
        const qint64 position = std::min<qint64>(
            qint64(qint32(m_learnedDistractInterval) + GMRandom::next() % 5), m_wordsArray.size());
        m_wordsArray.insert(insertionIndex(position, m_wordsArray.size()), entry);
        m_testWordCurrent -= 1;
    }
}

void LernixTester::wordWasAnsweredWrongly(LernixEntry entry)
{
    // Breaks the series but keeps the repetition offset, which indexForRepetition() still needs.
    if (m_mode == GMTestKind::UntilLearned) {
        auto it = m_learnedWords.find(entry);
        if (it != m_learnedWords.end())
            it->consecutiveCorrectAnswers.reset();
    }
    // A rejection counts the whole allowance of tries as wrong. All but the last are added at
    // once: a damaged or foreign preset may allow billions of tries.
    const qint64 remaining = m_maxRetryCount - m_wrongRetry;
    m_wrongRetry = std::max(m_wrongRetry, m_maxRetryCount);
    GMWord *word = wordOf(entry);
    if (word && remaining > 1) {
        constexpr qint64 kLimit = std::numeric_limits<qint32>::max();
        // The sum stops at the largest 32-bit value, and a count already there or above is left
        // alone.
        word->setWrong(word->wrong() >= kLimit ? word->wrong()
                                               : std::min(kLimit, word->wrong() + remaining - 1));
        entry->incrementWrong();
        return;
    }
    for (qint64 i = 0; i < remaining; ++i)
        entry->incrementWrong();
}

// Result and history

void LernixTester::historySetRepetition(qint64 level, LernixEntry entry)
{
    // Files an entry under one of four levels, the last of which means three or more. It is taken
    // out of the other sets first, so the sum of their sizes is the number of entries filed.
    if (m_freezeHistory || !entry)
        return;
    // In a Normal test each repetition of the wrong entries raises the level: a miss in the first
    // repetition gives 1 + 1 = 2.
    const qint64 raised = m_mode == GMTestKind::Normal ? level + m_wholeRepetition : level;
    const int bucket = int(std::clamp<qint64>(raised, 0, 3));
    for (QSet<LernixEntry> &set : m_history)
        set.remove(entry);
    m_history[bucket].insert(entry);
}

QList<LernixResultSlice> LernixTester::result()
{
    // Made once a run: making it files the untested entries with the wrong ones and takes up
    // the repetition levels, so a second look would count from what is left.
    if (!m_result)
        m_result = makeResult();
    return *m_result;
}

QList<LernixResultSlice> LernixTester::makeResult()
{
    QList<LernixResultSlice> slices;
    // The right answers are what is left of the total: with 10 entries, 2 wrong and 3 untested, 5
    // are correct. The slices are made before the untested entries join the wrong ones, since that
    // changes both sizes.
    if (m_mode == GMTestKind::Normal) {
        const qint64 untested = m_hasUntestedWords ? m_untestedWords.size() : 0;
        slices.append(
            {QStringLiteral("Result Correct Title"), m_testWordMax - m_wrongWords.size() - untested});
        slices.append({QStringLiteral("Result Wrong Title"), qint64(m_wrongWords.size())});
        if (m_hasUntestedWords) {
            slices.append({QStringLiteral("Result Ignored Title"), untested});
            m_wrongWords.append(m_untestedWords);
            m_untestedWords.clear();
            m_hasUntestedWords = false;
        }
        return slices;
    }
    qint64 total = 0;
    qint64 counters[3] = {0, 0, 0};
    QSet<LernixEntry> missed;
    for (qsizetype i = 0; i < m_repetitions.size(); ++i) {
        total += m_repetitions.at(i).size();
        // Three counters for entries missed once, twice, and three times or more; the higher
        // levels share the last.
        counters[std::min<qsizetype>(i, 2)] += m_repetitions.at(i).size();
        missed.unite(m_repetitions.at(i));
    }
    m_repetitions.clear();
    QSet<LernixEntry> knownAtOnce;
    for (LernixEntry entry : std::as_const(m_correctlyAnswered)) {
        // An entry answered right only after a miss is already in a repetition level and must not
        // be counted twice.
        if (!missed.contains(entry))
            knownAtOnce.insert(entry);
    }
    m_wrongWords.clear();
    // Built from the tested entries, so the list also takes in those that were not reached, and a
    // repetition asks them too.
    for (LernixEntry entry : std::as_const(m_testedWords)) {
        if (!knownAtOnce.contains(entry))
            m_wrongWords.append(entry);
    }
    const qint64 correct = knownAtOnce.size();
    slices.append({QStringLiteral("Result Correct Title"), correct});
    slices.append({QStringLiteral("Result Wrong Once Title"), counters[0]});
    slices.append({QStringLiteral("Result Wrong Twice Title"), counters[1]});
    slices.append({QStringLiteral("Result Wrong 3+ Title"), counters[2]});
    // With 20 entries, 5 missed and 12 known at once, 3 were not settled. The slice is left out
    // when there are none.
    if (m_testWordMax - total - correct > 0)
        slices.append({QStringLiteral("Result Ignored Title"), m_testWordMax - total - correct});
    // The levels were cleared above, so filing an entry from now on would count from zero and
    // lower what the history holds.
    m_freezeHistory = true;
    return slices;
}

void LernixTester::markWrongWords(qint64 labelForWrongWords)
{
    for (LernixEntry entry : std::as_const(m_wrongWords)) {
        GMWord *word = wordOf(entry);
        if (!word)
            continue;
        // Values below 1 ask for the flag; others are labels counted from one, so 3 sets label 2.
        if (labelForWrongWords < 1)
            word->setMark(1);
        else
            word->setLabel(labelForWrongWords - 1);
    }
}

void LernixTester::repeatWrongWords()
{
    // Call result() first: it files the untested entries with the wrong ones, and in the other
    // modes it is what fills the list. The list is copied before restartTest() clears it.
    m_wholeRepetition += 1;
    m_wordsArray = m_wrongWords;
    m_testedWords = m_wordsArray;
    shuffleWords();
    restartTest();
    if (m_timer)
        m_timer->start();
    changed();
}

void LernixTester::historyCommit()
{
    const auto pause = scoring(m_document);
    qint64 total = 0;
    for (const QSet<LernixEntry> &bucket : m_history)
        total += bucket.size();
    // An empty entry would be saved and drawn as a test that never happened.
    if (total > 0 && m_document && m_preset) {
        GMManagedObjectContext *context = m_document->managedObjectContext();
        if (m_replaceLastHistory) {
            // The entry written at the pause, not the newest: another device may have added one.
            for (GMHistory *history : m_document->histories()) {
                if (m_lastHistoryID.isValid() && history->objectID() == m_lastHistoryID) {
                    m_document->removeHistoriesObject(history);
                    context->deleteObject(history);
                    // The loop must stop here, since the list it runs over has just been changed.
                    break;
                }
            }
            m_replaceLastHistory = false;
        }
        GMHistory *history = GMHistory::insertNewObjectInContext(context);
        // The start of the test, so a record replaced after a pause keeps its date.
        history->setDate(m_historyStart);
        history->setMode(GMCodeValue(m_mode));
        history->setTrainingType(m_preset->trainingType());
        history->setTrainingParameter(JSONRepresentation(m_preset->parametersForJSON()));
        for (int bucket = 0; bucket < 4; ++bucket)
            history->setNumber(m_history[bucket].size(), bucket);
        m_document->addHistory(history);
        // The ID is made permanent before it is remembered, because the next commit finds this
        // record by comparing IDs.
        context->obtainPermanentIDsForObjects({history});
        m_lastHistoryID = history->objectID();
    }
    // Runs even if no record was written, as the words' counts may have changed.
    if (m_flush)
        m_flush();
}
