#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class KZManagedObject;

// Orders objects by the value at a key path. Nil sorts before every value, as in the store.
class GMSortDescriptor
{
public:
    enum class Comparison { Default, CaseInsensitive, CaseAndDiacriticInsensitive };

    GMSortDescriptor() = default;
    GMSortDescriptor(const QString &key, bool ascending = true, Comparison comparison = Comparison::Default)
        : m_key(key), m_ascending(ascending), m_comparison(comparison)
    {}
    static GMSortDescriptor sortDescriptorWithKey(const QString &key, bool ascending = true)
    {
        return GMSortDescriptor(key, ascending);
    }

    const QString &key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    Comparison comparison() const { return m_comparison; }
    int comparisonOptions() const;
    GMSortDescriptor reversedSortDescriptor() const
    {
        return GMSortDescriptor(m_key, !m_ascending, m_comparison);
    }

    int compareValues(const QVariant &a, const QVariant &b) const;
    int compareObjects(const KZManagedObject *a, const KZManagedObject *b) const;
    // A strict weak order over several descriptors, the first deciding first.
    static bool lessThan(const QList<GMSortDescriptor> &descriptors, const KZManagedObject *a,
                         const KZManagedObject *b);

private:
    QString m_key;
    bool m_ascending = true;
    Comparison m_comparison = Comparison::Default;
};
