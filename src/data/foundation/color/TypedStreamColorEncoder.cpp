/*
 * Writes a colour as the little-endian typed stream that the decoder in this folder accepts, in
 * the exact order in which it reads. GMTypedStreamDataFromColor drives a TypedStreamWriter that
 * only appends, so the sequence of calls is the format itself. Tags, space numbers and type
 * strings must stay in step with the decoder.
 */
#include "foundation/color/TypedStreamColorEncoder.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr char kWriteTagInteger2 = char(-127);
constexpr char kWriteTagFloat = char(-125);
constexpr char kWriteTagNew = char(-124);
constexpr char kWriteTagNil = char(-123);
constexpr char kWriteTagEndOfObject = char(-122);

class TypedStreamWriter
{
public:
    // Only small values (lengths, versions, colour spaces) and the system version are written.
    void integer(int value)
    {
        // Values below -110 would collide with the tags, so they take the longer form, as do those
        // above 127. 1000 becomes the tag -127 followed by E8 03. A value must fit into 16 bits.
        if (value >= -110 && value <= 127) {
            m_data.append(char(value));
            return;
        }
        m_data.append(kWriteTagInteger2);
        const qint16 little = qToLittleEndian(qint16(value));
        m_data.append(reinterpret_cast<const char *>(&little), sizeof(little));
    }

    // Every name is written once per stream here, so a new string each time.
    void sharedString(const QByteArray &string)
    {
        m_data.append(kWriteTagNew);
        integer(int(string.size()));
        m_data.append(string);
    }

    void floatValue(float value)
    {
        m_data.append(kWriteTagFloat);
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // The bytes are swapped on the integer copy, so no float with a reversed bit pattern ever
        // exists.
        const quint32 little = qToLittleEndian(bits);
        m_data.append(reinterpret_cast<const char *>(&little), sizeof(little));
    }

    void byte(char value) { m_data.append(value); }
    void raw(const QByteArray &bytes) { m_data.append(bytes); }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};

// The numbers mirror the decoder's switch; 0 stands for a colour that cannot be written.
int spaceNumber(GMColor::Space space)
{
    switch (space) {
    case GMColor::CalibratedRGB:
        return 1;
    case GMColor::DeviceRGB:
        return 2;
    case GMColor::CalibratedWhite:
        return 3;
    case GMColor::DeviceWhite:
        return 4;
    case GMColor::Invalid:
        break;
    }
    return 0;
}

} // namespace

QByteArray GMTypedStreamDataFromColor(const GMColor &color)
{
    const int space = spaceNumber(color.space());
    if (space == 0)
        return {};
    TypedStreamWriter writer;
    writer.integer(4);
    writer.integer(11);
    writer.raw(QByteArrayLiteral("streamtyped"));
    writer.integer(1000);
    writer.sharedString(QByteArrayLiteral("@"));
    writer.byte(kWriteTagNew);
    // The class comes before its superclass, each with version 0, and the nil after the loop ends
    // the chain.
    for (const char *name : {"NSColor", "NSObject"}) {
        writer.byte(kWriteTagNew);
        writer.sharedString(QByteArray(name));
        writer.integer(0);
    }
    writer.byte(kWriteTagNil);
    writer.sharedString(QByteArrayLiteral("c"));
    writer.integer(space);
    const int count = color.numberOfComponents();
    // Gives "ffff" for RGB and "ff" for white, which the decoder compares literally.
    writer.sharedString(QByteArray(count, 'f'));
    for (int i = 0; i < count; ++i)
        writer.floatValue(float(color.component(i)));
    writer.byte(kWriteTagEndOfObject);
    return writer.data();
}
