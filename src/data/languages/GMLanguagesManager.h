#pragma once

#include "foundation/log/GMError.h"
#include "languages/GMLanguageData.h"
#include "languages/GMSynonymData.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>

class GMManagedObjectContext;

// The language catalogue in memory: the bundle's "Languages.sqlite", read once, with the
// lookups that give a new library language its defaults.
class GMLanguagesManager
{
public:
    static const QString ErrorDomain; // "GMLanguagesDomain"

    // Made and loaded on first use, once per process.
    static GMLanguagesManager &sharedInstance();

    // An empty catalogue; sharedInstance() is the one the application uses.
    GMLanguagesManager() = default;

    // In the database's row order.
    const QList<GMLanguageDataPtr> &languages() const { return m_languages; }
    const QList<GMSynonymDataPtr> &synonyms() const { return m_synonyms; }
    void setLanguages(const QList<GMLanguageDataPtr> &languages) { m_languages = languages; }
    void setSynonyms(const QList<GMSynonymDataPtr> &synonyms) { m_synonyms = synonyms; }
    // The synonym editor adds entries on the main thread.
    void appendSynonym(const GMSynonymDataPtr &synonym) { m_synonyms.append(synonym); }

    // Reads "Languages.sqlite" of the data library's bundle. On failure the lists stay as
    // they were.
    bool loadLanguagesFromDatabase(GMError *error = nullptr);
    bool loadLanguagesFromDatabaseAtPath(const QString &path, GMError *error = nullptr);
    // Writes both lists into the SQLite file, creating it and its tables when needed. Rows
    // written before a failing one stay.
    bool saveLanguagesToDatabaseAtURL(const QUrl &url, GMError *error = nullptr) const;

    // The first language whose name, else the language of the first entry whose name, equals
    // the given one but for case and accents; null for an absent name.
    GMLanguageDataPtr findLanguageWithName(const QString &name) const;
    // The code a language name stands for when it is written as one ("pt_BR", "de"): a short
    // name of two or three letters only when the catalogue names that language so, or has
    // exactly that code, so that a name like "Hat" is not taken for Haitian. Null otherwise.
    QString languageCodeForName(const QString &name) const;
    // The entries of that language code, in list order.
    QList<GMSynonymDataPtr> findSynonymsWithLanguageCode(const QString &languageCode) const;
    GMSynonymDataPtr findSynonymWithLanguageCode(const QString &languageCode,
                                                 const QString &synonymCode) const;

    // One entry per dictionary of the list.
    static QList<GMSynonymDataPtr> synonymsFromJSON(const QVariantList &json);

    // Deletes the library's languages that no document names as its source or target
    // language (or in its "source - target" text); of several languages that match a used
    // name, one stays. Runs in a background
    // child of the library's main context and waits; the main context saves the deletions
    // with its next save. Called once at launch on the main thread. The library's database
    // stands above the catalogue, so this runs through GMCleanUnneededLanguages
    // (database/GMLanguagesCleanUp.h) on the shared database manager.
    void cleanUnneededLanguages() const;
    // The deletions themselves, in the given context; false when the documents or the
    // languages could not be read.
    bool cleanUnneededLanguages(GMManagedObjectContext *context) const;

private:
    QList<GMLanguageDataPtr> m_languages;
    QList<GMSynonymDataPtr> m_synonyms;
};
