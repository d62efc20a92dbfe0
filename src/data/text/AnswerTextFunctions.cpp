#include "text/AnswerTextFunctions.h"
#include "foundation/GMLocalizedString.h"

#include "text/GMAccentTable.h"

namespace {

constexpr QChar kOpenBrackets[] = {u'(', u'{', u'['};
constexpr QChar kCloseBrackets[] = {u')', u'}', u']'};

// Answers are outside input: a text of thousands of nested brackets must not exhaust the
// stack. Deeper groups are read as plain text up to the end, as an unclosed bracket is.
constexpr int kMaximumBracketDepth = 256;

const GMCharacterSet &bracketCharacterSet()
{
    static const GMCharacterSet set = GMCharacterSet::fromString(QStringLiteral("({[)}]"));
    return set;
}

bool isWhitespace(QChar character)
{
    return GMCharacterSet::whitespaceCharacterSet().contains(character);
}

// Letters and marks decide word boundaries; whole code points, so that a letter outside the
// basic plane counts as one.
bool isWordLetter(char32_t codePoint)
{
    return QChar::isLetter(codePoint) || QChar::isMark(codePoint);
}

char32_t codePointEndingAt(const QString &text, qsizetype end)
{
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(end - 2), last);
    return last.unicode();
}

char32_t codePointStartingAt(const QString &text, qsizetype start)
{
    const QChar first = text.at(start);
    if (first.isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(start + 1));
    return first.unicode();
}

bool containsWhitespace(const QString &text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (isWhitespace(text.at(i)))
            return true;
    }
    return false;
}

// Removes [start, end) together with the runs of white space directly before and after it.
void removeWithSurroundingWhitespace(QString &text, qsizetype start, qsizetype end)
{
    while (start > 0 && isWhitespace(text.at(start - 1)))
        --start;
    while (end < text.size() && isWhitespace(text.at(end)))
        ++end;
    text.remove(start, end - start);
}

bool scanBrackettedComponentAtDepth(GMScanner &scanner, QString *into, int depth)
{
    if (scanner.isAtEnd())
        return false;
    QString component;
    if (depth >= kMaximumBracketDepth) {
        scanner.scanUpToString(QString(), &component);
        if (into)
            *into = component;
        return true;
    }

    QString part;
    if (scanner.scanUpToCharactersFromSet(bracketCharacterSet(), &part))
        component += part;
    for (size_t i = 0; i < std::size(kOpenBrackets); ++i) {
        if (!scanner.scanString(QString(kOpenBrackets[i])))
            continue;
        component += kOpenBrackets[i];
        QString group;
        if (scanBrackettedComponentAtDepth(scanner, &group, depth + 1))
            component += group;
        if (scanner.scanString(QString(kCloseBrackets[i])))
            component += kCloseBrackets[i];
        break;
    }
    if (into)
        *into = component;
    return true;
}

// The application's own string table: its English text is the key.
} // namespace

QStringList synonymsWithSeparator(const QString &text, bool useSynonymSeparator, const QString &separator)
{
    if (!useSynonymSeparator || separator.isEmpty() || !text.contains(separator, Qt::CaseSensitive))
        return {text};
    bool hasOpenBracket = false;
    for (const QChar character : text)
        hasOpenBracket = hasOpenBracket || openBracketCharacterSet().contains(character);
    if (!hasOpenBracket)
        return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);

    QStringList synonyms;
    GMScanner scanner(text);
    QString component;
    while (!scanner.isAtEnd() && scanUnbrackettedComponent(scanner, &component, separator))
        synonyms.append(component);
    if (synonyms.isEmpty())
        synonyms.append(text);
    return synonyms;
}

bool scanUnbrackettedComponent(GMScanner &scanner, QString *into, const QString &separator)
{
    if (scanner.isAtEnd())
        return false;
    const GMCharacterSet stops = openBracketCharacterSet().united(GMCharacterSet::fromString(separator));
    QString component;
    while (!scanner.isAtEnd()) {
        QString part;
        if (scanner.scanUpToCharactersFromSet(stops, &part))
            component += part;
        if (!separator.isEmpty() && scanner.scanString(separator))
            break;
        QString group;
        if (scanBrackettedComponent(scanner, &group))
            component += group;
    }
    if (into)
        *into = component;
    return true;
}

