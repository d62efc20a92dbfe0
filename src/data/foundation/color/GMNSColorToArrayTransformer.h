#pragma once

#include "foundation/values/GMValueTransformer.h"

// A colour kept in the preferences as four numbers (red, green, blue, alpha in device RGB),
// or in the older archived form as bytes, to the colour and back to four numbers.
class GMNSColorToArrayTransformer : public GMValueTransformer
{
public:
    static const QString Name; // "NSColorToArrayTransformer"

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
