#pragma once

#include "foundation/values/GMValueTransformer.h"

// An enabled state as the colour of a label's text: the control text colour when enabled (and
// for any value that is no flag), the disabled control text colour when not.
class EnabledTextColorTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
