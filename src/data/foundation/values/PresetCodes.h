#pragma once

#include <QtGlobal>

// The coded values of presets and of the tests recorded from them, as stored: each value is
// the integer in the store, in archives and in JSON. A stored number outside the list keeps
// its value (the enums have a fixed underlying type) and reads as the list says for "others".

enum class GMTrainingType : qint64 {
    Slideshow = -1,
    WrittenTest = 0,
    MultipleChoice = 1,
    LearningCards = 2,
};

enum class GMTestKind : qint64 {
    Normal = 0,
    Continuous = 1,
    UntilLearned = 2,
};

// Random asks a share testDirectionProbability of the questions in the target language.
enum class GMTestDirection : qint64 {
    SourceToTarget = 0,
    TargetToSource = 1,
    Random = 2,
    Both = 3,
};

enum class GMLateComments : qint64 {
    WithQuestion = 0,
    AfterAnswer = 1,
    NotShown = 2,
    WithSourceLanguage = 3,
    WithTargetLanguage = 4,
};

// Any value above Off runs a timer during the test; CountDown counts timerDuration seconds.
enum class GMTimerMode : qint64 {
    Off = 0,
    On = 1,
    CountDown = 2,
};

// Only Hidden hides the labels.
enum class GMDisplayLabels : qint64 {
    Shown = 0,
    Hidden = 2,
};

// The unit of testOldNumber; values above Months count as months.
enum class GMTestOldUnit : qint64 {
    Days = 0,
    Weeks = 1,
    Months = 2,
};

// Which words a limited test takes; any other value takes the first in the store's order.
enum class GMTestLimitWhat : qint64 {
    RandomWords = 0,
    MostDifficultWords = 1,
    FirstWords = 2,
};

// The stored integer of a coded value.
template <typename Code> constexpr qint64 GMCodeValue(Code code)
{
    return static_cast<qint64>(code);
}
