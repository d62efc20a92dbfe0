#pragma once

#include "languages/GMSynonymData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

// One language of the catalogue: the defaults a new library language takes (comparison
// switches, optional words, voice) and its names in other languages.
class GMLanguageData
{
public:
    GMLanguageData() = default;

    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &languageCode) { m_languageCode = languageCode; }
    // The name the catalogue gives.
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString englishName() const { return m_englishName; }
    void setEnglishName(const QString &englishName) { m_englishName = englishName; }

    bool accentSensitive() const { return m_accentSensitive; }
    void setAccentSensitive(bool value) { m_accentSensitive = value; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool value) { m_caseSensitive = value; }
    bool punctuationSensitive() const { return m_punctuationSensitive; }
    void setPunctuationSensitive(bool value) { m_punctuationSensitive = value; }
    bool spaceSensitive() const { return m_spaceSensitive; }
    void setSpaceSensitive(bool value) { m_spaceSensitive = value; }
    // Words an answer may leave out, separated by ",".
    QString facultativeDeterminents() const { return m_facultativeDeterminents; }
    void setFacultativeDeterminents(const QString &words) { m_facultativeDeterminents = words; }
    QString voiceIdentifier() const { return m_voiceIdentifier; }
    void setVoiceIdentifier(const QString &voiceIdentifier) { m_voiceIdentifier = voiceIdentifier; }
    bool favourite() const { return m_favourite; }
    void setFavourite(bool favourite) { m_favourite = favourite; }

    // In the order added; each entry once.
    QList<GMSynonymDataPtr> synonyms() const { return m_synonyms; }
    QHash<QString, GMSynonymDataPtr> synonymsByCode() const { return m_synonymsByCode; }
    // Indexes the entry under its synonym code when it has one; a later entry of the same code
    // takes the earlier one's place in the index.
    void addSynonymsObject(const GMSynonymDataPtr &synonym);
    // The name of the entry indexed under the code, or a null text.
    QString synonymForCode(const QString &code) const;

    // The name in the user's most preferred language, else `name`; made once and kept.
    QString localizedName() const;
    void setLocalizedName(const QString &localizedName) { m_localizedName = localizedName; }
    // The name in the language itself, looked up on every call; a value set is not read.
    QString nativeName() const { return synonymForCode(m_languageCode); }
    void setNativeName(const QString &nativeName) { m_nativeName = nativeName; }

    // "<GMLanguageData 1a2b3c: languageCode:de, name:German, englishName:German, synonyms:{(…)}>"
    QString description() const;

    // The name as lookups compare it, made when the name is set so that lookups from several
    // threads only read.
    const QString &nameKey() const { return m_nameKey; }

private:
    QString m_languageCode;
    QString m_name;
    QString m_englishName;
    bool m_accentSensitive = false;
    bool m_caseSensitive = false;
    bool m_punctuationSensitive = false;
    bool m_spaceSensitive = false;
    QString m_facultativeDeterminents;
    QString m_voiceIdentifier;
    bool m_favourite = false;
    QList<GMSynonymDataPtr> m_synonyms;
    QHash<QString, GMSynonymDataPtr> m_synonymsByCode;
    mutable QString m_localizedName;
    QString m_nativeName;
    QString m_nameKey;
};

using GMLanguageDataPtr = std::shared_ptr<GMLanguageData>;
