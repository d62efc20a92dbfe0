/*
 * Reduces QVariants to a few comparable kinds and settles null, equality, order and wildcard
 * matching on them, with text folded first when options ask for it. GMCompareValues and
 * GMValuesEqual send both operands through GMNormalizedValue, which asks GMValueIsNull first, so
 * later type checks meet one integer kind and one floating kind. Text to fold enters at
 * GMFoldString, which answers ASCII and case-only requests directly and leaves the rest to
 * GMAppendFoldedString and the per-character tables of CharacterFolds. Those two tables, filled on
 * demand, are the state that calls share; the rest works on its arguments alone.
 */
#include "store/PredicateFunctions.h"

#include "store/GMManagedObjectID.h"
#include "store/KZManagedObject.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <memory>

// Null covers more than an invalid QVariant: a null string or byte array, an invalid date or ID,
// and a null object pointer. Empty is not null: a string that is empty but not null, an empty list
// and 0 all count as values.
bool GMValueIsNull(const QVariant &value)
{
    if (!value.isValid())
        return true;
    // Asked for every value a save binds: the common kinds first, read in place.
    const QMetaType type = value.metaType();
    // The cast relies on this exact type match, because constData() points straight at the held
    // value and nothing is converted.
    if (type == QMetaType::fromType<QString>())
        return static_cast<const QString *>(value.constData())->isNull();
    const int id = type.id();
    if (id == QMetaType::Nullptr)
        return true;
    if (type == QMetaType::fromType<KZManagedObject *>())
        return value.value<KZManagedObject *>() == nullptr;
    if (type == QMetaType::fromType<GMManagedObjectID>())
        return !static_cast<const GMManagedObjectID *>(value.constData())->isValid();
    if (id == QMetaType::QDateTime)
        return !static_cast<const QDateTime *>(value.constData())->isValid();
    if (id == QMetaType::QByteArray)
        return static_cast<const QByteArray *>(value.constData())->isNull();
    return false;
}

// Elements are wrapped with the type they had, so an object stays a pointer and an int stays an
// int; whoever compares them still has to normalise each one.
bool GMCollectionValue(const QVariant &value, QVariantList *list)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QVariantList) {
        *list = value.toList();
        return true;
    }
    if (id == QMetaType::QStringList) {
        list->clear();
        for (const QString &s : value.toStringList())
            list->append(s);
        return true;
    }
    if (id == qMetaTypeId<QList<KZManagedObject *>>()) {
        list->clear();
        for (KZManagedObject *o : value.value<QList<KZManagedObject *>>())
            list->append(QVariant::fromValue(o));
        return true;
    }
    if (id == qMetaTypeId<QList<GMManagedObjectID>>()) {
        list->clear();
        for (const GMManagedObjectID &o : value.value<QList<GMManagedObjectID>>())
            list->append(QVariant::fromValue(o));
        return true;
    }
    if (id == qMetaTypeId<QList<int>>()) {
        list->clear();
        for (int i : value.value<QList<int>>())
            list->append(i);
        return true;
    }
    return false;
}

