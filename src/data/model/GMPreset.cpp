/*
 * Reads and stores the preset's document link; the getter casts without a check.
 */
#include "GMPreset.h"

#include "GMData.h"

GMData *GMPreset::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMPreset::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}
