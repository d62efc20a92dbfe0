#include "interchange/csv/CSVParser.h"

#include "foundation/GMLocalizedString.h"
#include "foundation/GMRegularFile.h"
#include "interchange/csv/StringEncodings.h"

#include <QHash>

namespace {

bool isLineEnd(char16_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Counts the lines that text[from, to) ends, CR LF counting once.
int linesIn(const QString &text, qsizetype from, qsizetype to)
{
    int lines = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (isLineEnd(c))
            ++lines;
    }
    return lines;
}

// Whether the character at pos is escaped by an odd run of backslashes that starts at or
// after from.
bool isEscaped(const QChar *data, qsizetype from, qsizetype pos)
{
    qsizetype backslashes = 0;
    while (pos - backslashes - 1 >= from && data[pos - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The page export writes a backslash before every backslash and double quote of a quoted
// field; reading them back takes the escape off, so exported pages import unchanged. A
// backslash before any other character stays.
QString unescapeQuoted(const QString &value)
{
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype k = 0; k < value.size(); ++k) {
        if (value[k] == u'\\' && k + 1 < value.size() && (value[k + 1] == u'\\' || value[k + 1] == u'"'))
            ++k;
        out.append(value[k]);
    }
    return out;
}

} // namespace

GMTableReadResult CSVParser::readString(const QString &text) const
{
    GMTableReadResult result;
    const char16_t delimiter = m_delimiter;
    const auto isSeparator = [delimiter](char16_t c) { return c == delimiter || isLineEnd(c); };
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    QStringList row;
    int line = 1;
    int rowLine = 1;
    bool rowOverflows = false;
    // A run of separators costs a whole field each: past the cap a row keeps no more, and rows
    // of nothing but empty fields share one list, so that a flood of separators stays small.
    QHash<qsizetype, QStringList> emptyRows;
    const auto addField = [&](QString field) {
        if (row.size() < MaximumFieldsPerRow)
            row.append(std::move(field));
        else
            rowOverflows = true;
    };
    const auto endRow = [&] {
        if (rowOverflows)
            result.problems.append(
                {rowLine, GMLocalizedFormat("Line %d has more than %d fields; the fields after them were "
                                            "left out.",
                                            {rowLine, int(MaximumFieldsPerRow)})});
        rowOverflows = false;
        qsizetype nulls = 0;
        qsizetype empties = 0;
        for (const QString &field : std::as_const(row)) {
            nulls += field.isNull();
            empties += field.isEmpty();
        }
        if (empties == row.size() && (nulls == 0 || nulls == row.size())) {
            // Null and empty fields stay told apart: the key's sign says which the row holds.
            const qsizetype key = nulls > 0 ? row.size() : -row.size() - 1;
            auto shared = emptyRows.constFind(key);
            if (shared == emptyRows.constEnd())
                shared = emptyRows.insert(key, row);
            result.rows.append(shared.value());
        } else {
            // Kept at its size: a row list grown field by field holds room for more, and a word
            // list's rows outlive the reading until the import has made its words.
            result.rows.append(QStringList(row.cbegin(), row.cend()));
        }
        result.rowLines.append(rowLine);
        row.clear();
    };
    const auto lineEnd = [&](qsizetype i) {
        if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            return;
        ++line;
    };

    qsizetype i = 0;
    while (i < n && isSeparator(data[i].unicode())) {
        if (isLineEnd(data[i].unicode())) {
            endRow();
            lineEnd(i);
            rowLine = line;
        } else {
            addField(QString());
        }
        ++i;
    }
    while (i < n) {
        qsizetype j = i;
        while (j < n && !isSeparator(data[j].unicode()))
            ++j;
        const char16_t quote = data[i].unicode();
        if (quote == u'"' || quote == u'\'') {
            // Only double-quoted fields know backslash escapes; the export never writes apostrophes.
            const bool escapes = quote == u'"';
            const auto closes = [&](qsizetype at) { return !escapes || !isEscaped(data, i + 1, at); };
            const auto value = [&](qsizetype end) {
                const QString raw = text.mid(i + 1, end - i - 1);
                return escapes ? unescapeQuoted(raw) : raw;
            };
            if (j - i >= 2 && data[j - 1] == quote && closes(j - 1)) {
                addField(value(j - 1));
                i = j;
            } else {
                qsizetype close = text.indexOf(QChar(quote), j);
                while (close >= 0 && !closes(close))
                    close = text.indexOf(QChar(quote), close + 1);
                const qsizetype end = close < 0 ? n : close;
                // The lines a quoted field runs over are rows of the file that the reading
                // merges into one: the user is told which, before anything is imported.
                qsizetype last = end;
                while (close < 0 && last > j && isLineEnd(data[last - 1].unicode()))
                    --last;
                const int lastLine = line + linesIn(text, j, last);
                if (close < 0 && lastLine > line)
                    result.problems.append(
                        {line,
                         GMLocalizedFormat("The quote opened on line %d is never closed: lines %d to %d "
                                           "were read as one field.",
                                           {line, line, lastLine})});
                else if (close < 0)
                    result.problems.append(
                        {line, GMLocalizedFormat("The quote opened on line %d is never closed.", {line})});
                else if (lastLine > line)
                    result.problems.append(
                        {line,
                         GMLocalizedFormat("The quote opened on line %d closes on line %d: lines %d to %d "
                                           "were read as one row.",
                                           {line, lastLine, line, lastLine})});
                addField(value(end));
                line += linesIn(text, j, end);
                i = close < 0 ? n : close + 1;
            }
        } else {
            addField(text.mid(i, j - i));
            i = j;
        }
        qsizetype position = 0;
        while (i < n && isSeparator(data[i].unicode())) {
            if (isLineEnd(data[i].unicode())) {
                endRow();
                lineEnd(i);
                if (i + 1 < n && isLineEnd(data[i + 1].unicode())) {
                    ++i;
                    lineEnd(i);
                }
                rowLine = line;
            } else if (position > 0) {
                addField(QString());
            }
            ++position;
            ++i;
        }
    }
    if (!row.isEmpty())
        endRow();
    return result;
}

QList<QStringList> CSVParser::parseString(const QString &text, GMError *) const
{
    return readString(text).rows;
}

std::optional<GMTableReadResult> CSVParser::readFile(const QString &path, GMError *error) const
{
    QByteArray bytes;
    const GMRegularFileRead read = GMReadRegularFile(path, MaximumFileSize, &bytes);
    if (read == GMRegularFileRead::TooLarge) {
        GMError::set(error, GMCocoaErrorDomain, GMFileReadTooLargeError,
                     GMLocalizedFormat("The file \"%@\" is too large.", {path}),
                     {{QStringLiteral("NSFilePath"), path}});
        return std::nullopt;
    }
    if (read != GMRegularFileRead::Read) {
        // A named pipe is refused too: opening one waits for a writer that may never come.
        const int code = read == GMRegularFileRead::Missing        ? GMFileReadNoSuchFileError
                         : read == GMRegularFileRead::NoPermission ? GMFileReadNoPermissionError
                                                                   : GMFileReadUnknownError;
        GMError::set(error, GMCocoaErrorDomain, code,
                     GMLocalizedFormat("The file \"%@\" couldn't be opened.", {path}),
                     {{QStringLiteral("NSFilePath"), path}});
        return std::nullopt;
    }
    quint64 encoding = m_encoding;
    // Undetectable text is read once more as ASCII, as the platform's reader does.
    if (encoding == 0)
        encoding = GMDetectStringEncoding(bytes).value_or(GMASCIIStringEncoding);
    const auto text = GMDecodeString(bytes, encoding);
    if (!text) {
        GMError::set(
            error, GMCocoaErrorDomain, GMFileReadInapplicableStringEncodingError,
            GMLocalizedFormat("The file \"%@\" couldn't be opened using the text encoding chosen.", {path}),
            {{QStringLiteral("NSFilePath"), path},
             {QStringLiteral("NSStringEncoding"), qulonglong(encoding)}});
        return std::nullopt;
    }
    return readString(*text);
}

std::optional<QList<QStringList>> CSVParser::parseURL(const QString &path, GMError *error) const
{
    auto result = readFile(path, error);
    if (!result)
        return std::nullopt;
    return std::move(result->rows);
}
