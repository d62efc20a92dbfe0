#pragma once

#include "database/GMDatabaseSyncStatusReadableValueTransformer.h"

// Registers the data library's transformers under their names for the application's
// bindings: "TimerDurationTransformer", "NSColorToArrayTransformer" and
// "GMDatabaseSyncStatusReadableValueTransformer" (over the given phase description).
void GMRegisterDataValueTransformers(
    GMDatabaseSyncStatusReadableValueTransformer::PhaseDescription syncPhaseDescription = {});
