/*
 * Reduces a direction number to 0 or 1.
 */
#include "kit/transformers/LXWritingDirectionToAlignmentTransformer.h"

#include "kit/transformers/TransformerFunctions.h"

#include <algorithm>

QVariant LXWritingDirectionToAlignmentTransformer::transformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return 0;
    const std::optional<float> number = GMFloatValue(value);
    // A value without a readable number passes through unchanged, while no value at all has
    // already become 0.
    if (!number)
        return value;
    return int(*number) == 1 ? 1 : 0;
}
