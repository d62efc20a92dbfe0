/*
 * Paints a library card from the roles of one model index, using the option's palette and font.
 * Highlight, shadow and card are laid over each other in that order, then the texts run down from
 * the top with a shared vertical position, which is finally reset for the two lines at the foot.
 */
#include "shell/startingpoint/GMDocumentCardDelegate.h"

#include "shell/startingpoint/GMFilesCollectionView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int kCardMargin = 10;
constexpr int kCardPadding = 14;
constexpr qreal kCardRadius = 8.0;

} // namespace

QSize GMDocumentCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The view's grid uses the same two constants, so card and cell sizes must change together.
    return {GMFilesCollectionView::kCardWidth, GMFilesCollectionView::kCardHeight};
}

void GMDocumentCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    // A cell of 246 by 200 leaves a card of 226 by 180, and a text area of 198 by 152 once the
    // padding is taken off.
    const QRectF card = QRectF(option.rect).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Highlight));
        // Drawn before the card and 4 pixels wider on each side, so only a ring stays visible. It
        // must stay within the 10 pixel margin or it would run into the next cell.
        painter->drawRoundedRect(card.adjusted(-4, -4, 4, 4), kCardRadius + 3, kCardRadius + 3);
    }
    // A faint shadow under a card of the base colour.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawRoundedRect(card.translated(0, 2), kCardRadius, kCardRadius);
    painter->setBrush(palette.color(QPalette::Base));
    painter->setPen(QPen(palette.color(QPalette::Mid), 0.5));
    painter->drawRoundedRect(card, kCardRadius, kCardRadius);

    const QRect text = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding).toRect();
    QFont titleFont = option.font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics metrics(option.font);
    int y = text.top();
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(titleFont);
    // Up to two lines of the title, the second elided when more would follow.
    const QString title = index.data(Qt::DisplayRole).toString();
    QTextLayout layout(title, titleFont, painter->device());
    layout.beginLayout();
    QList<std::pair<int, int>> lines;
    for (QTextLine textLine = layout.createLine(); textLine.isValid() && lines.size() < 2;
         textLine = layout.createLine()) {
        textLine.setLineWidth(text.width());
        lines.append({textLine.textStart(), textLine.textLength()});
    }
    layout.endLayout();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The last kept line takes the whole rest of the title (-1), so the elision sees what does
        // not fit. With wrapped lines of 12, 10 and 8 characters, the second part holds 18
        // characters and is shortened to the width.
        QString part = title.mid(lines.at(i).first, i + 1 < lines.size() ? lines.at(i).second : -1).trimmed();
        if (i + 1 == lines.size())
            part = titleMetrics.elidedText(part, Qt::ElideRight, text.width());
        painter->drawText(QRect(text.left(), y, text.width(), titleMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignTop, part);
        y += titleMetrics.lineSpacing();
    }
    y += metrics.lineSpacing() / 2;

    painter->setFont(option.font);
    // Moves the shared position down only when it has drawn something, so a document without
    // languages shows its author in their place.
    const auto line = [&](const QString &value, const QColor &colour) {
        if (value.isEmpty())
            return;
        painter->setPen(colour);
        painter->drawText(QRect(text.left(), y, text.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignTop,
                          metrics.elidedText(value, Qt::ElideRight, text.width()));
        y += metrics.lineSpacing();
    };
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    line(index.data(LanguagesRole).toString(), palette.color(QPalette::Text));
    line(index.data(AuthorRole).toString(), secondary);
    // The counts and the last use stand at the card's foot.
    y = text.bottom() - metrics.lineSpacing() * 2 + 1;
    // The foot does not depend on the title's height. With text from 24 to 175 and a line spacing
    // of 16, the position is 144 and the two lines fill 144 to 175.
    line(index.data(CountsRole).toString(), palette.color(QPalette::Text));
    line(index.data(LastUsedRole).toString(), secondary);
    painter->restore();
}
