#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMSettings;

class GMSetting : public GMEntity<GMSetting, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Setting"); }

    QString name() const { return stringValue(QStringLiteral("name")); }
    void setName(const QString &value) { setValue(value, QStringLiteral("name")); }
    QString type() const { return stringValue(QStringLiteral("type")); }
    void setType(const QString &value) { setValue(value, QStringLiteral("type")); }
    QString persistedValue() const { return stringValue(QStringLiteral("persistedValue")); }
    void setPersistedValue(const QString &value) { setValue(value, QStringLiteral("persistedValue")); }
    GMSettings *settings() const;
    void setSettings(GMSettings *value);
};
