#pragma once

#include <QMetaType>
#include <QVariantList>

// An unordered collection of distinct values: what an archived set decodes to, and what
// the archiver writes as one.
class GMVariantSet
{
public:
    GMVariantSet() = default;
    explicit GMVariantSet(const QVariantList &values);
    // Takes the values as they are, without the quadratic search for duplicates: for sets
    // read from an archive, whose writer kept them distinct.
    static GMVariantSet fromDistinctValues(const QVariantList &values);

    // False when an equal value is already there.
    bool insert(const QVariant &value);
    bool contains(const QVariant &value) const { return m_values.contains(value); }
    qsizetype count() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    // In insertion order, which carries no meaning.
    const QVariantList &values() const { return m_values; }

    bool operator==(const GMVariantSet &other) const;
    bool operator!=(const GMVariantSet &other) const { return !(*this == other); }

private:
    QVariantList m_values;
};

Q_DECLARE_METATYPE(GMVariantSet)
