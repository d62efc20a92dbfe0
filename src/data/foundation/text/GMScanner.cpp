/*
 * Reads tokens from a text, left to right. The basic steps work out their start with skipFrom,
 * which passes over the characters of m_skip without moving m_location, and write the location and
 * the output only after a match; that is how a failed step leaves both alone. The readers of
 * numbers, lines and quoted words are built from these steps and exchange m_skip while they work,
 * because blanks, tabs and line breaks then carry meaning.
 */
#include "foundation/text/GMScanner.h"

GMScanner::GMScanner(const QString &string)
    : m_string(string), m_skip(GMCharacterSet::whitespaceAndNewlineCharacterSet())
{}

void GMScanner::setScanLocation(qsizetype location)
{
    // The bound includes the size itself, which is the location after the last character.
    m_location = qBound(qsizetype(0), location, m_string.size());
}

qsizetype GMScanner::skipFrom(qsizetype location) const
{
    while (location < m_string.size() && m_skip.contains(m_string.at(location)))
        ++location;
    return location;
}

bool GMScanner::isAtEnd() const
{
    return skipFrom(m_location) >= m_string.size();
}

bool GMScanner::scanString(const QString &string, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    // An empty text never matches, so a caller that loops on success cannot stand still.
    if (string.isEmpty() || start + string.size() > m_string.size())
        return false;
    const QStringView candidate = QStringView(m_string).mid(start, string.size());
    if (candidate.compare(string, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
        return false;
    // The caller gets the spelling found in the text, which can differ in case from the one asked
    // for, as case is ignored by default.
    if (into)
        *into = candidate.toString();
    m_location = start + string.size();
    return true;
}

bool GMScanner::scanRun(const GMCharacterSet &set, bool inSet, QString *into)
{
    // Characters of m_skip are passed over even when the set contains them. To find blanks or line
    // breaks, the skip set has to be changed first.
    const qsizetype start = skipFrom(m_location);
    qsizetype end = start;
    while (end < m_string.size() && set.contains(m_string.at(end)) == inSet)
        ++end;
    if (end == start)
        return false;
    if (into)
        *into = m_string.mid(start, end - start);
    m_location = end;
    return true;
}

bool GMScanner::scanCharactersFromSet(const GMCharacterSet &set, QString *into)
{
    return scanRun(set, true, into);
}

bool GMScanner::scanUpToCharactersFromSet(const GMCharacterSet &set, QString *into)
{
    return scanRun(set, false, into);
}

bool GMScanner::scanUpToString(const QString &string, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    qsizetype end =
        m_string.indexOf(string, start, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // Where the text sought does not occur, or is empty, the rest of the text is taken. Where it
    // stands right at the start, nothing lies before it and the step fails.
    if (end < 0 || string.isEmpty())
        end = m_string.size();
    if (end == start)
        return false;
    if (into)
        *into = m_string.mid(start, end - start);
    m_location = end;
    return true;
}

bool GMScanner::scanCharacterFromSet(const GMCharacterSet &set, QChar *into)
{
    if (m_location >= m_string.size() || !set.contains(m_string.at(m_location)))
        return false;
    if (into)
        *into = m_string.at(m_location);
    ++m_location;
    return true;
}

bool GMScanner::scanHexLongLong(quint64 *into)
{
    if (isAtEnd())
        return false;
    const qsizetype savedLocation = m_location;
    const GMCharacterSet savedSkip = m_skip;
    // From here on nothing may be skipped, or blanks between the prefix and the digits would be
    // accepted. The loop below therefore does the leading skip itself, with the saved set.
    m_skip = GMCharacterSet::emptyCharacterSet();
    while (m_location < m_string.size() && savedSkip.contains(m_string.at(m_location)))
        ++m_location;
    // The result is ignored because the prefix is optional: "0x1F" and "1F" both give 31.
    scanString(QStringLiteral("0x"));

    quint64 value = 0;
    int digits = 0;
    while (m_location < m_string.size()) {
        // Exactly the digits "0123456789ABCDEFabcdef", as the hexadecimal format has them.
        const char16_t c = m_string.at(m_location).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        // For "1F" the value goes from 1 to 1 * 16 + 15 = 31. Beyond 64 bits the upper digits drop
        // out, as unsigned arithmetic wraps.
        value = value * 16 + quint64(digit);
        ++digits;
        ++m_location;
    }
    m_skip = savedSkip;
    // A prefix without digits is no number, so the location goes back to before the skipped
    // blanks.
    if (digits == 0) {
        m_location = savedLocation;
        return false;
    }
    if (into)
        *into = value;
    return true;
}

bool GMScanner::scanLineOfTabSeparatedWords(QStringList *into)
{
    const GMCharacterSet savedSkip = m_skip;
    // Tabs and line breaks separate the fields here, so only spaces may be skipped.
    m_skip = GMCharacterSet::spaceCharacterSet();
    if (isAtEnd()) {
        m_skip = savedSkip;
        return false;
    }
    QStringList fields;
    for (;;) {
        const qsizetype turnStart = m_location;
        QString field;
        // This fails between two adjacent tabs and leaves the field empty, which is wanted: "a",
        // tab, tab, "b" gives "a", "" and "b".
        scanUpToCharactersFromSet(GMCharacterSet::tabAndNewlineCharacterSet(), &field);
        fields.append(field);
        // The whole run of line breaks is taken, so empty lines after this one yield no lines of
        // their own.
        if (scanCharactersFromSet(GMCharacterSet::newlineCharacterSet()))
            break;
        scanCharacterFromSet(GMCharacterSet::tabCharacterSet());
        // Spaces before a tab leave the location unmoved, since a failed step does not keep its
        // skipping. Moving on by one keeps the loop from running forever.
        if (m_location == turnStart)
            ++m_location;
        if (isAtEnd())
            break;
    }
    m_skip = savedSkip;
    if (into)
        *into = fields;
    return true;
}

bool GMScanner::scanLineOfCSVWords(QStringList *into)
{
    const qsizetype savedLocation = m_location;
    const GMCharacterSet savedSkip = m_skip;
    QStringList fields;
    bool failed = false;
    for (;;) {
        if (isAtEnd())
            break;
        QString field;
        if (!scanQuotedWord(&field))
            break;
        fields.append(field);
        if (isAtEnd())
            break;
        if (scanCharactersFromSet(GMCharacterSet::newlineCharacterSet()))
            break;
        if (!scanString(QStringLiteral(","))) {
            failed = true;
            break;
        }
    }
    // A field followed by neither a comma nor a line break fails the whole line, and the location
    // returns to where the line began.
    if (failed || fields.isEmpty()) {
        m_location = savedLocation;
        m_skip = savedSkip;
        return false;
    }
    if (into)
        *into = fields;
    return true;
}

bool GMScanner::scanQuotedWord(QString *into)
{
    const qsizetype savedLocation = m_location;
    const GMCharacterSet savedSkip = m_skip;
    const auto restore = [&] {
        m_location = savedLocation;
        m_skip = savedSkip;
        return false;
    };
    if (!scanString(QStringLiteral("\"")))
        return restore();
    // Blanks inside the quotes belong to the content and must not be skipped.
    m_skip = GMCharacterSet::emptyCharacterSet();

    static const GMCharacterSet quoteOrBackslash = GMCharacterSet::fromString(QStringLiteral("\"\\"));
    QString content;
    while (!isAtEnd()) {
        QString part;
        if (scanUpToCharactersFromSet(quoteOrBackslash, &part))
            content += part;
        if (!scanString(QStringLiteral("\\")))
            break;
        if (m_location >= m_string.size())
            return restore();
        // The character after a backslash is taken as it is, whatever it is: \" gives a quote and
        // \n gives the letter n. A text that ends right after the backslash fails above.
        content += m_string.at(m_location);
        ++m_location;
    }
    if (!scanString(QStringLiteral("\"")))
        return restore();
    if (into)
        *into = content;
    return true;
}

QString GMScanner::description() const
{
    return QStringLiteral("<GMScanner: 0x%1> (remaining: '%2')")
        .arg(quintptr(this), 0, 16)
        .arg(m_string.mid(m_location));
}
