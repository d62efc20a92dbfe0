/*
 * Turns a language's stored options into the plain values the comparator works with. Both
 * overloads of fromLanguage read the same five properties and pass the optional-word list through
 * determinentsFromString, so a managed language and a data language with equal properties give
 * equal settings.
 */
#include "training/LernixComparisonSettings.h"

#include "foundation/text/GMCharacterSet.h"
#include "languages/GMLanguageData.h"
#include "model/GMLanguage.h"

namespace {

QString trimmedOfWhitespace(const QString &text)
{
    const GMCharacterSet &whitespace = GMCharacterSet::whitespaceCharacterSet();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && whitespace.contains(text.at(start)))
        ++start;
    // Stopping at start keeps a text of nothing but white space from running past its beginning;
    // it comes out empty.
    while (end > start && whitespace.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

LernixComparisonSettings LernixComparisonSettings::fromLanguage(const GMLanguage &language)
{
    // Filled by position: four bools in the order of the struct's fields, so a swapped pair would
    // still compile.
    return {language.isCaseSensitive(), language.isAccentSensitive(), language.isPunctuationSensitive(),
            language.isSpaceSensitive(), determinentsFromString(language.facultativeDeterminents())};
}

LernixComparisonSettings LernixComparisonSettings::fromLanguage(const GMLanguageData &language)
{
    return {language.caseSensitive(), language.accentSensitive(), language.punctuationSensitive(),
            language.spaceSensitive(), determinentsFromString(language.facultativeDeterminents())};
}

QStringList LernixComparisonSettings::determinentsFromString(const QString &facultativeDeterminents)
{
    if (facultativeDeterminents.isNull())
        return {};
    QStringList determinents;
    // Empty pieces stay in the list: "der, die," gives "der", "die" and "".
    for (const QString &piece : facultativeDeterminents.split(QLatin1Char(',')))
        determinents.append(trimmedOfWhitespace(piece));
    return determinents;
}
