/*
 * Draws shuffled index lists and copies nested variant lists by recursion.
 */
#include "foundation/values/ArrayFunctions.h"

QList<int> GMShuffledIndices(qsizetype count)
{
    QList<int> left;
    left.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        left.append(int(i));
    QList<int> result;
    result.reserve(count);
    while (!left.isEmpty()) {
        // For a count of 3 and draws of 5, 4 and 7: 5 % 3 takes 2, 4 % 2 takes 0, 7 % 1 takes 1,
        // giving 2, 0, 1.
        const qsizetype k = qsizetype(GMRandom::next()) % left.size();
        result.append(left.takeAt(k));
    }
    return result;
}

QVariant deepMutableCopy(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return deepMutableCopy(value.toList());
    return value;
}

QVariantList deepMutableCopy(const QVariantList &list)
{
    QVariantList copy;
    copy.reserve(list.size());
    for (const QVariant &element : list)
        copy.append(deepMutableCopy(element));
    return copy;
}
