/*
 * Multiplies by 100 to show and divides by 100 to read back, so a typed "30 %" gives 0.3. An
 * unreadable value gives an invalid QVariant.
 */
#include "kit/transformers/PercentTransformer.h"

#include "kit/transformers/TransformerFunctions.h"

#include <algorithm>

QVariant PercentTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> number = GMFloatValue(value);
    return number ? QVariant(*number * 100.0f) : QVariant();
}

QVariant PercentTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<float> number = GMFloatValue(value);
    return number ? QVariant(*number / 100.0f) : QVariant();
}
