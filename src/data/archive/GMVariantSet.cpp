/*
 * Keeps values distinct with a linear search on insertion, and compares two sets by size and
 * membership, ignoring order.
 */
#include "archive/GMVariantSet.h"

GMVariantSet::GMVariantSet(const QVariantList &values)
{
    for (const QVariant &value : values)
        insert(value);
}

GMVariantSet GMVariantSet::fromDistinctValues(const QVariantList &values)
{
    GMVariantSet set;
    set.m_values = values;
    return set;
}

bool GMVariantSet::insert(const QVariant &value)
{
    if (m_values.contains(value))
        return false;
    m_values.append(value);
    return true;
}

bool GMVariantSet::operator==(const GMVariantSet &other) const
{
    if (m_values.size() != other.m_values.size())
        return false;
    // Equal sizes make this one-way search sufficient, provided neither list holds duplicates.
    for (const QVariant &value : m_values) {
        if (!other.m_values.contains(value))
            return false;
    }
    return true;
}
