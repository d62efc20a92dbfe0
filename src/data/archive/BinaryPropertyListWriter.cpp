/*
 * Turns a libplist tree into the bytes of a binary property list. add() walks the tree and gives
 * each node an index in m_objects, with equal scalars sharing one; containers hold the indexes of
 * their members. write() can lay out the file only after that walk, because the width of a
 * reference depends on the number of objects. The header is followed by the objects, the table of
 * their offsets and a trailer of 32 bytes that tells a reader where to begin.
 */
#include "archive/BinaryPropertyListWriter.h"

#include <QHash>
#include <QString>
#include <QtEndian>
#include <cstdlib>
#include <vector>

namespace {

// Serves one write() only, since the object table is not cleared between calls.
class Writer
{
public:
    QByteArray write(plist_t root)
    {
        const quint64 top = add(root);
        // The largest index decides the width: 256 objects end at index 255 and need one byte, 257
        // need two.
        m_referenceSize = byteCount(m_objects.size() - 1);

        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        for (const Object &object : m_objects) {
            // Offsets count from the start of the file, so the first object, after the 8 header
            // bytes, is at 8.
            offsets.push_back(quint64(out.size()));
            out += object.bytes;
            for (const quint64 reference : object.references)
                appendSized(out, reference, m_referenceSize);
        }
        const quint64 tableOffset = quint64(out.size());
        // The table lies behind the objects, so its own offset is larger than any offset in it and
        // a width that fits it fits them all.
        const int offsetSize = byteCount(tableOffset);
        for (const quint64 offset : offsets)
            appendSized(out, offset, offsetSize);

        QByteArray trailer(32, '\0');
        trailer[6] = char(offsetSize);
        trailer[7] = char(m_referenceSize);
        qToBigEndian(quint64(m_objects.size()), trailer.data() + 8);
        qToBigEndian(top, trailer.data() + 16);
        qToBigEndian(tableOffset, trailer.data() + 24);
        return out + trailer;
    }

private:
    // References stay apart from the bytes because their width is not known until the whole tree
    // has been numbered.
    struct Object
    {
        QByteArray bytes;
        std::vector<quint64> references;
    };

    std::vector<Object> m_objects;
    // Maps the encoded bytes of a scalar to its index. The leading type byte is part of the key,
    // so the integer 1 and the real 1.0 stay separate objects.
    QHash<QByteArray, quint64> m_scalars;
    int m_referenceSize = 1;

    static int byteCount(quint64 value)
    {
        if (value < 0x100)
            return 1;
        if (value < 0x10000)
            return 2;
        if (value < 0x100000000ULL)
            return 4;
        return 8;
    }

    static void appendSized(QByteArray &out, quint64 value, int size)
    {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xff);
    }

    static QByteArray integer(qint64 value)
    {
        QByteArray bytes;
        // Negative numbers take all eight bytes, as the format's readers expect.
        const int size = value < 0 ? 8 : byteCount(quint64(value));
        // The low bits hold the size as a power of two: 300 needs two bytes, so the power is 1 and
        // the result is 11 01 2C in hexadecimal.
        const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        bytes += char(0x10 | power);
        appendSized(bytes, quint64(value), size);
        return bytes;
    }

    static QByteArray marker(quint8 kind, quint64 count)
    {
        // A count up to 14 fits in the low four bits. From 15 on these bits are all set and the
        // count follows as an integer object: a string of 200 characters starts with 5F 10 C8.
        if (count < 15)
            return QByteArray(1, char(kind | quint8(count)));
        return QByteArray(1, char(kind | 0x0f)) + integer(qint64(count));
    }

    quint64 addScalar(const QByteArray &bytes)
    {
        if (const auto it = m_scalars.constFind(bytes); it != m_scalars.cend())
            return it.value();
        m_objects.push_back({bytes, {}});
        m_scalars.insert(bytes, m_objects.size() - 1);
        return m_objects.size() - 1;
    }

    quint64 addString(const char *text, quint64 length)
    {
        bool ascii = true;
        for (quint64 i = 0; i < length && ascii; ++i)
            ascii = quint8(text[i]) < 0x80;
        if (ascii)
            return addScalar(marker(0x50, length) + QByteArray(text, qsizetype(length)));
        // The count is in UTF-16 units, not UTF-8 bytes: "é" has two bytes in UTF-8 but is written
        // as 61 00 E9. A character outside the basic plane counts as two.
        const QString string = QString::fromUtf8(text, qsizetype(length));
        QByteArray bytes = marker(0x60, quint64(string.size()));
        for (const QChar c : string) {
            bytes += char(c.unicode() >> 8);
            bytes += char(c.unicode() & 0xff);
        }
        return addScalar(bytes);
    }

    // Containers are numbered before their members, so that the root is object 0.
    quint64 add(plist_t node)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return addScalar(QByteArray(1, value ? char(0x09) : char(0x08)));
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return addScalar(integer(qint64(value)));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            QByteArray bytes(9, '\0');
            bytes[0] = char(0x23);
            qToBigEndian(value, bytes.data() + 1);
            return addScalar(bytes);
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            QByteArray bytes(9, '\0');
            bytes[0] = char(0x33);
            qToBigEndian(double(seconds) + double(microseconds) / 1e6, bytes.data() + 1);
            return addScalar(bytes);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *data = plist_get_data_ptr(node, &length);
            return addScalar(marker(0x40, length) + QByteArray(data, qsizetype(length)));
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            return addString(text ? text : "", text ? length : 0);
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            const int size = byteCount(value);
            // The low bits hold the byte count less one, not a power as for integers: UID 300
            // becomes 81 01 2C.
            QByteArray bytes(1, char(0x80 | (size - 1)));
            appendSized(bytes, value, size);
            return addScalar(bytes);
        }
        case PLIST_ARRAY: {
            const quint64 index = m_objects.size();
            // The entry is added before the members to reserve its index; the references are
            // filled in once the members are numbered.
            m_objects.push_back({marker(0xA0, plist_array_get_size(node)), {}});
            std::vector<quint64> members;
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            plist_t item = nullptr;
            for (plist_array_next_item(node, it, &item); item; plist_array_next_item(node, it, &item))
                members.push_back(add(item));
            free(it);
            // Looked up again by index, because the recursive calls can grow m_objects and a
            // reference taken earlier would then dangle.
            m_objects[index].references = std::move(members);
            return index;
        }
        case PLIST_DICT: {
            const quint64 index = m_objects.size();
            // The marker counts pairs, while the object carries two references for each pair.
            m_objects.push_back({marker(0xD0, plist_dict_get_size(node)), {}});
            std::vector<quint64> keys;
            std::vector<quint64> values;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            char *key = nullptr;
            plist_t value = nullptr;
            for (plist_dict_next_item(node, it, &key, &value); key;
                 plist_dict_next_item(node, it, &key, &value)) {
                keys.push_back(addString(key, qstrlen(key)));
                values.push_back(add(value));
                // libplist hands out a copy of the key, which the caller has to free; addString()
                // has taken its own copy by now.
                free(key);
                key = nullptr;
            }
            free(it);
            // The format wants the key references together, then the values in the same order: two
            // pairs give k1, k2, v1, v2.
            keys.insert(keys.end(), values.begin(), values.end());
            m_objects[index].references = std::move(keys);
            return index;
        }
        default:
            // Other node types become the single null byte, so the parent's reference still has an
            // object to point to.
            return addScalar(QByteArray(1, char(0x00)));
        }
    }
};

} // namespace

QByteArray GMBinaryPropertyListData(plist_t root)
{
    return Writer().write(root);
}
