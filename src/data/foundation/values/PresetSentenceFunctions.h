#pragma once

#include "foundation/values/PresetCodes.h"

#include <QList>
#include <QString>

// The one way to the sentences that describe a preset's test and its word filters, read by the
// preset lists' cells and by the preset's own description, so that both say the same.

// What the sentences read of a preset.
struct GMPresetSentenceValues
{
    GMTrainingType trainingType = GMTrainingType::WrittenTest;
    bool imageMCQ = false;
    bool delayedMCQ = false;
    qint64 testMCQNumber = 0;
    GMTestKind testKind = GMTestKind::Normal;
    qint64 numberOfRetries = 0;
    GMLateComments lateComments = GMLateComments::WithQuestion;
    bool initialSlideshow = false;
    GMTimerMode timer = GMTimerMode::Off;
    double timerDuration = 0;
    bool testWordsToReview = false;
    bool testOldWords = false;
    bool testLimit = false;
    bool testMarked = false;
    QList<int> labelsToTest; // 0 flagged words, n >= 1 label n - 1
    GMTestLimitWhat testLimitWhat = GMTestLimitWhat::RandomWords;
    qint64 testLimitNumber = 0;
    GMTestOldUnit testOldUnit = GMTestOldUnit::Days;
    qint64 testOldNumber = 0;
};

// The highest index of labelsToTest that has a mark: the flag (0) and the ten labels 0 to 9.
constexpr int kGMHighestLabelToTestIndex = 10;

// The test sentence: choices, kind, then for a test that asks: attempts, comments, the
// slideshow before it, timer ("Normal mode. 1 attempt. ...").
QString GMPresetTestSentence(const GMPresetSentenceValues &preset, const QString &sourceLanguage,
                             const QString &targetLanguage);
// Whether any word filter is on; then the filter sentence starts with "Test only:".
bool GMPresetHasWordFilter(const GMPresetSentenceValues &preset);
// The filter text after the marks: reviewed words, the limit and the age, nested; empty when
// only marked words are asked.
QString GMPresetWordFilterText(const GMPresetSentenceValues &preset);
// The indexes of labelsToTest that get a mark, ascending: none unless marked words are asked.
QList<int> GMPresetLabelMarkIndexes(const GMPresetSentenceValues &preset);
