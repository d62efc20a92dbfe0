/*
 * Decodes one colour from a typed stream by reading strictly forward, with no way back. The order
 * is fixed: version, signature, system version, the type "@", an object with its class chain, the
 * type "c", the colour space number, the components and an end tag. The read helpers answer a
 * failure with an empty optional, string or list, and decode() turns that into an error and an
 * invalid colour. The position, the byte order and the table of strings read so far are shared by
 * all steps, so skipping or reordering a read shifts everything after it.
 */
#include "foundation/color/TypedStreamColorDecoder.h"

#include <QList>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

const QString kDomain = QStringLiteral("GMTypedStreamDomain");

// Tags of the typed stream; every other byte is a small integer.
constexpr qint8 kTagInteger2 = -127;
constexpr qint8 kTagInteger4 = -126;
constexpr qint8 kTagFloat = -125;
constexpr qint8 kTagNew = -124;
constexpr qint8 kTagNil = -123;
constexpr qint8 kTagEndOfObject = -122;
constexpr int kFirstReference = -110;

// Error codes: the data is no typed stream; it holds something else than a colour; it is
// damaged or cut short.
constexpr int kNotATypedStream = 1;
constexpr int kNotAColor = 2;
constexpr int kDamaged = 3;

// Limits what a damaged length can claim; longer strings count as unreadable.
constexpr qsizetype kMaximumStringLength = 1024;
// Depths 0 to 8 are accepted and the closing nil takes one of them, so a chain can have at most
// eight classes.
constexpr int kMaximumClassDepth = 8;

// One Reader serves one stream: the position, the string table and the recorded failure are never
// reset.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    GMColor readColor(GMError *error)
    {
        const GMColor color = decode();
        if (!color.isValid())
            GMError::set(error, kDomain, m_failure.isEmpty() ? kNotAColor : m_code,
                         m_failure.isEmpty() ? QStringLiteral("No colour in the data") : m_failure);
        return color;
    }

