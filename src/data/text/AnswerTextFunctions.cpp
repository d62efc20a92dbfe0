/*
 * Splits an answer into its synonyms and strips what a comparison should ignore: accents, optional
 * words, parenthesised parts and single characters. synonymsWithSeparator picks the cheapest way
 * that fits the text: a plain split, then BracketAwareSplitter, then the GMScanner functions,
 * which take the same steps for separators the splitter can't handle. Both bracket readers descend
 * one level for each nested group and share one depth limit. The deleting functions work in place
 * on the caller's string, and the stringBy... functions run them on a copy. Shared state is
 * limited to function-local statics and the accent table, which are filled on first use and then
 * only read.
 */
#include "text/AnswerTextFunctions.h"
#include "foundation/text/GMLocalizedString.h"

#include "text/GMAccentTable.h"

#include <algorithm>
#include <array>

namespace {

// The two arrays pair up by index: an opening bracket at i is closed by kCloseBrackets[i] and
// nothing else. A new pair must also go into bracketCharacterSet, stringWithOpenBrackets,
// isOpenBracket and isBracket, or the two ways of splitting would disagree.
constexpr QChar kOpenBrackets[] = {u'(', u'{', u'['};
constexpr QChar kCloseBrackets[] = {u')', u'}', u']'};

// Answers are outside input: a text of thousands of nested brackets must not exhaust the
// stack. Deeper groups are read as plain text up to the end, as an unclosed bracket is.
constexpr int kMaximumBracketDepth = 256;

// Holds closing brackets too, unlike openBracketCharacterSet. Inside a group a closing bracket has
// to end the run of text, while outside every group it is ordinary text.
const GMCharacterSet &bracketCharacterSet()
{
    static const GMCharacterSet set = GMCharacterSet::fromString(QStringLiteral("({[)}]"));
    return set;
}

// Line breaks don't count here, so removing a word or a parenthesis stops at a line break and
// leaves it in place.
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

// Needs end >= 1, since it reads the unit just before end. A surrogate without its partner is
// returned as its own value, which isWordLetter does not take for a letter.
char32_t codePointEndingAt(const QString &text, qsizetype end)
{
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(end - 2), last);
    return last.unicode();
}

// Needs start < text.size(); deleteWord checks for the end of the text before calling it.
char32_t codePointStartingAt(const QString &text, qsizetype start)
{
    const QChar first = text.at(start);
    if (first.isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(start + 1));
    return first.unicode();
}

