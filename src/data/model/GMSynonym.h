#pragma once

#include "model/GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMLanguage;

// A language's name written in another language; languageCode is the code of that other
// language.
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

    // In an outline of languages and their entries, an entry has no children.
    QList<GMSynonym *> synonyms() const { return {}; }
    bool isLeaf() const { return true; }

    // Also "synonyms" (nothing) and "isLeaf".
    QVariant value(const QString &key) const override;
};
