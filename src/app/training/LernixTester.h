#pragma once

#include "foundation/values/PresetCodes.h"
#include "store/GMManagedObjectID.h"
#include "training/LernixAnswerComparator.h"
#include "training/LernixMediaDisplay.h"
#include "training/LernixNoteWords.h"
#include "training/LernixTesterSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class GMData;
class GMHistory;
class GMPreset;
class GMWord;
class GMWordProtocol;
class LernixTimer;

// What a test asks: a stored word, or a proxy over one (a direction, a synonym).
using LernixEntry = GMWordProtocol *;

// The panel's side of a test. Every call has nothing to do by default, so a test without a
// window (and a test of the rules) gives none.
class LernixTesterDelegate
{
public:
    virtual ~LernixTesterDelegate();
    // A new entry is asked; its question, comment, media and progress changed.
    virtual void testerDidPresentEntry() {}
    // The phase, the answer field or the titles changed.
    virtual void testerDidChangeState() {}
    virtual void testerShake() {}
    // Question 2, answer 4, results 1024, new question 2048, right 4096, wrong 8192.
    virtual void testerUpdateBackground(int flags) { Q_UNUSED(flags) }
    virtual void testerPlayQuestionAudio() {}
    virtual void testerPlayAnswerAudio() {}
    // The user gave up on an answer that other words have as theirs (noteWords()).
    virtual void testerShowNote() {}
    // The run is over (queue empty, finished, or the timer): the result follows.
    virtual void testerDidEndRun() {}
    // Ask whether to finish, add a minute (addTimerMinute) or go on.
    virtual void testerTimerDidElapse() {}
};

// One slice of the result: the localisation key of its title and its count.
struct LernixResultSlice
{
    QString titleKey;
    qint64 count = 0;
    bool operator==(const LernixResultSlice &other) const = default;
};

// One test over the words that a preset selected, without a window: the queue and the
// choice of the next entry, the checking of answers with retries and the user's verdict,
// the counters written to the words, the history buckets and the history entry.
//
// The preset that was started governs the whole test (retries, difficulty, direction), not
// whichever preset the document selects meanwhile. Main thread only.
class LernixTester
{
public:
    enum class Phase {
        MediaOnRequest,
        TextOnRequest,
        Answering,
        Late,
        CorrectAnswerShown,
    };

    explicit LernixTester(GMData *document);
    virtual ~LernixTester();
    LernixTester(const LernixTester &) = delete;
    LernixTester &operator=(const LernixTester &) = delete;

    void setDelegate(LernixTesterDelegate *delegate) { m_delegate = delegate; }
    // The coalesced save request run after each history commit.
    void setFlush(std::function<void()> flush) { m_flush = std::move(flush); }
    void setComparator(const LernixAnswerComparator &comparator) { m_comparator = comparator; }
    // Whether a side (1 source, 2 target) of the current entry can be spoken: the preset
    // allows it and its language has a voice. Without it only recorded sound counts.
    void setCanSpeak(std::function<bool(qint64 part)> canSpeak) { m_canSpeak = std::move(canSpeak); }
    LernixAnswerComparator &comparator() { return m_comparator; }

    // Starts the test; false when the preset selects nothing to ask.
    virtual bool beginTest(const QList<GMWord *> &words, GMPreset *preset);
    // Again after a pause: the display options are read afresh and the timer goes on.
    virtual void resumeTest(GMPreset *preset);

    // The verify button (no verdict), or the user's verdict on a shown answer.
    virtual void verify(std::optional<bool> verdict = std::nullopt);
    void acceptAnswer() { verify(true); }
    // Shows the correct answer; with the hint modifier held, reveals a little of it instead.
    virtual void giveAnswer(bool hint = false);
    // Finish: the rest is left untested and the run ends.
    void finishTest();
    // Pause (not finished) or end (finished): the history entry is written either way.
    void terminateTest(bool finished);
    void timerDidElapse();
    void addTimerMinute();

    // The result of the run just ended: the slices, and the entries that a repetition would
    // ask. The same however often it is asked.
    QList<LernixResultSlice> result();
    bool canRepeatWrongWords() const { return !m_wrongWords.isEmpty(); }
    // With label 0 the wrong entries are flagged, with n > 0 they get label n - 1.
    void markWrongWords(qint64 labelForWrongWords);
    void repeatWrongWords();

    // The hint modifier (Alt) as the panel last saw it: a give-up by the last wrong try gives
    // the hint instead while it is held.
    void setHintModifierHeld(bool held) { m_hintModifierHeld = held; }

