#pragma once

#include "foundation/values/GMValueTransformer.h"

// Controls that start synchronisation are enabled only while it is idle or has failed.
class GMSyncProgressStateToEnabledValueTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
