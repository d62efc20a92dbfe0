/*
 * Compares texts outside a running test, in one language only. Each setter first puts direction 0
 * in force and then loads slot 0, so the settings just loaded are the ones the next comparison
 * reads.
 */
#include "training/LernixSilentTester.h"

LernixSilentTester::LernixSilentTester(GMData *document)
    : LernixAnswerComparator(LernixTesterSettings::fromDocument(document))
{}

void LernixSilentTester::setLanguage(const QString &name)
{
    setDirection(0);
    // Qualified because this class's own overloads hide the base's of the same name.
    LernixAnswerComparator::setLanguage(name, 0);
}

void LernixSilentTester::setLanguage(const QString &name, GMManagedObjectContext *libraryContext)
{
    setDirection(0);
    LernixAnswerComparator::setLanguage(name, 0, libraryContext);
}

void LernixSilentTester::setLanguageSettings(const LernixComparisonSettings &settings)
{
    setDirection(0);
    LernixAnswerComparator::setLanguageSettings(settings, 0);
}

void LernixSilentTester::setLanguageSettings(const GMLanguage *language)
{
    setDirection(0);
    LernixAnswerComparator::setLanguageSettings(language, 0);
}

void LernixSilentTester::setLanguageSettings(const GMLanguageData *language)
{
    setDirection(0);
    LernixAnswerComparator::setLanguageSettings(language, 0);
}

// Without this overload a literal nullptr would be ambiguous between the two pointer overloads.
void LernixSilentTester::setLanguageSettings(std::nullptr_t)
{
    setDirection(0);
    LernixAnswerComparator::setLanguageSettings(nullptr, 0);
}

bool LernixSilentTester::isStringEqualToSynonymOfString(const QString &text, const QString &storedText) const
{
    // The typed text is expanded into its variant tree here; the stored text is passed on as it
    // is.
    return isGenericStringEqualToSynonymOfString(fullGenericAnswerString(text), storedText);
}
