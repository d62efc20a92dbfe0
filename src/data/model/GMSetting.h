#pragma once

#include "model/GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class GMData;
class GMSettings;

// One stored setting: the value is kept as a type name plus text, so that any store (and the
// older package format) can hold it. An invalid QVariant stands for "nothing".
class GMSetting : public GMEntity<GMSetting, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Setting"); }
    static QString entityName() { return classEntityName(); }

    QString name() const { return stringValue(QStringLiteral("name")); }
    void setName(const QString &value) { setValue(value, QStringLiteral("name")); }
    QString type() const { return stringValue(QStringLiteral("type")); }
    void setType(const QString &value) { setValue(value, QStringLiteral("type")); }
    QString persistedValue() const { return stringValue(QStringLiteral("persistedValue")); }
    void setPersistedValue(const QString &value) { setValue(value, QStringLiteral("persistedValue")); }
    GMSettings *settings() const;
    void setSettings(GMSettings *value);
    GMData *document() const;

    // The decoded value; writing encodes type and text together and announces "value".
    QVariant value() const;
    void setValue(const QVariant &value);

    // "value" and "document" are computed keys beside the stored ones.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;

    static QVariant valueForType(const QString &type, const QString &persistedValue);
    // A null QString for a value that has no text form.
    static QString stringForValue(const QVariant &value);
    static QString typeNameForValue(const QVariant &value);
};
