#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMChapter;
class GMData;

class GMSource : public GMEntity<GMSource, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Source"); }

    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    qint64 hierarchyLevel() const { return integerValue(QStringLiteral("hierarchyLevel")); }
    void setHierarchyLevel(qint64 value) { setValue(qlonglong(value), QStringLiteral("hierarchyLevel")); }
    QString hierarchyPath() const { return stringValue(QStringLiteral("hierarchyPath")); }
    void setHierarchyPath(const QString &value) { setValue(value, QStringLiteral("hierarchyPath")); }
    GMChapter *parent() const;
    void setParent(GMChapter *value);
    GMData *document() const;
    void setDocument(GMData *value);
    // Only a page keeps a selection.
    virtual bool isSelected() const { return false; }
    virtual void setSelected(bool) {}
};
