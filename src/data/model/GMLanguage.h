#pragma once

#include "model/GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class GMSynonym;

// A language as documents name it, with how answers in it are compared and read aloud. One
// object per name in a context; lookups match the name literally but for case and accents.
class GMLanguage : public GMEntity<GMLanguage, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Language"); }

    // The language of that name, else the language of an entry of that name; null for an
    // absent name. Further languages of the name are deleted on the way, so that the next
    // lookup is unambiguous; of several, one with exactly the given name is the one kept.
    static GMLanguage *findLanguageWithName(const QString &name, GMManagedObjectContext *context);
    // Sorted by name.
    static QList<GMLanguage *> languagesInContext(GMManagedObjectContext *context);
    // The language of that name, made when there is none. A name that differs from a
    // language's only in case or accents answers that language; a new one takes its flags
    // from a language found through an entry, else from the catalogue. Null for an empty name.
    static GMLanguage *eventuallyAddLanguage(const QString &name, GMManagedObjectContext *context);
    // The first language of that code; null for an absent code.
    static GMLanguage *findLanguageByCode(const QString &code, GMManagedObjectContext *managedObjectContext);
    // Languages of another context taken into this one by name: a language the context has
    // already keeps its own switches and gains the entries it lacks; any other is copied with
    // its entries. Both contexts must be usable on the calling thread.
    static void mergeLanguagesIntoContext(const QList<GMLanguage *> &languages,
                                          GMManagedObjectContext *context);
    // Deletes languages that repeat the one before them in name and comparison switches.
    static void cleanLanguageDoublesInContext(GMManagedObjectContext *context);

    QString name() const { return stringValue(QStringLiteral("name")); }
    void setName(const QString &value) { setValue(value, QStringLiteral("name")); }
    QString languageCode() const { return stringValue(QStringLiteral("languageCode")); }
    void setLanguageCode(const QString &value) { setValue(value, QStringLiteral("languageCode")); }
    bool isCaseSensitive() const { return boolValue(QStringLiteral("caseSensitive")); }
    void setCaseSensitive(bool value) { setValue(value, QStringLiteral("caseSensitive")); }
    bool isAccentSensitive() const { return boolValue(QStringLiteral("accentSensitive")); }
    void setAccentSensitive(bool value) { setValue(value, QStringLiteral("accentSensitive")); }
    bool isPunctuationSensitive() const { return boolValue(QStringLiteral("punctuationSensitive")); }
    void setPunctuationSensitive(bool value) { setValue(value, QStringLiteral("punctuationSensitive")); }
    bool isSpaceSensitive() const { return boolValue(QStringLiteral("spaceSensitive")); }
    void setSpaceSensitive(bool value) { setValue(value, QStringLiteral("spaceSensitive")); }
    QString facultativeDeterminents() const { return stringValue(QStringLiteral("facultativeDeterminents")); }
    void setFacultativeDeterminents(const QString &value)
    {
        setValue(value, QStringLiteral("facultativeDeterminents"));
    }
    QString voiceIdentifier() const { return stringValue(QStringLiteral("voiceIdentifier")); }
    void setVoiceIdentifier(const QString &value) { setValue(value, QStringLiteral("voiceIdentifier")); }
    bool isFavourite() const { return boolValue(QStringLiteral("favourite")); }
    void setFavourite(bool value) { setValue(value, QStringLiteral("favourite")); }
    QList<GMSynonym *> synonyms() const;
    void setSynonyms(const QList<GMSynonym *> &value);
    void addSynonymsObject(GMSynonym *value);
    void removeSynonymsObject(GMSynonym *value);

    // The entry for a language code. For a code with a region ("de_CH") an entry of the
    // region wins over one of the language alone ("de"); codes compare without case.
    GMSynonym *findSynonymForCode(const QString &code) const;
    // Sets languageCode from the name: a locale identifier the name is, else the code of the
    // library's language of this name, else the catalogue's.
    void findLanguageCode();
    // The library's main context while it is open, else nothing: where findLanguageCode looks
    // for the library's own code of a name. The database manager provides it.
    using LibraryContextProvider = std::function<GMManagedObjectContext *()>;
    static void setLibraryContextProvider(LibraryContextProvider provider);
    // The name in the user's most preferred language, else name; made once per object.
    QString localizedName() const;
    // Languages show their entries as children in outlines.
    bool isLeaf() const { return false; }

    // Also "localizedName" and "isLeaf".
    QVariant value(const QString &key) const override;

private:
    mutable QString m_localizedName;
};
