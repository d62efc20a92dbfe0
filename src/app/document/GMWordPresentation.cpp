#include "document/GMWordPresentation.h"

#include "foundation/GMConstants.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kSystemFamily = QStringLiteral("-system");
const QString kDefaultPartFamily = QStringLiteral("Helvetica");

QFont systemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

void setLineSpacing(QTextDocument &document, qreal spacing)
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

GMAttributedString parse(const QString &markup, const QString &family, double size,
                         const std::optional<QColor> &textColor, qreal spacing)
{
    QFont font = systemFont();
    if (family != kSystemFamily && !family.isEmpty())
        font.setFamily(family);
    if (size > 0)
        font.setPointSizeF(size);
    GMAttributedString text = GMAttributedStringFromWordMarkup(markup, font, textColor);
    setLineSpacing(*text, spacing);
    return text;
}

} // namespace

GMAttributedString GMWordPresentation::parseMarkdown(const QString &markup, const QString &fontFamilyName,
                                                     double fontSize, const std::optional<QColor> &textColor)
{
    return parse(markup, fontFamilyName, fontSize, textColor, 2);
}

GMAttributedString GMWordPresentation::attributedStringWithText(const QString &text, const QString &fontName,
                                                                double fontSize,
                                                                const std::optional<QColor> &textColor)
{
    if (text.isNull())
        return {};
    return parse(text, fontName, fontSize, textColor, 5);
}

QVariant GMWordPresentation::markdownStringFromAttributedString(const QVariant &value)
{
    if (!value.canConvert<GMAttributedString>())
        return value;
    const GMAttributedString text = value.value<GMAttributedString>();
    return text ? QVariant(GMWordMarkupFromAttributedString(*text)) : value;
}

QString GMWordPresentation::fontKeyFor(qint64 key)
{
    switch (key) {
    case 1:
        return kGMIOSSourceFontFamilyName;
    case 2:
        return kGMIOSTargetFontFamilyName;
    case 10:
        return kGMIOSCommentFontFamilyName;
    default:
        return {};
    }
}

GMSettings *GMWordPresentation::settings() const
{
    GMData *data = m_word ? m_word->document() : nullptr;
    return data ? data->settings() : nullptr;
}

float GMWordPresentation::sizeSetting(const QString &key) const
{
    GMSettings *documentSettings = settings();
    if (!documentSettings || !documentSettings->objectForKey(key).isValid())
        return float(systemFont().pointSizeF());
    return documentSettings->floatForKey(key);
}

QString GMWordPresentation::storedFamily(const QString &key, const QString &defaultFamily) const
{
    GMSettings *documentSettings = settings();
    if (!documentSettings)
        return defaultFamily;
    GMManagedObjectContext *context = m_word->managedObjectContext();
    GMUndoManager *undo = context ? context->undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    const QString family = documentSettings->stringForKey(key, defaultFamily);
    if (undo)
        undo->enableUndoRegistration();
    return family;
}

QString GMWordPresentation::fontFamilyNameForPart(qint64 part) const
{
    return storedFamily(part == 1 ? QStringLiteral("sourceFontFamilyName")
                                  : QStringLiteral("targetFontFamilyName"),
                        kDefaultPartFamily);
}

float GMWordPresentation::fontSizeForPart(qint64 part) const
{
    return sizeSetting(part == 1 ? QStringLiteral("sourceFontSize") : QStringLiteral("targetFontSize"));
}

float GMWordPresentation::fontSizeForTestForPart(qint64 part) const
{
    return sizeSetting(part == 1 ? QStringLiteral("sourceTestFontSize")
                                 : QStringLiteral("targetTestFontSize"));
}

QString GMWordPresentation::commentFontFamilyName() const
{
    GMSettings *documentSettings = settings();
    const QVariant family = documentSettings
                                ? documentSettings->objectForKey(QStringLiteral("commentFontFamilyName"))
                                : QVariant();
    if (family.typeId() == QMetaType::QString && !family.toString().isEmpty())
        return family.toString();
    return systemFont().family();
}

float GMWordPresentation::commentFontSize() const
{
    return sizeSetting(QStringLiteral("commentFontSize"));
}

float GMWordPresentation::commentTestFontSize() const
{
    return sizeSetting(QStringLiteral("commentTestFontSize"));
}

QString GMWordPresentation::textForKey(qint64 key) const
{
    if (!m_word)
        return {};
    switch (key) {
    case 1:
        return m_word->sourceWord();
    case 2:
        return m_word->targetWord();
    case 10:
        return m_word->comment();
    default:
        return {};
    }
}

GMAttributedString
GMWordPresentation::sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(1), fontFamilyNameForPart(1), fontSizeForPart(1), textColor);
}

GMAttributedString
GMWordPresentation::targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(2), fontFamilyNameForPart(2), fontSizeForPart(2), textColor);
}

GMAttributedString
GMWordPresentation::commentAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(10), commentFontFamilyName(), commentFontSize(), textColor);
}

GMAttributedString
GMWordPresentation::sourceAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(1), fontFamilyNameForPart(1), fontSizeForTestForPart(1),
                                    textColor);
}

GMAttributedString
GMWordPresentation::targetAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(2), fontFamilyNameForPart(2), fontSizeForTestForPart(2),
                                    textColor);
}

GMAttributedString
GMWordPresentation::commentAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(10), commentFontFamilyName(), commentTestFontSize(),
                                    textColor);
}

GMAttributedString GMWordPresentation::keyedText(qint64 key, float size,
                                                 const std::optional<QColor> &textColor) const
{
    const QString fontKey = fontKeyFor(key);
    const QString family = fontKey.isEmpty() ? kSystemFamily : storedFamily(fontKey, kSystemFamily);
    return parseMarkdown(textForKey(key), family, size, textColor);
}

GMAttributedString GMWordPresentation::attributedTextForKey(qint64 key,
                                                            const std::optional<QColor> &textColor) const
{
    return keyedText(key, fontSizeForPart(key), textColor);
}

GMAttributedString
GMWordPresentation::attributedTextForTestForKey(qint64 key, const std::optional<QColor> &textColor) const
{
    return keyedText(key, fontSizeForTestForPart(key), textColor);
}
