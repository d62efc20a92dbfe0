#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstring>

// Appends at the end in place while the array has room of its own: QByteArray's append is an
// out-of-line general insert (a position, bytes that may lie inside it), and the companion's
// writers append a comma, a quote or a field a few bytes at a time. The bytes must not lie
// inside out.
inline void GMAppendInPlace(QByteArray &out, QByteArrayView bytes)
{
    QByteArray::DataPointer &d = out.data_ptr();
    if (!d.needsDetach() && d.freeSpaceAtEnd() >= bytes.size()) {
        if (bytes.isEmpty())
            return;
        std::memcpy(d.data() + d.size, bytes.data(), size_t(bytes.size()));
        d.size += bytes.size();
        d.data()[d.size] = '\0';
        return;
    }
    out.append(bytes);
}

inline void GMAppendInPlace(QByteArray &out, char c)
{
    GMAppendInPlace(out, QByteArrayView(&c, 1));
}
