/*
 * Fills a localized format with a whole number, 0 where none can be read.
 */
#include "kit/transformers/GMWordCountLabelValueTransformer.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GlobalFunctions.h"

QVariant GMWordCountLabelValueTransformer::transformedValue(const QVariant &value) const
{
    return GMFormatWithInteger(GMLocalizedString("%ld words"), value.toLongLong());
}
