#pragma once

#include "foundation/values/GMValueTransformer.h"

// Whether a training type is multiple choice (1).
class GMTrainingTypeIsMCQTransformer : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
