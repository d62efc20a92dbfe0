/*
 * Answers each transformation with what the callback given at construction returns at that moment,
 * ignoring the value passed in; with an empty callback the result is an invalid QVariant.
 */
#include "database/GMDatabaseSyncStatusReadableValueTransformer.h"

const QString GMDatabaseSyncStatusReadableValueTransformer::Name =
    QStringLiteral("GMDatabaseSyncStatusReadableValueTransformer");

GMDatabaseSyncStatusReadableValueTransformer::GMDatabaseSyncStatusReadableValueTransformer(
    PhaseDescription phaseDescription)
    : m_phaseDescription(std::move(phaseDescription))
{}

QVariant GMDatabaseSyncStatusReadableValueTransformer::transformedValue(const QVariant &value) const
{
    Q_UNUSED(value)
    if (!m_phaseDescription)
        return {};
    return m_phaseDescription();
}
