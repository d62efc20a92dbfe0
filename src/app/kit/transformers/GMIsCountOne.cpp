/*
 * Compares the element count that GMCollectionCount finds with one.
 */
#include "kit/transformers/GMIsCountOne.h"

#include "kit/transformers/TransformerFunctions.h"

QVariant GMIsCountOne::transformedValue(const QVariant &value) const
{
    const std::optional<qsizetype> count = GMCollectionCount(value);
    return !count || *count == 1;
}
