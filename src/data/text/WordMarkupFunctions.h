#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

class QTextDocument;

// A word's text as attributed text. Shared so that a caller keeps what it was given after the
// word empties its cache.
using GMAttributedString = std::shared_ptr<QTextDocument>;
Q_DECLARE_METATYPE(GMAttributedString)

// The small inline markup of word texts: "**bold**", "_italic_" and "{#code text}" for a
// coloured run. Writing puts the colour outermost, italic inside it, bold innermost, and
// escapes nothing; reading gives back every run that writing produces.

// Runs coloured with the label colour carry this char-format property: the writer leaves
// them without a colour element, whatever the label colour is at the moment.
inline constexpr int kGMLabelColorProperty = 0x100000 + 1; // QTextFormat::UserProperty + 1
// Runs of a colour element carry the code as typed: while they keep the colour it gave them,
// the writer writes that code back, so codes it would not write itself survive an edit.
inline constexpr int kGMColorCodeProperty = 0x100000 + 2;

// The markup as attributed text in the font; runs outside colour elements take the text
// colour (none: the document's default colour).
GMAttributedString GMAttributedStringFromWordMarkup(const QString &markup, const QFont &font,
                                                    const std::optional<QColor> &textColor);
// The text as the reader shows it, without the markers: what a typed answer is compared with.
QString GMPlainTextFromWordMarkup(const QString &markup);
// The markup of an attributed text, trimmed of white space at both ends. Neighbouring runs of
// one colour, face or line-spanning element are written as one element; the default text
// colours are never written.
QString GMWordMarkupFromAttributedString(const QTextDocument &text);

// The system's label colour (the palette's window text) and font family; no family without a
// GUI application.
QColor GMLabelTextColor();
QString GMSystemFontFamily();
