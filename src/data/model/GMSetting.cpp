#include "GMSetting.h"

#include "GMSettings.h"

GMSettings *GMSetting::settings() const
{
    return static_cast<GMSettings *>(object(QStringLiteral("settings")));
}

void GMSetting::setSettings(GMSettings *value)
{
    setObject(value, QStringLiteral("settings"));
}
