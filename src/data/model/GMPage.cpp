#include "GMPage.h"

#include "GMSource.h"
#include "GMWord.h"

QList<GMWord *> GMPage::words() const
{
    return objectsOfClass<GMWord>(QStringLiteral("words"));
}

void GMPage::setWords(const QList<GMWord *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("words"));
}

void GMPage::addWordsObject(GMWord *value)
{
    addObject(value, QStringLiteral("words"));
}

void GMPage::removeWordsObject(GMWord *value)
{
    removeObject(value, QStringLiteral("words"));
}
