#include "interchange/csv/PageTextExport.h"

#include "interchange/csv/StringEncodings.h"
#include "model/GMPage.h"
#include "model/GMWord.h"

QString GMEscapeQuote(const QString &value, bool quote)
{
    static const QString backslash = QStringLiteral("\\");
    static const QString twoBackslashes = QStringLiteral("\\\\");
    static const QString escapedQuote = QStringLiteral("\\\"");
    if (value.isNull())
        return quote ? QStringLiteral("\"\"") : QStringLiteral("");
    QString text = value;
    text.replace(backslash, twoBackslashes);
    text.replace(u'"', escapedQuote);
    if (quote)
        return u'"' + text + u'"';
    return text;
}

QString exportStringfromPages(const QList<GMPage *> &pages, int format, bool comments, bool pageNames)
{
    const bool csv = format != 0;
    const QChar separator = csv ? u',' : u'\t';
    QString text;
    for (const GMPage *page : pages) {
        if (!page)
            continue;
        const QString title = page->title();
        for (const GMWord *word : page->orderedWords()) {
            QStringList fields{word->sourceWord(), word->targetWord()};
            if (pageNames)
                fields << title;
            if (comments)
                fields << word->comment();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    text += separator;
                text += csv ? GMEscapeQuote(fields[i], true) : fields[i];
            }
            text += u'\n';
        }
    }
    return text;
}

void appendExportString(const GMWord *word, const GMExportStringOptions &options, QString &text)
{
    if (!word)
        return;
    const QChar separator = options.format == 1 ? u',' : u'\t';
    const auto quoted = [](const QString &value) {
        return u'"' + GMEscapeQuote(value.isNull() ? QStringLiteral("") : value, false) + u'"';
    };
    text += quoted(word->sourceWord()) + separator + quoted(word->targetWord());
    if (options.pageNames)
        text += separator + quoted(word->page() ? word->page()->title() : QString());
    if (options.comments)
        text += separator + quoted(word->comment());
    text += u'\n';
}

void appendExportString(const GMPage *page, const GMExportStringOptions &options, QString &text)
{
    if (!page)
        return;
    const bool header = options.pageNames && options.format == 0;
    if (header)
        text += QStringLiteral("# ") + page->title() + u'\n';
    for (const GMWord *word : page->words())
        appendExportString(word, options, text);
    if (header)
        text += u'\n';
}

std::optional<QByteArray> exportDataFromPages(const QList<GMPage *> &pages, int format, bool comments,
                                              bool pageNames, quint64 encoding)
{
    return GMEncodeString(exportStringfromPages(pages, format, comments, pageNames), encoding);
}
