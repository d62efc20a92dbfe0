#pragma once

#include "foundation/values/GMValueTransformer.h"

// A font size for the word input fields, at most maxSize(); any other value passes unchanged.
class LXInputFontSizeTransformer : public GMValueTransformer
{
public:
    // The largest font size of the word input fields.
    static float maxSize() { return 72.0f; }
    QVariant transformedValue(const QVariant &value) const override;
};
