#pragma once

#include "training/LernixAnswerComparator.h"

#include <QString>
#include <cstddef>

class GMData;
class GMManagedObjectContext;

// The tester's answer comparison for code that runs no test: the double-word search and the
// lookup of translations of a selected text. One language at a time, always in direction 0.
//
// Make it and load its language on the main thread; then it holds no managed object and any
// thread may compare with it (the double-word search does so on its own thread).
class LernixSilentTester : public LernixAnswerComparator
{
public:
    // Without a document stored texts are never split: each is its own only synonym.
    LernixSilentTester() = default;
    // Splits stored texts by the document's settings, copied now.
    explicit LernixSilentTester(GMData *document);

    using LernixAnswerComparator::setLanguage;
    using LernixAnswerComparator::setLanguageSettings;
    void setLanguage(const QString &name);
    void setLanguage(const QString &name, GMManagedObjectContext *libraryContext);
    void setLanguageSettings(const LernixComparisonSettings &settings);
    void setLanguageSettings(const GMLanguage *language);
    void setLanguageSettings(const GMLanguageData *language);
    // Every property matters and no word is optional.
    void setLanguageSettings(std::nullptr_t);

    // The tester's whole-answer comparison with synonyms.
    bool isString(const QString &text, const QString &equalToString) const
    {
        return isAnswer(text, equalToString);
    }
    // The text equals one of the stored text's synonyms.
    bool isStringEqualToSynonymOfString(const QString &text, const QString &storedText) const;
    // The same with a tree made once for comparing one text against many stored texts.
    bool isGenericStringEqualToSynonymOfString(const LernixVariantTree &tree, const QString &storedText) const
    {
        return isGenericStringEqualToWord(tree, storedText);
    }
};
