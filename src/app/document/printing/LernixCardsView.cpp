/*
 * Prints learning cards and draws their sides. Words are first copied into LernixCardWord values;
 * updatePagination then computes the layout that drawPage reads, so it has to run before any page
 * is drawn. print wraps this sequence for a real printer and puts the printer's page layout back
 * afterwards. Each page hands its cards to the two-sided or the folded variant, and both end in
 * the static drawCardString, which needs no view object. Lengths are in points throughout;
 * printPages alone converts them to device units.
 */
#include "document/printing/LernixCardsView.h"

#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "model/GMPage.h"
#include "model/GMWord.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>

namespace {

// Every run of the text gets the size the function makes of its own.
void mapFontSizes(QTextDocument &text, const std::function<double(double)> &size)
{
    // A font sized in pixels reports no positive point size. Such a run counts as having the
    // document's default size, or 12 if the default font has no point size either.
    const double defaultSize = text.defaultFont().pointSizeF() > 0 ? text.defaultFont().pointSizeF() : 12;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const double current = fragment.charFormat().font().pointSizeF() > 0
                                       ? fragment.charFormat().font().pointSizeF()
                                       : defaultSize;
            QTextCursor cursor(&text);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontPointSize(size(current));
            cursor.mergeCharFormat(format);
        }
    }
}

// A copy that draws only a white outline of each glyph, 6 percent of its run's size wide.
std::unique_ptr<QTextDocument> outlineCopy(const QTextDocument &text)
{
    std::unique_ptr<QTextDocument> copy(text.clone());
    const double defaultSize = copy->defaultFont().pointSizeF() > 0 ? copy->defaultFont().pointSizeF() : 12;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const double size = fragment.charFormat().font().pointSizeF() > 0
                                    ? fragment.charFormat().font().pointSizeF()
                                    : defaultSize;
            QTextCursor cursor(copy.get());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setTextOutline(QPen(Qt::white, size * 0.06));
            format.setForeground(QBrush(Qt::transparent));
            cursor.mergeCharFormat(format);
        }
    }
    return copy;
}

QColor withAlpha(QColor color, double fraction)
{
    // The fraction multiplies the alpha the colour already has: 0.8 at a fraction of 0.5 gives
    // 0.4. The clamp keeps stored fractions outside 0 to 1 from producing an alpha that is out of
    // range.
    color.setAlphaF(float(std::clamp(color.alphaF() * fraction, 0.0, 1.0)));
    return color;
}

// A one-font text of the given alignment.
std::unique_ptr<QTextDocument> plainText(const QString &string, const QFont &font, const QColor &color,
                                         Qt::Alignment alignment)
{
    auto text = std::make_unique<QTextDocument>();
    // Without the document's own margin the text starts right at the edge of the rectangle it is
    // drawn into, so the insets chosen by the caller are exact.
    text->setDocumentMargin(0);
    text->setDefaultFont(font);
    QTextCursor cursor(text.get());
    QTextBlockFormat block;
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    cursor.insertText(string, format);
    return text;
}

bool hasSide(int mask, bool recto)
{
    // Bit 1 stands for the front and bit 2 for the back, so 3 matches both sides and 0 neither.
    return mask & (recto ? 1 : 2);
}

} // namespace

LernixCardWord LernixCardWord::fromWord(GMWord *word, GMDocumentMedia *media, const QColor &textColor)
{
    LernixCardWord card;
    // A null word gives a blank card rather than none, so the list built by fromDocument keeps the
    // length and order of its input.
    if (!word)
        return card;
    const GMWordPresentation presentation(word, media, nullptr);
    // The text colour becomes part of the texts here. A view with another text colour needs its
    // words taken anew.
    card.source = presentation.attributedTextForKey(1, textColor);
    card.target = presentation.attributedTextForKey(2, textColor);
    card.image = presentation.image();
    card.comment = word->comment();
    if (GMPage *page = word->page())
        card.pageTitle = page->title();
    return card;
}

LernixCardsView::LernixCardsView(QList<LernixCardWord> words, QString documentName,
                                 LernixCardSettings settings)
    : m_words(std::move(words)), m_documentName(std::move(documentName)), m_settings(std::move(settings))
{}

LernixCardsView LernixCardsView::fromDocument(LernixDocument *document, const QList<GMWord *> &words)
{
    // The same snapshot colours the texts and goes into the view, so the two cannot disagree.
    const LernixCardSettings settings =
        LernixCardSettings::fromDefaults(GMUserDefaults::standardUserDefaults());
    QList<LernixCardWord> cards;
    cards.reserve(words.size());
    for (GMWord *word : words)
        cards.append(
            LernixCardWord::fromWord(word, document ? document->media() : nullptr, settings.textColor));
    return LernixCardsView(std::move(cards), document ? document->displayName() : QString(), settings);
}

