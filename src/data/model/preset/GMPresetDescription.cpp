// The sentences and the icon that describe a preset.
#include "foundation/text/GMLocalizedString.h"
#include "model/preset/GMPreset.h"

#include "foundation/values/GlobalFunctions.h"
#include "foundation/values/TimerDurationTransformer.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/media/MediaImageFunctions.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// Gives an empty name when the preset has no document, so the sentences are still built, just
// without a language in them.
QString languageName(const GMPreset &preset, bool source)
{
    const GMData *document = preset.document();
    if (!document)
        return {};
    return source ? document->sourceLanguage() : document->targetLanguage();
}

// A missing key reads as an invalid variant and so gives 0, which the callers then take as the
// enum value with code 0.
qint64 integerOf(const QVariantMap &values, const char *key)
{
    return values.value(QString::fromLatin1(key)).toLongLong();
}

// The size is set separately because the QFont constructor takes whole points only, while
// setPointSizeF keeps a size such as 10.5.
QFont fontNamed(const QString &name, qreal size)
{
    QFont font(name);
    font.setPointSizeF(size);
    return font;
}

} // namespace

// The switch has no default on purpose of use with stored integers: trainingType() casts whatever
// number is stored, and a number outside the enum falls through to "Unknown".
QString GMPreset::localizedNameForTrainingType(GMTrainingType trainingType)
{
    switch (trainingType) {
    case GMTrainingType::Slideshow:
        return GMLocalizedString("Slideshow");
    case GMTrainingType::WrittenTest:
        return GMLocalizedString("Written");
    case GMTrainingType::MultipleChoice:
        return GMLocalizedString("Multiple Choice");
    case GMTrainingType::LearningCards:
        return GMLocalizedString("Learn Cards");
    }
    return GMLocalizedString("Unknown");
}

QString GMPreset::testQuestionDescription() const
{
    QString source = languageName(*this, true);
    QString target = languageName(*this, false);
    // The localized text itself acts as a switch: a translation that is a number other than 0
    // turns both names to lower case. Text that is no number converts to 0 and leaves them as the
    // document spells them.
    if (GMLocalizedString("Lowercase language in sentence").toInt() != 0) {
        source = source.toLower();
        target = target.toLower();
    }
    switch (testDirection()) {
    case GMTestDirection::SourceToTarget:
        return GMLocalizedFormat("Questions in Language %@. Answers in Language %@.", {source, target});
    case GMTestDirection::TargetToSource:
        return GMLocalizedFormat("Questions in Language %@. Answers in Language %@.", {target, source});
    case GMTestDirection::Random: {
        // Half a per cent goes away from zero.
        const qint64 inTarget = std::llround(testDirectionProbability() * 100.0);
        // The source share is the remainder to 100 and not rounded by itself, so the two numbers
        // always add up. A probability of 0.125 gives 12.5, rounded to 13 in the target language
        // and 87 in the source language; rounding both would show 88 and 13.
        return GMLocalizedFormat("Questions %ld%% in Language %@, %ld%% in Language %@.",
                                 {100 - inTarget, source, inTarget, target});
    }
    case GMTestDirection::Both:
        return GMLocalizedFormat("Questions both in Language %@ and in Language %@.", {source, target});
    }
    // Reached when the stored number is none of the four directions; the description is then
    // empty.
    return {};
}

// Copies the settings into a plain value, so the sentence functions work without a preset. A
// setting that a sentence is to mention has to be copied here too.
GMPresetSentenceValues GMPreset::sentenceValues() const
{
    GMPresetSentenceValues values;
    values.trainingType = trainingType();
    values.imageMCQ = isImageMCQ();
    values.delayedMCQ = isDelayedMCQ();
    values.testMCQNumber = testMCQNumber();
    values.testKind = testKind();
    values.numberOfRetries = numberOfRetries();
    values.lateComments = lateComments();
    values.initialSlideshow = isInitialSlideshow();
    values.timer = timer();
    values.timerDuration = double(timerDuration());
    values.testWordsToReview = isTestWordsToReview();
    values.testOldWords = isTestOldWords();
    values.testLimit = isTestLimit();
    values.testMarked = isTestMarked();
    // The getter returns a temporary; the local keeps the set alive while the loop walks its
    // ranges.
    const GMIndexSet labels = labelsToTest();
    for (const GMIndexSet::Range &range : labels.ranges()) {
        // Only the flag and the ten labels have a mark; a wider stored range stops there.
        for (qint64 index = range.location; index <= range.last() && index <= kGMHighestLabelToTestIndex;
             ++index)
            values.labelsToTest.append(int(index));
    }
    values.testLimitWhat = testLimitWhat();
    values.testLimitNumber = testLimitNumber();
    values.testOldUnit = testOldUnit();
    values.testOldNumber = testOldNumber();
    return values;
}

// The language names go in as the document spells them, without the lower-casing that
// testQuestionDescription may apply.
QString GMPreset::presetTypeDescription() const
{
    return GMPresetTestSentence(sentenceValues(), languageName(*this, true), languageName(*this, false));
}

// Without a word filter the result is empty, so longDescription then consists of the type sentence
// alone.
QString GMPreset::presetWordFilterDescription() const
{
    const GMPresetSentenceValues values = sentenceValues();
    if (!GMPresetHasWordFilter(values))
        return {};
    return GMLocalizedString("Test only:") + QLatin1Char(' ') + GMPresetWordFilterText(values);
}

