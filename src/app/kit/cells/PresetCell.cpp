#include "kit/cells/PresetCell.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMValueTransformer.h"
#include "foundation/values/GlobalFunctions.h"
#include "foundation/values/TimerDurationTransformer.h"
#include "kit/MenuExtensions.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/drawing/ImageFunctions.h"

#include <QApplication>
#include <QPainter>

namespace {

QString timerDurationText(double seconds)
{
    // The registered one when the application has put its own under the name.
    static const TimerDurationTransformer own;
    const auto registered = GMValueTransformer::valueTransformerForName(TimerDurationTransformer::Name);
    const GMValueTransformer &transformer =
        registered ? *registered : static_cast<const GMValueTransformer &>(own);
    return transformer.transformedValue(seconds).toString();
}

QTextCharFormat attributes(bool bold, qreal pointSize, const QColor &color)
{
    QTextCharFormat format;
    QFont font = QApplication::font();
    font.setBold(bold);
    font.setPointSizeF(pointSize);
    format.setFont(font);
    format.setForeground(color);
    return format;
}

qreal systemFontSize()
{
    return QApplication::font().pointSizeF();
}

qreal smallSystemFontSize()
{
    return std::max<qreal>(1, systemFontSize() - 2);
}

} // namespace

PresetCell::PresetCell(QObject *parent) : QStyledItemDelegate(parent) {}

QString PresetCell::summaryText(const LernixPresetValues &preset, const GMKitDocument *document)
{
    QString summary;
    if (preset.trainingType == GMTrainingType::MultipleChoice) {
        const char *key = GMLocalizedKey(
            preset.delayedMCQ
                ? (preset.imageMCQ ? "%ld delayed choices with images. " : "%ld delayed choices. ")
                : (preset.imageMCQ ? "%ld choices with images. " : "%ld choices. "));
        summary += GMFormatWithInteger(GMLocalizedString(key), preset.testMCQNumber);
    }
    switch (preset.testKind) {
    case GMTestKind::Normal:
        summary += GMLocalizedString("Normal mode. ");
        break;
    case GMTestKind::Continuous:
        summary += GMLocalizedString("Continuous mode. ");
        break;
    case GMTestKind::UntilLearned:
        summary += GMLocalizedString("Until learned. ");
        break;
    }
    summary += GMFormatWithInteger(
        GMLocalizedString(preset.numberOfRetries < 2 ? "%ld attempt. " : "%ld attempts. "),
        preset.numberOfRetries);
    switch (preset.lateComments) {
    case GMLateComments::WithQuestion:
        summary += GMLocalizedString("Comments displayed with question. ");
        break;
    case GMLateComments::AfterAnswer:
        summary += GMLocalizedString("Comments displayed after answer. ");
        break;
    case GMLateComments::NotShown:
        summary += GMLocalizedString("Comments not displayed. ");
        break;
    case GMLateComments::WithSourceLanguage:
    case GMLateComments::WithTargetLanguage: {
        const QString language = document ? (preset.lateComments == GMLateComments::WithSourceLanguage
                                                 ? document->sourceLanguage()
                                                 : document->targetLanguage())
                                          : QString();
        summary += GMStringWithFormat(GMLocalizedString("Comments displayed with %@. "), {language});
        break;
    }
    }
    if (preset.timer == GMTimerMode::CountDown)
        summary += GMStringWithFormat(GMLocalizedString("Timer duration: %@. "),
                                      {timerDurationText(preset.timerDuration)});
    return summary;
}

bool PresetCell::hasCriteria(const LernixPresetValues &preset)
{
    return preset.testWordsToReview || preset.testOldWords || preset.testLimit || preset.testMarked;
}

QString PresetCell::criteriaText(const LernixPresetValues &preset)
{
    QString text;
    if (preset.testWordsToReview)
        text = GMLocalizedString("only words needed to be reviewed");
    if (preset.testLimit) {
        // Any other kind of limit reads as random words, the first kind.
        const char *key = GMLocalizedKey(preset.testLimitWhat == GMTestLimitWhat::MostDifficultWords
                                             ? "%ld most difficult words"
                                             : "%ld random words");
        const QString limit = GMFormatWithInteger(GMLocalizedString(key), preset.testLimitNumber);
        text = text.isEmpty() ? limit
                              : GMStringWithFormat(GMLocalizedString("Limit Both %@ and %@"), {text, limit});
    }
    if (preset.testOldWords) {
        const bool one = preset.testOldNumber < 2;
        // Any other unit reads as days, the first unit.
        const char *key = GMLocalizedKey(one ? "%ld Day" : "%ld Days");
        if (preset.testOldUnit == GMTestOldUnit::Weeks)
            key = GMLocalizedKey(one ? "%ld Week" : "%ld Weeks");
        else if (preset.testOldUnit == GMTestOldUnit::Months)
            key = GMLocalizedKey(one ? "%ld Month" : "%ld Months");
        const QString age = GMFormatWithInteger(GMLocalizedString(key), preset.testOldNumber);
        const QString older = GMStringWithFormat(GMLocalizedString("Older Than %@ Format"), {age});
        text = text.isEmpty() ? older
                              : GMStringWithFormat(GMLocalizedString("Limit Both %@ and %@"), {text, older});
    }
    return text;
}

