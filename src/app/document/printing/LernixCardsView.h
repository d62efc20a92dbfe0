#pragma once

#include "document/printing/LernixCardLayout.h"
#include "document/printing/LernixCardSettings.h"
#include "foundation/log/GMError.h"
#include "text/WordMarkupFunctions.h"

#include <QImage>
#include <QList>
#include <QString>

class GMDocumentMedia;
class GMWord;
class LernixDocument;
class QPainter;
class QPrinter;
class QTextDocument;

// What one card shows of a word, taken from it once: its two texts (key 1 source, 2 target)
// in the document's fonts and the card text colour, its picture, comment and page title.
struct LernixCardWord
{
    GMAttributedString source;
    GMAttributedString target;
    QImage image;
    QString comment;
    QString pageTitle;

    static LernixCardWord fromWord(GMWord *word, GMDocumentMedia *media, const QColor &textColor);
    // The text of a side: the source on the front, the target on the back; none when empty.
    GMAttributedString textForSide(bool recto) const { return recto ? source : target; }
};

// Learning cards of a list of words on paper: fronts and backs on separate pages, or folded
// cards on one side. The card dialog's preview draws its sides with the same drawCardString.
class LernixCardsView
{
public:
    LernixCardsView(QList<LernixCardWord> words, QString documentName, LernixCardSettings settings);
    // The words of a document in print order, with the settings the user set.
    static LernixCardsView fromDocument(LernixDocument *document, const QList<GMWord *> &words);

    // Lays the cards out for the printer's paper and imageable area and sets equal margins on
    // opposite edges, as the layout uses them.
    const LernixCardLayout &updatePagination(QPrinter &printer);
    const LernixCardLayout &updatePagination(const QSizeF &paperSize, const QRectF &imageableRect);
    const LernixCardLayout &layout() const { return m_layout; }
    const LernixCardSettings &settings() const { return m_settings; }

    // Page n (1-based) in points, the painter's origin at the paper's top left corner.
    void drawPage(QPainter &painter, int n) const;
    // Paginates and prints every page; fails, printing nothing, when no card fits the paper.
    // The printer's margins are as they were afterwards.
    bool print(QPrinter &printer, GMError *error = nullptr);

    // One side of one card into rect (top-left origin): margins, picture, tag, comment and
    // the text, enlarged by the factor and shrunk to fit, over a white outline.
    static void drawCardString(QPainter &painter, const QTextDocument &text, float fontSizeFactor, bool recto,
                               const LernixCardWord &word, const QString &documentName, const QRectF &rect,
                               const LernixCardSettings &settings);
    // A copy with every run's size times the factor; unchanged (a plain copy) for 1 or less.
    static GMAttributedString adjustStringWithCardFontSizeFactor(const QTextDocument &text, float factor);
    // A copy shrunk in up to ten rounds (round k lowers every run by k points, to no less
    // than kMinimumFontSize) until its height at the width is below the height; the final
    // height goes to height.
    static GMAttributedString adjustStringToSize(const QTextDocument &text, const QSizeF &size,
                                                 qreal *height);
    // The side text as drawn: a copy centred over its whole length.
    static GMAttributedString centredCopy(const QTextDocument &text);

    static constexpr double kMinimumFontSize = 4;
    static constexpr double kLineWidth = 0.2;

private:
    bool printPages(QPrinter &printer, GMError *error);
    void drawTwoSidedCard(QPainter &painter, const LernixCardPage &page,
                          const LernixCardPlacement &card) const;
    void drawFoldedCard(QPainter &painter, const LernixCardPlacement &card) const;

    QList<LernixCardWord> m_words;
    QString m_documentName;
    LernixCardSettings m_settings;
    LernixCardLayout m_layout;
};