// Writes the sentence and then the label marks into a temporary text document and returns its
// content as a fragment. The public variants differ only in the sentence they pass, so both show
// the same marks.
QTextDocumentFragment GMPreset::attributedDescription(const QString &sentence, const QString &fontName,
                                                      qreal fontSize, const QColor &textColor) const
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat paragraph;
    // The line height is fixed at 14 and does not follow fontSize.
    paragraph.setLineHeight(14, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(paragraph);

    QTextCharFormat format;
    format.setFont(fontNamed(fontName, fontSize));
    format.setForeground(textColor.isValid() ? textColor : QColor(Qt::black));
    // The added space separates the sentence from the marks; it is there even when no mark
    // follows.
    cursor.insertText(sentence + QLatin1Char(' '), format);

    if (isTestMarked()) {
        // The explicit this-> is needed: the local QTextDocument named document hides the method
        // of the same name.
        GMData *owner = this->document();
        GMSettings *settings = owner ? owner->settings() : nullptr;
        QTextCharFormat markFormat;
        markFormat.setFont(fontNamed(QStringLiteral("Helvetica"), 10));
        // Index 0 is the flag, drawn without a colour of its own. Each other index becomes a dot
        // in the colour of its label.
        for (int index : GMPresetLabelMarkIndexes(sentenceValues())) {
            if (index == 0) {
                cursor.insertText(QString(QChar(0x2691)), markFormat);
                continue;
            }
            // Label indexes start at 1 in the preset but at 0 in the settings, so index 3 reads
            // colorForLabel(2). When no valid colour is found, the dot is red.
            const GMColor labelColor = settings ? settings->colorForLabel(uint(index - 1)) : GMColor();
            QTextCharFormat labelFormat = markFormat;
            labelFormat.setForeground(labelColor.isValid() ? labelColor.toQColor() : QColor(Qt::red));
            cursor.insertText(QString(QChar(0x25C9)), labelFormat);
        }
    }
    // The fragment takes over a copy of the content, so the local document may go at the end of
    // the method.
    return QTextDocumentFragment(&document);
}

QTextDocumentFragment GMPreset::descriptionAttributedStringWithFontName(const QString &fontName,
                                                                        qreal fontSize,
                                                                        const QColor &textColor) const
{
    return attributedDescription(longDescription(), fontName, fontSize, textColor);
}

QTextDocumentFragment GMPreset::filterDescriptionAttributedStringWithFontName(const QString &fontName,
                                                                              qreal fontSize,
                                                                              const QColor &textColor) const
{
    return attributedDescription(presetWordFilterDescription(), fontName, fontSize, textColor);
}

// The order of the names is the order of the layers: direction first, then the base image, the
// training type and the continuous mark on top. Multiple choice in both directions with the
// continuous kind gives "Both", "Question", "MCQ", "Continuous". A random direction adds no layer.
QStringList GMPreset::iconImageNamesForPreset(const QVariantMap &values)
{
    const auto trainingType = GMTrainingType(integerOf(values, "trainingType"));
    QStringList names;
    switch (GMTestDirection(integerOf(values, "testDirection"))) {
    case GMTestDirection::SourceToTarget:
        names << QStringLiteral("Version");
        break;
    case GMTestDirection::TargetToSource:
        names << QStringLiteral("Theme");
        break;
    case GMTestDirection::Both:
        names << QStringLiteral("Both");
        break;
    case GMTestDirection::Random:
        break;
    }
    names << (trainingType == GMTrainingType::Slideshow ? QStringLiteral("Slideshow")
                                                        : QStringLiteral("Question"));
    if (trainingType == GMTrainingType::MultipleChoice)
        names << QStringLiteral("MCQ");
    else if (trainingType == GMTrainingType::LearningCards)
        names << QStringLiteral("LearningCards");
    if (GMTestKind(integerOf(values, "testKind")) == GMTestKind::Continuous)
        names << QStringLiteral("Continuous");
    return names;
}

// Stacks the named images into one picture the size of the base image. The base name is chosen by
// the same rule as in iconImageNamesForPreset; change the two together.
QImage GMPreset::iconForPreset(const QVariantMap &values, qreal devicePixelRatio)
{
    const QString baseName = GMTrainingType(integerOf(values, "trainingType")) == GMTrainingType::Slideshow
                                 ? QStringLiteral("Slideshow")
                                 : QStringLiteral("Question");
    const QImage base = GMImageNamed(baseName, devicePixelRatio);
    // This has to come before the image context is opened, as a return after that would leave the
    // context open.
    if (base.isNull())
        return {};
    // The overlays share the base image's size and are drawn at the origin, pixel for pixel.
    GMBeginImageContextWithSize(base.width(), base.height());
    for (const QString &name : iconImageNamesForPreset(values)) {
        // The base image is already loaded and is reused. QImage copies on write, so changing the
        // layer's ratio leaves that of base untouched, and it is still needed at the end.
        QImage layer = name == baseName ? base : GMImageNamed(name, devicePixelRatio);
        // With a ratio of 2, Qt would treat a layer 64 pixels wide as 32 wide; a ratio of 1 makes
        // its size equal to its pixels, the unit in which the context was sized.
        layer.setDevicePixelRatio(1);
        GMDrawImageAtPoint(layer, 0, 0);
    }
    QImage icon;
    GMEndImageContextAndGetImage(icon);
    // Drawing was done in raw pixels, so the ratio is put back here: 64 pixels at a ratio of 2 are
    // shown 32 wide.
    icon.setDevicePixelRatio(base.devicePixelRatio());
    return icon;
}

// Passes just the three values that the icon depends on; an icon that reads another value needs
// its key added here.
QImage GMPreset::icon(qreal devicePixelRatio) const
{
    return iconForPreset(
        dictionaryWithValuesForKeys(
            {QStringLiteral("trainingType"), QStringLiteral("testDirection"), QStringLiteral("testKind")}),
        devicePixelRatio);
}
