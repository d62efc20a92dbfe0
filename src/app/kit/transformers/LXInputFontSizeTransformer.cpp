/*
 * Caps what GMFloatValue can read: 96 and "80 pt" become 72, 12 stays 12.
 */
#include "kit/transformers/LXInputFontSizeTransformer.h"

#include "kit/transformers/TransformerFunctions.h"

#include <algorithm>

QVariant LXInputFontSizeTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> number = GMFloatValue(value);
    return number ? QVariant(std::min(*number, maxSize())) : value;
}
