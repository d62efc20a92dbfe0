#pragma once

#include "foundation/values/GMValueTransformer.h"

// Whether a text has characters; none, or a value that is no text, has not.
class GMStringNotEmpty : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
