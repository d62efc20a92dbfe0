#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMData;

class GMMagicPage : public GMEntity<GMMagicPage, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("MagicPage"); }

    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    QString presetsJSON() const { return stringValue(QStringLiteral("presetsJSON")); }
    void setPresetsJSON(const QString &value) { setValue(value, QStringLiteral("presetsJSON")); }
    QString predicateFormat() const { return stringValue(QStringLiteral("predicateFormat")); }
    void setPredicateFormat(const QString &value) { setValue(value, QStringLiteral("predicateFormat")); }
    GMData *document() const;
    void setDocument(GMData *value);
};
