/*
 * Turns plain text into import rows by walking its lines once, carrying the current page name from
 * each header to the word lines below it. "# Animals" followed by "cat", a tab and "Katze" gives
 * the row cat, Katze, Animals and an empty comment.
 */
#include "interchange/csv/WordTextRows.h"

#include "foundation/text/GMScanner.h"

#include <QRegularExpression>

namespace {

// The page name of a header line, or nothing when the line is a word line.
bool wordTextHeader(const QString &line, QString *name)
{
    // The name is set only when the result is true.
    const QString trimmed = line.trimmed();
    qsizetype mark = 0;
    if (trimmed.startsWith(u'#'))
        mark = 1;
    else if (trimmed.startsWith(QStringLiteral("//")))
        mark = 2;
    else
        return false;
    *name = trimmed.mid(mark).trimmed();
    return true;
}

} // namespace

QList<QStringList> GMWordRowsFromText(const QString &text, const QString &defaultPageName)
{
    QList<QStringList> rows;
    QString page = defaultPageName;
    bool nameFromNextLine = false;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        // Skipped before the name test, so blank lines may stand between an empty header and its
        // name.
        if (line.trimmed().isEmpty())
            continue;
        // Tested before the header test: after a lone "#", the line "# Fruit" is taken whole as
        // the page name.
        if (nameFromNextLine) {
            page = line.trimmed();
            nameFromNextLine = false;
            continue;
        }
        QString header;
        if (wordTextHeader(line, &header)) {
            page = header;
            nameFromNextLine = header.isEmpty();
            continue;
        }
        QStringList fields;
        GMScanner scanner(line);
        if (!scanner.scanLineOfTabSeparatedWords(&fields) || fields.isEmpty() || fields.first().isEmpty())
            continue;
        // Fields the line lacks come out as empty strings, so a row has four entries whatever the
        // line held.
        rows.append({fields.value(0), fields.value(1), page, fields.value(2)});
    }
    return rows;
}
