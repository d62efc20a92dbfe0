#pragma once

#include "GlossmereImporter.h"

#include <QUuid>

// What the platform's plug-in model would give the importer: identifiers and the registry of
// live instances per factory.
QUuid GMUUIDValue(GMUUIDRef uuid);
bool GMUUIDBytesEqual(const GMUUIDBytes &bytes, const char *text);

void GMPlugInAddInstanceForFactory(GMUUIDRef factoryID);
void GMPlugInRemoveInstanceForFactory(GMUUIDRef factoryID);
