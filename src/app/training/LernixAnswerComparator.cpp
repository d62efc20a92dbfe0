#include "training/LernixAnswerComparator.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/threads/GMMainThread.h"
#include "model/GMLanguage.h"
#include "text/AnswerTextFunctions.h"
#include "text/GMAccentTable.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
#include <bitset>

namespace {

// The passes settle within a few steps on real answers; the bounds stop a text that would
// not, and keep a hostile one from growing the walk without end.
constexpr int kMaximumVariantDepth = 8;
constexpr qsizetype kMaximumVariantCount = 64;

// The Unicode properties of ASCII, looked up once: most answers are made of it.
struct AsciiClasses
{
    bool symbol[128];
    bool punctuation[128];
    bool whitespace[128];
};

const AsciiClasses &asciiClasses()
{
    static const AsciiClasses classes = [] {
        AsciiClasses result{};
        for (char32_t codePoint = 0; codePoint < 128; ++codePoint) {
            result.symbol[codePoint] = QChar::isSymbol(codePoint);
            result.punctuation[codePoint] = QChar::isPunct(codePoint);
            result.whitespace[codePoint] =
                codePoint == u'\t' || QChar::category(codePoint) == QChar::Separator_Space;
        }
        return result;
    }();
    return classes;
}

bool isWhitespace(char32_t codePoint)
{
    if (codePoint < 128)
        return asciiClasses().whitespace[codePoint];
    return QChar::category(codePoint) == QChar::Separator_Space;
}

bool isSymbol(char32_t codePoint)
{
    return codePoint < 128 ? asciiClasses().symbol[codePoint] : QChar::isSymbol(codePoint);
}

bool isPunctuation(char32_t codePoint)
{
    return codePoint < 128 ? asciiClasses().punctuation[codePoint] : QChar::isPunct(codePoint);
}

char32_t codePointAt(const QString &text, qsizetype index, qsizetype *length)
{
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(first, text.at(index + 1));
    }
    *length = 1;
    return first.unicode();
}

// Below the combining marks every text is already composed.
bool mayNeedComposition(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar character) { return character.unicode() >= 0x300; });
}

// A character that nothing before it composes with or is reordered around: a starter that is
// neither a mark nor a Hangul vowel or final jamo.
bool beginsAComposition(char32_t c)
{
    if (QChar::combiningClass(c) != 0)
        return false;
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
        return false;
    return !((c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2));
}

// Qt composes a text in time that grows with the square of its length; cut before characters
// that begin a composition, a long text composes piece by piece to the same text.
QString composedText(const QString &text)
{
    constexpr qsizetype kPiece = 64;
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    const auto compose = [&](qsizetype end) {
        const QString piece = text.mid(start, end - start);
        result += mayNeedComposition(piece) ? piece.normalized(QString::NormalizationForm_C) : piece;
        start = end;
    };
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 0;
        const char32_t c = codePointAt(text, i, &length);
        if (i - start >= kPiece && beginsAComposition(c))
            compose(i);
        i += length;
    }
    compose(text.size());
    return result;
}

// Without marks, no-break spaces, ellipses, runs of spaces or white space at the ends.
bool isNormalised(const QString &text)
{
    if (isWhitespace(text.front().unicode()) || isWhitespace(text.back().unicode()))
        return false;
    QChar previous;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x300 || unit == 0x00A0 || (unit == u' ' && previous == u' '))
            return false;
        previous = character;
    }
    return true;
}

// Accented characters of the accent table start well above ASCII; texts below the first of
// them are passed over without a look-up per character.
char16_t firstAccentedCharacter()
{
    static const char16_t first = [] {
        const GMAccentTable &table = GMAccentTable::sharedTable();
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (table.isAccentedCharacter(QChar(char16_t(unit))))
                return char16_t(unit);
        }
        return char16_t(0xFFFF);
    }();
    return first;
}

bool mayHaveAccents(const QString &text)
{
    const char16_t first = firstAccentedCharacter();
    return std::any_of(text.cbegin(), text.cend(),
                       [first](QChar character) { return character.unicode() >= first; });
}

