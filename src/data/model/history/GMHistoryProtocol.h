#pragma once

#include "foundation/color/GMColor.h"
#include "foundation/values/PresetCodes.h"

#include <QDateTime>
#include <QString>

class GMData;

// What a stored history entry and an in-memory one (a summed bin of the history chart)
// share: four repetition buckets, 0 for the words right at the first try, 1 to 3 for those
// answered wrong once, twice, three or more times, and the facts of the test. An empty
// bucket counts 0.
class GMHistoryProtocol
{
public:
    virtual ~GMHistoryProtocol() = default;

    // A bucket outside 0 to 3 has no count: setting one changes nothing, reading one gives 0.
    virtual void setNumber(qint64 count, qint64 repetition) = 0;
    virtual qint64 numberOfRepetition(qint64 repetition) const = 0;
    virtual qint64 total() const = 0;
    void addNumber(qint64 count, qint64 repetition)
    {
        setNumber(count + numberOfRepetition(repetition), repetition);
    }
    void addHistory(const GMHistoryProtocol &history)
    {
        for (int repetition = 0; repetition < 4; ++repetition)
            addNumber(history.numberOfRepetition(repetition), repetition);
    }

    virtual qint64 repetition0() const = 0;
    virtual void setRepetition0(qint64 value) = 0;
    virtual qint64 repetition1() const = 0;
    virtual void setRepetition1(qint64 value) = 0;
    virtual qint64 repetition2() const = 0;
    virtual void setRepetition2(qint64 value) = 0;
    virtual qint64 repetition3() const = 0;
    virtual void setRepetition3(qint64 value) = 0;
    virtual qint64 mode() const = 0;
    virtual void setMode(qint64 value) = 0;
    virtual QDateTime date() const = 0;
    virtual void setDate(const QDateTime &value) = 0;
    virtual QDateTime endDate() const = 0;
    virtual void setEndDate(const QDateTime &value) = 0;
    virtual GMTrainingType trainingType() const = 0;
    virtual void setTrainingType(GMTrainingType value) = 0;
    virtual QString trainingParameter() const = 0;
    virtual void setTrainingParameter(const QString &value) = 0;
    virtual GMData *document() const = 0;
    virtual void setDocument(GMData *value) = 0;

    // The colour of a bucket in the history chart and the result panel; every bucket above
    // 2 is red.
    static GMColor colorForRepetition(quint64 repetition);
};
