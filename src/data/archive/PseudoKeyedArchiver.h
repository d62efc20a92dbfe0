#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

// Writes keyed coding calls into a sequential archive: the key is ignored and each value is
// stored in order with its type code, so values come back by position. Objects are plain
// values (nothing, text, data, booleans, numbers, lists and maps of them); anything else is
// written as nothing.
class PseudoKeyedArchiver
{
public:
    PseudoKeyedArchiver();

    bool allowsKeyedCoding() const { return false; }

    void encodeBool(bool value, const QString &key);
    void encodeInt(qint32 value, const QString &key);
    void encodeFloat(float value, const QString &key);
    void encodeDouble(double value, const QString &key);
    void encodeObject(const QVariant &object, const QString &key);
    // No object graph is shared here, so a conditional object is written like any other.
    void encodeConditionalObject(const QVariant &object, const QString &key);
    void encodeBytes(const QByteArray &bytes, const QString &key);
    void encodePoint(const QPointF &point, const QString &key);
    void encodeSize(const QSizeF &size, const QString &key);
    void encodeRect(const QRectF &rect, const QString &key);

    QByteArray archivedData() const { return m_data; }

private:
    void writeObject(const QVariant &object);
    void writeLength(qsizetype length);
    void writeDouble(double value);

    QByteArray m_data;
};
