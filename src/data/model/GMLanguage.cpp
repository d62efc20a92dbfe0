/*
 * Finds, creates, merges and cleans up the languages of a context, and works out a language's code
 * and localized name. Name lookups share one path: a trimmed match that ignores case and accents,
 * on languages first and then on synonyms. findLanguageWithName() deletes duplicates as it goes,
 * so eventuallyAddLanguage() and mergeLanguagesIntoContext(), which build on it, can delete too;
 * peekLanguageWithName() does not. The library context provider is shared by the whole process and
 * guarded by a mutex.
 */
#include "model/GMLanguage.h"

#include "foundation/log/GMLog.h"
#include "languages/GMLanguagesManager.h"
#include "languages/LanguageFunctions.h"
#include "model/GMSynonym.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace {

std::mutex &libraryContextMutex()
{
    static std::mutex mutex;
    return mutex;
}

GMLanguage::LibraryContextProvider &libraryContextProvider()
{
    static GMLanguage::LibraryContextProvider provider;
    return provider;
}

// Typed names are matched literally: '*' and '?' in them are letters, not wildcards.
GMPredicate namePredicate(const QString &name)
{
    return GMPredicate::format(QStringLiteral("name LIKE[cd] %@"), {GMPredicate::escapedLikePattern(name)});
}

// The store folds case and accents but keeps "ß"; a name with "ß" or "ss" is then matched by
// the name key over all objects (languages are few).
bool needsSharpSFolding(const QString &name)
{
    // U+00DF is the small sharp s and U+1E9E the capital one. The "ss" test also covers ordinary
    // names such as "Russian", which then get the full scan when the first lookup finds nothing.
    return name.contains(QChar(0x00DF)) || name.contains(QChar(0x1E9E)) ||
           name.contains(QStringLiteral("ss"), Qt::CaseInsensitive);
}

template <typename T> QList<T *> objectsNamed(const QString &name, GMManagedObjectContext *context)
{
    const QString trimmed = name.trimmed();
    QList<T *> found = T::allObjectsInContext(context, namePredicate(trimmed), QList<GMSortDescriptor>())
                           .value_or(QList<T *>());
    if (!found.isEmpty() || !needsSharpSFolding(trimmed))
        return found;
    // A typed "Weissrussisch" can reach a stored "Weißrussisch" only in this second pass, since
    // the store's LIKE keeps the two apart.
    for (T *object :
         T::allObjectsInContext(context, GMPredicate(), QList<GMSortDescriptor>()).value_or(QList<T *>())) {
        if (GMLanguageNamesMatch(object->name(), trimmed))
            found.append(object);
    }
    return found;
}

QList<GMLanguage *> languagesNamed(const QString &name, GMManagedObjectContext *context)
{
    return objectsNamed<GMLanguage>(name, context);
}

// The language kept of several of one name: the first with exactly that name, else the first.
GMLanguage *preferredLanguage(const QList<GMLanguage *> &languages, const QString &name)
{
    // Exact means equal in case and accents once the typed name is trimmed: for "English", a
    // stored "English" wins over an earlier "english". The list must not be empty, as first() has
    // nothing to answer then.
    const auto exact = std::find_if(languages.cbegin(), languages.cend(), [&](const GMLanguage *language) {
        return language->name() == name.trimmed();
    });
    return exact != languages.cend() ? *exact : languages.first();
}

GMLanguage *languageOfSynonymNamed(const QString &name, GMManagedObjectContext *context)
{
    for (const GMSynonym *synonym : objectsNamed<GMSynonym>(name, context)) {
        if (GMLanguage *language = synonym->language())
            return language;
    }
    return nullptr;
}

// The same lookup without deleting anything, for a language that must not delete itself.
GMLanguage *peekLanguageWithName(const QString &name, GMManagedObjectContext *context)
{
    const QList<GMLanguage *> languages = languagesNamed(name, context);
    return languages.isEmpty() ? languageOfSynonymNamed(name, context) : preferredLanguage(languages, name);
}

bool sameCode(const QString &code, const QString &otherCode)
{
    // A null code matches nothing, not even another null; case is ignored, so "de_CH" equals
    // "de_ch".
    return !code.isNull() && !otherCode.isNull() && code.compare(otherCode, Qt::CaseInsensitive) == 0;
}

