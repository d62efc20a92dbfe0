/*
 * Presents one stored test entry through the interface it shares with the in-memory entries, so
 * the same code can read or sum either kind. The accessors keep nothing in C++ members: each reads
 * or writes an attribute or relationship by its key, so the keys must agree with the data model.
 */
#pragma once

#include "model/GMEntity.h"
#include "model/history/GMHistoryProtocol.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMData;
class GMHistoryInMemory;
class GMHistoryRepetition;

// One finished test of a document, as the tester records it.
class GMHistory : public GMEntity<GMHistory, KZManagedObject>, public GMHistoryProtocol
{
public:
    // The entity is called "History", unlike the class; a lookup by the class name would not match
    // it.
    static QString classEntityName() { return QStringLiteral("History"); }
    static QString entityName() { return classEntityName(); }
    // The one shared empty entry: the chart draws it for a test bin without an entry.
    static const GMHistoryInMemory *noHistory();

    // Addresses the same attributes as the setters named by bucket: after setRepetition2(5),
    // numberOfRepetition(2) gives 5.
    void setNumber(qint64 count, qint64 repetition) override;
    qint64 numberOfRepetition(qint64 repetition) const override;
    qint64 total() const override;
    // "<GMHistory: date - mode - r0,r1,r2,r3>", for log lines.
    QString gmDebugDescription() const;

    QDateTime date() const override { return dateValue(QStringLiteral("date")); }
    void setDate(const QDateTime &value) override
    {
        // An invalid date is passed on as an empty QVariant, so the entry has no date instead of
        // an invalid one.
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("date"));
    }
    QDateTime endDate() const override { return dateValue(QStringLiteral("endDate")); }
    void setEndDate(const QDateTime &value) override
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("endDate"));
    }
    qint64 mode() const override { return integerValue(QStringLiteral("mode")); }
    void setMode(qint64 value) override { setValue(qlonglong(value), QStringLiteral("mode")); }
    GMTrainingType trainingType() const override
    {
        // The stored form is the integer code that setTrainingType writes, so renumbering the enum
        // would change what existing entries mean.
        return GMTrainingType(integerValue(QStringLiteral("trainingType")));
    }
    void setTrainingType(GMTrainingType value) override
    {
        setValue(qlonglong(GMCodeValue(value)), QStringLiteral("trainingType"));
    }
    QString trainingParameter() const override { return stringValue(QStringLiteral("trainingParameter")); }
    void setTrainingParameter(const QString &value) override
    {
        setValue(value, QStringLiteral("trainingParameter"));
    }
    // The count is handed on as 64 bits, where the in-memory entry narrows it to 32.
    qint64 repetition0() const override { return integerValue(QStringLiteral("repetition0")); }
    void setRepetition0(qint64 value) override { setValue(qlonglong(value), QStringLiteral("repetition0")); }
    qint64 repetition1() const override { return integerValue(QStringLiteral("repetition1")); }
    void setRepetition1(qint64 value) override { setValue(qlonglong(value), QStringLiteral("repetition1")); }
    qint64 repetition2() const override { return integerValue(QStringLiteral("repetition2")); }
    void setRepetition2(qint64 value) override { setValue(qlonglong(value), QStringLiteral("repetition2")); }
    qint64 repetition3() const override { return integerValue(QStringLiteral("repetition3")); }
    void setRepetition3(qint64 value) override { setValue(qlonglong(value), QStringLiteral("repetition3")); }
    GMData *document() const override;
    void setDocument(GMData *value) override;
    // Detail records of this entry, which the shared interface does not offer. The four functions
    // for them touch the relationship alone; the counters are set separately.
    QList<GMHistoryRepetition *> repetitions() const;
    void setRepetitions(const QList<GMHistoryRepetition *> &value);
    void addRepetitionsObject(GMHistoryRepetition *value);
    void removeRepetitionsObject(GMHistoryRepetition *value);
};
