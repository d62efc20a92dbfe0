/*
 * Reaches a history's document and repetitions through its stored relationships, using the
 * accessors inherited from the managed object. Both classes are included here because the casts
 * need their full types.
 */
#include "GMHistory.h"

#include "GMData.h"
#include "GMHistoryRepetition.h"

GMData *GMHistory::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMHistory::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}

QList<GMHistoryRepetition *> GMHistory::repetitions() const
{
    return objectsOfClass<GMHistoryRepetition>(QStringLiteral("repetitions"));
}

void GMHistory::setRepetitions(const QList<GMHistoryRepetition *> &value)
{
    // The list is rebuilt with base pointers, since a QList of derived pointers does not convert
    // to one.
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("repetitions"));
}

void GMHistory::addRepetitionsObject(GMHistoryRepetition *value)
{
    addObject(value, QStringLiteral("repetitions"));
}

void GMHistory::removeRepetitionsObject(GMHistoryRepetition *value)
{
    removeObject(value, QStringLiteral("repetitions"));
}
