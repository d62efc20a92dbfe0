#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A plain word text as rows for the CSV import: a line beginning with "#" or "//" names the
// page of the lines after it (an empty header takes the next line as the name), every other
// line is one word of tab-separated fields (source, target, comment). Each row is source,
// target, page name, comment; a line whose first field is empty gives none.
QList<QStringList> GMWordRowsFromText(const QString &text, const QString &defaultPageName);

// An item of a word import that is a text to read, not the path of a file.
struct GMText
{
    QString contents;
};
