#pragma once

#include "foundation/values/GMValueTransformer.h"

// A writing direction as a text alignment: right-to-left (1) aligns right (1), every other direction left
// (0).
class LXWritingDirectionToAlignmentTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
