#pragma once

#include "archive/GMIndexSet.h"
#include "foundation/values/PresetCodes.h"
#include "foundation/values/PresetSentenceFunctions.h"
#include "model/GMEntity.h"
#include "store/GMPredicate.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextDocumentFragment>
#include <QVariantMap>
#include <memory>
#include <optional>

class GMData;
class GMPage;
class GMWord;
class GMPresetCacheNotifier;
class GMUserDefaults;

// A named, numbered set of test settings of a document: training type, kind, direction,
// tries, choices, timer, display and speech switches and the word filters. Presets are
// copied, pasted, archived and recorded in histories through their parameter dictionary.
// The coded values are the enum classes of PresetCodes.h.
class GMPreset : public GMEntity<GMPreset, KZManagedObject>
{
public:
    GMPreset();
    ~GMPreset() override;

    static QString classEntityName() { return QStringLiteral("Preset"); }
    static QString entityName() { return classEntityName(); }
    static bool contextShouldIgnoreUnmodeledPropertyChanges() { return true; }
    // A change of the labels to test counts like any other: ignored, a change of only them
    // would never be saved.

    // The persisted parameters, in the order in which setParameters applies them.
    static const QStringList &parameterKeys();
    // Values of "trainingType", "testDirection" and "testKind" (a preset's, or a history's
    // parameter dictionary): the names of the images the icon is made of, in drawing order,
    // and the icon itself (null when the base image is missing).
    static QStringList iconImageNamesForPreset(const QVariantMap &values);
    // At the device pixel ratio given (the image carries it).
    static QImage iconForPreset(const QVariantMap &values, qreal devicePixelRatio = 1.0);
    static QString localizedNameForTrainingType(GMTrainingType trainingType);
    static QString nameForTrainingType(GMTrainingType trainingType);
    // The highest number among the document's presets plus 1; 1 when it has none.
    static qint64 numberForNewPresetIn(const GMData *document);
    static const QSet<QString> &keyPathsForValuesAffectingTestQuestionDescription();
    static const QSet<QString> &keyPathsForValuesAffectingIcon();
    static const QSet<QString> &keyPathsForValuesAffectingLongDescription();

    // "testMCQ" and "testLearningCards" read from and switch the training type.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;
    // Every change but that of a cached value schedules the cache reset.
    void didChangeValueForKey(const QString &key) override;

    // The defaults of a new preset; the number of tries comes from the user's
    // "LXPrefNumberOfRetry" when it is 1 or more.
    void setupDefaultValues();
    void setupDefaultValues(const GMUserDefaults &defaults);
    // Every parameter that has a value.
    QVariantMap parameters() const;
    // The same with "labelsToTest" as its 11-character text.
    QVariantMap parametersForJSON() const;
    // Applies the parameter keys in their order; a missing key switches some switches off
    // and leaves everything else as it was; other keys are ignored.
    void setParameters(const QVariantMap &parameters);
    // Position i is "1" when index i (0 to 10) is to be tested.
    QString labelsToTestAsString() const;
    void setLabelsToTestFromString(const QString &text);
    // An index set, its text form, a list of indexes or one index as the index set to store.
    static GMIndexSet labelsToTestFromValue(const QVariant &value);

    bool isTestMCQ() const { return trainingType() == GMTrainingType::MultipleChoice; }
    // Yes selects multiple choice (learning cards); no changes nothing.
    void setTestMCQ(bool value);
    bool isTestLearningCards() const { return trainingType() == GMTrainingType::LearningCards; }
    void setTestLearningCards(bool value);
    bool randomTestDirection() const { return testDirection() == GMTestDirection::Random; }
    bool hideTimerDuration() const { return timer() != GMTimerMode::CountDown; }
    bool labelsDisplayed() const { return displayLabels() != GMDisplayLabels::Hidden; }
    bool hasFilters() const
    {
        return isTestMarked() || isTestWordsToReview() || isTestOldWords() || isTestLimit();
    }

