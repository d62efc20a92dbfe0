#pragma once

#include "text/WordMarkupFunctions.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <optional>

class GMWord;

// The one way from a column of the word list to a word's value: the list draws it, speech
// speaks it and printing prints it, so that the three never disagree.

// The part a text column shows: 1 "Source", 2 "Target", 10 "Comment"; 0 for other columns.
qint64 GMWordColumnPart(const QString &identifier);

// The text of a text column as attributed text in the document's font and writing direction of
// that part: without a colour the word's cached text (label colour), else a new text in that
// colour (printing's black). None for other columns or without a word.
GMAttributedString GMWordColumnText(GMWord *word, const QString &identifier,
                                    const std::optional<QColor> &textColor = std::nullopt);

// The document's writing direction of the column's part: natural (-1) follows the text.
Qt::LayoutDirection GMWordColumnWritingDirection(const GMWord *word, const QString &identifier);

// The value a column shows for a word: the texts as read (no markup), "Number", "Difficulty"
// between the document's limits as a percentage (0 when the limits are equal), the dates of
// "LastAnswered" and "NextReview", whether "Mark" is flagged and whether "Image" has a picture.
// Nothing for other columns.
QVariant GMWordColumnValue(GMWord *word, const QString &identifier);
