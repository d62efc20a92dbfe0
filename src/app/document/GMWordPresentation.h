#pragma once

#include "text/WordMarkupFunctions.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <optional>

class GMSettings;
class GMWord;

// What the application adds to a word for showing it: its texts in the fonts and sizes of its
// document, for editing and for tests. Parts and keys: 1 source, 2 target, 10 comment. Missing
// family settings are stored as their defaults, without an undo step: showing a word is no
// edit the user could undo.
class GMWordPresentation
{
public:
    explicit GMWordPresentation(GMWord *word) : m_word(word) {}

    // The markup in that family ("-system": the system font) and size; runs outside colour
    // elements take the text colour. Line spacing 2.
    static GMAttributedString parseMarkdown(const QString &markup, const QString &fontFamilyName,
                                            double fontSize, const std::optional<QColor> &textColor);
    // The same with line spacing 5; nothing for no text.
    static GMAttributedString attributedStringWithText(const QString &text, const QString &fontName,
                                                       double fontSize,
                                                       const std::optional<QColor> &textColor);
    // The markup of an attributed text; any other value comes back as it is.
    static QVariant markdownStringFromAttributedString(const QVariant &value);
    // The settings key of the family of a part in the key-based texts; none for other keys.
    static QString fontKeyFor(qint64 key);

    QString fontFamilyNameForPart(qint64 part) const;
    float fontSizeForPart(qint64 part) const;
    float fontSizeForTestForPart(qint64 part) const;
    QString commentFontFamilyName() const;
    float commentFontSize() const;
    float commentTestFontSize() const;
    // The text of a part; none for other keys.
    QString textForKey(qint64 key) const;

    GMAttributedString sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString commentAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    sourceAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    targetAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    commentAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    // Every key but 1 takes the target size, the comment too; the family is the one stored
    // under fontKeyFor.
    GMAttributedString attributedTextForKey(qint64 key, const std::optional<QColor> &textColor) const;
    GMAttributedString attributedTextForTestForKey(qint64 key, const std::optional<QColor> &textColor) const;

private:
    GMSettings *settings() const;
    float sizeSetting(const QString &key) const;
    QString storedFamily(const QString &key, const QString &defaultFamily) const;
    GMAttributedString keyedText(qint64 key, float size, const std::optional<QColor> &textColor) const;

    GMWord *m_word;
};