template <typename Source> void copyComparisonFields(GMLanguage *language, const Source &source)
{
    language->setAccentSensitive(source.accentSensitive());
    language->setFacultativeDeterminents(source.facultativeDeterminents());
    language->setCaseSensitive(source.caseSensitive());
    language->setLanguageCode(source.languageCode());
    language->setPunctuationSensitive(source.punctuationSensitive());
    language->setSpaceSensitive(source.spaceSensitive());
    language->setVoiceIdentifier(source.voiceIdentifier());
}

// GMLanguage names its switches isXxx; the catalogue record plainly.
struct LanguageFields
{
    const GMLanguage *language;
    bool accentSensitive() const { return language->isAccentSensitive(); }
    QString facultativeDeterminents() const { return language->facultativeDeterminents(); }
    bool caseSensitive() const { return language->isCaseSensitive(); }
    QString languageCode() const { return language->languageCode(); }
    bool punctuationSensitive() const { return language->isPunctuationSensitive(); }
    bool spaceSensitive() const { return language->isSpaceSensitive(); }
    QString voiceIdentifier() const { return language->voiceIdentifier(); }
};

bool alike(const GMLanguage *language, const GMLanguage *other)
{
    // Voice, optional words and code do not count here; redundantOf() weighs the first two to pick
    // which language goes.
    for (const char *key :
         {"name", "caseSensitive", "accentSensitive", "punctuationSensitive", "spaceSensitive"}) {
        const QString name = QString::fromLatin1(key);
        if (!GMIsEqual(language->value(name), other->value(name)))
            return false;
    }
    return true;
}

// Of two alike languages, the one to delete: keep the one with a voice, else the one with
// the longer list of optional words, else the earlier.
GMLanguage *redundantOf(GMLanguage *earlier, GMLanguage *current)
{
    const QVariant earlierVoice = earlier->value(QStringLiteral("voiceIdentifier"));
    const QVariant currentVoice = current->value(QStringLiteral("voiceIdentifier"));
    // If just one has a voice, that one stays. If both have voices and they differ, the current
    // language is the one to delete.
    if (!GMIsEqual(earlierVoice, currentVoice))
        return earlierVoice.toString().isEmpty() ? earlier : current;
    const QVariant earlierWords = earlier->value(QStringLiteral("facultativeDeterminents"));
    const QVariant currentWords = current->value(QStringLiteral("facultativeDeterminents"));
    // Length is counted in characters. A list of 7 against one of 3 keeps the longer; different
    // lists of equal length keep the current language.
    if (!GMIsEqual(earlierWords, currentWords))
        return currentWords.toString().size() >= earlierWords.toString().size() ? earlier : current;
    return current;
}

} // namespace

QList<GMSynonym *> GMLanguage::synonyms() const
{
    return objectsOfClass<GMSynonym>(QStringLiteral("synonyms"));
}

void GMLanguage::setSynonyms(const QList<GMSynonym *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("synonyms"));
}

void GMLanguage::addSynonymsObject(GMSynonym *value)
{
    addObject(value, QStringLiteral("synonyms"));
}

void GMLanguage::removeSynonymsObject(GMSynonym *value)
{
    removeObject(value, QStringLiteral("synonyms"));
}

// Not a pure lookup: when several languages match, the ones not preferred are deleted from the
// context, so pointers to them held by a caller must not be used afterwards. Synonyms are asked
// only when no language has the name, and nothing is deleted on that path.
GMLanguage *GMLanguage::findLanguageWithName(const QString &name, GMManagedObjectContext *context)
{
    if (name.isNull() || !context)
        return nullptr;
    const QList<GMLanguage *> languages = languagesNamed(name, context);
    if (languages.isEmpty())
        return languageOfSynonymNamed(name, context);
    GMLanguage *found = preferredLanguage(languages, name);
    for (GMLanguage *language : languages) {
        if (language != found)
            context->deleteObject(language);
    }
    return found;
}

// Sorted by name, which cleanLanguageDoublesInContext() needs to bring equal names side by side. A
// failed fetch gives an empty list.
QList<GMLanguage *> GMLanguage::languagesInContext(GMManagedObjectContext *context)
{
    return allObjectsInContext(context, GMPredicate(), QStringLiteral("name"), true)
        .value_or(QList<GMLanguage *>());
}

