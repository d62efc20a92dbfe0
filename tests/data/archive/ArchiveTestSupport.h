/*
 * Makes and reads property lists for archive tests. BinaryPlistWriter encodes each object itself,
 * collects the pieces and lets build() join them with the offset table and trailer.
 * KeyedArchiveBuilder collects libplist nodes instead and wraps them as a keyed archive. In both,
 * adding an object returns its index, which other objects use to refer to it, so the order of
 * adding fixes the numbers. ParsedPlist goes the other way and holds a parsed tree for as long as
 * it lives.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <plist/plist.h>
#include <vector>

// Builds binary property lists byte by byte from the format's documentation (header
// "bplist00", objects, offset table, trailer), independent of any plist library, so
// that the reader is tested against the platform's own layout.
class BinaryPlistWriter
{
public:
    // Each add* answers the object's number, which other objects use as reference.
    int addRaw(const QByteArray &encoded)
    {
        // The bytes are taken as they are, marker included, so a test can also put in an object
        // that no other method here would write.
        m_objects.append(encoded);
        return int(m_objects.size() - 1);
    }
    int addString(const QString &text)
    {
        // A single character from 0x80 up turns the whole string into UTF-16.
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return addRaw(marker(0x50, text.size()) + text.toLatin1());
        // High byte first. The marker counts UTF-16 units, not bytes: "é" becomes 61 00 E9.
        QByteArray utf16;
        for (const QChar c : text) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xff);
        }
        return addRaw(marker(0x60, text.size()) + utf16);
    }
    int addInteger(qint64 value) { return addRaw(integer(value)); }
    int addReal(double value)
    {
        // One marker byte and the eight bytes of the double, big-endian.
        QByteArray bytes(9, '\0');
        bytes[0] = char(0x23);
        qToBigEndian(value, bytes.data() + 1);
        return addRaw(bytes);
    }
    int addBool(bool value) { return addRaw(QByteArray(1, value ? char(0x09) : char(0x08))); }
    int addData(const QByteArray &bytes) { return addRaw(marker(0x40, bytes.size()) + bytes); }
    int addUID(quint8 uid) { return addRaw(bytes({0x80, uid})); }
    // The members are numbers returned by the add methods; the array stores references, not the
    // objects themselves.
    int addArray(const QList<int> &members)
    {
        QByteArray bytes = marker(0xA0, members.size());
        for (const int member : members)
            bytes += reference(member);
        return addRaw(bytes);
    }
    int addDictionary(const QList<std::pair<int, int>> &entries)
    {
        // All keys come first, then all values in the same order: the pairs (0, 1) and (2, 3) give
        // D2, then the references 0, 2, 1, 3.
        QByteArray bytes = marker(0xD0, entries.size());
        for (const auto &entry : entries)
            bytes += reference(entry.first);
        for (const auto &entry : entries)
            bytes += reference(entry.second);
        return addRaw(bytes);
    }

    QByteArray build(int topObject) const
    {
        QByteArray out("bplist00");
        QList<quint32> offsets;
        for (const QByteArray &object : m_objects) {
            // Counted from the start of the output, so the first object is at 8, right behind the
            // header.
            offsets.append(quint32(out.size()));
            out += object;
        }
        const quint64 tableOffset = quint64(out.size());
        for (const quint32 offset : offsets) {
            // The width must agree with the offset size in the trailer.
            char bytes[4];
            qToBigEndian(offset, bytes);
            out += QByteArray(bytes, 4);
        }
        // Six zero bytes, the two sizes, then three 64-bit numbers: object count, top object and
        // table position. Readers start from these last 32 bytes.
        QByteArray trailer(32, '\0');
        trailer[6] = 4; // offset size
        trailer[7] = 2; // reference size
        qToBigEndian(quint64(m_objects.size()), trailer.data() + 8);
        qToBigEndian(quint64(topObject), trailer.data() + 16);
        qToBigEndian(tableOffset, trailer.data() + 24);
        return out + trailer;
    }

private:
    QList<QByteArray> m_objects;

    static QByteArray bytes(std::initializer_list<quint8> values)
    {
        QByteArray result;
        for (const quint8 value : values)
            result += char(value);
        return result;
    }

    static QByteArray integer(qint64 value)
    {
        // The shortest of three forms is taken: 200 is 10 C8 and 300 is 11 01 2C. Negative numbers
        // and those from 65536 up take eight bytes, the form that carries a sign.
        if (value >= 0 && value < 0x100)
            return bytes({0x10, quint8(value)});
        if (value >= 0 && value < 0x10000) {
            QByteArray bytes(3, '\0');
            bytes[0] = char(0x11);
            qToBigEndian(quint16(value), bytes.data() + 1);
            return bytes;
        }
        QByteArray bytes(9, '\0');
        bytes[0] = char(0x13);
        qToBigEndian(value, bytes.data() + 1);
        return bytes;
    }
    static QByteArray marker(quint8 kind, qsizetype count)
    {
        // Counts up to 14 fit into the marker's low half. From 15 on that half is F and the count
        // follows as an integer: 20 ASCII characters begin with 5F 10 14.
        if (count < 15)
            return QByteArray(1, char(kind | quint8(count)));
        return QByteArray(1, char(kind | 0x0f)) + integer(count);
    }
    static QByteArray reference(int object)
    {
        // Two bytes, as the trailer says, which limits object numbers to 65535.
        char bytes[2];
        qToBigEndian(quint16(object), bytes);
        return QByteArray(bytes, 2);
    }
};

// Builds keyed archives object by object through libplist, for archives that no
// well-behaved writer makes.
class KeyedArchiveBuilder
{
public:
    // Index 0 is kept for "$null", which a reference to nothing points at, so the first object
    // added gets 1.
    KeyedArchiveBuilder() { m_objects.push_back(plist_new_string("$null")); }
    ~KeyedArchiveBuilder()
    {
        for (plist_t object : m_objects)
            plist_free(object);
        if (m_top)
            plist_free(m_top);
    }

    // The builder takes the node over and frees it in its destructor; the caller must not free it.
    quint64 add(plist_t object)
    {
        m_objects.push_back(object);
        return m_objects.size() - 1;
    }
    quint64 addString(const char *text) { return add(plist_new_string(text)); }
    // The chain runs from the class itself to its root class and must not be empty, since its
    // first name becomes "$classname".
    quint64 addClass(const QStringList &chain)
    {
        plist_t description = plist_new_dict();
        plist_dict_set_item(description, "$classname", plist_new_string(chain.first().toUtf8().constData()));
        plist_t classes = plist_new_array();
        for (const QString &name : chain)
            plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
        plist_dict_set_item(description, "$classes", classes);
        return add(description);
    }
    // An object of the class with the given keyed values (the builder takes them).
    quint64 addObject(quint64 classUID, const QList<std::pair<const char *, plist_t>> &values)
    {
        // The values pass into the dictionary, so a node can be given to one object only.
        plist_t dictionary = plist_new_dict();
        plist_dict_set_item(dictionary, "$class", plist_new_uid(classUID));
        for (const auto &value : values)
            plist_dict_set_item(dictionary, value.first, value.second);
        return add(dictionary);
    }
    // Gives an array of UIDs to use as a value in addObject(); until it is passed on, it belongs
    // to the caller.
    static plist_t references(const QList<quint64> &uids)
    {
        plist_t array = plist_new_array();
        for (const quint64 uid : uids)
            plist_array_append_item(array, plist_new_uid(uid));
        return array;
    }
    // Reserves a slot whose object is set later, for objects that refer to later ones.
    quint64 reserve() { return add(plist_new_bool(0)); }
    // Swaps the placeholder from reserve() for the real object under the same UID. For a cycle:
    // reserve one, add the other with that UID, then set the first.
    void set(quint64 uid, plist_t object)
    {
        plist_free(m_objects[uid]);
        m_objects[uid] = object;
    }

    // The whole archive with "root" pointing at the object; the parts can be spoilt.
    QByteArray build(quint64 rootUID, const char *archiver = "NSKeyedArchiver", quint64 version = 100000)
    {
        plist_t root = plist_new_dict();
        // A null archiver leaves the key out altogether.
        if (archiver)
            plist_dict_set_item(root, "$archiver", plist_new_string(archiver));
        plist_dict_set_item(root, "$version", plist_new_uint(version));
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(rootUID));
        plist_dict_set_item(root, "$top", top);
        plist_t objects = plist_new_array();
        // Copies go into the archive, because freeing the root frees its children too; the builder
        // keeps its own nodes and can build again.
        for (plist_t object : m_objects)
            plist_array_append_item(objects, plist_copy(object));
        plist_dict_set_item(root, "$objects", objects);
        char *bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        // Copied before libplist's buffer is released on the next line.
        QByteArray data(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        plist_free(root);
        return data;
    }

private:
    std::vector<plist_t> m_objects;
    plist_t m_top = nullptr;
};

// A property list parsed by libplist, freed with its owner.
struct ParsedPlist
{
    // Stays null when the data cannot be parsed, so tests check it before use.
    plist_t root = nullptr;
    explicit ParsedPlist(const QByteArray &data)
    {
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    }
    ~ParsedPlist()
    {
        if (root)
            plist_free(root);
    }
    // A copy would free the same tree a second time.
    ParsedPlist(const ParsedPlist &) = delete;
    ParsedPlist &operator=(const ParsedPlist &) = delete;
};