const LernixCardLayout &LernixCardsView::updatePagination(const QSizeF &paperSize,
                                                          const QRectF &imageableRect)
{
    // The count passed here ties the layout to m_words: its word indexes refer to that list. The
    // returned reference is to the member, so the next pagination changes what earlier callers see
    // through it.
    m_layout = LernixCardLayout::paginate(paperSize, imageableRect, m_words.size(), m_settings);
    return m_layout;
}

const LernixCardLayout &LernixCardsView::updatePagination(QPrinter &printer)
{
    // The printer's imageable area: inside the least margins it can print with.
    QPageLayout pageLayout = printer.pageLayout();
    // minimumMargins answers in the layout's current units, so the units must be points before it
    // is subtracted from the paper rectangle. This changes only the local copy, not the printer.
    pageLayout.setUnits(QPageLayout::Point);
    const QRectF paper = pageLayout.fullRect(QPageLayout::Point);
    const QRectF imageable = paper.marginsRemoved(pageLayout.minimumMargins());
    updatePagination(paper.size(), imageable);
    const double h = m_layout.horizontalMargin();
    const double v = m_layout.verticalMargin();
    // Opposite edges get the same margin, matching the centred area the layout has just computed.
    printer.setPageMargins(QMarginsF(h, v, h, v), QPageLayout::Point);
    return m_layout;
}

bool LernixCardsView::print(QPrinter &printer, GMError *error)
{
    // The centred margins serve this printing only: the document's word list keeps the
    // margins the user chose for its header and page numbers.
    const QPageLayout userLayout = printer.pageLayout();
    // The user's layout has to be saved before this call, because printPages replaces the margins
    // as its first step. The lines after it run on failure as well, so an unsuccessful print also
    // leaves the user's margins in place.
    const bool printed = printPages(printer, error);
    printer.setFullPage(false);
    printer.setPageLayout(userLayout);
    return printed;
}

bool LernixCardsView::printPages(QPrinter &printer, GMError *error)
{
    updatePagination(printer);
    // This is checked before the painter begins, so a card that is too large starts no print job.
    if (!m_layout.fits()) {
        GMError::set(error, kGMErrorDomain, 1,
                     GMLocalizedString("The card is larger than the printable area of the paper."));
        return false;
    }
    // Full page mode puts the painter's origin at the corner of the paper instead of at the
    // margins, which is where the card rectangles are measured from.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        GMError::set(error, kGMErrorDomain, 2, GMLocalizedString("The printer could not be started."));
        return false;
    }
    // Device units per point: at 600 dpi this is 8.33, so a card 241 points wide covers about 2008
    // units.
    const double scale = printer.resolution() / 72.0;
    for (int n = 1; n <= m_layout.pageCount(); ++n) {
        // Beginning the painter has already opened the first page; a call for it too would put a
        // blank page in front.
        if (n > 1)
            printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        drawPage(painter, n);
        painter.restore();
    }
    return painter.end();
}

