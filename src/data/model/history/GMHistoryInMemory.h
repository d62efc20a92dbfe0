#pragma once

#include "model/history/GMHistoryProtocol.h"

#include <optional>

// A history entry that is not stored: a bin of the history chart summed over a day, a week
// or a month, and the shared empty entry. Every field is empty after creation; the counts
// are 32-bit, as the chart keeps them.
class GMHistoryInMemory : public GMHistoryProtocol
{
public:
    void setNumber(qint64 count, qint64 repetition) override;
    qint64 numberOfRepetition(qint64 repetition) const override;
    qint64 total() const override;

    qint64 repetition0() const override { return m_repetitions[0].value_or(0); }
    void setRepetition0(qint64 value) override { m_repetitions[0] = qint32(value); }
    qint64 repetition1() const override { return m_repetitions[1].value_or(0); }
    void setRepetition1(qint64 value) override { m_repetitions[1] = qint32(value); }
    qint64 repetition2() const override { return m_repetitions[2].value_or(0); }
    void setRepetition2(qint64 value) override { m_repetitions[2] = qint32(value); }
    qint64 repetition3() const override { return m_repetitions[3].value_or(0); }
    void setRepetition3(qint64 value) override { m_repetitions[3] = qint32(value); }
    // Whether a bucket holds a count at all.
    bool hasRepetition(int repetition) const
    {
        return repetition >= 0 && repetition < 4 && m_repetitions[repetition].has_value();
    }

    qint64 mode() const override { return m_mode.value_or(0); }
    void setMode(qint64 value) override { m_mode = value; }
    QDateTime date() const override { return m_date; }
    void setDate(const QDateTime &value) override { m_date = value; }
    QDateTime endDate() const override { return m_endDate; }
    void setEndDate(const QDateTime &value) override { m_endDate = value; }
    GMTrainingType trainingType() const override
    {
        return m_trainingType.value_or(GMTrainingType::WrittenTest);
    }
    void setTrainingType(GMTrainingType value) override { m_trainingType = value; }
    QString trainingParameter() const override { return m_trainingParameter; }
    void setTrainingParameter(const QString &value) override { m_trainingParameter = value; }
    GMData *document() const override { return m_document; }
    void setDocument(GMData *value) override { m_document = value; }

private:
    std::optional<qint32> m_repetitions[4];
    std::optional<qint64> m_mode;
    std::optional<GMTrainingType> m_trainingType;
    QDateTime m_date;
    QDateTime m_endDate;
    QString m_trainingParameter;
    GMData *m_document = nullptr; // belongs to its context
};
