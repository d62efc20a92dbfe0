/*
 * Turns a preset's stored settings into the localized texts that describe it. GMPresetTestSentence
 * appends complete pieces one after another, so their order in the code is their order on screen.
 * GMPresetWordFilterText instead folds its parts into one nested phrase, and
 * GMPresetLabelMarkIndexes gives the marks which that phrase leaves out. No preset data is kept
 * between calls.
 */
#include "foundation/values/PresetSentenceFunctions.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/TimerDurationTransformer.h"

#include <algorithm>

namespace {

QString presetTimerDurationText(double seconds)
{
    // The registered one when the application has put its own under the name.
    static const TimerDurationTransformer own;
    // Looked up on every call, so a transformer registered after the first sentence is still taken
    // up.
    const auto registered = GMValueTransformer::valueTransformerForName(TimerDurationTransformer::Name);
    const GMValueTransformer &transformer =
        registered ? *registered : static_cast<const GMValueTransformer &>(own);
    return transformer.transformedValue(seconds).toString();
}

} // namespace

QString GMPresetTestSentence(const GMPresetSentenceValues &preset, const QString &sourceLanguage,
                             const QString &targetLanguage)
{
    QString sentence;
    if (preset.trainingType == GMTrainingType::MultipleChoice) {
        // Each of the four combinations has a whole phrase as its key, so a translation can order
        // the words freely; 4 delayed choices without images give "4 delayed choices. ".
        const char *key = GMLocalizedKey(
            preset.delayedMCQ
                ? (preset.imageMCQ ? "%ld delayed choices with images. " : "%ld delayed choices. ")
                : (preset.imageMCQ ? "%ld choices with images. " : "%ld choices. "));
        sentence += GMLocalizedFormat(key, {qlonglong(preset.testMCQNumber)});
    }
    // There is no default case here or for lateComments below: a stored number outside the enum
    // adds nothing, and the sentence goes on with the next piece.
    switch (preset.testKind) {
    case GMTestKind::Normal:
        sentence += GMLocalizedString("Normal mode. ");
        break;
    case GMTestKind::Continuous:
        sentence += GMLocalizedString("Continuous mode. ");
        break;
    case GMTestKind::UntilLearned:
        sentence += GMLocalizedString("Until learned. ");
        break;
    }
    // A slideshow asks nothing: no attempts, no comments, no timer.
    if (preset.trainingType == GMTrainingType::Slideshow)
        return sentence;
    // The singular key serves every value below 2, zero included.
    sentence += GMLocalizedFormat(preset.numberOfRetries < 2 ? "%ld attempt. " : "%ld attempts. ",
                                  {qlonglong(preset.numberOfRetries)});
    switch (preset.lateComments) {
    case GMLateComments::WithQuestion:
        sentence += GMLocalizedString("Comments displayed with question. ");
        break;
    case GMLateComments::AfterAnswer:
        sentence += GMLocalizedString("Comments displayed after answer. ");
        break;
    case GMLateComments::NotShown:
        sentence += GMLocalizedString("Comments not displayed. ");
        break;
    case GMLateComments::WithSourceLanguage:
        sentence += GMLocalizedFormat("Comments displayed with %@. ", {sourceLanguage});
        break;
    case GMLateComments::WithTargetLanguage:
        sentence += GMLocalizedFormat("Comments displayed with %@. ", {targetLanguage});
        break;
    }
    if (preset.initialSlideshow)
        sentence += GMLocalizedFormat("%@. ", {GMLocalizedString("Slideshow of unknown vocabulary")});
    if (preset.timer == GMTimerMode::CountDown)
        sentence +=
            GMLocalizedFormat("Timer duration: %@. ", {presetTimerDurationText(preset.timerDuration)});
    return sentence;
}

bool GMPresetHasWordFilter(const GMPresetSentenceValues &preset)
{
    // testMarked counts here although GMPresetWordFilterText says nothing of it, so true can go
    // with an empty filter text.
    return preset.testWordsToReview || preset.testOldWords || preset.testLimit || preset.testMarked;
}

QString GMPresetWordFilterText(const GMPresetSentenceValues &preset)
{
    QString text =
        preset.testWordsToReview ? GMLocalizedString("only words needed to be reviewed") : QString();
    // The first part stands alone; each later one wraps the text so far as the first argument.
    // Review, 20 random words and 2 weeks nest as ((review and limit) and age), so the order of
    // the blocks below decides the nesting.
    const auto both = [&text](const QString &part) {
        text = text.isEmpty() ? part : GMLocalizedFormat("Limit Both %@ and %@", {text, part});
    };
    if (preset.testLimit) {
        // The third kind takes the first words in the store's order.
        const char *key = preset.testLimitWhat == GMTestLimitWhat::RandomWords
                              ? GMLocalizedKey("%ld random words")
                          : preset.testLimitWhat == GMTestLimitWhat::MostDifficultWords
                              ? GMLocalizedKey("%ld most difficult words")
                              : GMLocalizedKey("%ld words");
        both(GMLocalizedFormat(key, {qlonglong(preset.testLimitNumber)}));
    }
    if (preset.testOldWords) {
        const bool one = preset.testOldNumber < 2;
        // As the word choice reads it: a unit above months counts as months.
        const char *key = preset.testOldUnit == GMTestOldUnit::Days
                              ? (one ? GMLocalizedKey("%ld Day") : GMLocalizedKey("%ld Days"))
                          : preset.testOldUnit == GMTestOldUnit::Weeks
                              ? (one ? GMLocalizedKey("%ld Week") : GMLocalizedKey("%ld Weeks"))
                              : (one ? GMLocalizedKey("%ld Month") : GMLocalizedKey("%ld Months"));
        // The number and unit are localized first, then placed as one argument in the outer
        // phrase.
        const QString age = GMLocalizedFormat(key, {qlonglong(preset.testOldNumber)});
        both(GMLocalizedFormat("Older Than %@ Format", {age}));
    }
    return text;
}

QList<int> GMPresetLabelMarkIndexes(const GMPresetSentenceValues &preset)
{
    QList<int> indexes;
    if (!preset.testMarked)
        return indexes;
    // Walking the possible indexes instead of the stored list gives ascending order, drops
    // duplicates and ignores numbers outside 0 to 10: a list of 3, 0, 3, 12 gives 0, 3.
    for (int index = 0; index <= kGMHighestLabelToTestIndex; ++index) {
        if (preset.labelsToTest.contains(index))
            indexes.append(index);
    }
    return indexes;
}
