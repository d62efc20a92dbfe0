#include "archive/PseudoKeyedArchiver.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>
#include <cstring>

namespace {

const QByteArray kMagic("GMSQ\x01", 5);

// Type codes of the stored values, as the sequential coders name C types.
constexpr char kBool = 'c';
constexpr char kInt = 'i';
constexpr char kFloat = 'f';
constexpr char kDouble = 'd';
constexpr char kObject = '@';
constexpr char kBytes = '+';
constexpr char kPoint = 'P';
constexpr char kSize = 'S';
constexpr char kRect = 'R';

// Kinds of object inside an object record.
constexpr char kNil = 'N';
constexpr char kText = 'T';
constexpr char kData = 'D';
constexpr char kBoolean = 'B';
constexpr char kInteger = 'q';
constexpr char kReal = 'r';
constexpr char kList = 'L';
constexpr char kMap = 'M';

template <typename T> void appendLittle(QByteArray &data, T value)
{
    const T little = qToLittleEndian(value);
    data.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

template <typename T> T readLittle(const char *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(value));
    return qFromLittleEndian(value);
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
        m_data.append(kInteger);
        appendLittle(m_data, qint64(object.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        m_data.append(kReal);
        writeDouble(object.toDouble());
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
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
            writeLength(utf8.size());
            m_data.append(utf8);
            writeObject(it.value());
        }
        return;
    }
    default:
        m_data.append(kNil);
        return;
    }
}

const QString PseudoKeyedUnarchiver::ErrorDomain = QStringLiteral("GMSequentialArchiveErrorDomain");

PseudoKeyedUnarchiver::PseudoKeyedUnarchiver(const QByteArray &data) : PseudoKeyedUnarchiver(data, Limits())
{}

PseudoKeyedUnarchiver::PseudoKeyedUnarchiver(const QByteArray &data, const Limits &limits)
    : m_data(data), m_limits(limits)
{
    if (!m_data.startsWith(kMagic))
        fail(NotAnArchive, QStringLiteral("The data is not a sequential archive."));
    else
        m_position = kMagic.size();
}

void PseudoKeyedUnarchiver::fail(ErrorCode code, const QString &description)
{
    if (!m_error.isValid())
        m_error = GMError(ErrorDomain, code, description);
}

bool PseudoKeyedUnarchiver::take(qsizetype count, const char **bytes)
{
    if (hasError())
        return false;
    if (count < 0 || m_data.size() - m_position < count) {
        fail(Truncated, QStringLiteral("The archive ends inside a value."));
        return false;
    }
    *bytes = m_data.constData() + m_position;
    m_position += count;
    return true;
}

bool PseudoKeyedUnarchiver::expect(char typeCode)
{
    const char *bytes = nullptr;
    if (!take(1, &bytes))
        return false;
    if (*bytes != typeCode) {
        --m_position; // the value stays unread
        fail(WrongType, QStringLiteral("The archive holds a value of type '%1' where '%2' was asked for.")
                            .arg(QString(QLatin1Char(*bytes)), QString(QLatin1Char(typeCode))));
        return false;
    }
    return true;
}

bool PseudoKeyedUnarchiver::readLength(qsizetype *length)
{
    const char *bytes = nullptr;
    if (!take(4, &bytes))
        return false;
    const quint32 value = readLittle<quint32>(bytes);
    if (qsizetype(value) > m_limits.maxBytes) {
        fail(TooLarge, QStringLiteral("A value in the archive is too large."));
        return false;
    }
    *length = qsizetype(value);
    return true;
}

