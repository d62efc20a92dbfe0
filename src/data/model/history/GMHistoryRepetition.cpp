/*
 * Reads and writes the links to a history and its words by key on the managed object, so the class
 * caches nothing; the document is reached by way of the history.
 */
#include "model/history/GMHistoryRepetition.h"

#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"

GMHistory *GMHistoryRepetition::history() const
{
    return static_cast<GMHistory *>(object(QStringLiteral("history")));
}

void GMHistoryRepetition::setHistory(GMHistory *value)
{
    setObject(value, QStringLiteral("history"));
}

QList<GMWord *> GMHistoryRepetition::words() const
{
    return objectsOfClass<GMWord>(QStringLiteral("words"));
}

void GMHistoryRepetition::setWords(const QList<GMWord *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("words"));
}

void GMHistoryRepetition::addWordsObject(GMWord *value)
{
    addObject(value, QStringLiteral("words"));
}

void GMHistoryRepetition::removeWordsObject(GMWord *value)
{
    removeObject(value, QStringLiteral("words"));
}

GMData *GMHistoryRepetition::document() const
{
    // An object without a history has no document either: the answer is then null.
    const GMHistory *owner = history();
    return owner ? owner->document() : nullptr;
}
