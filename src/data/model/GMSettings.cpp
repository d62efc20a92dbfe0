#include "GMSettings.h"

#include "GMData.h"
#include "GMSetting.h"

QList<GMSetting *> GMSettings::values() const
{
    return objectsOfClass<GMSetting>(QStringLiteral("values"));
}

void GMSettings::setValues(const QList<GMSetting *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("values"));
}

void GMSettings::addValuesObject(GMSetting *value)
{
    addObject(value, QStringLiteral("values"));
}

void GMSettings::removeValuesObject(GMSetting *value)
{
    removeObject(value, QStringLiteral("values"));
}

GMData *GMSettings::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMSettings::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}