bool isLetterAfterMarks(const QString &text, qsizetype index, int step)
{
    while (index >= 0 && index < text.size() && text.at(index).isMark())
        index += step;
    return index >= 0 && index < text.size() && text.at(index).isLetter();
}

// Lower case as the platform's strings give it: a capital sigma that ends a word becomes the
// final sigma, so that a Greek word typed in capitals equals its written form. Qt's
// lower-casing gives the medial form everywhere.
QString lowerCased(const QString &text)
{
    constexpr char16_t capitalSigma = 0x03A3;
    constexpr char16_t finalSigma = 0x03C2;
    // ASCII lowers letter by letter, and most answers are ASCII; Qt's general lowering costs
    // more than the answer's comparison.
    bool ascii = true;
    bool upper = false;
    for (const QChar character : text) {
        ascii = ascii && character.unicode() < 128;
        upper = upper || (character.unicode() >= u'A' && character.unicode() <= u'Z');
    }
    if (ascii) {
        if (!upper)
            return text;
        QString lowered = text;
        for (QChar &character : lowered) {
            if (character.unicode() >= u'A' && character.unicode() <= u'Z')
                character = QChar(char16_t(character.unicode() + (u'a' - u'A')));
        }
        return lowered;
    }
    if (!text.contains(QChar(capitalSigma)))
        return text.toLower();
    QString marked = text;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked.at(i) == QChar(capitalSigma) && isLetterAfterMarks(marked, i - 1, -1) &&
            !isLetterAfterMarks(marked, i + 1, 1))
            marked[i] = QChar(finalSigma);
    }
    return marked.toLower();
}

bool containsWhitespace(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar character) { return isWhitespace(character.unicode()); });
}

// The words that may stand in the text: those each of whose characters is in it, without
// regard to case, as the case-blind search compares them. Deleting words only takes
// characters away, so a word left out here would never have been found, and deleting the
// others alone gives the same text. Searching for absent words costs far more than this look.
QStringList wordsThatMayOccur(const QString &text, const QStringList &words)
{
    if (words.isEmpty())
        return {};
    // ASCII folds to its lower case; Qt's table is asked only for the rest.
    const auto fold = [](QChar character) {
        const char16_t unit = character.unicode();
        if (unit < 128)
            return char32_t(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
        return QChar::toCaseFolded(char32_t(unit));
    };
    std::bitset<128> ascii;
    QVarLengthArray<char32_t, 16> others;
    for (const QChar character : text) {
        const char32_t folded = fold(character);
        if (folded < 128)
            ascii.set(folded);
        else if (std::find(others.cbegin(), others.cend(), folded) == others.cend())
            others.append(folded);
    }
    const auto inText = [&](QChar character) {
        // Pairs of surrogates fold together; a word with them is always searched for.
        if (character.isSurrogate())
            return true;
        const char32_t folded = fold(character);
        return folded < 128 ? ascii.test(folded)
                            : std::find(others.cbegin(), others.cend(), folded) != others.cend();
    };
    QStringList result;
    for (const QString &word : words) {
        if (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), inText))
            result.append(word);
    }
    return result;
}

// The length of the start x shares with y, without regard to case.
qsizetype commonPrefixLength(const QString &x, const QString &y)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < x.size() && j < y.size()) {
        qsizetype xLength = 0;
        qsizetype yLength = 0;
        const char32_t a = codePointAt(x, i, &xLength);
        const char32_t b = codePointAt(y, j, &yLength);
        if (QChar::toCaseFolded(a) != QChar::toCaseFolded(b))
            break;
        i += xLength;
        j += yLength;
    }
    return i;
}

// Characters as the user sees them: a letter with its marks, a pair of surrogates.
qsizetype nextCharacterBoundary(const QString &text, qsizetype position)
{
    if (position >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype position = 0; position < text.size(); position = nextCharacterBoundary(text, position))
        ++count;
    return count;
}

} // namespace

LernixAnswerComparator::LernixAnswerComparator(const LernixTesterSettings &settings) : m_settings(settings) {}

const LernixComparisonSettings &LernixAnswerComparator::comparisonSettings(qint64 direction) const
{
    return m_comparisonSettings[direction == 1 ? 1 : 0];
}