    QString testQuestionDescription() const;
    // What the description sentences read, the same that the preset lists' cells are given.
    GMPresetSentenceValues sentenceValues() const;
    QString presetTypeDescription() const;
    QString presetWordFilterDescription() const;
    QString longDescription() const { return presetTypeDescription() + presetWordFilterDescription(); }
    // Made afresh at every call; black without a colour.
    QTextDocumentFragment descriptionAttributedStringWithFontName(const QString &fontName, qreal fontSize,
                                                                  const QColor &textColor = {}) const;
    QTextDocumentFragment filterDescriptionAttributedStringWithFontName(const QString &fontName,
                                                                        qreal fontSize,
                                                                        const QColor &textColor = {}) const;
    // The description cache: filled on first use in "HelveticaNeue" 10 and the colour of
    // that call, until the next reset.
    QTextDocumentFragment descriptionAttributedStringWithTextColor(const QColor &textColor);
    QImage icon(qreal devicePixelRatio = 1.0) const;

    // The caches of the words-to-test choice; empty after loading and after every reset.
    QString cachedPageSelectionString() const { return m_pageSelectionCache; }
    void setCachedPageSelectionString(const QString &text) { m_pageSelectionCache = text; }
    std::optional<bool> cachedCanStartTest() const { return m_canStartTestCache; }
    void setCachedCanStartTest(bool canStart) { m_canStartTestCache = canStart; }
    // One reset 0.5 seconds after the last request of a burst. A reset announces the keys
    // "descriptionAttributedString", "pageSelectionString" and "canStartTest" to their
    // observers (GMObserveKey), and once more when the description has been rebuilt.
    void invokeResetCache();
    void resetCache();
    // The delayed reset and the notification observations live on the main thread; null
    // elsewhere.
    GMPresetCacheNotifier *cacheNotifier();

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willTurnIntoFault() override;

