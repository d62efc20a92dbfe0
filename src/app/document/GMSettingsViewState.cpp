/*
 * Forwards view state reads and writes to the document's settings; without settings a read gives
 * an invalid QVariant and a write is dropped.
 */
#include "document/GMSettingsViewState.h"

#include "model/GMSettings.h"

QVariant GMSettingsViewState::objectForKey(const QString &key) const
{
    return m_settings ? m_settings->objectForKey(key) : QVariant();
}

void GMSettingsViewState::setObject(const QVariant &value, const QString &key)
{
    if (m_settings)
        m_settings->setObjectForKey(value, key);
}
