#pragma once

#include "foundation/text/GMCharacterSet.h"

#include <QString>
#include <QStringList>

// A text scanner: a text, a scan location and a set of characters that every ordinary
// scanning step skips first (white space and line breaks by default). A step that fails
// leaves the location where it was.
class GMScanner
{
public:
    explicit GMScanner(const QString &string);

    const QString &string() const { return m_string; }
    qsizetype scanLocation() const { return m_location; }
    void setScanLocation(qsizetype location);
    const GMCharacterSet &charactersToBeSkipped() const { return m_skip; }
    void setCharactersToBeSkipped(const GMCharacterSet &set) { m_skip = set; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    // Nothing but characters to be skipped is left.
    bool isAtEnd() const;

    bool scanString(const QString &string, QString *into = nullptr);
    bool scanCharactersFromSet(const GMCharacterSet &set, QString *into = nullptr);
    bool scanUpToCharactersFromSet(const GMCharacterSet &set, QString *into = nullptr);
    bool scanUpToString(const QString &string, QString *into = nullptr);
    // Takes one character of the set at the location, skipping nothing.
    bool scanCharacterFromSet(const GMCharacterSet &set, QChar *into = nullptr);
    bool scanHexLongLong(quint64 *into = nullptr);

    // One line of tab-separated fields; false only when nothing is left.
    bool scanLineOfTabSeparatedWords(QStringList *into);
    // One line of comma-separated fields, each in double quotes with backslash escapes.
    bool scanLineOfCSVWords(QStringList *into);
    // The unescaped content of one double-quoted field.
    bool scanQuotedWord(QString *into);

    QString description() const;

private:
    qsizetype skipFrom(qsizetype location) const;
    // After skipping, the run of characters that are (or are not) in the set.
    bool scanRun(const GMCharacterSet &set, bool inSet, QString *into);

    QString m_string;
    qsizetype m_location = 0;
    GMCharacterSet m_skip;
    bool m_caseSensitive = false;
};
