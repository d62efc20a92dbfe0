/*
 * Hands one shared instance of each transformer to GMValueTransformer under its Name constant, so
 * the call has to come before a binding looks one of them up.
 */
#include "database/DataValueTransformers.h"

#include "foundation/color/GMNSColorToArrayTransformer.h"
#include "foundation/values/TimerDurationTransformer.h"

void GMRegisterDataValueTransformers(
    GMDatabaseSyncStatusReadableValueTransformer::PhaseDescription syncPhaseDescription)
{
    GMValueTransformer::setValueTransformer(std::make_shared<TimerDurationTransformer>(),
                                            TimerDurationTransformer::Name);
    GMValueTransformer::setValueTransformer(std::make_shared<GMNSColorToArrayTransformer>(),
                                            GMNSColorToArrayTransformer::Name);
    // The phase description arrived by value, so it is moved into the transformer and not used
    // afterwards.
    GMValueTransformer::setValueTransformer(
        std::make_shared<GMDatabaseSyncStatusReadableValueTransformer>(std::move(syncPhaseDescription)),
        GMDatabaseSyncStatusReadableValueTransformer::Name);
}
