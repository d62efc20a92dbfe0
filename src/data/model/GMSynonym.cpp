/*
 * Gives an entry its link to the language it names, and answers two outline keys in code before
 * key lookup reaches the stored values.
 */
#include "model/GMSynonym.h"

#include "model/GMLanguage.h"

GMLanguage *GMSynonym::language() const
{
    return static_cast<GMLanguage *>(object(QStringLiteral("language")));
}

void GMSynonym::setLanguage(GMLanguage *value)
{
    setObject(value, QStringLiteral("language"));
}

QVariant GMSynonym::value(const QString &key) const
{
    if (key == QLatin1String("synonyms"))
        return QVariant();
    if (key == QLatin1String("isLeaf"))
        return isLeaf();
    return KZManagedObject::value(key);
}
