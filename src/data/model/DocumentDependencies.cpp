#include "DocumentDependencies.h"

#include "GMData.h"
#include "GMLanguage.h"
#include "GMLanguagesManager.h"
#include "GMPredicate.h"
#include "GMWord.h"
#include "LanguageFunctions.h"

GMLanguage *documentFindLanguage(const QString &name, GMManagedObjectContext *context)
{
    if (name.isEmpty() || !context)
        return nullptr;
    const auto languages = GMLanguage::allObjectsInContext(context);
    if (!languages)
        return nullptr;
    GMLanguage *similar = nullptr;
    for (GMLanguage *language : *languages) {
        if (language->name() == name)
            return language;
        if (!similar && GMLanguageNamesMatch(name, language->name()))
            similar = language;
    }
    return similar;
}

GMLanguage *documentAddLanguage(const QString &name, GMManagedObjectContext *context)
{
    if (name.isEmpty() || !context)
        return nullptr;
    GMLanguage *found = documentFindLanguage(name, context);
    if (found && found->name() == name)
        return found;
    GMLanguage *language = GMLanguage::insertNewObjectInContext(context);
    language->setName(name);
    if (found)
        language->setLanguageCode(found->languageCode());
    else if (const GMLanguageDataPtr entry = GMLanguagesManager::sharedInstance().findLanguageWithName(name))
        language->setLanguageCode(entry->languageCode());
    return language;
}

void documentAddDefaultPresetsIfNecessary(GMData *)
{
    // The bundle's default presets are read by the preset class, which is not here yet.
}

float documentWordDifficulty(const GMWord *word)
{
    return word ? float(word->persistentDifficulty()) : 0.0f;
}
