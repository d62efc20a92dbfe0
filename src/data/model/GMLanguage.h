#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMSynonym;

class GMLanguage : public GMEntity<GMLanguage, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Language"); }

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
};
