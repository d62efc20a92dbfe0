#pragma once

#include "foundation/values/GMValueTransformer.h"

// A font size for the search field, at most 13 points; any other value passes unchanged.
class LXSearchFontSizeTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
