#pragma once

#include "foundation/values/GMValueTransformer.h"

class GMUserDefaults;

// A size in points shown in the user's unit ("sizeUnit": 0 centimetres, 1 inches, 2 points,
// 3 millimetres), and a typed size read back into points. The unit is read at every call, so a
// change shows at the next one.
class LXSizeTransformer : public GMValueTransformer
{
public:
    // The standard user defaults unless others are given; they stay the caller's.
    explicit LXSizeTransformer(GMUserDefaults *defaults = nullptr) : m_defaults(defaults) {}

    // Points to the unit.
    float scale() const;
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;

private:
    qint64 sizeUnit() const;

    GMUserDefaults *m_defaults;
};
