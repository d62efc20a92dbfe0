#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMLanguage;

class GMSynonym : public GMEntity<GMSynonym, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Synonym"); }

    QString name() const { return stringValue(QStringLiteral("name")); }
    void setName(const QString &value) { setValue(value, QStringLiteral("name")); }
    QString languageCode() const { return stringValue(QStringLiteral("languageCode")); }
    void setLanguageCode(const QString &value) { setValue(value, QStringLiteral("languageCode")); }
    GMLanguage *language() const;
    void setLanguage(GMLanguage *value);
};
