#pragma once

#include "foundation/values/GMValueTransformer.h"

// Whether a selection holds exactly one element; a value that is no collection, none included, counts as one.
class GMIsCountOne : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
