#include "GMSource.h"

#include "GMChapter.h"
#include "GMData.h"

GMChapter *GMSource::parent() const
{
    return static_cast<GMChapter *>(object(QStringLiteral("parent")));
}

void GMSource::setParent(GMChapter *value)
{
    setObject(value, QStringLiteral("parent"));
}

GMData *GMSource::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMSource::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}