    // The words a test uses, of the given pages or (without pages) of the whole document,
    // further narrowed by an extra filter; nothing when the fetch fails.
    GMPredicate predicateForWordsToBeTestedInPages(const std::optional<QList<GMPage *>> &pages) const;
    std::optional<QList<GMWord *>>
    wordsToLearnInPages(const std::optional<QList<GMPage *>> &pages,
                        const std::optional<GMPredicate> &limitPredicate = {}) const;
    qint64 countOfWordsToLearnInPages(const std::optional<QList<GMPage *>> &pages,
                                      const std::optional<GMPredicate> &limitPredicate = {}) const;
    // Of the document's selected pages; cached until the next reset once pages are selected.
    bool canStartTest() { return canStartTestWithLimitPredicate({}); }
    bool canStartTestWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate);
    QString pageSelectionStringWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate = {});
    QString wordsToTestStringWithPages(const std::optional<QList<GMPage *>> &pages,
                                       const std::optional<GMPredicate> &limitPredicate = {}) const;
    QString wordsToTestStringWithLimitPredicate(const std::optional<GMPredicate> &limitPredicate = {}) const;

    QString presetName() const { return stringValue(QStringLiteral("presetName")); }
    void setPresetName(const QString &value) { setValue(value, QStringLiteral("presetName")); }
    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    QString documentID() const { return stringValue(QStringLiteral("documentID")); }
    void setDocumentID(const QString &value) { setValue(value, QStringLiteral("documentID")); }
    GMTrainingType trainingType() const
    {
        return GMTrainingType(integerValue(QStringLiteral("trainingType")));
    }
    void setTrainingType(GMTrainingType value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("trainingType"));
    }
    GMTestKind testKind() const { return GMTestKind(integerValue(QStringLiteral("testKind"))); }
    void setTestKind(GMTestKind value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("testKind"));
    }
    GMTestDirection testDirection() const
    {
        return GMTestDirection(integerValue(QStringLiteral("testDirection")));
    }
    void setTestDirection(GMTestDirection value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("testDirection"));
    }
    double testDirectionProbability() const
    {
        return doubleValue(QStringLiteral("testDirectionProbability"));
    }
    void setTestDirectionProbability(double value)
    {
        setValue(value, QStringLiteral("testDirectionProbability"));
    }
    qint64 testMCQNumber() const { return integerValue(QStringLiteral("testMCQNumber")); }
    void setTestMCQNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("testMCQNumber")); }
    bool isImageMCQ() const { return boolValue(QStringLiteral("imageMCQ")); }
    void setImageMCQ(bool value) { setValue(value, QStringLiteral("imageMCQ")); }
    bool isDelayedMCQ() const { return boolValue(QStringLiteral("delayedMCQ")); }
    void setDelayedMCQ(bool value) { setValue(value, QStringLiteral("delayedMCQ")); }
    qint64 numberOfRetries() const { return integerValue(QStringLiteral("numberOfRetries")); }
    void setNumberOfRetries(qint64 value) { setValue(qlonglong(value), QStringLiteral("numberOfRetries")); }
    GMTimerMode timer() const { return GMTimerMode(integerValue(QStringLiteral("timer"))); }
    void setTimer(GMTimerMode value) { setValue(qlonglong(GMCodeValue(value)), QStringLiteral("timer")); }
    qint64 timerDuration() const { return integerValue(QStringLiteral("timerDuration")); }
    void setTimerDuration(qint64 value) { setValue(qlonglong(value), QStringLiteral("timerDuration")); }
    bool isTestWordsToReview() const { return boolValue(QStringLiteral("testWordsToReview")); }
    void setTestWordsToReview(bool value) { setValue(value, QStringLiteral("testWordsToReview")); }
    bool isTestMarked() const { return boolValue(QStringLiteral("testMarked")); }
    void setTestMarked(bool value) { setValue(value, QStringLiteral("testMarked")); }
    GMIndexSet labelsToTest() const { return value(QStringLiteral("labelsToTest")).value<GMIndexSet>(); }
    void setLabelsToTest(const GMIndexSet &value)
    {
        setValue(QVariant::fromValue(value), QStringLiteral("labelsToTest"));
    }
    bool isTestOldWords() const { return boolValue(QStringLiteral("testOldWords")); }
    void setTestOldWords(bool value) { setValue(value, QStringLiteral("testOldWords")); }
    qint64 testOldNumber() const { return integerValue(QStringLiteral("testOldNumber")); }
    void setTestOldNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("testOldNumber")); }
    GMTestOldUnit testOldUnit() const { return GMTestOldUnit(integerValue(QStringLiteral("testOldUnit"))); }
    void setTestOldUnit(GMTestOldUnit value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("testOldUnit"));
    }
    qint64 testOldWhat() const { return integerValue(QStringLiteral("testOldWhat")); }
    void setTestOldWhat(qint64 value) { setValue(qlonglong(value), QStringLiteral("testOldWhat")); }
    bool isTestLimit() const { return boolValue(QStringLiteral("testLimit")); }
    void setTestLimit(bool value) { setValue(value, QStringLiteral("testLimit")); }
    qint64 testLimitNumber() const { return integerValue(QStringLiteral("testLimitNumber")); }
    void setTestLimitNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("testLimitNumber")); }
    GMTestLimitWhat testLimitWhat() const
    {
        return GMTestLimitWhat(integerValue(QStringLiteral("testLimitWhat")));
    }
    void setTestLimitWhat(GMTestLimitWhat value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("testLimitWhat"));
    }
    double testDifficulty() const { return doubleValue(QStringLiteral("testDifficulty")); }
    void setTestDifficulty(double value) { setValue(value, QStringLiteral("testDifficulty")); }
    bool isShowBacktranslation() const { return boolValue(QStringLiteral("showBacktranslation")); }
    void setShowBacktranslation(bool value) { setValue(value, QStringLiteral("showBacktranslation")); }
    GMDisplayLabels displayLabels() const
    {
        return GMDisplayLabels(integerValue(QStringLiteral("displayLabels")));
    }
    void setDisplayLabels(GMDisplayLabels value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("displayLabels"));
    }
    bool isColorWindowWithLabel() const { return boolValue(QStringLiteral("colorWindowWithLabel")); }
    void setColorWindowWithLabel(bool value) { setValue(value, QStringLiteral("colorWindowWithLabel")); }
    bool isDisplayLabelText() const { return boolValue(QStringLiteral("displayLabelText")); }
    void setDisplayLabelText(bool value) { setValue(value, QStringLiteral("displayLabelText")); }
    bool isAutoPlayMedia() const { return boolValue(QStringLiteral("autoPlayMedia")); }
    void setAutoPlayMedia(bool value) { setValue(value, QStringLiteral("autoPlayMedia")); }
    qint64 mediaHideQuestion() const { return integerValue(QStringLiteral("mediaHideQuestion")); }
    void setMediaHideQuestion(qint64 value)
    {
        setValue(qlonglong(value), QStringLiteral("mediaHideQuestion"));
    }
    bool isInitialSlideshow() const { return boolValue(QStringLiteral("initialSlideshow")); }
    void setInitialSlideshow(bool value) { setValue(value, QStringLiteral("initialSlideshow")); }
    GMLateComments lateComments() const
    {
        return GMLateComments(integerValue(QStringLiteral("lateComments")));
    }
    void setLateComments(GMLateComments value)
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("lateComments"));
    }
    bool isDontShuffleWords() const { return boolValue(QStringLiteral("dontShuffleWords")); }
    void setDontShuffleWords(bool value) { setValue(value, QStringLiteral("dontShuffleWords")); }
    bool isMultChoiceVerifyWithFirstTap() const
    {
        return boolValue(QStringLiteral("multChoiceVerifyWithFirstTap"));
    }
    void setMultChoiceVerifyWithFirstTap(bool value)
    {
        setValue(value, QStringLiteral("multChoiceVerifyWithFirstTap"));
    }
    bool isUseSpeechSynthesizer() const { return boolValue(QStringLiteral("useSpeechSynthesizer")); }
    void setUseSpeechSynthesizer(bool value) { setValue(value, QStringLiteral("useSpeechSynthesizer")); }
    bool isUseSpeechSynthesizerTarget() const
    {
        return boolValue(QStringLiteral("useSpeechSynthesizerTarget"));
    }
    void setUseSpeechSynthesizerTarget(bool value)
    {
        setValue(value, QStringLiteral("useSpeechSynthesizerTarget"));
    }
    QString voiceIdentifier() const { return stringValue(QStringLiteral("voiceIdentifier")); }
    void setVoiceIdentifier(const QString &value) { setValue(value, QStringLiteral("voiceIdentifier")); }
    QString voiceIdentifierTarget() const { return stringValue(QStringLiteral("voiceIdentifierTarget")); }
    void setVoiceIdentifierTarget(const QString &value)
    {
        setValue(value, QStringLiteral("voiceIdentifierTarget"));
    }
    QString selectedVoice() const { return stringValue(QStringLiteral("selectedVoice")); }
    void setSelectedVoice(const QString &value) { setValue(value, QStringLiteral("selectedVoice")); }
    QString selectedVoiceTarget() const { return stringValue(QStringLiteral("selectedVoiceTarget")); }
    void setSelectedVoiceTarget(const QString &value)
    {
        setValue(value, QStringLiteral("selectedVoiceTarget"));
    }
    GMData *document() const;
    void setDocument(GMData *value);

private:
    struct NotifierDeleter
    {
        void operator()(GMPresetCacheNotifier *notifier) const;
    };

    // Observes the notifications that make the caches stale: the training selection of the
    // pages changed, a test ended.
    void registerForCacheNotifications();
    void clearCaches();
    void announceCacheChange(bool done);
    QTextDocumentFragment attributedDescription(const QString &sentence, const QString &fontName,
                                                qreal fontSize, const QColor &textColor) const;

    std::optional<QTextDocumentFragment> m_descriptionCache;
    QString m_pageSelectionCache;
    std::optional<bool> m_canStartTestCache;
    std::unique_ptr<GMPresetCacheNotifier, NotifierDeleter> m_notifier;
};
