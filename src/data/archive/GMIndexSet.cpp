/*
 * Keeps a set of indexes as merged ranges and converts it to and from text and number lists. The
 * constructors, the factory functions and fromString all add through addRange, which merges
 * neighbours, while removeIndex splits a range. Equal sets therefore hold equal range lists, so
 * operator== can compare the lists directly and contains can use a binary search.
 */
#include "archive/GMIndexSet.h"

#include <QStringList>
#include <algorithm>

GMIndexSet::GMIndexSet(qint64 index)
{
    addIndex(index);
}

GMIndexSet GMIndexSet::withRange(qint64 location, qint64 length)
{
    GMIndexSet set;
    set.addRange(location, length);
    return set;
}

GMIndexSet GMIndexSet::withIndexes(const QList<qint64> &indexes)
{
    GMIndexSet set;
    for (const qint64 index : indexes)
        set.addIndex(index);
    return set;
}

qint64 GMIndexSet::count() const
{
    qint64 total = 0;
    for (const Range &range : m_ranges) {
        // Saturate: a set may span nearly the whole 64-bit range.
        if (total > std::numeric_limits<qint64>::max() - range.length)
            return std::numeric_limits<qint64>::max();
        total += range.length;
    }
    return total;
}

bool GMIndexSet::contains(qint64 index) const
{
    // The ranges are sorted and disjoint, so the first one ending at or after the index is the
    // sole candidate. In 1-3,7-9 the index 5 finds 7-9, whose start lies beyond it, and is not
    // contained.
    const auto it = std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), index,
                                     [](const Range &range, qint64 value) { return range.last() < value; });
    return it != m_ranges.cend() && it->location <= index;
}

qint64 GMIndexSet::firstIndex() const
{
    return m_ranges.isEmpty() ? kMaximumIndex + 1 : m_ranges.first().location;
}

qint64 GMIndexSet::lastIndex() const
{
    return m_ranges.isEmpty() ? kMaximumIndex + 1 : m_ranges.last().last();
}

QList<qint64> GMIndexSet::indexes() const
{
    QList<qint64> result;
    for (const Range &range : m_ranges) {
        // The counter can step past the end without overflow, because a range ends at
        // kMaximumIndex at the latest, one below the type's maximum.
        for (qint64 index = range.location; index <= range.last(); ++index)
            result.append(index);
    }
    return result;
}

void GMIndexSet::addIndex(qint64 index)
{
    addRange(index, 1);
}

void GMIndexSet::addRange(qint64 location, qint64 length)
{
    // The last test is written as a subtraction, since location + length could overflow. After it,
    // last() + 1 fits in 64 bits as well.
    if (location < 0 || length <= 0 || location > kMaximumIndex || length > kMaximumIndex - location + 1)
        return;
    Range added{location, length};
    // Merge with every range that overlaps or touches the new one.
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), added.location,
                                  [](const Range &range, qint64 value) { return range.last() + 1 < value; });
    // With 1-3,5-6,9 and the new index 4, first stands at 1-3, which touches it; the loop takes in
    // 1-3 and 5-6, stops at 9, and the set becomes 1-6,9.
    auto last = first;
    while (last != m_ranges.end() && last->location <= added.last() + 1) {
        const qint64 start = std::min(added.location, last->location);
        const qint64 end = std::max(added.last(), last->last());
        added = Range{start, end - start + 1};
        ++last;
    }
    const qsizetype position = first - m_ranges.begin();
    m_ranges.erase(first, last);
    m_ranges.insert(position, added);
}

void GMIndexSet::removeIndex(qint64 index)
{
    for (qsizetype i = 0; i < m_ranges.size(); ++i) {
        const Range range = m_ranges.at(i);
        if (index < range.location || index > range.last())
            continue;
        // Removing 5 from 3-7 leaves 6-7 and 3-4. The upper part goes in first, so that inserting
        // the lower one at the same position pushes it behind and keeps the order.
        m_ranges.removeAt(i);
        if (index < range.last())
            m_ranges.insert(i, Range{index + 1, range.last() - index});
        if (index > range.location)
            m_ranges.insert(i, Range{range.location, index - range.location});
        return;
    }
}

QString GMIndexSet::toString() const
{
    QStringList items;
    for (const Range &range : m_ranges) {
        if (range.length == 1)
            items.append(QString::number(range.location));
        else
            items.append(QStringLiteral("%1-%2").arg(range.location).arg(range.last()));
    }
    return items.join(QLatin1Char(','));
}

GMIndexSet GMIndexSet::fromString(const QString &text)
{
    GMIndexSet set;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        bool ok = false;
        if (dash < 0) {
            const qint64 index = item.trimmed().toLongLong(&ok);
            if (ok)
                set.addIndex(index);
            continue;
        }
        // A leading minus sign counts as a dash with nothing before it, so "-5" fails to parse
        // here and is skipped.
        const qint64 first = item.left(dash).trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        const qint64 last = item.mid(dash + 1).trimmed().toLongLong(&ok);
        if (ok && last >= first && first >= 0)
            set.addRange(first, last - first + 1);
    }
    return set;
}

QVariantList GMIndexSet::toJsonArray() const
{
    QVariantList result;
    for (const Range &range : m_ranges) {
        for (qint64 index = range.location; index <= range.last(); ++index)
            result.append(index);
    }
    return result;
}

QString GMIndexSet::description() const
{
    return QStringLiteral("[%1]").arg(toString());
}
