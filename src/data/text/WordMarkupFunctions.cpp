#include "text/WordMarkupFunctions.h"

#include "foundation/ColorFunctions.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kBold = QStringLiteral("**");
const QString kItalic = QStringLiteral("_");

const QRegularExpression &colorElementExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("\\{#([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3}|\\S+) (.+?)\\}"),
        QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

QColor colorForCode(const QString &code)
{
    const QString lower = code.toLower();
    // White would vanish on the list's background.
    const QString name =
        lower == QLatin1String("ffffff") || lower == QLatin1String("fff") ? QStringLiteral("black") : code;
    const GMColor color = GMColorWithHTMLName(name);
    if (color.isValid())
        return color.toQColor();
    return QGuiApplication::palette().color(QPalette::Text);
}

void appendMarkup(QTextCursor &cursor, const QString &markup, const QTextCharFormat &format)
{
    QString plain;
    const auto flush = [&]() {
        if (!plain.isEmpty())
            cursor.insertText(plain, format);
        plain.clear();
    };
    qsizetype i = 0;
    while (i < markup.size()) {
        if (markup.at(i) == QLatin1Char('{')) {
            const QRegularExpressionMatch match = colorElementExpression().match(
                markup, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                flush();
                QTextCharFormat colored = format;
                colored.setForeground(colorForCode(match.captured(1)));
                colored.clearProperty(kGMLabelColorProperty);
                appendMarkup(cursor, match.captured(2), colored);
                i = match.capturedEnd(0);
                continue;
            }
        }
        if (markup.mid(i, 2) == kBold) {
            const qsizetype end = markup.indexOf(kBold, i + 2);
            if (end > i + 2) {
                flush();
                QTextCharFormat bold = format;
                bold.setFontWeight(QFont::Bold);
                appendMarkup(cursor, markup.mid(i + 2, end - i - 2), bold);
                i = end + 2;
                continue;
            }
        } else if (markup.at(i) == QLatin1Char('_')) {
            const qsizetype end = markup.indexOf(kItalic, i + 1);
            if (end > i + 1) {
                flush();
                QTextCharFormat italic = format;
                italic.setFontItalic(true);
                appendMarkup(cursor, markup.mid(i + 1, end - i - 1), italic);
                i = end + 1;
                continue;
            }
        }
        plain += markup.at(i);
        ++i;
    }
    flush();
}

QString markupOfRun(const QString &text, const QTextCharFormat &format)
{
    QString result = text;
    if (format.fontWeight() >= QFont::Bold)
        result = kBold + result + kBold;
    if (format.fontItalic())
        result = kItalic + result + kItalic;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && !format.hasProperty(kGMLabelColorProperty)) {
        const QString hex = GMHtmlHexStringFromColor(GMColor::fromQColor(format.foreground().color()));
        if (!hex.isEmpty() && hex != QLatin1String("000000"))
            result = QStringLiteral("{#%1 %2}").arg(hex, result);
    }
    return result;
}

} // namespace

GMAttributedString GMAttributedStringFromWordMarkup(const QString &markup, const QFont &font,
                                                    const std::optional<QColor> &textColor)
{
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    if (textColor) {
        format.setForeground(*textColor);
        format.setProperty(kGMLabelColorProperty, true);
    }
    QTextCursor cursor(document.get());
    appendMarkup(cursor, markup, format);
    return document;
}

QString GMWordMarkupFromAttributedString(const QTextDocument &text)
{
    QString result;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block != text.begin())
            result += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                result += markupOfRun(fragment.text(), fragment.charFormat());
        }
    }
    return result.trimmed();
}

QColor GMLabelTextColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QString GMSystemFontFamily()
{
    // The font database exists only in a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
