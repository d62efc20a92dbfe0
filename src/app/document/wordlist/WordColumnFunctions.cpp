/*
 * Turns a word and a column identifier into what the column shows. GMWordColumnPart separates the
 * text columns, which have a nonzero part, from the rest, and the other functions branch on it.
 * GMWordColumnValue takes its plain text from GMWordColumnText, which asks
 * GMWordColumnWritingDirection for the document's setting of that part. A missing word, document
 * or settings object ends in an empty value, a zero or left to right.
 */
#include "document/wordlist/WordColumnFunctions.h"

#include "document/GMWordPresentation.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"

#include <QTextDocument>
#include <QTextOption>

namespace {

// The empty key for any other part keeps GMWordColumnWritingDirection from looking for a document
// at all.
QString writingDirectionKey(qint64 part)
{
    switch (part) {
    case 1:
        return QStringLiteral("sourceWritingDirection");
    case 2:
        return QStringLiteral("targetWritingDirection");
    case 10:
        return QStringLiteral("commentWritingDirection");
    default:
        return {};
    }
}

} // namespace

qint64 GMWordColumnPart(const QString &identifier)
{
    if (identifier == QLatin1String("Source"))
        return 1;
    if (identifier == QLatin1String("Target"))
        return 2;
    if (identifier == QLatin1String("Comment"))
        return 10;
    return 0;
}

Qt::LayoutDirection GMWordColumnWritingDirection(const GMWord *word, const QString &identifier)
{
    const QString key = writingDirectionKey(GMWordColumnPart(identifier));
    GMData *data = word && !key.isEmpty() ? word->document() : nullptr;
    GMSettings *settings = data ? data->settings() : nullptr;
    if (!settings)
        return Qt::LeftToRight;
    // A stored number other than -1 and 1 counts as left to right.
    switch (settings->intForKey(key)) {
    case -1:
        return Qt::LayoutDirectionAuto;
    case 1:
        return Qt::RightToLeft;
    default:
        return Qt::LeftToRight;
    }
}

GMAttributedString GMWordColumnText(GMWord *word, const QString &identifier,
                                    const std::optional<QColor> &textColor)
{
    const qint64 part = GMWordColumnPart(identifier);
    if (!word || part == 0)
        return {};
    GMAttributedString text;
    if (textColor)
        text = GMAttributedStringFromWordMarkup(GMWordPresentation(word).textForKey(part),
                                                word->fontForPart(part), textColor);
    else
        text = part == 1   ? word->sourceAttributedString()
               : part == 2 ? word->targetAttributedString()
                           : word->commentAttributedString();
    if (!text)
        return text;
    // Lines start from the side the direction starts from; the alignment follows the direction.
    QTextOption option = text->defaultTextOption();
    // The option is a copy, so it must be set back to take effect. That happens only when the
    // direction differs, which spares a cached text a needless new layout.
    const Qt::LayoutDirection direction = GMWordColumnWritingDirection(word, identifier);
    if (option.textDirection() != direction) {
        option.setTextDirection(direction);
        text->setDefaultTextOption(option);
    }
    return text;
}

QVariant GMWordColumnValue(GMWord *word, const QString &identifier)
{
    if (!word)
        return {};
    if (GMWordColumnPart(identifier) != 0) {
        // A word without a text object gives an empty string here, not the invalid value that
        // stands for an unknown column.
        const GMAttributedString text = GMWordColumnText(word, identifier);
        return text ? text->toPlainText() : QString();
    }
    if (identifier == QLatin1String("Difficulty")) {
        // The difficulty is scaled to a percentage: 0.25 becomes 25. A word without a document
        // shows 0.
        const GMData *data = word->document();
        return data ? data->difficultyOfWord(word) * 100.0f : 0.0f;
    }
    if (identifier == QLatin1String("Mark"))
        return word->isFlagged();
    if (identifier == QLatin1String("Image"))
        return word->hasImage();
    if (identifier == QLatin1String("Number") || identifier == QLatin1String("LastAnswered") ||
        identifier == QLatin1String("NextReview"))
        return word->objectForIdentifier(identifier);
    return {};
}
