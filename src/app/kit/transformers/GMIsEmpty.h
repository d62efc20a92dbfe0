#pragma once

#include "foundation/values/GMValueTransformer.h"

// Whether a collection has no element; none is empty, a value that is no collection is not.
class GMIsEmpty : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
