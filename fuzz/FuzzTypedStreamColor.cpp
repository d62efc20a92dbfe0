// Stored "ColorData" comes from older settings and packages: any bytes must give a colour
// or an error, never a crash.
#include "foundation/color/TypedStreamColorDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GMError error;
    const GMColor color = GMColorFromTypedStreamData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (color.isValid() == error.isValid())
        __builtin_trap(); // exactly one of a colour and an error
    return 0;
}
