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

// Marks beyond the labels the editor offers are not drawn.
constexpr int kMaximumLabelMarks = 64;

QString languageName(const GMPreset &preset, bool source)
{
    const GMData *document = preset.document();
    if (!document)
        return {};
    return source ? document->sourceLanguage() : document->targetLanguage();
}

qint64 integerOf(const QVariantMap &values, const char *key)
{
    return values.value(QString::fromLatin1(key)).toLongLong();
}

QFont fontNamed(const QString &name, qreal size)
{
    QFont font(name);
    font.setPointSizeF(size);
    return font;
}

} // namespace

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
        return GMLocalizedFormat("Questions %ld%% in Language %@, %ld%% in Language %@.",
                                 {100 - inTarget, source, inTarget, target});
    }
    case GMTestDirection::Both:
        return GMLocalizedFormat("Questions both in Language %@ and in Language %@.", {source, target});
    }
    return {};
}

QString GMPreset::presetTypeDescription() const
{
    QString text;
    if (trainingType() == GMTrainingType::MultipleChoice) {
        const char *format = GMLocalizedKey(
            isImageMCQ() ? (isDelayedMCQ() ? "%d delayed choices with images. " : "%d choices with images. ")
                         : (isDelayedMCQ() ? "%d delayed choices. " : "%d choices. "));
        text += GMLocalizedFormat(format, {testMCQNumber()});
    }
    switch (testKind()) {
    case GMTestKind::Normal:
        text += GMLocalizedString("Normal mode. ");
        break;
    case GMTestKind::Continuous:
        text += GMLocalizedString("Continuous mode. ");
        break;
    case GMTestKind::UntilLearned:
        text += GMLocalizedString("Until learned. ");
        break;
    }
    if (trainingType() == GMTrainingType::Slideshow)
        return text;

    const qint64 retries = numberOfRetries();
    text += GMLocalizedFormat(retries == 0 || retries == 1 ? "%d attempt. " : "%d attempts. ", {retries});
    switch (lateComments()) {
    case GMLateComments::WithQuestion:
        text += GMLocalizedString("Comments displayed with question. ");
        break;
    case GMLateComments::AfterAnswer:
        text += GMLocalizedString("Comments displayed after answer. ");
        break;
    case GMLateComments::NotShown:
        text += GMLocalizedString("Comments not displayed. ");
        break;
    case GMLateComments::WithSourceLanguage:
        text += GMLocalizedFormat("Comments displayed with %@. ", {languageName(*this, true)});
        break;
    case GMLateComments::WithTargetLanguage:
        text += GMLocalizedFormat("Comments displayed with %@. ", {languageName(*this, false)});
        break;
    }
    if (isInitialSlideshow())
        text += GMLocalizedFormat("%@. ", {GMLocalizedString("Slideshow of unknown vocabulary")});
    if (timer() == GMTimerMode::CountDown) {
        const QVariant duration = TimerDurationTransformer().transformedValue(timerDuration());
        text += GMLocalizedFormat("Timer duration: %@. ", {duration});
    }
    return text;
}

QString GMPreset::presetWordFilterDescription() const
{
    if (!isTestWordsToReview() && !isTestMarked() && !isTestOldWords() && !isTestLimit())
        return {};
    QString text = GMLocalizedString("Test only:") + QLatin1Char(' ');
    if (!isTestLimit() && !isTestOldWords() && !isTestWordsToReview())
        return text;

    QString clause =
        isTestWordsToReview() ? GMLocalizedString("only words needed to be reviewed") : QString();
    const auto join = [&clause](const QString &part) {
        clause = clause.isEmpty() ? part : GMLocalizedFormat("Limit Both %@ and %@", {clause, part});
    };
    if (isTestLimit()) {
        const char *format =
            GMLocalizedKey(testLimitWhat() == GMTestLimitWhat::MostDifficultWords ? "%d most difficult words"
                           : testLimitWhat() == GMTestLimitWhat::RandomWords      ? "%d random words"
                                                                                  : "%d words");
        join(GMLocalizedFormat(format, {testLimitNumber()}));
    }
    if (isTestOldWords()) {
        const qint64 number = testOldNumber();
        const bool one = number < 2;
        const char *format =
            GMLocalizedKey(testOldUnit() == GMTestOldUnit::Days    ? (one ? "%d Day" : "%d Days")
                           : testOldUnit() == GMTestOldUnit::Weeks ? (one ? "%d Week" : "%d Weeks")
                                                                   : (one ? "%d Month" : "%d Months"));
        join(GMLocalizedFormat("Older Than %@ Format", {GMLocalizedFormat(format, {number})}));
    }
    return text + clause;
}

QTextDocumentFragment GMPreset::attributedDescription(const QString &sentence, const QString &fontName,
                                                      qreal fontSize, const QColor &textColor) const
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(14, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(paragraph);

    QTextCharFormat format;
    format.setFont(fontNamed(fontName, fontSize));
    format.setForeground(textColor.isValid() ? textColor : QColor(Qt::black));
    cursor.insertText(sentence + QLatin1Char(' '), format);

    if (isTestMarked()) {
        GMData *owner = this->document();
        GMSettings *settings = owner ? owner->settings() : nullptr;
        QTextCharFormat markFormat;
        markFormat.setFont(fontNamed(QStringLiteral("Helvetica"), 10));
        int marks = 0;
        const GMIndexSet labels = labelsToTest();
        for (const GMIndexSet::Range &range : labels.ranges()) {
            for (qint64 index = range.location; index <= range.last() && marks < kMaximumLabelMarks;
                 ++index) {
                ++marks;
                if (index == 0) {
                    cursor.insertText(QString(QChar(0x2691)), markFormat);
                    continue;
                }
                const GMColor labelColor = settings ? settings->colorForLabel(uint(index - 1)) : GMColor();
                QTextCharFormat labelFormat = markFormat;
                labelFormat.setForeground(labelColor.isValid() ? labelColor.toQColor() : QColor(Qt::red));
                cursor.insertText(QString(QChar(0x25C9)), labelFormat);
            }
        }
    }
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

QImage GMPreset::iconForPreset(const QVariantMap &values, qreal devicePixelRatio)
{
    const QString baseName = GMTrainingType(integerOf(values, "trainingType")) == GMTrainingType::Slideshow
                                 ? QStringLiteral("Slideshow")
                                 : QStringLiteral("Question");
    const QImage base = GMImageNamed(baseName, devicePixelRatio);
    if (base.isNull())
        return {};
    // The overlays share the base image's size and are drawn at the origin, pixel for pixel.
    GMBeginImageContextWithSize(base.width(), base.height());
    for (const QString &name : iconImageNamesForPreset(values)) {
        QImage layer = name == baseName ? base : GMImageNamed(name, devicePixelRatio);
        layer.setDevicePixelRatio(1);
        GMDrawImageAtPoint(layer, 0, 0);
    }
    QImage icon;
    GMEndImageContextAndGetImage(icon);
    icon.setDevicePixelRatio(base.devicePixelRatio());
    return icon;
}

QImage GMPreset::icon(qreal devicePixelRatio) const
{
    return iconForPreset(
        dictionaryWithValuesForKeys(
            {QStringLiteral("trainingType"), QStringLiteral("testDirection"), QStringLiteral("testKind")}),
        devicePixelRatio);
}
