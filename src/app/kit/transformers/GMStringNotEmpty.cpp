/*
 * Goes by the exact type held, so a number is not converted to text first.
 */
#include "kit/transformers/GMStringNotEmpty.h"

QVariant GMStringNotEmpty::transformedValue(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty();
    if (value.typeId() == QMetaType::QByteArray)
        return !value.toByteArray().isEmpty();
    return false;
}
