/*
 * A managed entity that keeps its values under string keys in the base object: the count is
 * converted here, while the links are implemented in the source file, where the related classes
 * are complete types.
 */
#pragma once

#include "model/GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMData;
class GMHistory;
class GMWord;

class GMHistoryRepetition : public GMEntity<GMHistoryRepetition, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("HistoryRepetition"); }
    static QString entityName() { return classEntityName(); }
    // The document of its history.
    GMData *document() const;

    qint64 repetitionCount() const { return integerValue(QStringLiteral("repetitionCount")); }
    void setRepetitionCount(qint64 value) { setValue(qlonglong(value), QStringLiteral("repetitionCount")); }
    GMHistory *history() const;
    void setHistory(GMHistory *value);
    QList<GMWord *> words() const;
    void setWords(const QList<GMWord *> &value);
    void addWordsObject(GMWord *value);
    void removeWordsObject(GMWord *value);
};