void LernixAnswerComparator::setLanguageSettings(const LernixComparisonSettings &settings, qint64 direction)
{
    if (direction == 0 || direction == 1)
        m_comparisonSettings[direction] = settings;
}

void LernixAnswerComparator::setLanguageSettings(const GMLanguage *language, qint64 direction)
{
    setLanguageSettings(
        language ? LernixComparisonSettings::fromLanguage(*language) : LernixComparisonSettings(), direction);
}

void LernixAnswerComparator::setLanguageSettings(const GMLanguageData *language, qint64 direction)
{
    setLanguageSettings(
        language ? LernixComparisonSettings::fromLanguage(*language) : LernixComparisonSettings(), direction);
}

void LernixAnswerComparator::setLanguageSettings(std::nullptr_t, qint64 direction)
{
    setLanguageSettings(LernixComparisonSettings(), direction);
}

void LernixAnswerComparator::setLanguage(const QString &name, qint32 direction)
{
    setLanguage(name, direction, GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext());
}

void LernixAnswerComparator::setLanguage(const QString &name, qint32 direction,
                                         GMManagedObjectContext *libraryContext)
{
    Q_ASSERT(GMIsMainThread());
    setLanguageSettings(GMLanguage::findLanguageWithName(name, libraryContext), direction);
}

QString LernixAnswerComparator::genericAnswerString(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    // Most texts are normal already; they are handed back without a copy.
    if (isNormalised(text))
        return text;
    QString composed = mayNeedComposition(text) ? composedText(text) : text;
    composed.replace(QChar(0x00A0), QLatin1Char(' '));
    composed.replace(QChar(0x2026), QStringLiteral("..."));

    QString result;
    result.reserve(composed.size());
    for (const QChar character : composed) {
        if (character == u' ' && result.endsWith(u' '))
            continue;
        result.append(character);
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && isWhitespace(result.at(start).unicode()))
        ++start;
    while (end > start && isWhitespace(result.at(end - 1).unicode()))
        --end;
    result = result.mid(start, end - start);
    // Null stands for no text at all, which a normalised text never is.
    return result.isNull() ? QStringLiteral("") : result;
}

QString LernixAnswerComparator::genericAnswerString(const QString &text, qint32 pass) const
{
    if (pass == 0)
        return pass0(text);
    if (pass == 1)
        return pass1(text);
    return text;
}

QString LernixAnswerComparator::pass0(const QString &text) const
{
    const LernixComparisonSettings &settings = comparisonSettings();
    QString levelled = text;
    if (!settings.accentSensitive && mayHaveAccents(levelled))
        removeAccents(levelled);
    if (!settings.caseSensitive)
        levelled = lowerCased(levelled);

    const auto isDeleted = [&settings](char32_t codePoint) {
        return isSymbol(codePoint) || (!settings.punctuationSensitive && isPunctuation(codePoint)) ||
               (!settings.spaceSensitive && isWhitespace(codePoint));
    };
    QString result;
    bool deleting = false;
    for (qsizetype i = 0; i < levelled.size();) {
        qsizetype length = 0;
        const char32_t codePoint = codePointAt(levelled, i, &length);
        const bool deleted = isDeleted(codePoint);
        if (deleted && !deleting) {
            deleting = true;
            result.reserve(levelled.size());
            result.append(QStringView(levelled).first(i));
        } else if (!deleted && deleting) {
            result.append(QStringView(levelled).mid(i, length));
        }
        i += length;
    }
    return deleting ? result : levelled;
}

QString LernixAnswerComparator::pass1(const QString &text) const
{
    QString shortened = text;
    deleteParenthesis(shortened);
    // A word is only deleted beside white space, so a text without any is passed over.
    if (containsWhitespace(shortened)) {
        const QStringList determinents = wordsThatMayOccur(shortened, comparisonSettings().determinents);
        if (!determinents.isEmpty())
            deleteWords(shortened, determinents);
    }
    if (m_settings.useCommentsSeparator && !m_settings.commentsSeparator.isEmpty()) {
        const qsizetype comment = shortened.indexOf(m_settings.commentsSeparator);
        if (comment >= 0)
            shortened.truncate(comment);
    }
    return shortened;
}

