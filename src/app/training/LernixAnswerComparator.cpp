#include "training/LernixAnswerComparator.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/GMMainThread.h"
#include "model/GMLanguage.h"
#include "text/AnswerTextFunctions.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// The passes settle within a few steps on real answers; the bounds stop a text that would
// not, and keep a hostile one from growing the walk without end.
constexpr int kMaximumVariantDepth = 8;
constexpr qsizetype kMaximumVariantCount = 64;

bool isWhitespace(char32_t codePoint)
{
    return codePoint == u'\t' || QChar::category(codePoint) == QChar::Separator_Space;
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
    QString composed = mayNeedComposition(text) ? text.normalized(QString::NormalizationForm_C) : text;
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
    QString leveled = text;
    if (!settings.accentSensitive)
        removeAccents(leveled);
    if (!settings.caseSensitive)
        leveled = leveled.toLower();

    QString result;
    result.reserve(leveled.size());
    for (qsizetype i = 0; i < leveled.size();) {
        qsizetype length = 0;
        const char32_t codePoint = codePointAt(leveled, i, &length);
        const bool deleted = QChar::isSymbol(codePoint) ||
                             (!settings.punctuationSensitive && QChar::isPunct(codePoint)) ||
                             (!settings.spaceSensitive && isWhitespace(codePoint));
        if (!deleted)
            result.append(QStringView(leveled).mid(i, length));
        i += length;
    }
    return result;
}

QString LernixAnswerComparator::pass1(const QString &text) const
{
    QString shortened = text;
    deleteParenthesis(shortened);
    deleteWords(shortened, comparisonSettings().determinents);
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

bool LernixAnswerComparator::variantsReach(const QString &normalisedText, const QStringList &targets,
                                           QStringList *visited) const
{
    // Trying a pass on one side and then the other reaches the same pairs as any other order,
    // so each side's variants are walked once and the two sets compared.
    QStringList texts{normalisedText};
    QList<int> depths{0};
    bool reached = false;
    for (qsizetype i = 0; i < texts.size() && !reached; ++i) {
        const QString text = texts.at(i);
        if (targets.contains(text)) {
            reached = true;
            break;
        }
        if (depths.at(i) >= kMaximumVariantDepth)
            continue;
        for (const qint32 pass : {0, 1}) {
            const QString variant = genericAnswerString(text, pass);
            if (variant == text)
                continue;
            const QString normalisedVariant = genericAnswerString(variant);
            if (texts.size() < kMaximumVariantCount && !texts.contains(normalisedVariant)) {
                texts.append(normalisedVariant);
                depths.append(depths.at(i) + 1);
            }
        }
    }
    if (visited)
        *visited = texts;
    return reached;
}

bool LernixAnswerComparator::isAnswerString(const QString &answer, const QString &equalToString) const
{
    QStringList expected;
    variantsReach(genericAnswerString(equalToString), {}, &expected);
    return variantsReach(genericAnswerString(answer), expected, nullptr);
}

bool LernixAnswerComparator::isGenericString(const LernixVariantTree &tree,
                                             const QString &equalToString) const
{
    if (tree.isNull() || equalToString.isNull())
        return false;
    return variantsReach(genericAnswerString(equalToString), tree.texts(), nullptr);
}

bool LernixAnswerComparator::isGenericStringEqualToWord(const LernixVariantTree &tree,
                                                        const QString &word) const
{
    if (tree.isNull() || word.isNull())
        return false;
    // An empty answer would otherwise equal the empty synonym a trailing separator leaves.
    if (tree.text.isEmpty())
        return genericAnswerString(word).isEmpty();
    const QStringList texts = tree.texts();
    bool split = false;
    for (const QString &synonym : nonEmptyNormalisedSynonyms(word, &split)) {
        if (variantsReach(synonym, texts, nullptr))
            return true;
    }
    return false;
}

bool LernixAnswerComparator::isAnswer(const QString &answer, const QString &equalToWord) const
{
    if (genericAnswerString(answer).isEmpty())
        return genericAnswerString(equalToWord).isEmpty();
    if (m_settings.useSynonymSeparator) {
        bool answerSplit = false;
        bool expectedSplit = false;
        const QStringList answers = nonEmptyNormalisedSynonyms(answer, &answerSplit);
        const QStringList expected = nonEmptyNormalisedSynonyms(equalToWord, &expectedSplit);
        QStringList expectedTexts;
        for (const QString &synonym : expected) {
            QStringList texts;
            variantsReach(synonym, {}, &texts);
            for (const QString &text : texts) {
                if (!expectedTexts.contains(text))
                    expectedTexts.append(text);
            }
        }
        const bool allRight =
            !answers.isEmpty() && std::all_of(answers.cbegin(), answers.cend(), [&](const QString &text) {
                return variantsReach(text, expectedTexts, nullptr);
            });
        // Unsplit texts were just compared whole.
        if (allRight || (!answerSplit && !expectedSplit))
            return allRight;
    }
    return isAnswerString(answer, equalToWord);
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