    // The current word's flag and label.
    bool isFlagged() const;
    void setFlagged(bool flagged);
    qint64 labelIndex() const;
    void setLabelIndex(qint64 label);

    // The answer field.
    QString answerText() const { return m_answerText; }
    void setAnswerText(const QString &text) { m_answerText = text; }

    Phase phase() const;
    GMData *document() const { return m_document; }
    GMPreset *preset() const { return m_preset; }
    // The display options of the preset last started or resumed.
    GMLateComments lateComments() const { return m_lateComments; }
    GMDisplayLabels displayLabels() const { return m_displayLabels; }
    qint64 mediaHideQuestion() const { return m_mediaHideQuestion; }
    bool isAutoPlayMedia() const { return m_autoPlayMedia; }
    bool isImageMCQ() const { return m_imageMCQ; }
    bool colorWindowWithLabel() const { return m_colorWindowWithLabel; }
    bool displayLabelText() const { return m_displayLabelText; }
    bool showBacktranslation() const { return m_showBacktranslation; }
    bool isShowingQuestionMedia() const { return m_showingQuestionMedia; }
    bool isHidingQuestionText() const { return m_hidingQuestionText; }
    bool isShowingLateComment() const { return m_showingLateComment; }
    bool isShowingFullAnswer() const { return m_showingFullAnswer; }
    // The comment and the label by the late modes and the current direction.
    bool hideComment() const;
    bool shouldHideLabel() const;
    // The question text stays empty: held back until asked for, or replaced by the media.
    bool isQuestionTextHidden() const;
    // The words that have the typed answer as theirs, found when the user gave up.
    const QList<GMWord *> &noteWords() const { return m_noteWords.noteWords(); }
    // The recorded sound of the question's or the answer's side, or else speech.
    bool canPlayQuestionAudio() const;
    bool canPlayAnswerAudio() const;
    bool canSpeakQuestion() const;
    bool canSpeakAnswer() const;
    // 1 (source) or 2 (target): the sound keys of the two sides by the current direction.
    qint64 questionAudioKey() const { return currentDirection() == 1 ? 2 : 1; }
    qint64 answerAudioKey() const { return currentDirection() == 1 ? 1 : 2; }
    virtual bool canGiveAnswer() const;
    virtual bool canGiveHint() const { return true; }
    bool displayCorrectAnswer() const { return m_showingCorrectAnswer; }
    virtual void setDisplayCorrectAnswer(bool display);
    // The localisation key of the verify button's title; empty for none.
    virtual QString verifyTitle() const;
    bool isRunEnded() const { return m_runEnded; }

    LernixEntry currentEntry() const { return m_currentWord; }
    qint64 currentDirection() const;
    // The plain question and answer sides of the current entry.
    QString question() const;
    QString answer() const;
    // The answer, after the accepted equivalent and the synonym separator when there is one.
    QString correctAnswer() const;
    virtual bool isAnswerCorrect();
    // The words searched for other meanings of an answer.
    virtual QList<GMWordProtocol *> allWordsForNotes() const;
    virtual bool isAnswerFullyCorrect() const;

    GMTestKind kind() const { return m_mode; }
    qint64 maxRetryCount() const { return m_maxRetryCount; }
    qint64 wrongRetry() const { return m_wrongRetry; }
    const QList<LernixEntry> &queue() const { return m_wordsArray; }
    const QList<LernixEntry> &testedWords() const { return m_testedWords; }
    const QList<LernixEntry> &wrongWords() const { return m_wrongWords; }
    const QList<LernixEntry> &untestedWords() const { return m_untestedWords; }
    qint64 progressValue() const { return m_testWordCurrent; }
    qint64 progressMax() const { return m_testWordMax; }
    QString progressTitle() const;
    // The started preset's test difficulty.
    float difficulty() const;
    void setDifficulty(float difficulty);
    LernixTimer *timer() const { return m_timer.get(); }

    // Queue rules, open for the variants and for tests.
    void setWords(const QList<GMWord *> &words);
    void shuffleWords();
    void updateDirection();
    void prepareTestProbabilities();
    float testProbabilityForWordAtIndex(qsizetype index) const;
    virtual LernixEntry chooseRandomWord();
    bool applyRandomWord();
    qint64 peekRepetitionOfWord(LernixEntry entry) const;
    qint64 indexForRepetition(LernixEntry entry, qint64 *level = nullptr);
    qint64 repetitionOffsetOfLearnedWord(LernixEntry entry) const;
    std::optional<qint64> consecutiveCorrectAnswers(LernixEntry entry) const;

