#pragma once

#include <QtGlobal>

// The preset's coded values that a test runs by; each value is the stored integer.

enum class LernixTestKind : qint64 {
    Normal = 0,       // each entry once; missed ones are kept for a repetition
    Continuous = 1,   // entries stay and are drawn by difficulty until the user stops
    UntilLearned = 2, // an entry leaves only when answered right often enough in a row
};

enum class LernixTestDirection : qint64 {
    SourceToTarget = 0,
    TargetToSource = 1,
    Random = 2,
    Both = 3,
};

enum class LernixMediaDisplay : qint64 {
    QuestionTextOnRequest = 1,
    MediaOnRequest = 3,
    NoQuestionMedia = 4,
};

// Where the late comment and the late label apply (the preset's lateComments and
// displayLabels).
enum class LernixLateDisplay : qint64 {
    AfterAnswer = 1,
    AfterAnswerInSource = 3, // only when the answer is in the source language (direction 1)
    AfterAnswerInTarget = 4, // only when the answer is in the target language (direction 0)
};

enum class LernixTimerKind : qint64 {
    None = 0,
    CountUp = 1,
    CountDown = 2,
};
