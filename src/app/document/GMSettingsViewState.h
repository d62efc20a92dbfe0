#pragma once

#include "kit/tables/TableViewStateFunctions.h"

class GMSettings;

// A document's settings as the kit keeps view states in them.
class GMSettingsViewState : public GMViewStateSettings
{
public:
    explicit GMSettingsViewState(GMSettings *settings) : m_settings(settings) {}
    QVariant objectForKey(const QString &key) const override;
    void setObject(const QVariant &value, const QString &key) override;

private:
    GMSettings *m_settings;
};
