/*
 * Reads a sequential archive front to back, one typed value for each decode call, so calls must
 * follow the order of writing. All reads go through one bounds-checked function that advances a
 * shared position. The first failure is recorded and makes later reads fail too, and a decoder
 * then returns a zero, false or empty value. Since such a value can also be real data, callers
 * need the error state to tell the two apart. Limits on bytes, nesting and element count restrain
 * what a damaged archive can demand.
 */
#include "archive/PseudoKeyedUnarchiver.h"

#include "archive/PseudoKeyedArchiveFormat.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>
#include <cstring>

using namespace PseudoKeyedArchiveFormat;

namespace {

template <typename T> T readLittle(const char *bytes)
{
    T value;
    // Copying avoids a misaligned access, since values follow one another in the archive without
    // padding.
    std::memcpy(&value, bytes, sizeof(value));
    return qFromLittleEndian(value);
}

} // namespace

const QString PseudoKeyedUnarchiver::ErrorDomain = QStringLiteral("GMSequentialArchiveErrorDomain");

PseudoKeyedUnarchiver::PseudoKeyedUnarchiver(const QByteArray &data) : PseudoKeyedUnarchiver(data, Limits())
{}

PseudoKeyedUnarchiver::PseudoKeyedUnarchiver(const QByteArray &data, const Limits &limits)
    : m_data(data), m_limits(limits)
{
    // Without the magic the error is set at once, so each later decode call returns its default.
    if (!m_data.startsWith(kMagic))
        fail(NotAnArchive, QStringLiteral("The data is not a sequential archive."));
    else
        m_position = kMagic.size();
}

void PseudoKeyedUnarchiver::fail(ErrorCode code, const QString &description)
{
    // Only the first error is kept; later ones are usually consequences of it and would hide the
    // cause.
    if (!m_error.isValid())
        m_error = GMError(ErrorDomain, code, description);
}

bool PseudoKeyedUnarchiver::take(qsizetype count, const char **bytes)
{
    if (hasError())
        return false;
    // Comparing with the bytes left, rather than adding count to the position, cannot overflow. A
    // negative count is refused because it would move the position backwards.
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
    // A mismatch means that the calls have lost step with the archive. The error is kept, so a
    // second attempt with the right type fails as well.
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
    // The limit applies before any payload is read or copied. It also bounds element counts, which
    // use the same four-byte form.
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
    // Zero may be a stored value or a failure, so callers test the error state after reading.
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
    // The order matters: the type code has to be consumed before the payload, and a mismatch stops
    // the second read.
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
    // Reverses the writer's copy, turning the bits back into a float without a numeric conversion.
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
    // An invalid variant stands both for a stored nothing and for a failure; the error state
    // separates them.
    return hasError() ? QVariant() : object;
}

QByteArray PseudoKeyedUnarchiver::decodeBytes(const QString &)
{
    qsizetype length = 0;
    const char *bytes = nullptr;
    // Three steps in archive order: type code, length, then that many bytes. A failure in one
    // skips the rest.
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
    // One test after both reads is enough because an error persists: if x fails, y consumes
    // nothing, and no half-read point is returned.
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
    // Each nested list or map costs a level of recursion, so this limit protects the call stack.
    // The outermost object has depth 0.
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
        // The text is copied out of the archive's buffer, so it does not depend on this reader
        // staying alive.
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
        // The integer was stored in 64 bits whatever its first type, and the explicit cast settles
        // which metatype the variant gets.
        return qlonglong(readLittle<qint64>(bytes));
    case kReal: {
        const double value = readDouble();
        return hasError() ? QVariant() : QVariant(value);
    }
    case kList:
    case kMap: {
        if (!readLength(&length))
            return {};
        // The running total covers nested containers too, and is charged before any element is
        // read, so a huge declared count fails at once. A list of 3 lists with 2 elements each
        // adds 3 + 2 + 2 + 2 = 9; a map adds one for each pair.
        m_elements += length;
        if (m_elements > m_limits.maxElements) {
            fail(TooLarge, QStringLiteral("The archive holds too many objects."));
            return {};
        }
        QVariantList list;
        QVariantMap map;
        // Testing the error on each round ends the loop at the first bad element instead of
        // running through the declared count.
        for (qsizetype i = 0; i < length && !hasError(); ++i) {
            if (*kind == kList) {
                list.append(readObject(depth + 1));
                continue;
            }
            qsizetype keyLength = 0;
            if (!readLength(&keyLength) || !take(keyLength, &bytes))
                return {};
            // The key is turned into a string before the recursive call, which reads on from the
            // shared position to get the value.
            const QString key = QString::fromUtf8(bytes, keyLength);
            // If a key occurs twice, the later value replaces the earlier one, so the map can hold
            // fewer entries than the declared length.
            map.insert(key, readObject(depth + 1));
        }
        // A container with a failed element is dropped whole, so a partial list never reaches the
        // caller.
        if (hasError())
            return {};
        return *kind == kList ? QVariant(list) : QVariant(map);
    }
    default:
        // An unknown kind has no known length, so it cannot be skipped and reading has to stop
        // here.
        fail(WrongType, QStringLiteral("The archive holds an object of an unknown kind."));
        return {};
    }
}
