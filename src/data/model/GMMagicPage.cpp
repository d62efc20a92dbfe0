#include "GMMagicPage.h"

#include "GMData.h"

GMData *GMMagicPage::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMMagicPage::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}
