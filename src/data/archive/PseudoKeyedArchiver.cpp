/*
 * Builds a sequential archive in one growing byte array that starts with the magic bytes. Each
 * encode call appends a type code and then a little-endian payload, and objects are written
 * recursively with a kind code of their own. Nothing records keys or positions, so a reader has to
 * make the matching decode calls in the same order.
 */
#include "archive/PseudoKeyedArchiver.h"

#include "archive/PseudoKeyedArchiveFormat.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>
#include <cstring>

using namespace PseudoKeyedArchiveFormat;

namespace {

template <typename T> void appendLittle(QByteArray &data, T value)
{
    // Fixing the byte order makes the archive independent of the machine that wrote it;
    // encodeInt(5), for example, gives 'i' 05 00 00 00.
    const T little = qToLittleEndian(value);
    data.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

} // namespace

PseudoKeyedArchiver::PseudoKeyedArchiver() : m_data(kMagic) {}

void PseudoKeyedArchiver::encodeBool(bool value, const QString &)
{
    m_data.append(kBool);
    m_data.append(char(value ? 1 : 0));
}

void PseudoKeyedArchiver::encodeInt(qint32 value, const QString &)
{
    m_data.append(kInt);
    appendLittle(m_data, value);
}

void PseudoKeyedArchiver::encodeFloat(float value, const QString &)
{
    m_data.append(kFloat);
    quint32 bits = 0;
    // The float's bit pattern is copied into an integer of the same width, so the byte-order
    // conversion works on bits and the value is not rounded.
    std::memcpy(&bits, &value, sizeof(bits));
    appendLittle(m_data, bits);
}

void PseudoKeyedArchiver::encodeDouble(double value, const QString &)
{
    m_data.append(kDouble);
    writeDouble(value);
}

void PseudoKeyedArchiver::encodeObject(const QVariant &object, const QString &)
{
    // This code marks the call; writeObject adds a second one for the kind of object, so the text
    // "a" becomes '@' 'T' 01 00 00 00 'a'.
    m_data.append(kObject);
    writeObject(object);
}

void PseudoKeyedArchiver::encodeConditionalObject(const QVariant &object, const QString &key)
{
    encodeObject(object, key);
}

void PseudoKeyedArchiver::encodeBytes(const QByteArray &bytes, const QString &)
{
    m_data.append(kBytes);
    writeLength(bytes.size());
    m_data.append(bytes);
}

void PseudoKeyedArchiver::encodePoint(const QPointF &point, const QString &)
{
    m_data.append(kPoint);
    writeDouble(point.x());
    writeDouble(point.y());
}

void PseudoKeyedArchiver::encodeSize(const QSizeF &size, const QString &)
{
    m_data.append(kSize);
    writeDouble(size.width());
    writeDouble(size.height());
}

void PseudoKeyedArchiver::encodeRect(const QRectF &rect, const QString &)
{
    m_data.append(kRect);
    writeDouble(rect.x());
    writeDouble(rect.y());
    writeDouble(rect.width());
    writeDouble(rect.height());
}

void PseudoKeyedArchiver::writeLength(qsizetype length)
{
    // Lengths and element counts take four bytes, so a value must stay below 2^32 to be stored
    // whole.
    appendLittle(m_data, quint32(length));
}

void PseudoKeyedArchiver::writeDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    appendLittle(m_data, bits);
}

void PseudoKeyedArchiver::writeObject(const QVariant &object)
{
    switch (object.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = object.toString().toUtf8();
        m_data.append(kText);
        // The length counts UTF-8 bytes, not characters: a lone "é" is stored with length 2.
        writeLength(utf8.size());
        m_data.append(utf8);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = object.toByteArray();
        m_data.append(kData);
        writeLength(bytes.size());
        m_data.append(bytes);
        return;
    }
    case QMetaType::Bool:
        m_data.append(kBoolean);
        m_data.append(char(object.toBool() ? 1 : 0));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        // These integer types share one 64-bit form, so their original width is not kept and the
        // reader returns a qlonglong.
        m_data.append(kInteger);
        appendLittle(m_data, qint64(object.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened to double and also comes back as a double.
        m_data.append(kReal);
        writeDouble(object.toDouble());
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // A string list is converted first, so its elements are written as text objects and it
        // reads back as a QVariantList.
        const QVariantList list = object.toList();
        m_data.append(kList);
        writeLength(list.size());
        for (const QVariant &element : list)
            writeObject(element);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = object.toMap();
        m_data.append(kMap);
        writeLength(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray utf8 = it.key().toUtf8();
            // A key is a bare length and its bytes, without a kind code, because it can only be
            // text; the value after it is a full object.
            writeLength(utf8.size());
            m_data.append(utf8);
            writeObject(it.value());
        }
        return;
    }
    default:
        // Nothing still takes one byte, so an unsupported element keeps its place and the count of
        // the enclosing list or map stays right.
        m_data.append(kNil);
        return;
    }
}
