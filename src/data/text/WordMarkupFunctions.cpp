#include "text/WordMarkupFunctions.h"

#include "foundation/color/ColorFunctions.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <vector>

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

// The one reader of the markup. The sink takes each run of plain text with the format it is
// read in, and makes the bold, italic and coloured formats from the one around them; a sink
// that keeps no formats makes nothing.
template <typename Sink>
void appendMarkup(Sink &sink, const QString &markup, const typename Sink::Format &format)
{
    QString plain;
    // The expression is tried only where it will match: its code runs to the first white space,
    // which must be one space, and a closing brace must follow at least one character later.
    // A match consumes that far, so a long text full of openings is read in linear time.
    qsizetype space = -1;
    qsizetype close = -1;
    const auto colorElementMayStartAt = [&](qsizetype at) {
        if (markup.mid(at, 2) != QLatin1String("{#"))
            return false;
        if (space < at + 2) {
            space = at + 2;
            while (space < markup.size() && !markup.at(space).isSpace())
                ++space;
        }
        if (space == at + 2 || space >= markup.size() || markup.at(space) != QLatin1Char(' '))
            return false;
        if (close < space + 2) {
            close = space + 2;
            while (close < markup.size() && markup.at(close) != QLatin1Char('}'))
                ++close;
        }
        return close < markup.size();
    };
    const auto flush = [&]() {
        if (!plain.isEmpty())
            sink.insert(plain, format);
        plain.clear();
    };
    qsizetype i = 0;
    while (i < markup.size()) {
        if (colorElementMayStartAt(i)) {
            const QRegularExpressionMatch match = colorElementExpression().match(
                markup, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                flush();
                appendMarkup(sink, match.captured(2), sink.colored(format, match.captured(1)));
                i = match.capturedEnd(0);
                continue;
            }
        }
        if (markup.mid(i, 2) == kBold) {
            const qsizetype end = markup.indexOf(kBold, i + 2);
            if (end > i + 2) {
                flush();
                appendMarkup(sink, markup.mid(i + 2, end - i - 2), sink.bold(format));
                i = end + 2;
                continue;
            }
        } else if (markup.at(i) == QLatin1Char('_')) {
            const qsizetype end = markup.indexOf(kItalic, i + 1);
            if (end > i + 1) {
                flush();
                appendMarkup(sink, markup.mid(i + 1, end - i - 1), sink.italic(format));
                i = end + 1;
                continue;
            }
        }
        plain += markup.at(i);
        ++i;
    }
    flush();
}

struct DocumentSink
{
    using Format = QTextCharFormat;
    QTextCursor &cursor;

    void insert(const QString &text, const Format &format) { cursor.insertText(text, format); }
    static Format bold(const Format &format)
    {
        Format result = format;
        result.setFontWeight(QFont::Bold);
        return result;
    }
    static Format italic(const Format &format)
    {
        Format result = format;
        result.setFontItalic(true);
        return result;
    }
    static Format colored(const Format &format, const QString &code)
    {
        Format result = format;
        result.setForeground(colorForCode(code));
        result.clearProperty(kGMLabelColorProperty);
        result.setProperty(kGMColorCodeProperty, code);
        return result;
    }
};

struct PlainTextSink
{
    struct Format
    {
    };
    QString text;

    void insert(const QString &run, const Format &) { text += run; }
    static Format bold(const Format &format) { return format; }
    static Format italic(const Format &format) { return format; }
    static Format colored(const Format &format, const QString &) { return format; }
};

// A run of the writer: characters with the faces and the colour element they are written in.
struct Run
{
    QString text;
    bool bold = false;
    bool italic = false;
    QString colorCode; // empty: no colour element
};

