/*
 * Reads, writes and filters QVariantMaps so that a null value passes for a missing one.
 */
#include "foundation/values/DictionaryFunctions.h"

#include "foundation/values/GlobalFunctions.h"

QVariantMap dictionaryWithoutNullValues(const QVariantMap &dictionary)
{
    QVariantMap result;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        if (!IsNull(it.value()))
            result.insert(it.key(), it.value());
    }
    return result;
}

QVariant objectOrNilForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    return IsNull(value) ? QVariant() : value;
}

void setObjectOrNil(QVariantMap &dictionary, const QVariant &value, const QString &key)
{
    // Only an invalid value removes the key; the null value is valid, so it is stored and
    // objectOrNilForKey reads it back as absent.
    if (!value.isValid())
        dictionary.remove(key);
    else
        dictionary.insert(key, value);
}