    // History buckets 0 to 3.
    void historySetRepetition(qint64 level, LernixEntry entry);
    qint64 historyCount(int bucket) const { return m_history[bucket].size(); }
    void historyCommit();
    // The entry written at the last pause, which the next commit replaces.
    GMManagedObjectID pausedHistoryID() const
    {
        return m_replaceLastHistory ? m_lastHistoryID : GMManagedObjectID();
    }

private:
    QList<LernixResultSlice> makeResult();

protected:
    void restartTest();
    void testEnded();
    void wordWasAnsweredCorrectly(LernixEntry entry);
    void wordWasAnsweredWrongly(LernixEntry entry);
    void readDisplayOptions(GMPreset *preset);
    void displayQuestionMedia();
    bool displayAnswer();
    bool displayComment();
    bool displayFullAnswer();
    void hideAnswer();
    // The tries an answer gets; never fewer than one.
    virtual qint64 maxRetryCountForPreset(const GMPreset *preset) const;
    virtual bool shouldPlayAudioForFullAnswer() const { return true; }
    virtual bool waitForAnswerBeforeTimerElapse() const { return true; }
    void showNoteForAnswer(const QString &typed);
    // A press within 0.2 s of the previous one, in any tester.
    static bool ignoreRebound();
    void changed();

    LernixTesterDelegate *m_delegate = nullptr;
    GMData *m_document = nullptr;
    GMPreset *m_preset = nullptr;
    LernixTesterSettings m_settings;
    LernixAnswerComparator m_comparator;
    LernixNoteWords m_noteWords;
    std::function<void()> m_flush;
    std::function<bool(qint64 part)> m_canSpeak;
    std::unique_ptr<LernixTimer> m_timer;

    // Proxies made for this test live as long as the tester.
    QList<std::shared_ptr<GMWordProtocol>> m_ownedEntries;
    QList<GMWord *> m_allWords;
    QList<LernixEntry> m_testedWords;
    QList<LernixEntry> m_wordsArray;
    QList<LernixEntry> m_wrongWords;
    QList<LernixEntry> m_untestedWords;
    bool m_hasUntestedWords = false;
    QSet<LernixEntry> m_correctlyAnswered;
    QList<QSet<LernixEntry>> m_repetitions;
    struct LearnedInfo
    {
        std::optional<qint64> consecutiveCorrectAnswers;
        qint64 repetitionOffset = 0;
    };
    QHash<LernixEntry, LearnedInfo> m_learnedWords;
    LernixEntry m_currentWord = nullptr;

    GMTestKind m_mode = GMTestKind::Normal;
    GMTestDirection m_requestedDirection = GMTestDirection::SourceToTarget;
    qint64 m_direction = 0;
    float m_directionProbability = 0;
    bool m_dontShuffleWords = false;
    qint64 m_indexOfLastWord = -1;
    qint64 m_testWordMax = 0;
    qint64 m_testWordCurrent = 0;
    qint64 m_maxRetryCount = 1;
    qint64 m_wrongRetry = 0;
    qint64 m_wrongWhenPresented = 0;
    qint64 m_mediaHideQuestion = 0;
    GMLateComments m_lateComments = GMLateComments::WithQuestion;
    GMDisplayLabels m_displayLabels = GMDisplayLabels::Shown;
    bool m_autoPlayMedia = false;
    bool m_imageMCQ = false;
    bool m_colorWindowWithLabel = false;
    bool m_displayLabelText = false;
    bool m_showBacktranslation = false;
    qint64 m_learnedConsecutiveRepetitions = 0;
    qint64 m_learnedDistractInterval = 0;

    bool m_showingQuestionMedia = true;
    bool m_hidingQuestionText = false;
    bool m_showingLateComment = false;
    bool m_showingFullAnswer = false;
    bool m_showingCorrectAnswer = false;
    bool m_timerDidElapse = false;
    bool m_hintModifierHeld = false;
    bool m_runEnded = false;
    QString m_equivalentAnswer;
    QString m_answerText;

    QDateTime m_historyStart;
    QSet<LernixEntry> m_history[4];
    bool m_replaceLastHistory = false;
    bool m_freezeHistory = false;
    std::optional<QList<LernixResultSlice>> m_result;
    qint64 m_wholeRepetition = 0;
    GMManagedObjectID m_lastHistoryID;

    // The weight bounds of the last prepareTestProbabilities.
    float m_difficultyMin = 0;
    float m_difficultyMax = 0;
    float m_difficultyFactor = 0;
};
