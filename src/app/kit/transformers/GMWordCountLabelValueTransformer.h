#pragma once

#include "foundation/values/GMValueTransformer.h"

// A number of words as the label under a list: "12 words"; no number counts as none.
class GMWordCountLabelValueTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
