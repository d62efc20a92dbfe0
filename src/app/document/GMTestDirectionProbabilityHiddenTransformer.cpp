/*
 * Compares the value as an integer, so an invalid one counts as 0 and gives false.
 */
#include "document/GMTestDirectionProbabilityHiddenTransformer.h"

QVariant GMTestDirectionProbabilityHiddenTransformer::transformedValue(const QVariant &value) const
{
    return value.toLongLong() == 2;
}
