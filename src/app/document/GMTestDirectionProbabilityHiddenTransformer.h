#pragma once

#include "foundation/values/GMValueTransformer.h"

// Whether the preset editor hides the direction probability: YES for the test direction 2, else NO.
class GMTestDirectionProbabilityHiddenTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
