#pragma once

#include "foundation/values/GMValueTransformer.h"

// Hidden (1) unless the synchronisation state is 5, running activity (0).
class GMSyncProgressStateToHiddenValueTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};

// Whether a list, set, map or text holds anything; nothing counts as empty.
class GMIsNotEmpty : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
