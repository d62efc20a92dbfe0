/*
 * Compares two objects by the values at a key path and turns the result into a sort order.
 * lessThan asks one descriptor after another until one of them tells the objects apart.
 */
#include "store/GMSortDescriptor.h"

#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

int GMSortDescriptor::comparisonOptions() const
{
    switch (m_comparison) {
    case Comparison::Default:
        return 0;
    case Comparison::CaseInsensitive:
        return GMCaseInsensitive;
    case Comparison::CaseAndDiacriticInsensitive:
        return GMCaseInsensitive | GMDiacriticInsensitive;
    }
    // Reached only with a value outside the enum.
    return 0;
}

int GMSortDescriptor::compareValues(const QVariant &a, const QVariant &b) const
{
    const bool nullA = GMValueIsNull(a), nullB = GMValueIsNull(b);
    int result = 0;
    if (nullA || nullB) {
        result = nullA == nullB ? 0 : (nullA ? -1 : 1);
    } else {
        bool comparable = false;
        result = GMCompareValues(a, b, comparisonOptions(), &comparable);
    }
    // The sign is turned for nulls too, so in descending order they come last.
    return m_ascending ? result : -result;
}

int GMSortDescriptor::compareObjects(const KZManagedObject *a, const KZManagedObject *b) const
{
    return compareValues(a->valueForKeyPath(m_key), b->valueForKeyPath(m_key));
}

bool GMSortDescriptor::lessThan(const QList<GMSortDescriptor> &descriptors, const KZManagedObject *a,
                                const KZManagedObject *b)
{
    for (const auto &descriptor : descriptors) {
        const int c = descriptor.compareObjects(a, b);
        if (c != 0)
            return c < 0;
    }
    // Objects that tie everywhere must give false, or sorting would break.
    return false;
}
