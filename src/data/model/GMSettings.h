#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMData;
class GMSetting;

class GMSettings : public GMEntity<GMSettings, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Settings"); }

    QList<GMSetting *> values() const;
    void setValues(const QList<GMSetting *> &value);
    void addValuesObject(GMSetting *value);
    void removeValuesObject(GMSetting *value);
    GMData *document() const;
    void setDocument(GMData *value);
};
