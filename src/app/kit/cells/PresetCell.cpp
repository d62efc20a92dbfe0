/*
 * Draws a preset as an icon column beside three rows of text. paint lets the style draw the row's
 * background and selection, then hands the index's edit value to drawInteriorWithFrame, which
 * resolves it to a preset through the document callback. Nothing about a preset is cached, so each
 * repaint shows the document's current values. The static text and image functions can be used
 * without a cell, and they accept a null document where they take one.
 */
#include "kit/cells/PresetCell.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GlobalFunctions.h"
#include "kit/MenuExtensions.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/drawing/ImageFunctions.h"

#include <QApplication>
#include <QPainter>

namespace {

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

// Two points below the application font but at least 1, because a font's point size must be
// positive: 13 gives 11, and 2.5 gives 1 instead of 0.5.
qreal smallSystemFontSize()
{
    return std::max<qreal>(1, systemFontSize() - 2);
}

} // namespace

PresetCell::PresetCell(QObject *parent) : QStyledItemDelegate(parent) {}

// Without a document both languages are passed as empty strings.
QString PresetCell::summaryText(const LernixPresetValues &preset, const GMKitDocument *document)
{
    return GMPresetTestSentence(preset, document ? document->sourceLanguage() : QString(),
                                document ? document->targetLanguage() : QString());
}

bool PresetCell::hasCriteria(const LernixPresetValues &preset)
{
    return GMPresetHasWordFilter(preset);
}

QString PresetCell::criteriaText(const LernixPresetValues &preset)
{
    return GMPresetWordFilterText(preset);
}

// Returns one entry per index, in the order of the indexes. A label index without a label provider
// yields a null image, which has no width and so takes no room when the row is drawn.
QList<QImage> PresetCell::criteriaImages(const LernixPresetValues &preset, const GMKitDocument *document,
                                         qreal devicePixelRatio)
{
    QList<QImage> images;
    const GMLabelProvider *labels = document ? document->labels() : nullptr;
    for (int index : GMPresetLabelMarkIndexes(preset)) {
        QImage image;
        if (index == 0)
            image = GMNamedImage(QStringLiteral("flagged"), devicePixelRatio);
        else if (labels)
            image = labels->labelImage(index - 1, devicePixelRatio);
        images.append(image);
    }
    return images;
}

void PresetCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QVariant &objectValue,
                                       bool emphasized) const
{
    // Both the callback and the document it answers may be missing. Then, as with an identifier
    // that finds no preset, the row keeps just its background.
    GMKitDocument *document = m_document ? m_document() : nullptr;
    if (!document)
        return;
    const std::optional<LernixPresetValues> preset = document->presetWithID(objectValue);
    if (!preset)
        return;
    const QColor color = emphasized ? Qt::white : Qt::black;
    const QTextCharFormat title = attributes(true, systemFontSize(), color);
    const QTextCharFormat detail = attributes(false, smallSystemFontSize(), color);

    // In a frame of 300 by 70 at the origin the inset is 292 by 62 at (4, 4) and the text starts
    // at x = 69 with a width of 227. The title takes y 4 to 21, the summary 21 to 49 and the
    // criteria 49 to 66.
    const QRectF inset = frame.adjusted(4, 4, -4, -4);
    const QRectF iconColumn(inset.x(), inset.y(), 65, inset.height());
    // A frame narrower than 73 points gives a width of 0 here instead of a negative one.
    const QRectF rest(inset.x() + 65, inset.y(), std::max<qreal>(0, inset.width() - 65), inset.height());
    const QRectF titleRow(rest.x(), rest.y(), rest.width(), 17);
    // Measured from the bottom, so a taller row opens a gap above the criteria, and one lower than
    // 70 points makes them overlap the summary.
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
        // x is the running left edge of the criteria row. If the caption is 50 wide, x starts at
        // 69 + 50 + 4 = 123; two marks of 12 and the gap bring it to 151, which leaves 145 points
        // for the text in a row ending at 296.
        qreal x = criteriaRow.x() + GMTextMeasurer::widthWithAttributes(testOnly, detail) + 4;
        if (preset->testMarked) {
            // Marks are fetched for the painter's own pixel ratio but laid out by their size in
            // points, so the row looks the same at every scale.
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
            // Long captions or many marks can push x past the right edge, so the remaining width
            // is held at 0 or more.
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
    // With text and icon emptied, the style control does not draw the preset's identifier beneath
    // the custom content.
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // White text needs both flags: a selected row in a view that is not active is drawn in black.
    const bool emphasized = (option.state & QStyle::State_Selected) && (option.state & QStyle::State_Active);
    drawInteriorWithFrame(*painter, option.rect, index.data(Qt::EditRole), emphasized);
}

QSize PresetCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The sum is 70, the height at which the margins, title, summary and criteria rows exactly
    // fit. The base hint still wins where it is larger.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(300, 4 + 17 + 28 + 17 + 4));
}