bool scanBrackettedComponent(GMScanner &scanner, QString *into)
{
    return scanBrackettedComponentAtDepth(scanner, into, 0);
}

QString stringWithOpenBrackets()
{
    return QStringLiteral("({[");
}

const GMCharacterSet &openBracketCharacterSet()
{
    static const GMCharacterSet set = GMCharacterSet::fromString(stringWithOpenBrackets());
    return set;
}

QString stringByTrimmingWhitespace(const QString &text)
{
    const GMCharacterSet &set = GMCharacterSet::whitespaceAndNewlineCharacterSet();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && set.contains(text.at(start)))
        ++start;
    while (end > start && set.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString stringByRemovingAccents(const QString &text)
{
    QString copy = text;
    removeAccents(copy);
    return copy;
}

void removeAccents(QString &text)
{
    GMAccentTable::sharedTable().removeAccents(text);
}

bool deleteWord(QString &text, const QString &word)
{
    if (word.isEmpty())
        return false;
    const bool wordBeginsWithLetter = isWordLetter(codePointStartingAt(word, 0));
    const bool wordEndsWithLetter = isWordLetter(codePointEndingAt(word, word.size()));

    bool deleted = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(word, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype end = start + word.size();
        const bool standsAloneBefore =
            start == 0 || !wordBeginsWithLetter || !isWordLetter(codePointEndingAt(text, start));
        const bool standsAloneAfter =
            end == text.size() || !wordEndsWithLetter || !isWordLetter(codePointStartingAt(text, end));
        // A text that is the word alone keeps it.
        const bool hasNeighbour =
            containsWhitespace(text, 0, start) || containsWhitespace(text, end, text.size());
        if (standsAloneBefore && standsAloneAfter && hasNeighbour) {
            removeWithSurroundingWhitespace(text, start, end);
            deleted = true;
            from = 0;
        } else {
            from = end;
        }
    }
    return deleted;
}

void deleteWords(QString &text, const QStringList &words)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (const QString &word : words) {
            while (deleteWord(text, word))
                changed = true;
        }
    }
}

QString stringByDeletingWords(const QString &text, const QStringList &words)
{
    QString copy = text;
    deleteWords(copy, words);
    qsizetype start = 0;
    qsizetype end = copy.size();
    while (start < end && isWhitespace(copy.at(start)))
        ++start;
    while (end > start && isWhitespace(copy.at(end - 1)))
        --end;
    return copy.mid(start, end - start);
}

void deleteCharactersInSet(QString &text, const GMCharacterSet &set)
{
    // One pass gives what deleting the first match over and over gives.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (!set.contains(character)) {
            if (kept != i)
                text[kept] = character;
            ++kept;
        }
    }
    if (kept != text.size())
        text.truncate(kept);
}

QString stringByDeletingCharactersInSet(const QString &text, const GMCharacterSet &set)
{
    QString copy = text;
    deleteCharactersInSet(copy, set);
    return copy;
}

void deleteParenthesis(QString &text)
{
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('('));
        if (open < 0)
            return;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            return;
        const qsizetype end = close + 1;
        const bool spaceBefore = open == 0 || isWhitespace(text.at(open - 1));
        const bool spaceAfter = end == text.size() || isWhitespace(text.at(end));
        if (spaceBefore && spaceAfter)
            removeWithSurroundingWhitespace(text, open, end);
        else
            text.remove(open, end - open);
    }
}

QString nameOfCopyWithExistingNames(const QString &name, const QStringList &existingNames)
{
    QString candidate = GMLocalizedFormat("Copy of %@", {name});
    if (!existingNames.contains(candidate))
        return candidate;

    for (qint64 number = 1;; ++number) {
        candidate = GMLocalizedFormat("Copy of %@ #%i", {name, number});
        if (!existingNames.contains(candidate))
            return candidate;
    }
}
