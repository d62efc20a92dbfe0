#include "database/DataValueTransformers.h"

#include "foundation/GMNSColorToArrayTransformer.h"
#include "foundation/TimerDurationTransformer.h"

void GMRegisterDataValueTransformers(
    GMDatabaseSyncStatusReadableValueTransformer::PhaseDescription syncPhaseDescription)
{
    GMValueTransformer::setValueTransformer(std::make_shared<TimerDurationTransformer>(),
                                            TimerDurationTransformer::Name);
    GMValueTransformer::setValueTransformer(std::make_shared<GMNSColorToArrayTransformer>(),
                                            GMNSColorToArrayTransformer::Name);
    GMValueTransformer::setValueTransformer(
        std::make_shared<GMDatabaseSyncStatusReadableValueTransformer>(std::move(syncPhaseDescription)),
        GMDatabaseSyncStatusReadableValueTransformer::Name);
}
