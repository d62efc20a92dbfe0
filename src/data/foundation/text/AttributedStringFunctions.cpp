/*
 * Appends text to a rich-text document in up to three pieces, the separator, the first word and
 * the rest, in one font but with colours chosen for the background.
 */
#include "foundation/text/AttributedStringFunctions.h"

#include "foundation/color/GMColor.h"

#include <QTextCharFormat>

namespace {
QTextCharFormat formatWith(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}
} // namespace

void appendValueAndLabel(QTextCursor &cursor, const QString &valueAndLabel, const QString &separator,
                         const QFont &font, bool darkBackground)
{
    const QColor grey = GMColor::deviceWhite(0.5).toQColor();
    const QColor lightGrey = GMColor::deviceWhite(2.0 / 3.0).toQColor();
    const QColor darkGrey = GMColor::deviceWhite(1.0 / 3.0).toQColor();
    const QColor white = GMColor::deviceWhite(1.0).toQColor();

    // Goes to the end of the document wherever the cursor stood, and drops a selection that the
    // insert would otherwise replace.
    cursor.movePosition(QTextCursor::End);
    if (!separator.isNull())
        cursor.insertText(separator, formatWith(font, grey));

    const qsizetype space = valueAndLabel.indexOf(QLatin1Char(' '));
    const QString value = space < 0 ? valueAndLabel : valueAndLabel.left(space);
    // The label keeps its leading space: "12 km" splits into "12" and " km", while "12" alone has
    // no label.
    const QString label = space < 0 ? QString() : valueAndLabel.mid(space);
    cursor.insertText(value, formatWith(font, darkBackground ? white : darkGrey));
    if (!label.isEmpty())
        cursor.insertText(label, formatWith(font, darkBackground ? lightGrey : grey));
}