void LernixCardsView::drawPage(QPainter &painter, int n) const
{
    const LernixCardPage page = m_layout.page(n);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Passing true combines the page's turn with the scale set by the caller. Replacing the
    // transform would lose the conversion from points to device units.
    painter.setTransform(page.transform, true);
    for (const LernixCardPlacement &card : page.cards) {
        // The helpers below index m_words without a check of their own, so a placement without a
        // matching word has to stop here.
        if (card.wordIndex < 0 || card.wordIndex >= m_words.size())
            continue;
        painter.fillRect(card.rect, m_settings.backgroundColor);
        // Backs get the background but no frame. One-sided pages all count as fronts, so folded
        // cards are framed on every page.
        if (page.front && m_settings.displayFrames) {
            painter.save();
            painter.setPen(QPen(Qt::black, kLineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(card.rect);
            painter.restore();
        }
        if (m_layout.paperSides() == 1)
            drawFoldedCard(painter, card);
        else
            drawTwoSidedCard(painter, page, card);
    }
    painter.restore();
}

void LernixCardsView::drawTwoSidedCard(QPainter &painter, const LernixCardPage &page,
                                       const LernixCardPlacement &card) const
{
    const LernixCardWord &word = m_words.at(card.wordIndex);
    const GMAttributedString text = word.textForSide(page.front);
    // A side without text still goes through drawCardString with an empty document, so its
    // picture, tag and comment are drawn all the same.
    const GMAttributedString centred = text ? centredCopy(*text) : centredCopy(QTextDocument());
    drawCardString(painter, *centred, m_settings.fontSizeFactor, page.front, word, m_documentName, card.rect,
                   m_settings);
}

void LernixCardsView::drawFoldedCard(QPainter &painter, const LernixCardPlacement &card) const
{
    const LernixCardWord &word = m_words.at(card.wordIndex);
    const QRectF r = card.rect;
    QRectF front;
    QRectF back;
    // The placement covers the unfolded card, twice the size of one side. At 482 by 153 with a
    // vertical fold, the front takes the left 241 points and the back the right 241.
    if (m_settings.flipVertically) {
        front = QRectF(r.left(), r.top(), r.width(), r.height() / 2);
        back = QRectF(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
    } else {
        front = QRectF(r.left(), r.top(), r.width() / 2, r.height());
        back = QRectF(r.left() + r.width() / 2, r.top(), r.width() / 2, r.height());
    }
    for (const bool recto : {true, false}) {
        const GMAttributedString text = word.textForSide(recto);
        const GMAttributedString centred = text ? centredCopy(*text) : centredCopy(QTextDocument());
        drawCardString(painter, *centred, m_settings.fontSizeFactor, recto, word, m_documentName,
                       recto ? front : back, m_settings);
        // Tied to the front pass so that the fold line is drawn once per card, not once per side.
        if (recto && m_settings.displayFrames) {
            painter.save();
            QPen pen(Qt::black, kLineWidth);
            // Dash lengths count in pen widths: 4 points on, 4 off.
            pen.setDashPattern({4 / kLineWidth, 4 / kLineWidth});
            pen.setDashOffset(0);
            painter.setPen(pen);
            if (m_settings.flipVertically)
                painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            else
                painter.drawLine(QPointF(r.center().x(), r.bottom()), QPointF(r.center().x(), r.top()));
            painter.restore();
        }
    }
}

GMAttributedString LernixCardsView::centredCopy(const QTextDocument &text)
{
    // Working on a clone leaves the word's own text as it was; the same word may be drawn again
    // with other settings.
    GMAttributedString copy(text.clone());
    QTextCursor cursor(copy.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(format);
    QTextOption option = copy->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    copy->setDefaultTextOption(option);
    return copy;
}

GMAttributedString LernixCardsView::adjustStringWithCardFontSizeFactor(const QTextDocument &text,
                                                                       float factor)
{
    GMAttributedString copy(text.clone());
    // Factors of 1 or less never reduce the text; making it smaller is left to adjustStringToSize.
    if (factor <= 1)
        return copy;
    mapFontSizes(*copy, [factor](double size) { return size * factor; });
    return copy;
}

GMAttributedString LernixCardsView::adjustStringToSize(const QTextDocument &text, const QSizeF &size,
                                                       qreal *height)
{
    GMAttributedString copy(text.clone());
    qreal measured = GMTextMeasurer::heightForWidth(*copy, size.width());
    if (height)
        *height = measured;
    // A height equal to the limit still counts as too tall. After ten rounds the text may remain
    // too tall, and the clip in drawCardString then cuts it off.
    for (int round = 1; round <= 10 && measured >= size.height(); ++round) {
        // The steps add up, because each round starts from the sizes the last one left: 32 points
        // become 31, 29, 26, 22, 17, 11 and 4. The floor also raises a run that began below 4
        // points to 4.
        mapFontSizes(*copy, [round](double current) { return std::max(kMinimumFontSize, current - round); });
        measured = GMTextMeasurer::heightForWidth(*copy, size.width());
        if (height)
            *height = measured;
    }
    return copy;
}

void LernixCardsView::drawCardString(QPainter &painter, const QTextDocument &text, float fontSizeFactor,
                                     bool recto, const LernixCardWord &word, const QString &documentName,
                                     const QRectF &rect, const LernixCardSettings &settings)
{
    const double w = rect.width();
    const double h = rect.height();
    // Each margin stops 10 points short of the middle, so opposite margins leave at least 20
    // points between them on a side that is 20 or longer. On a height of 153, a margin of 100
    // becomes 66.5. Negative margins, and those on a side shorter than 20, become 0.
    const auto clampMargin = [](double margin, double half) {
        return std::max(0.0, std::min(margin, half - 10));
    };
    const double left = clampMargin(settings.leftMargin, w / 2);
    const double right = clampMargin(settings.rightMargin, w / 2);
    const double top = clampMargin(settings.topMargin, h / 2);
    const double bottom = clampMargin(settings.bottomMargin, h / 2);
    // Backs swap the margins of the edges a card is turned over by.
    QMarginsF margins(left, top, right, bottom);
    // This keeps each margin at the same physical edge of the card: with 10 on the left and 20 on
    // the right of the front, a back turned about the vertical axis has 20 on its left and 10 on
    // its right.
    if (!recto && settings.flipVertically)
        margins = QMarginsF(left, bottom, right, top);
    else if (!recto)
        margins = QMarginsF(right, top, left, bottom);

    const QRectF cardArea = rect.marginsRemoved(margins);
    painter.save();
    // Intersecting keeps any clip the caller has set. Whatever does not fit is cut 2 points inside
    // the margins.
    painter.setClipRect(cardArea.adjusted(2, 2, -2, -2), Qt::IntersectClip);
    QRectF content = cardArea.adjusted(7, 7, -7, -7);

    // The picture comes first so that tag, comment and text lie on top of it. It also gets the
    // content area before those two take their share.
    if (hasSide(settings.displayImages, recto) && !word.image.isNull())
        drawScaledProportionallyInRect(painter, word.image, content, float(settings.imageFraction));

    QString tag;
    switch (static_cast<LernixCardTag>(settings.displayTag)) {
    case LernixCardTag::DocumentName:
        tag = documentName;
        break;
    case LernixCardTag::PageTitle:
        tag = word.pageTitle;
        break;
    case LernixCardTag::Both:
        // One call with three arguments fills the places in a single pass, so a document name that
        // itself contains something like %2 is kept literally.
        tag = QStringLiteral("%1 %2 %3").arg(documentName, QChar(0x2014), word.pageTitle);
        break;
    case LernixCardTag::None:
        break;
    }
    // Numbers outside 1 to 3 reach no case above and draw no tag. For those inside, the line's
    // room is taken from the content even if the tag turns out empty.
    if (settings.displayTag >= 1 && settings.displayTag <= 3) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(kLernixLabelFontSize);
        const auto tagText =
            plainText(tag, font, withAlpha(settings.textColor, settings.tagFraction), Qt::AlignRight);
        GMTextMeasurer::draw(painter, *tagText, cardArea.adjusted(6, 4, -6, -4));
        content.setTop(content.top() + kLernixLabelFontSize);
    }

    if (!word.comment.isEmpty() && hasSide(settings.displayComments, recto)) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // A family no font has falls back to the system font, as Qt substitutes it.
        if (!settings.commentFontFamilyName.isEmpty() &&
            settings.commentFontFamilyName != QLatin1String("-system"))
            font.setFamily(settings.commentFontFamilyName);
        // A comment size of 1.5 gives 15 points; very small values stop at 4.
        font.setPointSizeF(std::max(kMinimumFontSize, settings.commentSize * kLernixLabelFontSize));
        const auto comment = plainText(word.comment, font, settings.textColor, Qt::AlignHCenter);
        const QRectF area = cardArea.adjusted(6, 4, -6, -4);
        // The comment stands on the bottom edge and grows upwards. If it measures 24, it takes 26
        // with the spare 2 points, and the main text loses the same 26 below.
        const double commentHeight = GMTextMeasurer::heightForWidth(*comment, area.width()) + 2;
        GMTextMeasurer::draw(painter, *comment,
                             QRectF(area.left(), area.bottom() - commentHeight, area.width(), commentHeight));
        content.setBottom(content.bottom() - commentHeight);
    }

    // A tag and a long comment can use up the whole content area; the text is then left out
    // instead of being fitted into a negative height.
    if (!text.isEmpty() && content.width() > 0 && content.height() > 0) {
        // Enlarging has to come before fitting: the factor sets the wanted size and the fitting
        // lowers it only as far as the remaining area requires. In the other order the enlarged
        // text could outgrow the area again.
        const GMAttributedString enlarged = adjustStringWithCardFontSizeFactor(text, fontSizeFactor);
        qreal textHeight = 0;
        const GMAttributedString fitted = adjustStringToSize(*enlarged, content.size(), &textHeight);
        // Centred 2 points above the middle of the content area.
        const QRectF textRect(content.left(), content.center().y() - textHeight / 2 - 2, content.width(),
                              textHeight + 20);
        // The outline is made from the fitted text and drawn into the same rectangle, so its
        // glyphs coincide with those painted next. Drawn second, its white would cover the inner
        // edges of the letters.
        GMTextMeasurer::draw(painter, *outlineCopy(*fitted), textRect);
        GMTextMeasurer::draw(painter, *fitted, textRect);
    }
    painter.restore();
}
