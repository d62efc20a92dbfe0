/*
 * Gives typed access to the settings of one stored preset. The class declares no fields: a getter
 * reads a key through the base class and converts it, and its setter writes a value back under the
 * same key. A key spelled differently in one half of a pair would still compile, but the getter
 * would then miss what the setter wrote. The setters check no ranges and write one key each, so
 * related values agree only if the caller sets them together.
 */
#pragma once

#include "GMEntity.h"
#include "GMIndexSet.h"

#include <QDateTime>
#include <QList>
#include <QString>

/* A forward declaration is enough because only pointers to it appear here; the cast from the
   stored object is in the source file, which includes the full type. */
class GMData;

/* A new setting needs a getter and setter with one key and matching kinds, such as integerValue
   with a qlonglong or doubleValue with a double. */
class GMPreset : public GMEntity<GMPreset, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Preset"); }

    QString presetName() const { return stringValue(QStringLiteral("presetName")); }
    void setPresetName(const QString &value) { setValue(value, QStringLiteral("presetName")); }
    qint64 number() const { return integerValue(QStringLiteral("number")); }
    /* The cast names the variant's type outright, a 64-bit LongLong, as in the other integer
       setters. */
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    /* A string under its own key: setDocument does not write it, and setting it does not write the
       document link. */
    QString documentID() const { return stringValue(QStringLiteral("documentID")); }
    void setDocumentID(const QString &value) { setValue(value, QStringLiteral("documentID")); }
    /* This and the next two settings are raw integers with no enum or range check here, so a
       reader has to cope with values it does not know. */
    qint64 trainingType() const { return integerValue(QStringLiteral("trainingType")); }
    void setTrainingType(qint64 value) { setValue(qlonglong(value), QStringLiteral("trainingType")); }
    qint64 testKind() const { return integerValue(QStringLiteral("testKind")); }
    void setTestKind(qint64 value) { setValue(qlonglong(value), QStringLiteral("testKind")); }
    qint64 testDirection() const { return integerValue(QStringLiteral("testDirection")); }
    void setTestDirection(qint64 value) { setValue(qlonglong(value), QStringLiteral("testDirection")); }
    /* Passed on as given, without clamping: 1.5 is handed to the store as 1.5. */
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
    /* Boolean getters put "is" before the name but the key goes without it: isImageMCQ reads
       "imageMCQ". */
    bool isImageMCQ() const { return boolValue(QStringLiteral("imageMCQ")); }
    void setImageMCQ(bool value) { setValue(value, QStringLiteral("imageMCQ")); }
    bool isDelayedMCQ() const { return boolValue(QStringLiteral("delayedMCQ")); }
    void setDelayedMCQ(bool value) { setValue(value, QStringLiteral("delayedMCQ")); }
    qint64 numberOfRetries() const { return integerValue(QStringLiteral("numberOfRetries")); }
    void setNumberOfRetries(qint64 value) { setValue(qlonglong(value), QStringLiteral("numberOfRetries")); }
    /* Independent of timerDuration: setting either one does not write the other. */
    qint64 timer() const { return integerValue(QStringLiteral("timer")); }
    void setTimer(qint64 value) { setValue(qlonglong(value), QStringLiteral("timer")); }
    qint64 timerDuration() const { return integerValue(QStringLiteral("timerDuration")); }
    void setTimerDuration(qint64 value) { setValue(qlonglong(value), QStringLiteral("timerDuration")); }
    bool isTestWordsToReview() const { return boolValue(QStringLiteral("testWordsToReview")); }
    void setTestWordsToReview(bool value) { setValue(value, QStringLiteral("testWordsToReview")); }
    bool isTestMarked() const { return boolValue(QStringLiteral("testMarked")); }
    void setTestMarked(bool value) { setValue(value, QStringLiteral("testMarked")); }
    /* Two different value calls: the first is the inherited lookup by key, the second unpacks the
       variant. A variant that holds no index set gives a default, empty one, so an absent set and
       an empty set look the same to the caller. */
    GMIndexSet labelsToTest() const { return value(QStringLiteral("labelsToTest")).value<GMIndexSet>(); }
    void setLabelsToTest(const GMIndexSet &value)
    {
        /* GMIndexSet is not a built-in variant type, so fromValue wraps it under its own metatype,
           which the getter's value<GMIndexSet>() then matches. */
        setValue(QVariant::fromValue(value), QStringLiteral("labelsToTest"));
    }
    /* The switch and the three integers after it are separate keys. Turning the switch off does
       not clear the integers, so they are still there when it is turned on again. */
    bool isTestOldWords() const { return boolValue(QStringLiteral("testOldWords")); }
    void setTestOldWords(bool value) { setValue(value, QStringLiteral("testOldWords")); }
    qint64 testOldNumber() const { return integerValue(QStringLiteral("testOldNumber")); }
    void setTestOldNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("testOldNumber")); }
    qint64 testOldUnit() const { return integerValue(QStringLiteral("testOldUnit")); }
    void setTestOldUnit(qint64 value) { setValue(qlonglong(value), QStringLiteral("testOldUnit")); }
    qint64 testOldWhat() const { return integerValue(QStringLiteral("testOldWhat")); }
    void setTestOldWhat(qint64 value) { setValue(qlonglong(value), QStringLiteral("testOldWhat")); }
    /* As with the testOld settings, the number and the what are not cleared with the switch, so
       finding them set does not mean the limit is on. */
    bool isTestLimit() const { return boolValue(QStringLiteral("testLimit")); }
    void setTestLimit(bool value) { setValue(value, QStringLiteral("testLimit")); }
    qint64 testLimitNumber() const { return integerValue(QStringLiteral("testLimitNumber")); }
    void setTestLimitNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("testLimitNumber")); }
    qint64 testLimitWhat() const { return integerValue(QStringLiteral("testLimitWhat")); }
    void setTestLimitWhat(qint64 value) { setValue(qlonglong(value), QStringLiteral("testLimitWhat")); }
    /* A double, so it needs doubleValue; reading the key with integerValue could not return a
       fraction. */
    double testDifficulty() const { return doubleValue(QStringLiteral("testDifficulty")); }
    void setTestDifficulty(double value) { setValue(value, QStringLiteral("testDifficulty")); }
    bool isShowBacktranslation() const { return boolValue(QStringLiteral("showBacktranslation")); }
    void setShowBacktranslation(bool value) { setValue(value, QStringLiteral("showBacktranslation")); }
    /* An integer, unlike the Boolean displayLabelText, so it can hold more than two states. */
    qint64 displayLabels() const { return integerValue(QStringLiteral("displayLabels")); }
    void setDisplayLabels(qint64 value) { setValue(qlonglong(value), QStringLiteral("displayLabels")); }
    bool isColorWindowWithLabel() const { return boolValue(QStringLiteral("colorWindowWithLabel")); }
    void setColorWindowWithLabel(bool value) { setValue(value, QStringLiteral("colorWindowWithLabel")); }
    bool isDisplayLabelText() const { return boolValue(QStringLiteral("displayLabelText")); }
    void setDisplayLabelText(bool value) { setValue(value, QStringLiteral("displayLabelText")); }
    bool isAutoPlayMedia() const { return boolValue(QStringLiteral("autoPlayMedia")); }
    void setAutoPlayMedia(bool value) { setValue(value, QStringLiteral("autoPlayMedia")); }
    /* Also an integer and not a switch; testing it as a Boolean would lump all non-zero values
       together. */
    qint64 mediaHideQuestion() const { return integerValue(QStringLiteral("mediaHideQuestion")); }
    void setMediaHideQuestion(qint64 value)
    {
        setValue(qlonglong(value), QStringLiteral("mediaHideQuestion"));
    }
    bool isInitialSlideshow() const { return boolValue(QStringLiteral("initialSlideshow")); }
    void setInitialSlideshow(bool value) { setValue(value, QStringLiteral("initialSlideshow")); }
    /* An integer too: a bool passed to the setter converts silently to 0 or 1. */
    qint64 lateComments() const { return integerValue(QStringLiteral("lateComments")); }
    void setLateComments(qint64 value) { setValue(qlonglong(value), QStringLiteral("lateComments")); }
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
    /* Has its own key, so it can differ from isUseSpeechSynthesizer, and setting one leaves the
       other unwritten. */
    bool isUseSpeechSynthesizerTarget() const
    {
        return boolValue(QStringLiteral("useSpeechSynthesizerTarget"));
    }
    void setUseSpeechSynthesizerTarget(bool value)
    {
        setValue(value, QStringLiteral("useSpeechSynthesizerTarget"));
    }
    /* voiceIdentifier and selectedVoice each have a Target twin, which makes four separate
       strings. Setting one does not write the others, so code that changes a voice has to write
       each string it relies on. */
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
    /* A link to another managed object, so it goes through object and setObject and not through
       the plain value calls. */
    GMData *document() const;
    void setDocument(GMData *value);
};
