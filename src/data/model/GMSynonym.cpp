#include "GMSynonym.h"

#include "GMLanguage.h"

GMLanguage *GMSynonym::language() const
{
    return static_cast<GMLanguage *>(object(QStringLiteral("language")));
}

void GMSynonym::setLanguage(GMLanguage *value)
{
    setObject(value, QStringLiteral("language"));
}