LernixVariantTree LernixAnswerComparator::fullGenericAnswerString(const QString &text) const
{
    return variantTree(genericAnswerString(text), 0);
}

LernixVariantTree LernixAnswerComparator::variantTree(const QString &normalisedText, int depth) const
{
    LernixVariantTree tree(normalisedText);
    if (depth >= kMaximumVariantDepth)
        return tree;
    for (const qint32 pass : {0, 1}) {
        const QString variant = genericAnswerString(normalisedText, pass);
        if (variant == normalisedText)
            continue;
        const QString normalisedVariant = genericAnswerString(variant);
        // A pass whose change normalisation takes back would lead round in a circle.
        if (normalisedVariant != normalisedText)
            tree.variants.append(variantTree(normalisedVariant, depth + 1));
    }
    return tree;
}

template <typename Visit>
bool LernixAnswerComparator::walkVariants(const QStringList &normalisedTexts, Visit visit) const
{
    // Trying a pass on one side and then the other reaches the same pairs as any other order,
    // so each side's variants are walked once and the two sets compared. The variants of
    // several synonyms are walked together, so that the one that matches is met soon; each
    // synonym has its own allowance of variants, so that the last is levelled like the first.
    struct Variant
    {
        QString text;
        int depth;
        // Pass 0 works character by character and leaves nothing it would change again; so
        // does a later deletion. Only composition of a mark could, hence the plain texts only.
        bool levelled;
        qsizetype root;
    };
    QVarLengthArray<Variant, 16> variants;
    QVarLengthArray<qsizetype, 4> perRoot;
    // Many synonyms make many variants: past a few, they are looked up by hash.
    constexpr qsizetype kScanned = 32;
    QSet<QString> hashed;
    const auto known = [&](const QString &text) {
        if (variants.size() > kScanned)
            return hashed.contains(text);
        return std::any_of(variants.cbegin(), variants.cend(),
                           [&text](const Variant &variant) { return variant.text == text; });
    };
    const auto add = [&](Variant variant) {
        perRoot[variant.root] += 1;
        if (variants.size() == kScanned)
            for (const Variant &earlier : std::as_const(variants))
                hashed.insert(earlier.text);
        if (variants.size() >= kScanned)
            hashed.insert(variant.text);
        variants.append(std::move(variant));
    };
    for (const QString &text : normalisedTexts) {
        if (known(text))
            continue;
        if (visit(text))
            return true;
        perRoot.append(0);
        add({text, 0, false, perRoot.size() - 1});
    }
    for (qsizetype i = 0; i < variants.size(); ++i) {
        if (variants.at(i).depth >= kMaximumVariantDepth)
            continue;
        const Variant current = variants.at(i);
        for (const qint32 pass : {0, 1}) {
            if (pass == 0 && current.levelled)
                continue;
            const QString variant = genericAnswerString(current.text, pass);
            if (variant == current.text)
                continue;
            const QString normalisedVariant = genericAnswerString(variant);
            if (perRoot.at(current.root) >= kMaximumVariantCount || known(normalisedVariant))
                continue;
            if (visit(normalisedVariant))
                return true;
            const bool levelled = pass == 0 ? !mayNeedComposition(variant) : current.levelled;
            add({normalisedVariant, current.depth + 1, levelled, current.root});
        }
    }
    return false;
}

QStringList LernixAnswerComparator::variantTexts(const QString &normalisedText) const
{
    QStringList texts;
    walkVariants(QStringList{normalisedText}, [&texts](const QString &text) {
        texts.append(text);
        return false;
    });
    return texts;
}

bool LernixAnswerComparator::reachesAny(const QStringList &normalisedTexts, const QStringList &targets) const
{
    return walkVariants(normalisedTexts, [&targets](const QString &text) { return targets.contains(text); });
}

// The typed side is short and walked whole; the stored side, longer, only until it meets it.
bool LernixAnswerComparator::isAnswerString(const QString &answer, const QString &equalToString) const
{
    return reachesAny({genericAnswerString(equalToString)}, variantTexts(genericAnswerString(answer)));
}