QString colorCodeOfFormat(const QTextCharFormat &format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.hasProperty(kGMLabelColorProperty))
        return {};
    const QColor color = format.foreground().color();
    // A code as it was read stays as typed while its text keeps the colour it was shown in, so
    // "{#fff a}" or a code that names no colour are not lost by editing another run.
    const QString typed = format.stringProperty(kGMColorCodeProperty);
    if (!typed.isEmpty() && colorForCode(typed) == color)
        return typed;
    // The default text colours are the absence of a colour element.
    if (color == GMLabelTextColor() || color == QGuiApplication::palette().color(QPalette::Text))
        return {};
    const QString hex = GMHtmlHexStringFromColor(GMColor::fromQColor(color));
    return hex == QLatin1String("000000") ? QString() : hex;
}

Run runOfFragment(const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    return {fragment.text(), format.fontWeight() >= QFont::Bold, format.fontItalic(),
            colorCodeOfFormat(format)};
}

// Writes runs[begin, end) that share one value of the key, nested by the next level: colour
// outermost, italic inside it, bold innermost. Neighbours alike are merged into one element.
template <typename Key, typename Inner>
QString writeGroups(const std::vector<Run> &runs, size_t begin, size_t end, Key key, Inner inner)
{
    QString result;
    size_t i = begin;
    while (i < end) {
        size_t j = i + 1;
        while (j < end && key(runs[j]) == key(runs[i]))
            ++j;
        result += inner(runs[i], i, j);
        i = j;
    }
    return result;
}

QString writeRuns(const std::vector<Run> &runs)
{
    const auto boldLevel = [&](const Run &first, size_t begin, size_t end) {
        QString text;
        for (size_t k = begin; k < end; ++k)
            text += runs[k].text;
        return first.bold ? kBold + text + kBold : text;
    };
    const auto italicLevel = [&](const Run &first, size_t begin, size_t end) {
        const QString text = writeGroups(
            runs, begin, end, [](const Run &r) { return r.bold; }, boldLevel);
        return first.italic ? kItalic + text + kItalic : text;
    };
    const auto colorLevel = [&](const Run &first, size_t begin, size_t end) {
        const QString text = writeGroups(
            runs, begin, end, [](const Run &r) { return r.italic; }, italicLevel);
        return first.colorCode.isEmpty() ? text : QStringLiteral("{#%1 %2}").arg(first.colorCode, text);
    };
    return writeGroups(
        runs, 0, runs.size(), [](const Run &r) { return r.colorCode; }, colorLevel);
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
    DocumentSink sink{cursor};
    appendMarkup(sink, markup, format);
    return document;
}

QString GMPlainTextFromWordMarkup(const QString &markup)
{
    // Most texts carry no markup; they are handed back without a copy.
    const bool mayHoldMarkup = std::any_of(markup.cbegin(), markup.cend(), [](QChar character) {
        return character == QLatin1Char('*') || character == QLatin1Char('_') ||
               character == QLatin1Char('{');
    });
    if (!mayHoldMarkup)
        return markup;
    PlainTextSink sink;
    appendMarkup(sink, markup, PlainTextSink::Format());
    return sink.text;
}

QString GMWordMarkupFromAttributedString(const QTextDocument &text)
{
    std::vector<Run> runs;
    // Line breaks since the last run, waiting for the run after them.
    size_t firstBreak = 0;
    size_t breaks = 0;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block != text.begin()) {
            if (breaks++ == 0)
                firstBreak = runs.size();
            runs.push_back({QStringLiteral("\n"), false, false, QString()});
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().isValid() || it.fragment().text().isEmpty())
                continue;
            Run run = runOfFragment(it.fragment());
            // Line breaks inside an element keep what their neighbours share, so an element
            // that spans lines is written as one.
            if (breaks > 0 && firstBreak > 0) {
                const Run &before = runs[firstBreak - 1];
                const bool sameColor = before.colorCode == run.colorCode;
                for (size_t k = firstBreak; k < firstBreak + breaks; ++k) {
                    runs[k].colorCode = sameColor ? run.colorCode : QString();
                    runs[k].italic = sameColor && before.italic && run.italic;
                    runs[k].bold = sameColor && before.italic == run.italic && before.bold && run.bold;
                }
            }
            breaks = 0;
            runs.push_back(std::move(run));
        }
    }
    return writeRuns(runs).trimmed();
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
