#include "GMLanguage.h"

#include "GMSynonym.h"

QList<GMSynonym *> GMLanguage::synonyms() const
{
    return objectsOfClass<GMSynonym>(QStringLiteral("synonyms"));
}

void GMLanguage::setSynonyms(const QList<GMSynonym *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("synonyms"));
}

void GMLanguage::addSynonymsObject(GMSynonym *value)
{
    addObject(value, QStringLiteral("synonyms"));
}

void GMLanguage::removeSynonymsObject(GMSynonym *value)
{
    removeObject(value, QStringLiteral("synonyms"));
}
