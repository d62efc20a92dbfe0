/*
 * Gives typed access to a file's content, size and type, which live as keyed values of the "File"
 * entity. The attributes are stored separately: setData() writes the bytes alone, and size and
 * MIME type have setters of their own.
 */
#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMFile : public GMEntity<GMFile, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("File"); }

    QByteArray data() const { return dataValue(QStringLiteral("data")); }
    void setData(const QByteArray &value) { setValue(value, QStringLiteral("data")); }
    QString ghostData() const { return stringValue(QStringLiteral("ghostData")); }
    void setGhostData(const QString &value) { setValue(value, QStringLiteral("ghostData")); }
    qint64 size() const { return integerValue(QStringLiteral("size")); }
    void setSize(qint64 value) { setValue(qlonglong(value), QStringLiteral("size")); }
    QString mimeType() const { return stringValue(QStringLiteral("mimeType")); }
    void setMimeType(const QString &value) { setValue(value, QStringLiteral("mimeType")); }
};