// Every kind of null comes out as an invalid QVariant, so callers test isValid() and nothing else.
// Bools become 1 or 0, which makes true equal to the number 1.
QVariant GMNormalizedValue(const QVariant &value)
{
    if (GMValueIsNull(value))
        return {};
    const int id = value.metaType().id();
    // The pointer can be followed here because GMValueIsNull has already turned away a null one.
    if (id == qMetaTypeId<KZManagedObject *>())
        return QVariant::fromValue(value.value<KZManagedObject *>()->objectID());
    switch (id) {
    case QMetaType::Bool:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        // The upper half of this type does not fit in qint64, so it goes to double: 2^63 keeps its
        // size instead of overflowing, at the price of rounding above 2^53.
        return QVariant(double(value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    default:
        return value;
    }
}

namespace {

bool isASCII(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// What folding gives for any text, asked of Qt in one piece: its normalisation of a long text
// takes time in the square of the length, so only single characters are folded this way.
QString foldWithNormalization(const QString &text, int options)
{
    QString result = text;
    if (options & GMDiacriticInsensitive) {
        // Decomposing splits a letter from its marks so that the marks can be dropped: U+00E9
        // becomes e and U+0301, and e remains. The compatibility form also expands characters such
        // as the ligature U+FB01 into "fi", so a fold can be longer than its source, and a mark on
        // its own folds to nothing.
        const QString decomposed = result.normalized(QString::NormalizationForm_KD);
        result.clear();
        result.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            const auto category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing &&
                category != QChar::Mark_SpacingCombining)
                result.append(c);
        }
        // Decomposing also took Hangul syllables apart into jamo; composing again restores them.
        result = result.normalized(QString::NormalizationForm_C);
    }
    if (options & GMCaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

// Once marks are dropped, the only characters that compose with the one before them are the
// Hangul vowel and final jamo (onto a leading jamo or a syllable). Everything else folds the
// same alone as in any text, which is what lets a text fold character by character.
bool composesWithPrevious(char16_t c)
{
    return (c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2);
}

bool takesFollowingJamo(char16_t c)
{
    return (c >= 0x1100 && c <= 0x1112) || (c >= 0xAC00 && c <= 0xD7A3);
}

// The fold of every code point (and lone surrogate), made a block at a time as characters are
// met and kept for the life of the process, as the accent table is. Any thread may read it: a
// block is published whole, and a thread that lost the race to publish one drops its own.
class CharacterFolds
{
public:
    explicit CharacterFolds(int options) : m_options(options) {}

    // The block is c / 64 and the place in it c % 64, so U+00E9 (233) is place 41 of block 3. The
    // view stays valid after the call, since a published block is neither changed nor freed.
    QStringView fold(char32_t c)
    {
        const char32_t index = c / kBlockSize;
        const Block *block = m_blocks[index].load(std::memory_order_acquire);
        if (!block)
            block = makeBlock(index);
        const char32_t at = c % kBlockSize;
        return QStringView(block->texts).sliced(block->starts[at], block->starts[at + 1] - block->starts[at]);
    }

private:
    static constexpr char32_t kBlockSize = 64;
    static constexpr char32_t kBlocks = 0x110000 / kBlockSize;
    struct Block
    {
        QString texts;
        // One entry more than there are characters, so the last fold also ends where a next one
        // would start, and equal neighbours mean an empty fold.
        quint32 starts[kBlockSize + 1];
    };

    const Block *makeBlock(char32_t index)
    {
        auto block = std::make_unique<Block>();
        for (char32_t at = 0; at < kBlockSize; ++at) {
            const char32_t c = index * kBlockSize + at;
            block->starts[at] = quint32(block->texts.size());
            const QString character =
                QChar::requiresSurrogates(c) ? QString::fromUcs4(&c, 1) : QString(QChar(char16_t(c)));
            block->texts.append(foldWithNormalization(character, m_options));
        }
        block->starts[kBlockSize] = quint32(block->texts.size());
        const Block *published = nullptr;
        // On success the table takes over the block, hence the release(). On failure the exchange
        // puts the winner's pointer into published, with acquire ordering, so its contents can be
        // read at once.
        if (m_blocks[index].compare_exchange_strong(published, block.get(), std::memory_order_acq_rel))
            return block.release();
        return published;
    }

    const int m_options;
    std::atomic<const Block *> m_blocks[kBlocks] = {};
};

// Both tables are built on the first call, and C++ makes that initialisation thread-safe. Options
// must include GMDiacriticInsensitive, as both tables drop marks; GMAppendFoldedString returns
// before this call otherwise.
CharacterFolds &characterFolds(int options)
{
    static CharacterFolds marks(GMDiacriticInsensitive);
    static CharacterFolds marksAndCase(GMDiacriticInsensitive | GMCaseInsensitive);
    return options & GMCaseInsensitive ? marksAndCase : marks;
}

} // namespace

void GMAppendFoldedString(QString &out, QStringView text, int options)
{
    if (!(options & GMDiacriticInsensitive)) {
        if (!(options & GMCaseInsensitive))
            out.append(text);
        else if (isASCII(text))
            out.append(text.toString().toLower());
        else
            out.append(text.toString().toCaseFolded());
        return;
    }
    CharacterFolds &folds = characterFolds(options);
    const bool lower = options & GMCaseInsensitive;
    const qsizetype start = out.size();
    const qsizetype length = text.size();
    qsizetype written = start;
    // Room for every character of the text folding to one; a longer fold makes more. Doubled as
    // it fills, as one text after another is added.
    const auto makeRoom = [&](qsizetype count) {
        if (out.capacity() < written + count)
            out.reserve(std::max(written + count, out.capacity() * 2));
        // Never shrinks, so characters already written survive. Resizing may move the buffer,
        // which is why callers must go on with the returned pointer and not an older one.
        out.resize(std::max(out.size(), written + count));
        return reinterpret_cast<char16_t *>(out.data());
    };
    char16_t *data = makeRoom(length);
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            data[written++] = char16_t(lower && c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
            continue;
        }
        // A valid pair is looked up as one code point and uses up two positions of the text. A
        // lone surrogate goes on as it is, and the tables have an entry for it.
        if (QChar::isHighSurrogate(c) && i + 1 < length && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        QStringView fold = folds.fold(c);
        if (fold.size() == 1 && !composesWithPrevious(fold.front().unicode())) {
            data[written++] = fold.front().unicode();
            continue;
        }
        QString composed;
        // A vowel or final jamo may have to merge with the character just written, so that one is
        // taken back and composed again: U+1100 then U+1161 gives U+AC00, and a following U+11A8
        // makes it U+AC01. Requiring written > start keeps text that was in out before the call
        // from being altered.
        if (!fold.isEmpty() && composesWithPrevious(fold.front().unicode()) && written > start &&
            takesFollowingJamo(data[written - 1])) {
            composed = QChar(data[written - 1]);
            composed.append(fold);
            composed = composed.normalized(QString::NormalizationForm_C);
            fold = composed;
            --written;
        }
        // Keeps the rule that there is always a slot for each character still to come. A fold of
        // one or none fits in the room already made; a longer one needs its own length plus the
        // rest of the text.
        if (fold.size() > 1)
            data = makeRoom(fold.size() + (length - i - 1));
        for (const QChar folded : fold)
            data[written++] = folded.unicode();
    }
    // Dropped marks and surrogate pairs leave unused room at the end. "Cafe" followed by U+0301
    // starts with five slots and, with both options, ends as the four of "cafe".
    out.truncate(written);
}

QString GMFoldString(const QString &text, int options)
{
    // Plain ASCII has no marks to drop and folds to lower case: the word list's search asks
    // this for every text of a long list.
    if (isASCII(text))
        return options & GMCaseInsensitive ? text.toLower() : text;
    if (!(options & GMDiacriticInsensitive))
        return options & GMCaseInsensitive ? text.toCaseFolded() : text;
    QString result;
    GMAppendFoldedString(result, text, options);
    return result;
}

// Expects a normalised value: a plain int or a bool would be refused here, but GMNormalizedValue
// has made each a qint64 by then.
static bool isPredicateNumber(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::LongLong || id == QMetaType::Double;
}

// A result of 0 means equal only when *comparable is true. Null on either side, or kinds that do
// not go together such as a string and a number, also return 0 but leave it false.
int GMCompareValues(const QVariant &rawA, const QVariant &rawB, int options, bool *comparable)
{
    const QVariant a = GMNormalizedValue(rawA);
    const QVariant b = GMNormalizedValue(rawB);
    *comparable = false;
    if (!a.isValid() || !b.isValid())
        return 0;
    if (isPredicateNumber(a) && isPredicateNumber(b)) {
        *comparable = true;
        // Two integers are compared as integers, because double would merge neighbours above 2^53:
        // 9007199254740993 and 9007199254740992 would look equal.
        if (a.metaType().id() == QMetaType::LongLong && b.metaType().id() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        *comparable = true;
        const QString x = options ? GMFoldString(a.toString(), options) : a.toString();
        const QString y = options ? GMFoldString(b.toString(), options) : b.toString();
        // Orders by UTF-16 code unit, not by the rules of a language: without options "B" (0x42)
        // comes before "a" (0x61), while ignoring case puts "a" first.
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime) {
        *comparable = true;
        // Comparing instants makes the same moment equal whatever time zone each value carries.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        *comparable = true;
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == qMetaTypeId<GMManagedObjectID>() && tb == qMetaTypeId<GMManagedObjectID>()) {
        const auto x = a.value<GMManagedObjectID>(), y = b.value<GMManagedObjectID>();
        if (x == y) {
            *comparable = true;
            return 0;
        }
        *comparable = true;
        return x.row() < y.row() ? -1 : 1;
    }
    return 0;
}

// Unlike GMCompareValues, this gives null an answer: two nulls are equal, and a null never equals
// a value.
bool GMValuesEqual(const QVariant &rawA, const QVariant &rawB, int options)
{
    const QVariant a = GMNormalizedValue(rawA);
    const QVariant b = GMNormalizedValue(rawB);
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    const int ta = a.metaType().id(), tb = b.metaType().id();
    // An ID equals nothing but another ID. The type test comes first so that value() is not asked
    // to convert something else.
    if (ta == qMetaTypeId<GMManagedObjectID>() || tb == qMetaTypeId<GMManagedObjectID>())
        return ta == tb && a.value<GMManagedObjectID>() == b.value<GMManagedObjectID>();
    bool comparable = false;
    const int c = GMCompareValues(a, b, options, &comparable);
    if (comparable)
        return c == 0;
    // Reached by kinds without an order, lists among them. QVariant's own comparison decides, so
    // the options do not apply to strings inside a list.
    return a == b;
}

// Iterative matcher with backtracking on the last '*'.
bool GMLikeMatch(const QString &rawText, const QString &rawPattern, int options)
{
    const QString text = options ? GMFoldString(rawText, options) : rawText;
    // Fold the pattern without folding the escapes away: fold each literal piece.
    struct Token
    {
        enum Kind { Char, Any, One } kind;
        QString value;
    };
    QList<Token> tokens;
    for (qsizetype i = 0; i < rawPattern.size(); ++i) {
        const QChar c = rawPattern.at(i);
        // The escaped character becomes an ordinary literal, so "\*" matches a star. A backslash
        // at the very end has nothing to escape and falls through to the last branch as a literal
        // itself.
        if (c == QLatin1Char('\\') && i + 1 < rawPattern.size()) {
            tokens.append(Token{Token::Char, QString(rawPattern.at(++i))});
        } else if (c == QLatin1Char('*')) {
            tokens.append(Token{Token::Any, {}});
        } else if (c == QLatin1Char('?')) {
            tokens.append(Token{Token::One, {}});
        } else {
            tokens.append(Token{Token::Char, QString(c)});
        }
    }
    // Merge neighbouring literal characters so folding sees whole sequences (a letter and
    // its combining mark).
    QList<Token> merged;
    for (const Token &t : tokens) {
        if (t.kind == Token::Char && !merged.isEmpty() && merged.last().kind == Token::Char)
            merged.last().value += t.value;
        else
            merged.append(t);
    }
    for (Token &t : merged) {
        if (t.kind == Token::Char && options)
            t.value = GMFoldString(t.value, options);
    }
    // Expand literal runs back into single characters for matching.
    QList<Token> p;
    for (const Token &t : merged) {
        if (t.kind != Token::Char) {
            p.append(t);
            continue;
        }
        // From here each Char token holds exactly one QChar, which the value.at(0) below depends
        // on. A run that folded to nothing, such as a lone mark, adds no token.
        for (const QChar c : t.value)
            p.append(Token{Token::Char, QString(c)});
    }
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    // Going back to the latest star is enough, since whatever an earlier one could take in
    // addition, the latest can take instead. With "abcbd" and "a*bd", the star first takes
    // nothing, b matches but d fails on c; the star then grows to "b" and to "bc", after which b
    // and d match.
    while (ti < text.size()) {
        if (pi < p.size() && p[pi].kind == Token::Any) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi].kind == Token::One || p[pi].value.at(0) == text.at(ti))) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "ab" fits "ab**"; any other token left over fails,
    // as in "ab?". An empty pattern therefore matches empty text alone.
    while (pi < p.size() && p[pi].kind == Token::Any)
        ++pi;
    return pi == p.size();
}
