/*
 * Draws one word's card, reduced, as a widget. A repaint goes from paintEvent to drawPreview,
 * which divides the space into two panels for two-sided cards or uses a single one for a folded
 * card. drawCardFrameInRect then places the blank card and returns its scale, and drawSide fills
 * the rectangles that came back. The contents come from LernixCardsView::drawCardString, so the
 * preview shares the fitting rules of the printout. The word and the document name are held here,
 * and setting either one schedules a repaint.
 */
#include "document/printing/LernixCardPreview.h"

#include "foundation/values/GMUserDefaults.h"

#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace {

const QColor kPreviewBackground = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
const QColor kPreviewFrame = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

void fillAndFrame(QPainter &painter, const QRectF &rect)
{
    painter.fillRect(rect, kPreviewBackground);
    painter.save();
    painter.setPen(QPen(kPreviewFrame, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole line inside rect; drawn on the edge itself,
    // half of it would fall outside.
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

} // namespace

LernixCardPreview::LernixCardPreview(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(240, 120);
}

void LernixCardPreview::setDocumentName(const QString &name)
{
    m_documentName = name;
    update();
}

void LernixCardPreview::setWord(const LernixCardWord &word)
{
    m_word = word;
    update();
}

LernixCardSettings LernixCardPreview::settings() const
{
    // The pointer is not owned here, so the object behind it has to live as long as the widget can
    // still paint.
    return LernixCardSettings::fromDefaults(m_defaults ? *m_defaults
                                                       : GMUserDefaults::standardUserDefaults());
}

void LernixCardPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPreview(painter, rect());
}

void LernixCardPreview::drawPreview(QPainter &painter, const QRectF &bounds) const
{
    const LernixCardSettings s = settings();
    const QSizeF card = s.cardSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (s.paperSides == 2) {
        QRectF first;
        QRectF second;
        if (s.flipVertically) {
            // Two equal panels with a gap of about 10: a height of 200 gives round(190 / 2) = 95
            // each, the second measured back from the bottom edge.
            const double h = std::round((bounds.height() - 10) / 2);
            first = QRectF(bounds.left(), bounds.top(), bounds.width(), h);
            second = QRectF(bounds.left(), bounds.bottom() - h, bounds.width(), h);
        } else {
            const double w = std::round((bounds.width() - 10) / 2);
            first = QRectF(bounds.left(), bounds.top(), w, bounds.height());
            second = QRectF(bounds.right() - w, bounds.top(), w, bounds.height());
        }
        fillAndFrame(painter, first);
        fillAndFrame(painter, second);
        QRectF front;
        QRectF back;
        drawCardFrameInRect(painter, first.adjusted(10, 10, -10, -10), card, &front);
        // Both panels have the same size, so the scale returned for the second also holds for the
        // first.
        const float scale = drawCardFrameInRect(painter, second.adjusted(10, 10, -10, -10), card, &back);
        drawSide(painter, 0, front, scale, card);
        drawSide(painter, 1, back, scale, card);
    } else {
        fillAndFrame(painter, bounds);
        // The unfolded sheet is doubled across its fold: a card of 241 by 153 turned about its
        // vertical axis becomes 482 by 153. The scale found for the sheet applies to each half, so
        // drawSide still gets the size of the single card.
        const QSizeF folded = s.flipVertically ? QSizeF(card.width(), 2 * card.height())
                                               : QSizeF(2 * card.width(), card.height());
        QRectF frame;
        const float scale = drawCardFrameInRect(painter, bounds.adjusted(10, 10, -10, -10), folded, &frame);
        QRectF front;
        QRectF back;
        if (s.flipVertically) {
            front = QRectF(frame.left(), frame.top(), frame.width(), frame.height() / 2);
            back = QRectF(frame.left(), frame.center().y(), frame.width(), frame.height() / 2);
        } else {
            front = QRectF(frame.left(), frame.top(), frame.width() / 2, frame.height());
            back = QRectF(frame.center().x(), frame.top(), frame.width() / 2, frame.height());
        }
        if (s.displayFrames) {
            painter.save();
            QPen pen(Qt::black, 1);
            pen.setDashPattern({4, 4});
            painter.setPen(pen);
            if (s.flipVertically) {
                // Floor plus a half puts the line, 1 wide, in the middle of a pixel row on an
                // unscaled painter, so antialiasing does not spread it over two rows.
                const double y = std::floor(frame.top() + frame.height() / 2) + 0.5;
                painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
            } else {
                const double x = std::floor(frame.left() + frame.width() / 2) + 0.5;
                painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            }
            painter.restore();
        }
        drawSide(painter, 0, front, scale, card);
        drawSide(painter, 1, back, scale, card);
    }
    painter.restore();
}

float LernixCardPreview::drawCardFrameInRect(QPainter &painter, const QRectF &rect, const QSizeF &cardSize,
                                             QRectF *cardRect) const
{
    const LernixCardSettings s = settings();
    float scale = 1;
    // The test avoids a division by zero; such a card keeps scale 1. A card of 241 by 153 in a
    // space of 235 by 180 gets min(1, 0.975, 1.18) = 0.975 and is drawn 235 by 149 after rounding.
    if (cardSize.width() > 0 && cardSize.height() > 0)
        scale = float(std::min({1.0, rect.width() / cardSize.width(), rect.height() / cardSize.height()}));
    // Bounds smaller than the insets make the space, and with it the scale, negative. Zero instead
    // gives an empty card, and drawSide returns early on it.
    scale = std::max(0.0f, scale);
    const QSizeF size(std::round(cardSize.width() * scale), std::round(cardSize.height() * scale));
    const QRectF card(std::round(rect.left() + (rect.width() - size.width()) / 2),
                      std::round(rect.top() + (rect.height() - size.height()) / 2), size.width(),
                      size.height());
    painter.save();
    // The shadow falls 3 points right and down.
    painter.fillRect(card.translated(3, 3), QColor(0, 0, 0, 128));
    painter.fillRect(card, s.backgroundColor);
    if (s.displayFrames) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
    if (cardRect)
        *cardRect = card;
    return scale;
}

void LernixCardPreview::drawSide(QPainter &painter, int side, const QRectF &rect, float scale,
                                 const QSizeF &cardSize) const
{
    const bool recto = side == 0;
    const GMAttributedString text = m_word.textForSide(recto);
    if (!text || text->isEmpty() || scale <= 0)
        return;
    const LernixCardSettings s = settings();
    const GMAttributedString centred = LernixCardsView::centredCopy(*text);
    painter.save();
    // The card is laid out around the origin at its full size in points, and only the painter's
    // scale makes it smaller. Margins and font sizes are therefore fitted to the dimensions of the
    // printed card, not to those of the preview.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    LernixCardsView::drawCardString(
        painter, *centred, s.fontSizeFactor, recto, m_word, m_documentName,
        QRectF(-cardSize.width() / 2, -cardSize.height() / 2, cardSize.width(), cardSize.height()), s);
    painter.restore();
}
