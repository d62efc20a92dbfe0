/*
 * Tests for no value first, because GMCollectionCount gives no count for it.
 */
#include "kit/transformers/GMIsEmpty.h"

#include "kit/transformers/TransformerFunctions.h"

QVariant GMIsEmpty::transformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return true;
    const std::optional<qsizetype> count = GMCollectionCount(value);
    return count && *count == 0;
}
