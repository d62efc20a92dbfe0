/*
 * Stores a record of dates, training settings and results as keyed values of the "History" entity,
 * linked to a document and a list of repetitions. The class adds no fields of its own: its typed
 * accessors convert to and from the managed object's values, so typed and keyed access see the
 * same data. GMEntity uses classEntityName() to insert and fetch these objects.
 */
#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

/* Forward declarations suffice for the pointers used here; the casts that need the full types are
   in the source file. */
class GMData;
class GMHistoryRepetition;

class GMHistory : public GMEntity<GMHistory, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("History"); }

    QDateTime date() const { return dateValue(QStringLiteral("date")); }
    void setDate(const QDateTime &value)
    {
        /* An invalid date is stored as a null value, so passing QDateTime() clears the attribute. */
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("date"));
    }
    QDateTime endDate() const { return dateValue(QStringLiteral("endDate")); }
    void setEndDate(const QDateTime &value)
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("endDate"));
    }
    qint64 mode() const { return integerValue(QStringLiteral("mode")); }
    void setMode(qint64 value) { setValue(qlonglong(value), QStringLiteral("mode")); }
    qint64 trainingType() const { return integerValue(QStringLiteral("trainingType")); }
    void setTrainingType(qint64 value) { setValue(qlonglong(value), QStringLiteral("trainingType")); }
    QString trainingParameter() const { return stringValue(QStringLiteral("trainingParameter")); }
    void setTrainingParameter(const QString &value) { setValue(value, QStringLiteral("trainingParameter")); }
    /* These four integers are stored apart from the repetitions list; the methods that add or
       remove its objects do not write them. */
    qint64 repetition0() const { return integerValue(QStringLiteral("repetition0")); }
    void setRepetition0(qint64 value) { setValue(qlonglong(value), QStringLiteral("repetition0")); }
    qint64 repetition1() const { return integerValue(QStringLiteral("repetition1")); }
    void setRepetition1(qint64 value) { setValue(qlonglong(value), QStringLiteral("repetition1")); }
    qint64 repetition2() const { return integerValue(QStringLiteral("repetition2")); }
    void setRepetition2(qint64 value) { setValue(qlonglong(value), QStringLiteral("repetition2")); }
    qint64 repetition3() const { return integerValue(QStringLiteral("repetition3")); }
    void setRepetition3(qint64 value) { setValue(qlonglong(value), QStringLiteral("repetition3")); }
    GMData *document() const;
    void setDocument(GMData *value);
    QList<GMHistoryRepetition *> repetitions() const;
    void setRepetitions(const QList<GMHistoryRepetition *> &value);
    void addRepetitionsObject(GMHistoryRepetition *value);
    void removeRepetitionsObject(GMHistoryRepetition *value);
};