// The case-blind search of QString::indexOf, which folds each UTF-16 unit: the same matches,
// without its set-up, which costs more than the search in texts as short as answers. Texts
// with surrogates are left to Qt, which folds them in pairs.
qsizetype indexOfIgnoringCase(const QString &text, const QString &word, qsizetype from)
{
    const auto hasSurrogate = [](const QString &string) {
        return std::any_of(string.cbegin(), string.cend(), [](QChar c) { return c.isSurrogate(); });
    };
    if (hasSurrogate(text) || hasSurrogate(word))
        return text.indexOf(word, from, Qt::CaseInsensitive);
    const auto folded = [](QChar character) {
        const char16_t unit = character.unicode();
        // Plain ASCII is folded by arithmetic, 'A' (65) becoming 'a' (97), to spare the Unicode
        // look-up for the commonest characters.
        if (unit < 128)
            return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        return character.toCaseFolded().unicode();
    };
    // Negative when the word is longer than the text, so the loop doesn't run and the result is
    // -1. With 5 units of text and a word of 2, the last start tried is 3.
    const qsizetype last = text.size() - word.size();
    for (qsizetype start = std::max<qsizetype>(from, 0); start <= last; ++start) {
        qsizetype i = 0;
        while (i < word.size() && folded(text.at(start + i)) == folded(word.at(i)))
            ++i;
        if (i == word.size())
            return start;
    }
    return -1;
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

// Reads plain text, then at most one group. For "a(b)c" it gives "a(b)" and leaves the scanner
// before "c". A closing bracket met first is not consumed: it ends this level, and the caller,
// which knows the opening bracket, matches it.
bool scanBrackettedComponentAtDepth(GMScanner &scanner, QString *into, int depth)
{
    if (scanner.isAtEnd())
        return false;
    QString component;
    if (depth >= kMaximumBracketDepth) {
        scanner.scanUpToString(QString(), &component);
        // The result pointer may be null, in which case the text is consumed and dropped.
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

// The scanner's steps over a text, for a separator of one character that is neither a bracket
// nor white space, without building character sets: every step skips white space and line
// breaks first, and a step that finds nothing leaves the location where it was. Answers are
// split so for every comparison, and the scanner with its sets took most of that time.
class BracketAwareSplitter
{
public:
    // Keeps a reference to the text, which must outlive the splitter; the one caller uses it as a
    // temporary within a single expression.
    BracketAwareSplitter(const QString &text, QChar separator) : m_text(text), m_separator(separator) {}

    QStringList synonyms()
    {
        QStringList result;
        // Tests for text left after white space, so a separator at the very end adds no empty
        // synonym, while two separators in a row do: "(a);;b" gives "(a)", "" and "b".
        while (skipped() < m_text.size())
            result.append(unbracketted());
        return result;
    }

private:
    static bool isSkipped(QChar character)
    {
        // Filled once from the character set itself, so the quick path for ASCII can't differ from
        // the look-up used for all other characters.
        static const auto ascii = [] {
            std::array<bool, 128> table{};
            for (char16_t unit = 0; unit < 128; ++unit)
                table[unit] = GMCharacterSet::whitespaceAndNewlineCharacterSet().contains(QChar(unit));
            return table;
        }();
        const char16_t unit = character.unicode();
        return unit < 128 ? ascii[unit]
                          : GMCharacterSet::whitespaceAndNewlineCharacterSet().contains(character);
    }
    static bool isOpenBracket(QChar character)
    {
        return character == u'(' || character == u'{' || character == u'[';
    }
    static bool isBracket(QChar character)
    {
        return isOpenBracket(character) || character == u')' || character == u'}' || character == u']';
    }

    // Only looks ahead. The location moves when a scan succeeds, so a failed step can be followed
    // by another from the same place.
    qsizetype skipped() const
    {
        qsizetype location = m_location;
        while (location < m_text.size() && isSkipped(m_text.at(location)))
            ++location;
        return location;
    }
    // After skipping, the run up to a stop; nothing when the run is empty.
    template <typename Stop> void scanUpTo(QString &into, Stop stop)
    {
        // White space before the run is dropped, but white space inside it or at its end is kept:
        // "a ;" read up to ";" gives "a ". Text is appended to what the component already holds.
        const qsizetype start = skipped();
        qsizetype end = start;
        while (end < m_text.size() && !stop(m_text.at(end)))
            ++end;
        if (end > start) {
            into += QStringView(m_text).mid(start, end - start);
            m_location = end;
        }
    }
    bool scanCharacter(QChar character)
    {
        const qsizetype start = skipped();
        if (start >= m_text.size() || m_text.at(start) != character)
            return false;
        m_location = start + 1;
        return true;
    }

    // For "a(b;c)d;e" this reads "a", hands "(b;c)" to bracketted, reads "d" and ends at the
    // second ";", giving "a(b;c)d". Each round advances, because the scan stops at the end, at the
    // separator or at an opening bracket, and bracketted consumes the latter. White space after a
    // group is skipped by the next step, so "(a) b" becomes "(a)b".
    QString unbracketted()
    {
        QString component;
        while (skipped() < m_text.size()) {
            scanUpTo(component, [this](QChar c) { return isOpenBracket(c) || c == m_separator; });
            if (scanCharacter(m_separator))
                break;
            bracketted(component, 0);
        }
        return component;
    }

    // Appends straight to the caller's component. "{x[y]}" goes down twice: the inner call takes
    // "y", the middle one closes "]", and the outer one closes "}".
    void bracketted(QString &component, int depth)
    {
        if (skipped() >= m_text.size())
            return;
        if (depth >= kMaximumBracketDepth) {
            const qsizetype start = skipped();
            component += QStringView(m_text).mid(start);
            m_location = m_text.size();
            return;
        }
        scanUpTo(component, isBracket);
        for (size_t i = 0; i < std::size(kOpenBrackets); ++i) {
            if (!scanCharacter(kOpenBrackets[i]))
                continue;
            component += kOpenBrackets[i];
            bracketted(component, depth + 1);
            // At the end of the text there is no partner to find, and "(a" stays as "(a".
            if (scanCharacter(kCloseBrackets[i]))
                component += kCloseBrackets[i];
            break;
        }
    }

    const QString &m_text;
    const QChar m_separator;
    qsizetype m_location = 0;
};

// The application's own string table: its English text is the key.
} // namespace

QStringList synonymsWithSeparator(const QString &text, bool useSynonymSeparator, const QString &separator)
{
    if (!useSynonymSeparator || separator.isEmpty() || !text.contains(separator, Qt::CaseSensitive))
        return {text};
    bool hasOpenBracket = false;
    for (const QChar character : text)
        hasOpenBracket = hasOpenBracket || openBracketCharacterSet().contains(character);
    // Without brackets nothing needs protecting, and the plain split keeps white space and empty
    // parts: "a; b;" at ";" gives "a", " b" and "".
    if (!hasOpenBracket)
        return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A bracket as separator would clash with the grouping, and a white space separator would be
    // skipped before the splitter could see it. Those, and separators of several characters, go to
    // the scanner below.
    if (separator.size() == 1 && !bracketCharacterSet().contains(separator.at(0)) &&
        !GMCharacterSet::whitespaceAndNewlineCharacterSet().contains(separator.at(0))) {
        QStringList synonyms = BracketAwareSplitter(text, separator.at(0)).synonyms();
        if (synonyms.isEmpty())
            synonyms.append(text);
        return synonyms;
    }

    QStringList synonyms;
    GMScanner scanner(text);
    QString component;
    while (!scanner.isAtEnd() && scanUnbrackettedComponent(scanner, &component, separator))
        synonyms.append(component);
    if (synonyms.isEmpty())
        synonyms.append(text);
    return synonyms;
}

// Returns true with an empty component when the separator comes first, so callers must tell an
// empty synonym from the end by the result. An empty separator ends nothing, and the whole rest is
// one component.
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
    // The first call in the process loads the table from its file; later calls only look
    // characters up. One unit replaces one unit, so positions in the text stay valid.
    GMAccentTable::sharedTable().removeAccents(text);
}

// An edge of the word that is a letter or mark must not touch another one: "to" is left alone in
// "into" and "today". Digits and punctuation count as boundaries, and a word that itself begins or
// ends with one needs no boundary on that side.
bool deleteWord(QString &text, const QString &word)
{
    if (word.isEmpty())
        return false;
    const bool wordBeginsWithLetter = isWordLetter(codePointStartingAt(word, 0));
    const bool wordEndsWithLetter = isWordLetter(codePointEndingAt(word, word.size()));

    bool deleted = false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = indexOfIgnoringCase(text, word, from);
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
            // Removal joins what stood on either side, which can form the word again before this
            // point. Deleting "ab" from "a ab b c" first gives "ab c", and only a search from the
            // start finds the new one and leaves "c".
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
    // Removing a later word can bring an earlier one into being, hence the repeated passes. They
    // come to an end because every deletion shortens the text.
    while (changed) {
        changed = false;
        // deleteWord leaves no occurrence it could delete, so asking it again for the same
        // word in the same text finds nothing.
        for (const QString &word : words) {
            if (deleteWord(text, word))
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
    // Line breaks at the ends stay, which is why stringByTrimmingWhitespace is not used here.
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
            // Writing only once something has been dropped keeps a string that shares its data
            // from being copied when there is nothing to delete. For "a-b-c" without "-", b moves
            // to 1, c to 2, and the text is cut to 3.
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

// Each round removes at least the two brackets, so the loop ends; an opening bracket with no ")"
// after it stays, along with the text behind it.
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
        // The ends of the text count as white space, so "go (away)" becomes "go" without a
        // trailing space, while "colour(s)" loses just the brackets and what they hold.
        const bool spaceBefore = open == 0 || isWhitespace(text.at(open - 1));
        const bool spaceAfter = end == text.size() || isWhitespace(text.at(end));
        if (spaceBefore && spaceAfter)
            removeWithSurroundingWhitespace(text, open, end);
        else
            text.remove(open, end - open);
    }
}

// Compares the finished, localised names, with case. If "Copy of X" and "Copy of X #1" are taken,
// the result is "Copy of X #2". The list is finite, so a free number is found.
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
