#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

// A set of non-negative indexes kept as sorted, disjoint, non-adjacent ranges, like the
// index sets that presets store for the labels to test.
class GMIndexSet
{
public:
    struct Range
    {
        qint64 location = 0;
        qint64 length = 0;
        qint64 last() const { return location + length - 1; }
        bool operator==(const Range &other) const = default;
    };

    // The largest index a set may hold; one beyond it is the platform's not-found index.
    static constexpr qint64 kMaximumIndex = std::numeric_limits<qint64>::max() - 1;

    GMIndexSet() = default;
    explicit GMIndexSet(qint64 index);
    static GMIndexSet withRange(qint64 location, qint64 length);
    static GMIndexSet withIndexes(const QList<qint64> &indexes);

    bool isEmpty() const { return m_ranges.isEmpty(); }
    qint64 count() const;
    bool contains(qint64 index) const;
    qint64 firstIndex() const;
    qint64 lastIndex() const;
    const QList<Range> &ranges() const { return m_ranges; }
    QList<qint64> indexes() const;

    // Indexes outside 0 ... kMaximumIndex and empty ranges are ignored.
    void addIndex(qint64 index);
    void addRange(qint64 location, qint64 length);
    void removeIndex(qint64 index);

    // "1,3-5,9": single indexes and runs of consecutive indexes, ascending.
    QString toString() const;
    // Reads that text form; items that hold no number are skipped.
    static GMIndexSet fromString(const QString &text);
    // The indexes as numbers, ascending (the JSON form).
    QVariantList toJsonArray() const;

    QString description() const;
    bool operator==(const GMIndexSet &other) const { return m_ranges == other.m_ranges; }
    bool operator!=(const GMIndexSet &other) const { return !(*this == other); }

private:
    QList<Range> m_ranges;
};

Q_DECLARE_METATYPE(GMIndexSet)