bool LernixAnswerComparator::isGenericString(const LernixVariantTree &tree,
                                             const QString &equalToString) const
{
    if (tree.isNull() || equalToString.isNull())
        return false;
    return reachesAny({genericAnswerString(equalToString)}, tree.texts());
}

bool LernixAnswerComparator::isGenericStringEqualToWord(const LernixVariantTree &tree,
                                                        const QString &word) const
{
    if (tree.isNull() || word.isNull())
        return false;
    // An empty answer would otherwise equal the empty synonym a trailing separator leaves.
    if (tree.text.isEmpty())
        return genericAnswerString(word).isEmpty();
    bool split = false;
    const QStringList synonyms = nonEmptyNormalisedSynonyms(word, &split);
    // A text whose synonyms are all empty is compared whole.
    return reachesAny(synonyms.isEmpty() ? QStringList{genericAnswerString(word)} : synonyms, tree.texts());
}

bool LernixAnswerComparator::isAnswer(const QString &answer, const QString &equalToWord) const
{
    const QString typed = genericAnswerString(answer);
    if (typed.isEmpty())
        return genericAnswerString(equalToWord).isEmpty();
    QStringList typedTexts;
    if (m_settings.useSynonymSeparator) {
        bool answerSplit = false;
        bool expectedSplit = false;
        const QStringList answers = nonEmptyNormalisedSynonyms(answer, &answerSplit);
        const QStringList expected = nonEmptyNormalisedSynonyms(equalToWord, &expectedSplit);
        QList<QStringList> answerTexts;
        for (const QString &synonym : answers)
            answerTexts.append(variantTexts(synonym));
        // Every typed synonym must meet one of the expected ones.
        QList<bool> met(answers.size(), false);
        qsizetype unmet = answers.size();
        if (unmet > 0) {
            walkVariants(expected, [&](const QString &text) {
                for (qsizetype a = 0; a < answerTexts.size(); ++a) {
                    if (!met.at(a) && answerTexts.at(a).contains(text)) {
                        met[a] = true;
                        --unmet;
                    }
                }
                return unmet == 0;
            });
        }
        if (!answers.isEmpty() && unmet == 0)
            return true;
        // Unsplit texts were just compared whole, unless the expected one was dropped as empty.
        if (!answerSplit && !expectedSplit && !expected.isEmpty())
            return false;
        if (!answerSplit)
            typedTexts = answerTexts.first();
    }
    if (typedTexts.isEmpty())
        typedTexts = variantTexts(typed);
    return reachesAny({genericAnswerString(equalToWord)}, typedTexts);
}

QStringList LernixAnswerComparator::synonyms(const QString &text) const
{
    return synonymsWithSettings(text, m_settings);
}

QStringList LernixAnswerComparator::nonEmptyNormalisedSynonyms(const QString &text, bool *split) const
{
    const QStringList pieces = synonyms(text);
    *split = pieces.size() != 1 || pieces.first() != text;
    QStringList result;
    for (const QString &piece : pieces) {
        const QString normalised = genericAnswerString(piece);
        if (!normalised.isEmpty())
            result.append(normalised);
    }
    return result;
}

QString LernixAnswerComparator::hintForAnswer(const QString &answer, const QString &correctAnswer) const
{
    const QStringList typed = synonyms(answer);
    QStringList pieces;
    qsizetype longest = 0;
    for (const QString &expected : synonyms(correctAnswer)) {
        // A trailing separator leaves an empty synonym, which is not an answer to hint at.
        if (expected.isEmpty())
            continue;
        qsizetype known = 0;
        for (const QString &text : typed)
            known = std::max(known, commonPrefixLength(expected, text));
        while (known < expected.size() && isWhitespace(expected.at(known).unicode()))
            ++known;
        const QString piece = expected.left(nextCharacterBoundary(expected, known));
        longest = std::max(longest, characterCount(piece));
        pieces.append(piece);
    }
    if (longest >= 2)
        pieces.removeIf([](const QString &piece) { return characterCount(piece) == 1; });
    return pieces.join(m_settings.synonymSeparator);
}
