#pragma once

#include "data/model/ModelTestSupport.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMRandom.h"
#include "model/WordDifficultyFunctions.h"
#include "text/AnswerTextFunctions.h"
#include "training/LernixTester.h"

#include <QTemporaryDir>
#include <deque>

// A small library in a store file: one document with settings, a page of words and a preset.
// reopen() saves it and reads it back in a new stack, as the next launch would.
struct TrainingLibrary
{
    QTemporaryDir dir;
    std::unique_ptr<ModelStack> stack;
    GMData *document = nullptr;
    GMSettings *settings = nullptr;
    GMPage *page = nullptr;
    GMPreset *preset = nullptr;
    QList<GMWord *> words;

    TrainingLibrary()
    {
        stack = std::make_unique<ModelStack>(path());
        GMManagedObjectContext *context = stack->ctx();
        document = GMData::insertNewObjectInContext(context);
        settings = GMSettings::insertNewObjectInContext(context);
        document->setSettings(settings);
        // Difficulty = wrong - right; review factors neutral.
        settings->setFloat(1, kLXPrefsRightRatio);
        settings->setFloat(50, kGMReviewLearningFactor);
        settings->setFloat(50, kGMReviewTrainingFactor);
        auto *root = GMChapter::insertNewObjectInContext(context);
        root->setDocument(document);
        document->setRootChapter(root);
        auto *chapter = GMChapter::insertNewObjectInContext(context);
        chapter->setParent(root);
        page = GMPage::insertNewObjectInContext(context);
        page->setParent(chapter);
        preset = GMPreset::insertNewObjectInContext(context);
        preset->setDocument(document);
        preset->setTrainingType(GMTrainingType::WrittenTest);
        preset->setTestKind(GMTestKind::Normal);
        preset->setTestDirection(GMTestDirection::SourceToTarget);
        preset->setNumberOfRetries(1);
        preset->setDontShuffleWords(true);
        preset->setTimer(GMTimerMode::Off);
        preset->setLateComments(GMLateComments::WithQuestion);
        preset->setDisplayLabels(GMDisplayLabels::Shown);
        preset->setMediaHideQuestion(0);
        preset->setAutoPlayMedia(false);
        preset->setTestDifficulty(0);
    }

    QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }

    // "source=target", numbered in order.
    void addWords(const QStringList &pairs)
    {
        for (const QString &pair : pairs) {
            GMWord *word = GMWord::insertNewObjectInContext(stack->ctx());
            word->setSourceWord(pair.section(QLatin1Char('='), 0, 0));
            word->setTargetWord(pair.section(QLatin1Char('='), 1));
            word->setNumber(words.size() + 1);
            word->setPage(page);
            words.append(word);
        }
    }

    GMWord *word(const QString &source) const
    {
        for (GMWord *word : words) {
            if (word->sourceWord() == source)
                return word;
        }
        return nullptr;
    }

    void save()
    {
        GMError error;
        QVERIFY2(stack->ctx()->save(&error), qPrintable(error.description()));
    }

    void reopen()
    {
        save();
        const GMManagedObjectID documentID = document->objectID();
        QList<GMManagedObjectID> wordIDs;
        for (GMWord *word : std::as_const(words))
            wordIDs.append(word->objectID());
        stack = std::make_unique<ModelStack>(path());
        document = static_cast<GMData *>(stack->ctx()->existingObjectWithID(documentID));
        QVERIFY(document);
        words.clear();
        for (const GMManagedObjectID &id : std::as_const(wordIDs))
            words.append(static_cast<GMWord *>(stack->ctx()->existingObjectWithID(id)));
        preset = nullptr;
        page = nullptr;
        settings = document->settings();
    }
};

// A fixed sequence from the one random source; 0 once it is used up.
class ScopedRandom
{
public:
    explicit ScopedRandom(const QList<int> &values) : m_values(values.begin(), values.end())
    {
        GMRandom::setSource([this] {
            if (m_values.empty())
                return 0;
            const int value = m_values.front();
            m_values.pop_front();
            return value;
        });
    }
    ~ScopedRandom() { GMRandom::reset(); }
    ScopedRandom(const ScopedRandom &) = delete;
    ScopedRandom &operator=(const ScopedRandom &) = delete;
    qsizetype left() const { return qsizetype(m_values.size()); }

private:
    std::deque<int> m_values;
};

// The draw that makes the weighted choice land at fraction f of the summed weights.
inline int drawAt(double fraction)
{
    return int(fraction * 2147483648.0);
}

// The user's presses, one second apart (so that none is a rebound), from a fixed start.
class SessionScript
{
public:
    explicit SessionScript(const QDateTime &start)
        : m_start(start), m_clock(start), m_offset(1000 * ++s_sessions)
    {}

    // Each session presses in its own stretch of time: the rebound guard is shared by all
    // testers, and a first press at the very moment of another session's last would be dropped.
    QDateTime pressTime(int press) const { return m_start.addSecs(m_offset + press); }
    int presses() const { return m_presses; }

    // "Q=A": Q is asked, A typed and verified; "Q!": Q is asked and the answer given up;
    // "Q?": Q is asked and the card turned over; "+"/"-": the verdict on a shown answer;
    // "v": verify alone; "finish"; "repeat": the result, then the wrong entries again.
    bool run(LernixTester &tester, const QStringList &steps)
    {
        for (const QString &step : steps) {
            GMClock::setFixed(pressTime(++m_presses));
            if (step == QLatin1String("+")) {
                tester.verify(true);
            } else if (step == QLatin1String("-")) {
                tester.verify(false);
            } else if (step == QLatin1String("v")) {
                tester.verify();
            } else if (step == QLatin1String("finish")) {
                tester.finishTest();
            } else if (step == QLatin1String("repeat")) {
                tester.result();
                tester.repeatWrongWords();
            } else {
                const qsizetype cut = step.indexOf(QRegularExpression(QStringLiteral("[=!?]")));
                const QString asked = step.left(cut);
                if (tester.question() != asked) {
                    qWarning("step %d (%s): asked %s", m_presses, qPrintable(step),
                             qPrintable(tester.question()));
                    return false;
                }
                const QChar action = step.at(cut);
                if (action == QLatin1Char('=')) {
                    tester.setAnswerText(step.mid(cut + 1));
                    tester.verify();
                } else if (action == QLatin1Char('!')) {
                    tester.giveAnswer();
                } else {
                    tester.verify();
                }
            }
        }
        return true;
    }

private:
    QDateTime m_start;
    GMScopedClock m_clock;
    int m_offset = 0;
    int m_presses = 0;
    static inline int s_sessions = 0;
};
