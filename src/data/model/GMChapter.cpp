#include "GMChapter.h"

#include "GMSource.h"

QList<GMSource *> GMChapter::children() const
{
    return objectsOfClass<GMSource>(QStringLiteral("children"));
}

void GMChapter::setChildren(const QList<GMSource *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("children"));
}

void GMChapter::addChildrenObject(GMSource *value)
{
    addObject(value, QStringLiteral("children"));
}

void GMChapter::removeChildrenObject(GMSource *value)
{
    removeObject(value, QStringLiteral("children"));
}

QVariant GMChapter::value(const QString &key) const
{
    if (key == QLatin1String("selected"))
        return false;
    return KZManagedObject::value(key);
}

bool GMChapter::setValue(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("selected"))
        return true;
    return KZManagedObject::setValue(value, key);
}
