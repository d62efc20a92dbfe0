#include "DocumentDependencies.h"

#include "GMData.h"

void documentAddDefaultPresetsIfNecessary(GMData *)
{
    // The bundle's default presets are read by the preset class, which is not here yet.
}
