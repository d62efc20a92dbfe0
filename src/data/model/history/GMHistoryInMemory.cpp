/*
 * Keeps four optional 32-bit counts, where an empty one reads as 0.
 */
#include "model/history/GMHistoryInMemory.h"

void GMHistoryInMemory::setNumber(qint64 count, qint64 repetition)
{
    const auto bucket = quint32(qint32(repetition));
    if (bucket > 3)
        return;
    m_repetitions[bucket] = qint32(count);
}

qint64 GMHistoryInMemory::numberOfRepetition(qint64 repetition) const
{
    const auto bucket = quint32(qint32(repetition));
    if (bucket > 3)
        return 0;
    return m_repetitions[bucket].value_or(0);
}

qint64 GMHistoryInMemory::total() const
{
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 comes
    // back as -2147483648.
    quint32 sum = 0;
    for (const auto &count : m_repetitions)
        sum += quint32(count.value_or(0));
    return qint32(sum);
}
