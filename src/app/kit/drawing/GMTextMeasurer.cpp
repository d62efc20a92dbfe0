/*
 * Lays text out in a temporary copy of the document, then either reads the size it uses or paints
 * it. Plain strings are first turned into a document with a single character format, so they take
 * the same path as formatted text. Measuring and drawing share one layout step that fixes margin,
 * wrapping and width; a change made for only one of them would let drawn text outgrow its measured
 * size.
 */
#include "kit/drawing/GMTextMeasurer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

namespace {

// Unlimited width is "no wrapping" for the layout: a huge text width overflows its fixed-point units.
constexpr qreal kUnlimitedWidth = -1;

std::unique_ptr<QTextDocument> layoutCopy(const QTextDocument &text, qreal width)
{
    // Works on a clone, since margin, wrapping and width would otherwise change the caller's
    // document.
    std::unique_ptr<QTextDocument> copy(text.clone());
    copy->setDocumentMargin(0);
    QTextOption option = copy->defaultTextOption();
    option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy->setDefaultTextOption(option);
    copy->setTextWidth(width);
    return copy;
}

std::unique_ptr<QTextDocument> documentWithAttributes(const QString &string,
                                                      const QTextCharFormat &attributes,
                                                      Qt::Alignment alignment = Qt::AlignLeft)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(attributes.font());
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setAlignment(alignment);
    // Set before the text goes in, so that the paragraphs made by line breaks in the string
    // inherit the alignment.
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(attributes);
    cursor.insertText(string, attributes);
    return document;
}

// The used rectangle: the widest line and the bottom of the last line.
QSizeF usedSize(const QTextDocument &laidOut)
{
    const QSizeF size = laidOut.documentLayout()->documentSize();
    qreal width = 0;
    // With a text width set, the document's size reflects that width and not the text, so the
    // widest line is sought instead: a 40 point word laid out at 200 gives 40.
    if (laidOut.textWidth() < 0) {
        width = size.width();
    } else {
        for (auto block = laidOut.begin(); block != laidOut.end(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i)
                width = std::max(width, layout->lineAt(i).naturalTextWidth());
        }
    }
    return {width, size.height()};
}

} // namespace

QSizeF GMTextMeasurer::size(const QTextDocument &text)
{
    return usedSize(*layoutCopy(text, kUnlimitedWidth));
}

qreal GMTextMeasurer::width(const QTextDocument &text)
{
    return size(text).width();
}

qreal GMTextMeasurer::heightForWidth(const QTextDocument &text, qreal width)
{
    // A negative width would mean "no wrapping" to layoutCopy, so it is raised to 0.
    return usedSize(*layoutCopy(text, std::max<qreal>(0, width))).height();
}

QSizeF GMTextMeasurer::sizeWithAttributes(const QString &string, const QTextCharFormat &attributes)
{
    return size(*documentWithAttributes(string, attributes));
}

qreal GMTextMeasurer::widthWithAttributes(const QString &string, const QTextCharFormat &attributes)
{
    return sizeWithAttributes(string, attributes).width();
}

qreal GMTextMeasurer::heightForWidthWithAttributes(const QString &string, qreal width,
                                                   const QTextCharFormat &attributes)
{
    return heightForWidth(*documentWithAttributes(string, attributes), width);
}

void GMTextMeasurer::draw(QPainter &painter, const QTextDocument &text, const QRectF &rect)
{
    const auto laidOut = layoutCopy(text, rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, rect.width(), rect.height());
    // The pen's colour serves text without a foreground of its own; a colour in the character
    // format wins.
    if (painter.pen().style() != Qt::NoPen)
        context.palette.setColor(QPalette::Text, painter.pen().color());
    // Intersecting keeps a clip the caller has already set; text below the rectangle's bottom is
    // cut off.
    painter.setClipRect(context.clip, Qt::IntersectClip);
    laidOut->documentLayout()->draw(&painter, context);
    painter.restore();
}

void GMTextMeasurer::drawWithAttributes(QPainter &painter, const QString &string,
                                        const QTextCharFormat &attributes, const QRectF &rect,
                                        Qt::Alignment alignment)
{
    draw(painter, *documentWithAttributes(string, attributes, alignment), rect);
}

QString GMTextMeasurer::elidedWithAttributes(const QString &string, const QTextCharFormat &attributes,
                                             qreal width)
{
    if (widthWithAttributes(string, attributes) <= width)
        return string;
    const QString ellipsis(QChar(0x2026));
    // The longest start that fits with the ellipsis; whole characters only (no split pairs).
    qsizetype low = 0;
    qsizetype high = string.size();
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4 it tries 4, while rounding
        // down would try 3 again and again.
        const qsizetype middle = (low + high + 1) / 2;
        if (widthWithAttributes(string.left(middle) + ellipsis, attributes) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // A cut after a high surrogate would leave half a character, so that half goes too.
    if (low > 0 && string.at(low - 1).isHighSurrogate())
        --low;
    // Spaces at the cut are dropped before the ellipsis. When not even one character fits, the
    // result is empty, without an ellipsis.
    return low > 0 ? string.left(low).trimmed() + ellipsis : QString();
}

void GMTextMeasurer::drawElidedWithAttributes(QPainter &painter, const QString &string,
                                              const QTextCharFormat &attributes, const QRectF &rect)
{
    // Laid out without wrapping, because a rounding difference at exactly the rectangle's width
    // could push the end onto a second line.
    const auto line = layoutCopy(
        *documentWithAttributes(elidedWithAttributes(string, attributes, rect.width()), attributes),
        kUnlimitedWidth);
    painter.save();
    painter.translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, rect.width(), rect.height());
    if (painter.pen().style() != Qt::NoPen)
        context.palette.setColor(QPalette::Text, painter.pen().color());
    painter.setClipRect(context.clip, Qt::IntersectClip);
    line->documentLayout()->draw(&painter, context);
    painter.restore();
}