// Adds what the target lacks: an unknown language is copied, and a known one gains only new
// synonyms while its own settings stay as they are. Languages with blank names are skipped.
void GMLanguage::mergeLanguagesIntoContext(const QList<GMLanguage *> &languages,
                                           GMManagedObjectContext *context)
{
    for (const GMLanguage *language : languages) {
        const QString name = language->name().trimmed();
        if (name.isEmpty())
            continue;
        GMLanguage *found = findLanguageWithName(name, context);
        // A language found only through one of its entries is another language.
        if (found && !GMLanguageNamesMatch(found->name(), name))
            found = nullptr;
        if (!found) {
            language->copyToContext(context);
            continue;
        }
        // Two entries are the same when name and lower-cased code agree, so "Englisch" with "DE"
        // equals "Englisch" with "de", but "englisch" is another entry. The line break keeps name
        // and code from running together.
        const auto key = [](const GMSynonym *synonym) {
            return synonym->name() + QChar(u'\n') + synonym->languageCode().toLower();
        };
        QSet<QString> known;
        for (const GMSynonym *synonym : found->synonyms())
            known.insert(key(synonym));
        for (const GMSynonym *synonym : language->synonyms()) {
            if (known.contains(key(synonym)))
                continue;
            // Recording the key here also drops a repeat within the source language.
            known.insert(key(synonym));
            GMSynonym *entry = GMSynonym::insertNewObjectInContext(context);
            entry->setName(synonym->name());
            entry->setLanguageCode(synonym->languageCode());
            found->addSynonymsObject(entry);
        }
    }
}

GMLanguage *GMLanguage::eventuallyAddLanguage(const QString &typedName, GMManagedObjectContext *context)
{
    // " English " is English: the ends of a typed name are not part of it.
    const QString name = typedName.trimmed();
    if (name.isEmpty() || !context)
        return nullptr;
    GMLanguage *found = findLanguageWithName(name, context);
    GMLanguage *result = nullptr;
    // A second language that differs only in case or accents would be taken for a duplicate
    // by the next lookup and deleted, with whatever the user set on it.
    if (found && GMLanguageNamesMatch(found->name(), name)) {
        result = found;
    } else {
        // If found is set here, its own name is a different one: with "Deutsch" stored as a
        // synonym of "German", typing "Deutsch" creates a separate language that takes over
        // German's comparison settings. The catalogue is asked only when the store has nothing.
        result = insertNewObjectInContext(context);
        result->setName(name);
        result->setFavourite(true);
        if (found) {
            copyComparisonFields(result, LanguageFields{found});
        } else if (const GMLanguageDataPtr catalogued =
                       GMLanguagesManager::sharedInstance().findLanguageWithName(name)) {
            copyComparisonFields(result, *catalogued);
        }
    }
    // This runs for an existing language too, so a missing code is filled in the next time its
    // name is typed.
    if (result->languageCode().isEmpty()) {
        const QString code = GMLanguagesManager::sharedInstance().languageCodeForName(name);
        if (!code.isNull())
            result->setLanguageCode(code);
    }
    return result;
}

GMLanguage *GMLanguage::findLanguageByCode(const QString &code, GMManagedObjectContext *managedObjectContext)
{
    if (code.isNull() || !managedObjectContext)
        return nullptr;
    const auto found = allObjectsInContext(managedObjectContext,
                                           GMPredicate::format(QStringLiteral("languageCode == %@"), {code}),
                                           QList<GMSortDescriptor>());
    return found && !found->isEmpty() ? found->first() : nullptr;
}

void GMLanguage::cleanLanguageDoublesInContext(GMManagedObjectContext *context)
{
    if (!context)
        return;
    // Only neighbours are compared, which relies on the sorting by name. Deletion waits until the
    // loop is done, so no deleted language is compared. With A, B and C equal in every compared
    // field, A against B marks B, B against C marks C, and A stays.
    const QList<GMLanguage *> languages = languagesInContext(context);
    QList<GMLanguage *> marked;
    GMLanguage *previous = nullptr;
    for (GMLanguage *language : languages) {
        if (previous && alike(previous, language)) {
            GMLanguage *redundant = redundantOf(previous, language);
            if (!marked.contains(redundant))
                marked.append(redundant);
        }
        previous = language;
    }
    GMLog::plain(QStringLiteral("Found %1 doubles").arg(marked.size()));
    for (GMLanguage *language : marked)
        context->deleteObject(language);
}

