#pragma once

#include "foundation/values/GMValueTransformer.h"

// A fraction shown as a percentage: 0.25 is 25, and 30 typed is 0.3.
class PercentTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
