#pragma once

#include "foundation/values/GMValueTransformer.h"

#include <functional>

// The readable text of the synchronisation phase of the moment, whatever the bound value:
// a binding shows the phase as it was when its value last changed.
class GMDatabaseSyncStatusReadableValueTransformer : public GMValueTransformer
{
public:
    // Bindings name this transformer by its class.
    static const QString Name; // "GMDatabaseSyncStatusReadableValueTransformer"
    using PhaseDescription = std::function<QString()>;

    // The synchronising manager hands in its localised phase description; without one the
    // transformer has no text.
    explicit GMDatabaseSyncStatusReadableValueTransformer(PhaseDescription phaseDescription = {});

    QVariant transformedValue(const QVariant &value) const override;

private:
    PhaseDescription m_phaseDescription;
};
