#pragma once

#include "GMEntity.h"
#include "GMSource.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMChapter : public GMEntity<GMChapter, GMSource>
{
public:
    static QString classEntityName() { return QStringLiteral("Chapter"); }

    bool isOpened() const { return boolValue(QStringLiteral("opened")); }
    void setOpened(bool value) { setValue(value, QStringLiteral("opened")); }
    QList<GMSource *> children() const;
    void setChildren(const QList<GMSource *> &value);
    void addChildrenObject(GMSource *value);
    void removeChildrenObject(GMSource *value);
    // A chapter answers "selected" as no and ignores setting it.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;
};
