/*
 * Formats a value as a localized word count; one that cannot convert becomes 0.
 */
#include "kit/GMWordCountLabelValueTransformer.h"

#include "foundation/GMLocalizedString.h"
#include "foundation/GlobalFunctions.h"

QVariant GMWordCountLabelValueTransformer::transformedValue(const QVariant &value) const
{
    return GMFormatWithInteger(GMLocalizedString("%ld words"), value.toLongLong());
}
