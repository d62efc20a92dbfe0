#pragma once

#include "foundation/values/PresetCodes.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class GMLabelProvider;

// The values of a test preset that the preset list shows (the preset's own attributes).
struct LernixPresetValues
{
    QString presetName;
    QImage icon;
    GMTrainingType trainingType = GMTrainingType::WrittenTest;
    bool imageMCQ = false;
    bool delayedMCQ = false;
    int testMCQNumber = 0;
    GMTestKind testKind = GMTestKind::Normal;
    int numberOfRetries = 0;
    GMLateComments lateComments = GMLateComments::WithQuestion;
    GMTimerMode timer = GMTimerMode::Off;
    double timerDuration = 0;
    bool testWordsToReview = false;
    bool testOldWords = false;
    bool testLimit = false;
    bool testMarked = false;
    QList<int> labelsToTest; // 0 flagged words, n >= 1 label n - 1
    GMTestLimitWhat testLimitWhat = GMTestLimitWhat::RandomWords;
    int testLimitNumber = 0;
    GMTestOldUnit testOldUnit = GMTestOldUnit::Days;
    int testOldNumber = 0;
};

// The document as the kit's views read it: its language names (from its data), its presets
// by object identifier and its labels. The document window's controllers hand one out.
class GMKitDocument
{
public:
    virtual ~GMKitDocument() = default;

    virtual QString sourceLanguage() const { return {}; }
    virtual QString targetLanguage() const { return {}; }
    virtual std::optional<LernixPresetValues> presetWithID(const QVariant &objectID) const
    {
        Q_UNUSED(objectID);
        return std::nullopt;
    }
    virtual const GMLabelProvider *labels() const { return nullptr; }
};
