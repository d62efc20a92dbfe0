/*
 * Caps what GMFloatValue can read: 18 becomes 13, "11 pt" becomes the number 11.
 */
#include "kit/transformers/LXSearchFontSizeTransformer.h"

#include "kit/transformers/TransformerFunctions.h"

#include <algorithm>

QVariant LXSearchFontSizeTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> number = GMFloatValue(value);
    return number ? QVariant(std::min(*number, 13.0f)) : value;
}