QList<QImage> PresetCell::criteriaImages(const LernixPresetValues &preset, const GMKitDocument *document,
                                         qreal devicePixelRatio)
{
    QList<QImage> images;
    if (!preset.testMarked)
        return images;
    const GMLabelProvider *labels = document ? document->labels() : nullptr;
    for (int i = 0; i <= 9; ++i) {
        if (!preset.labelsToTest.contains(i))
            continue;
        QImage image;
        if (i == 0)
            image = GMNamedImage(QStringLiteral("flagged"), devicePixelRatio);
        else if (labels)
            image = labels->labelImage(i - 1, devicePixelRatio);
        images.append(image);
    }
    return images;
}

void PresetCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QVariant &objectValue,
                                       bool emphasized) const
{
    GMKitDocument *document = m_document ? m_document() : nullptr;
    if (!document)
        return;
    const std::optional<LernixPresetValues> preset = document->presetWithID(objectValue);
    if (!preset)
        return;
    const QColor color = emphasized ? Qt::white : Qt::black;
    const QTextCharFormat title = attributes(true, systemFontSize(), color);
    const QTextCharFormat detail = attributes(false, smallSystemFontSize(), color);

    const QRectF inset = frame.adjusted(4, 4, -4, -4);
    const QRectF iconColumn(inset.x(), inset.y(), 65, inset.height());
    const QRectF rest(inset.x() + 65, inset.y(), std::max<qreal>(0, inset.width() - 65), inset.height());
    const QRectF titleRow(rest.x(), rest.y(), rest.width(), 17);
    const QRectF criteriaRow(rest.x(), rest.bottom() - 17, rest.width(), 17);
    const QRectF summaryArea(rest.x(), titleRow.bottom(), rest.width(), 28);

    painter.save();
    if (!preset->icon.isNull())
        painter.drawImage(QRectF(iconColumn.topLeft(), preset->icon.deviceIndependentSize()), preset->icon);
    // The title and the criteria each keep to their row; only the summary may wrap.
    GMTextMeasurer::drawElidedWithAttributes(painter, preset->presetName, title, titleRow);
    GMTextMeasurer::drawWithAttributes(painter, summaryText(*preset, document), detail, summaryArea);
    if (hasCriteria(*preset)) {
        const QString testOnly = GMLocalizedString("Test only:");
        GMTextMeasurer::drawWithAttributes(painter, testOnly, detail, criteriaRow);
        qreal x = criteriaRow.x() + GMTextMeasurer::widthWithAttributes(testOnly, detail) + 4;
        if (preset->testMarked) {
            const qreal ratio = GMDevicePixelRatio(painter);
            for (const QImage &image : criteriaImages(*preset, document, ratio)) {
                // Bottom-left corner 3 points above the row's bottom.
                const QSizeF size = image.deviceIndependentSize();
                painter.drawImage(QRectF(QPointF(x, criteriaRow.bottom() - 3 - size.height()), size), image);
                x += size.width();
            }
            x += 4;
        }
        if (preset->testLimit || preset->testOldWords || preset->testWordsToReview) {
            const QRectF textRect(x, criteriaRow.y(), std::max<qreal>(0, criteriaRow.right() - x),
                                  criteriaRow.height());
            GMTextMeasurer::drawElidedWithAttributes(painter, criteriaText(*preset), detail, textRect);
        }
    }
    painter.restore();
}

void PresetCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const bool emphasized = (option.state & QStyle::State_Selected) && (option.state & QStyle::State_Active);
    drawInteriorWithFrame(*painter, option.rect, index.data(Qt::EditRole), emphasized);
}

QSize PresetCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(300, 4 + 17 + 28 + 17 + 4));
}
