#pragma once

#include "foundation/values/GMRandom.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <algorithm>

// Random orders, random picks and chunks of lists. The randomness comes from GMRandom, which
// is seeded once at launch and never here.

// The numbers 0 to count - 1 in random order: each draw takes GMRandom::next() modulo the
// numbers left and removes that one, so a fixed sequence gives a reproducible order.
QList<int> GMShuffledIndices(qsizetype count);

template <typename T> QList<int> arrayWithShuffledIndices(const QList<T> &list)
{
    return GMShuffledIndices(list.size());
}

// The elements in the order of arrayWithShuffledIndices.
template <typename T> QList<T> shuffledArray(const QList<T> &list)
{
    QList<T> shuffled;
    shuffled.reserve(list.size());
    for (const int index : GMShuffledIndices(list.size()))
        shuffled.append(list.at(index));
    return shuffled;
}

// A value-initialised T (null, invalid) for an empty list, without drawing.
template <typename T> T randomObject(const QList<T> &list)
{
    if (list.isEmpty())
        return T{};
    return list.at(qsizetype(GMRandom::next()) % list.size());
}

// Nested lists are copied at every level; any other value is copied as it is.
QVariant deepMutableCopy(const QVariant &value);
QVariantList deepMutableCopy(const QVariantList &list);

// Consecutive chunks of size elements, the last one shorter; empty for an empty list and for
// a size below 1.
template <typename T> QList<QList<T>> splitArrayInChunksOf(const QList<T> &list, int size)
{
    QList<QList<T>> chunks;
    if (size < 1)
        return chunks;
    chunks.reserve((list.size() + size - 1) / size);
    for (qsizetype start = 0; start < list.size(); start += size)
        chunks.append(list.mid(start, std::min<qsizetype>(size, list.size() - start)));
    return chunks;
}
