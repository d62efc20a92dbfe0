/*
 * Caps a numeric input at maxSize(); a value that yields no number passes through unchanged.
 */
#include "kit/LXInputFontSizeTransformer.h"

#include "kit/TransformerFunctions.h"

#include <algorithm>

QVariant LXInputFontSizeTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> number = GMFloatValue(value);
    return number ? QVariant(std::min(*number, maxSize())) : value;
}
