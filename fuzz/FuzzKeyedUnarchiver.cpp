// Keyed archives come from packages, settings and pasteboards: any bytes must give a
// value or an error, never a crash, a hang or unbounded memory.
#include "archive/GMKeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>

namespace {

// Reads every kind of value the records read, so that their paths are reached too.
QVariant decodeRecord(GMKeyedUnarchiver &coder)
{
    QVariantList values;
    values.append(coder.decodeString(QStringLiteral("Title")));
    values.append(coder.decodeInt32(QStringLiteral("Number")));
    values.append(coder.decodeInt64(QStringLiteral("Count")));
    values.append(coder.decodeFloat(QStringLiteral("Difficulty")));
    values.append(coder.decodeDouble(QStringLiteral("Time")));
    values.append(coder.decodeBool(QStringLiteral("opened")));
    values.append(coder.decodeBytes(QStringLiteral("Bytes")));
    values.append(coder.decodeObject(QStringLiteral("Children")));
    values.append(coder.decodeArrayOfObjects(QStringLiteral("NS.objects")));
    values.append(coder.decodeObject());
    values.append(coder.decodeInt32());
    values.append(coder.decodeBool());
    values.append(coder.containsValue(QStringLiteral("Parent")));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        GMKeyedUnarchiver::registerClass(QStringLiteral("FuzzRecord"), decodeRecord);
        return true;
    }();
    (void)registered;

    GMKeyedArchiveLimits limits;
    limits.maximumDataSize = 1024 * 1024;
    GMKeyedUnarchiver unarchiver(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), limits);
    const QVariant root = unarchiver.decodeObject(QStringLiteral("root"));
    if (!unarchiver.hasFailed())
        (void)root.toString();
    unarchiver.finishDecoding();
    return 0;
}