double PseudoKeyedUnarchiver::readDouble()
{
    const char *bytes = nullptr;
    if (!take(8, &bytes))
        return 0;
    const quint64 bits = readLittle<quint64>(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool PseudoKeyedUnarchiver::decodeBool(const QString &)
{
    const char *bytes = nullptr;
    if (!expect(kBool) || !take(1, &bytes))
        return false;
    return *bytes != 0;
}

qint32 PseudoKeyedUnarchiver::decodeInt(const QString &)
{
    const char *bytes = nullptr;
    if (!expect(kInt) || !take(4, &bytes))
        return 0;
    return readLittle<qint32>(bytes);
}

float PseudoKeyedUnarchiver::decodeFloat(const QString &)
{
    const char *bytes = nullptr;
    if (!expect(kFloat) || !take(4, &bytes))
        return 0;
    const quint32 bits = readLittle<quint32>(bytes);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double PseudoKeyedUnarchiver::decodeDouble(const QString &)
{
    if (!expect(kDouble))
        return 0;
    const double value = readDouble();
    return hasError() ? 0 : value;
}

QVariant PseudoKeyedUnarchiver::decodeObject(const QString &)
{
    if (!expect(kObject))
        return {};
    const QVariant object = readObject(0);
    return hasError() ? QVariant() : object;
}

QByteArray PseudoKeyedUnarchiver::decodeBytes(const QString &)
{
    qsizetype length = 0;
    const char *bytes = nullptr;
    if (!expect(kBytes) || !readLength(&length) || !take(length, &bytes))
        return {};
    return QByteArray(bytes, length);
}

QPointF PseudoKeyedUnarchiver::decodePoint(const QString &)
{
    if (!expect(kPoint))
        return {};
    const double x = readDouble();
    const double y = readDouble();
    return hasError() ? QPointF() : QPointF(x, y);
}

QSizeF PseudoKeyedUnarchiver::decodeSize(const QString &)
{
    if (!expect(kSize))
        return {};
    const double width = readDouble();
    const double height = readDouble();
    return hasError() ? QSizeF() : QSizeF(width, height);
}

QRectF PseudoKeyedUnarchiver::decodeRect(const QString &)
{
    if (!expect(kRect))
        return {};
    const double x = readDouble();
    const double y = readDouble();
    const double width = readDouble();
    const double height = readDouble();
    return hasError() ? QRectF() : QRectF(x, y, width, height);
}

QVariant PseudoKeyedUnarchiver::readObject(int depth)
{
    if (depth > m_limits.maxDepth) {
        fail(TooLarge, QStringLiteral("The archive nests its objects too deeply."));
        return {};
    }
    const char *kind = nullptr;
    if (!take(1, &kind))
        return {};
    const char *bytes = nullptr;
    qsizetype length = 0;
    switch (*kind) {
    case kNil:
        return {};
    case kText:
        if (!readLength(&length) || !take(length, &bytes))
            return {};
        return QString::fromUtf8(bytes, length);
    case kData:
        if (!readLength(&length) || !take(length, &bytes))
            return {};
        return QByteArray(bytes, length);
    case kBoolean:
        if (!take(1, &bytes))
            return {};
        return *bytes != 0;
    case kInteger:
        if (!take(8, &bytes))
            return {};
        return qlonglong(readLittle<qint64>(bytes));
    case kReal: {
        const double value = readDouble();
        return hasError() ? QVariant() : QVariant(value);
    }
    case kList:
    case kMap: {
        if (!readLength(&length))
            return {};
        m_elements += length;
        if (m_elements > m_limits.maxElements) {
            fail(TooLarge, QStringLiteral("The archive holds too many objects."));
            return {};
        }
        QVariantList list;
        QVariantMap map;
        for (qsizetype i = 0; i < length && !hasError(); ++i) {
            if (*kind == kList) {
                list.append(readObject(depth + 1));
                continue;
            }
            qsizetype keyLength = 0;
            if (!readLength(&keyLength) || !take(keyLength, &bytes))
                return {};
            const QString key = QString::fromUtf8(bytes, keyLength);
            map.insert(key, readObject(depth + 1));
        }
        if (hasError())
            return {};
        return *kind == kList ? QVariant(list) : QVariant(map);
    }
    default:
        fail(WrongType, QStringLiteral("The archive holds an object of an unknown kind."));
        return {};
    }
}
