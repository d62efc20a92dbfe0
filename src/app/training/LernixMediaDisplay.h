#pragma once

#include <QtGlobal>

// The preset's mediaHideQuestion, as stored: how a question with media is shown.
enum class LernixMediaDisplay : qint64 {
    QuestionTextOnRequest = 1,
    MediaOnRequest = 3,
    NoQuestionMedia = 4,
};