private:
    GMColor decode()
    {
        const auto version = readByte();
        if (!version || (*version != 3 && *version != 4))
            return fail(kNotATypedStream, QStringLiteral("The data is not a typed stream"));
        // The byte order is not known yet, but 11 fits into a single byte and so reads the same in
        // either order.
        const auto signatureLength = readInteger();
        if (!signatureLength || *signatureLength != 11 || !has(11))
            return fail(kNotATypedStream, QStringLiteral("The data is not a typed stream"));
        const QByteArray signature = m_data.mid(m_position, 11);
        m_position += 11;
        if (signature == "streamtyped")
            m_littleEndian = true;
        else if (signature == "typedstream")
            m_littleEndian = false;
        else
            return fail(kNotATypedStream, QStringLiteral("The data is not a typed stream"));
        // The value is unused, yet it must be consumed to reach the type string. The test asks
        // only whether an integer was read, so a version of 0 passes.
        if (!readInteger()) // the writer's system version
            return fail(kDamaged, QStringLiteral("The typed stream is cut short"));

        // An unreadable string comes back empty, so this one comparison also covers a stream that
        // ends here.
        if (readSharedString() != QByteArrayLiteral("@"))
            return fail(kNotAColor, QStringLiteral("The typed stream does not hold an object"));
        const auto tag = readByte();
        if (!tag || qint8(*tag) != kTagNew)
            return fail(kNotAColor, QStringLiteral("The typed stream does not hold a colour"));
        // A match can be reported even though a class further down was damaged, hence the extra
        // look at m_failed. In that case fail() keeps the reason recorded deeper down.
        if (!readClassChainContaining(QByteArrayLiteral("NSColor"), 0) || m_failed)
            return fail(kNotAColor, QStringLiteral("The typed stream holds an object that is not a colour"));

        if (readSharedString() != QByteArrayLiteral("c"))
            return fail(kDamaged, QStringLiteral("The colour in the typed stream has no colour space"));
        const auto space = readInteger();
        if (!space)
            return fail(kDamaged, QStringLiteral("The typed stream is cut short"));

        GMColor color;
        switch (*space) {
        case 1:
        case 2: {
            const auto components = readFloats(QByteArrayLiteral("ffff"));
            if (components.size() != 4)
                return fail(kDamaged, QStringLiteral("The RGB colour in the typed stream is incomplete"));
            color = *space == 1
                        ? GMColor::calibratedRGB(components[0], components[1], components[2], components[3])
                        : GMColor::deviceRGB(components[0], components[1], components[2], components[3]);
            break;
        }
        case 3:
        case 4: {
            const auto components = readFloats(QByteArrayLiteral("ff"));
            if (components.size() != 2)
                return fail(kDamaged, QStringLiteral("The grey colour in the typed stream is incomplete"));
            color = *space == 3 ? GMColor::calibratedWhite(components[0], components[1])
                                : GMColor::deviceWhite(components[0], components[1]);
            break;
        }
        case 5: {
            const auto c = readFloats(QByteArrayLiteral("fffff"));
            if (c.size() != 5)
                return fail(kDamaged, QStringLiteral("The CMYK colour in the typed stream is incomplete"));
            // The fourth number is black and scales each channel, the fifth is alpha. Cyan 0.5
            // with black 0.2 gives red (1 - 0.5) * (1 - 0.2) = 0.4.
            color = GMColor::deviceRGB((1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]),
                                       (1 - c[2]) * (1 - c[3]), c[4]);
            break;
        }
        default:
            return fail(kNotAColor,
                        QStringLiteral("The colour in the typed stream has an unsupported colour space (%1)")
                            .arg(*space));
        }
        // Four raw bytes can also spell NaN or infinity, which are refused here. Finite values
        // outside 0 to 1 are kept as they are.
        for (int i = 0; i < color.numberOfComponents(); ++i) {
            if (!std::isfinite(color.component(i)))
                return fail(
                    kDamaged,
                    QStringLiteral("The colour in the typed stream has a component that is no number"));
        }
        // The end tag confirms that the components took up exactly the expected bytes. Whatever
        // follows it is not looked at.
        const auto end = readByte();
        if (!end || qint8(*end) != kTagEndOfObject)
            return fail(kDamaged,
                        QStringLiteral("The colour in the typed stream does not end where it should"));
        return color;
    }

    // Records the first reason only, so an outer step that fails as a consequence does not hide
    // the real cause. It returns an invalid colour to let decode() leave with a single statement.
    GMColor fail(int code, const QString &reason)
    {
        if (m_failure.isEmpty()) {
            m_failure = reason;
            m_code = code;
        }
        m_failed = true;
        return {};
    }

    // Asked before any access to m_data, so a stream that is cut short yields an empty result
    // instead of a read past the end.
    bool has(qsizetype count) const { return count >= 0 && m_position + count <= m_data.size(); }

    std::optional<quint8> readByte()
    {
        if (!has(1))
            return std::nullopt;
        return quint8(m_data.at(m_position++));
    }

    // Reads a fixed-size number and reverses its bytes when the stream's order differs from the
    // host's. On a little-endian host, 3F 80 00 00 from a "typedstream" file becomes 00 00 80 3F,
    // which is 1.0. Copying with memcpy avoids any demand on alignment.
    template <typename T> std::optional<T> readRaw()
    {
        if (!has(sizeof(T)))
            return std::nullopt;
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, m_data.constData() + m_position, sizeof(T));
        m_position += sizeof(T);
        const bool hostLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        if (hostLittle != m_littleEndian) {
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        }
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A byte is its own value unless it announces a wider number: 5 means 5, while -127 followed
    // by E8 03 in a little-endian stream means 1000. Callers must have ruled out the other tags
    // first, since they would come back as plain numbers.
    std::optional<qint64> integerAfterTag(qint8 tag)
    {
        if (tag == kTagInteger2) {
            const auto value = readRaw<qint16>();
            return value ? std::optional<qint64>(*value) : std::nullopt;
        }
        if (tag == kTagInteger4) {
            const auto value = readRaw<qint32>();
            return value ? std::optional<qint64>(*value) : std::nullopt;
        }
        return tag;
    }

    // These tags mark structure and are not numbers, so they give no value. The byte has been
    // consumed even then.
    std::optional<qint64> readInteger()
    {
        const auto tag = readByte();
        if (!tag)
            return std::nullopt;
        const qint8 signedTag = qint8(*tag);
        if (signedTag == kTagFloat || signedTag == kTagNew || signedTag == kTagNil ||
            signedTag == kTagEndOfObject)
            return std::nullopt;
        return integerAfterTag(signedTag);
    }

    // A type or class name: new (tag, length, bytes) or a reference to one read before.
    QByteArray readSharedString()
    {
        const auto tag = readByte();
        if (!tag)
            return {};
        const qint8 signedTag = qint8(*tag);
        if (signedTag == kTagNew) {
            // The length is checked against the limit and the remaining bytes before anything is
            // copied.
            const auto length = readInteger();
            if (!length || *length < 0 || *length > kMaximumStringLength || !has(*length))
                return {};
            const QByteArray string = m_data.mid(m_position, *length);
            m_position += *length;
            // Each new string takes the next index, and later references count on that order. With
            // "@" read first and "NSColor" second, they have indexes 0 and 1.
            m_strings.append(string);
            return string;
        }
        if (signedTag == kTagNil || signedTag == kTagFloat || signedTag == kTagEndOfObject)
            return {};
        const auto reference = integerAfterTag(signedTag);
        if (!reference)
            return {};
        // References start at -110, so the byte -110 means index 0 and -109 means index 1. An
        // index outside the table gives an empty string, which callers treat as a failure.
        const qint64 index = *reference - kFirstReference;
        if (index < 0 || index >= m_strings.size())
            return {};
        return m_strings.at(index);
    }

    // A class and its superclasses, as written after an object's tag; true when the wanted
    // class stands in the chain.
    bool readClassChainContaining(const QByteArray &wanted, int depth)
    {
        if (depth > kMaximumClassDepth) {
            fail(kDamaged, QStringLiteral("The typed stream nests classes too deeply"));
            return false;
        }
        const auto tag = readByte();
        if (!tag) {
            fail(kDamaged, QStringLiteral("The typed stream is cut short"));
            return false;
        }
        const qint8 signedTag = qint8(*tag);
        // Nil closes the chain and is no failure; the classes above it still decide by their own
        // names.
        if (signedTag == kTagNil)
            return false;
        if (signedTag != kTagNew) {
            // A class reference cannot occur before any class was read.
            fail(kDamaged, QStringLiteral("The typed stream's class chain is damaged"));
            return false;
        }
        const QByteArray name = readSharedString();
        // An integer follows each class name. Its value is not used, but it has to be present and
        // read past.
        if (name.isEmpty() || !readInteger()) {
            fail(kDamaged, QStringLiteral("The typed stream's class chain is damaged"));
            return false;
        }
        // The superclass is read before the name is compared, even when this class already
        // matches. Otherwise the position would stop in the middle of the chain and the colour
        // space would be read from the wrong bytes.
        const bool superclassMatches = readClassChainContaining(wanted, depth + 1);
        return name == wanted || superclassMatches;
    }

    // The stored type string must equal the wanted one exactly, and its length sets how many
    // values are read. Any failure gives an empty list, never a partial one, so callers need only
    // check the size.
    QList<double> readFloats(const QByteArray &types)
    {
        if (readSharedString() != types)
            return {};
        QList<double> values;
        for (char type : types) {
            const auto tag = readByte();
            if (!tag)
                return {};
            const qint8 signedTag = qint8(*tag);
            if (signedTag == kTagFloat) {
                if (type == 'd') {
                    const auto value = readRaw<double>();
                    if (!value)
                        return {};
                    values.append(*value);
                } else {
                    const auto value = readRaw<float>();
                    if (!value)
                        return {};
                    values.append(*value);
                }
                continue;
            }
            if (signedTag == kTagNew || signedTag == kTagNil || signedTag == kTagEndOfObject)
                return {};
            // A component may also be stored as an integer: the single byte 1 reads as 1.0.
            const auto integer = integerAfterTag(signedTag);
            if (!integer)
                return {};
            values.append(double(*integer));
        }
        return values;
    }

    // Only a reference, so the caller's bytes must outlive the Reader.
    const QByteArray &m_data;
    qsizetype m_position = 0;
    bool m_littleEndian = true;
    bool m_failed = false;
    int m_code = kNotAColor;
    QString m_failure;
    // Strings in the order they were first read, which is how references number them.
    QList<QByteArray> m_strings;
};

} // namespace

GMColor GMColorFromTypedStreamData(const QByteArray &data, GMError *error)
{
    return Reader(data).readColor(error);
}