// Picks the entry for a code, with a regional code falling back to its language: "de_ch" accepts
// entries for "de_ch" and "de". The reverse does not hold, so "de" does not find "de_ch". The
// answer is null when nothing matches.
GMSynonym *GMLanguage::findSynonymForCode(const QString &code) const
{
    if (code.isNull())
        return nullptr;
    const QList<GMSynonym *> all = synonyms();
    const qsizetype separator = code.indexOf(QLatin1Char('_'));
    if (separator < 0) {
        const auto found = std::find_if(all.cbegin(), all.cend(), [&](const GMSynonym *synonym) {
            return sameCode(synonym->languageCode(), code);
        });
        return found != all.cend() ? *found : nullptr;
    }
    const QString language = code.left(separator);
    QList<GMSynonym *> matches;
    for (GMSynonym *synonym : all) {
        if (sameCode(synonym->languageCode(), code) || sameCode(synonym->languageCode(), language))
            matches.append(synonym);
    }
    if (matches.isEmpty())
        return nullptr;
    // The longer code sorts later, so the region's entry comes first in descending order.
    std::stable_sort(matches.begin(), matches.end(), [](const GMSynonym *a, const GMSynonym *b) {
        // Lower-casing makes "de_CH" and "de_ch" equal, and the stable sort then leaves the
        // earlier of them in front.
        return a->languageCode().toLower() > b->languageCode().toLower();
    });
    return matches.first();
}

void GMLanguage::setLibraryContextProvider(LibraryContextProvider provider)
{
    std::lock_guard lock(libraryContextMutex());
    libraryContextProvider() = std::move(provider);
}

// Tries three sources in turn: the catalogue's code for the name, the same language in the open
// library, then the catalogue record. The language is written only if the outcome differs from its
// present code.
void GMLanguage::findLanguageCode()
{
    QString code = GMLanguagesManager::sharedInstance().languageCodeForName(name());
    if (code.isNull()) {
        // The library's main context belongs to the main thread, and is only looked at when
        // it is open: recomputing a code never opens the library.
        const bool onMainThread = QCoreApplication::instance() &&
                                  QThread::currentThread() == QCoreApplication::instance()->thread();
        LibraryContextProvider provider;
        {
            // The provider is copied under the lock and called after its release, so a provider
            // that itself calls setLibraryContextProvider() does not deadlock on the non-recursive
            // mutex.
            std::lock_guard lock(libraryContextMutex());
            provider = libraryContextProvider();
        }
        GMManagedObjectContext *library = onMainThread && provider ? provider() : nullptr;
        if (library) {
            if (const GMLanguage *stored = peekLanguageWithName(name(), library))
                code = stored->languageCode();
        }
    }
    // A code of more than three characters, such as "de_CH" with five, is not accepted here. The
    // catalogue record's code replaces it, and without a record the code is cleared.
    if (code.isEmpty() || code.size() > 3) {
        const GMLanguageDataPtr catalogued =
            GMLanguagesManager::sharedInstance().findLanguageWithName(name());
        code = catalogued ? catalogued->languageCode() : QString();
    }
    if (!GMIsEqual(code, languageCode()))
        setLanguageCode(code);
}

QString GMLanguage::localizedName() const
{
    // Worked out while the kept name is null, then reused. Only the first preferred language is
    // tried; without an entry for it, or without any preference, the language's own name is used.
    if (m_localizedName.isNull()) {
        const QStringList preferred = GMPreferredLanguages();
        // "de-CH" as the entries spell it: "de_ch" (codes compare without case).
        const QString code = preferred.isEmpty()
                                 ? QString()
                                 : preferred.first().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
        const GMSynonym *synonym = findSynonymForCode(code);
        m_localizedName = synonym ? synonym->name() : name();
    }
    return m_localizedName;
}

// Makes the computed name and isLeaf() readable by key like stored attributes; other keys go to
// the base class, which is how alike() and redundantOf() read their values.
QVariant GMLanguage::value(const QString &key) const
{
    if (key == QLatin1String("localizedName"))
        return localizedName();
    if (key == QLatin1String("isLeaf"))
        return isLeaf();
    return KZManagedObject::value(key);
}
