#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

class GMLanguageData;

// One entry of the language catalogue: a language's name written in another language.
class GMSynonymData
{
public:
    GMSynonymData() = default;
    GMSynonymData(const QString &languageCode, const QString &synonymCode, const QString &name);
    // From "languageCode", "synonymCode" and "name"; a missing, null or non-text value is absent.
    explicit GMSynonymData(const QVariantMap &json);

    // The code of the language the entry belongs to.
    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &languageCode) { m_languageCode = languageCode; }
    // The code of the language the name is written in.
    QString synonymCode() const { return m_synonymCode; }
    void setSynonymCode(const QString &synonymCode) { m_synonymCode = synonymCode; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    // The catalogue language that holds the entry. Held weakly: the language holds its entries.
    std::shared_ptr<GMLanguageData> language() const { return m_language.lock(); }
    void setLanguage(const std::shared_ptr<GMLanguageData> &language) { m_language = language; }

    // "<GMSynonymData 0x…, languageCode: de, synonymCode:fr, name:allemand>"
    QString description() const;

    // The name as lookups compare it, made when the name is set so that lookups from several
    // threads only read.
    const QString &nameKey() const { return m_nameKey; }

private:
    QString m_languageCode;
    QString m_synonymCode;
    QString m_name;
    std::weak_ptr<GMLanguageData> m_language;
    QString m_nameKey;
};

using GMSynonymDataPtr = std::shared_ptr<GMSynonymData>;
