/*
 * Maps a state number to 1 or 0; an unreadable value becomes 0 and disables.
 */
#include "kit/transformers/GMSyncProgressStateToEnabledValueTransformer.h"

QVariant GMSyncProgressStateToEnabledValueTransformer::transformedValue(const QVariant &value) const
{
    // The synchronisation states: -1 failed, 4 idle.
    const qint64 state = value.toLongLong();
    return (state == -1 || state == 4) ? 1 : 0;
}
