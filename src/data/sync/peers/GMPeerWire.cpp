/*
 * Turns messages and files into length-prefixed frames and reads them back, checking what a peer
 * sent before it is handed on. A frame is a four-byte big-endian length, one type byte and the
 * payload; FrameReader::next cuts such frames out of its buffer, and readFile or readFileList then
 * decode the payloads that filePayload and fileListPayload build. Both decoders pass names through
 * the same path rules, so a change to the layout or the rules must be made on the writing and the
 * reading side together.
 */
#include "sync/peers/GMPeerWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {

// Returns false in every case, so that a reader can report and leave in one statement; the reason
// may be null.
bool peerWireFail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// Appends to the path, so the caller passes an empty list and ignores its contents when the result
// is false.
bool peerWirePath(const QJsonValue &value, QStringList *path)
{
    if (!value.isArray())
        return false;
    const QJsonArray parts = value.toArray();
    for (const QJsonValue &part : parts) {
        if (!part.isString())
            return false;
        path->append(part.toString());
    }
    return GMPeerWire::isSafePath(*path);
}

} // namespace

bool GMPeerWire::isSafeFileName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and is refused.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    }
    return true;
}

bool GMPeerWire::isSafePath(const QStringList &components)
{
    if (components.isEmpty() || components.size() > kMaximumPathDepth)
        return false;
    for (const QString &component : components) {
        if (!isSafeFileName(component))
            return false;
    }
    return true;
}

QByteArray GMPeerWire::frame(FrameType type, const QByteArray &payload)
{
    QByteArray bytes(5, Qt::Uninitialized);
    // The length counts the type byte but not itself: a payload of 3 bytes gives length 4 and 8
    // bytes in all. No cap is tested here; the receiving FrameReader applies it.
    qToBigEndian(quint32(payload.size() + 1), bytes.data());
    bytes[4] = char(type);
    bytes.append(payload);
    return bytes;
}

QByteArray GMPeerWire::filePayload(const File &file)
{
    QJsonObject header;
    header.insert(QStringLiteral("path"), QJsonArray::fromStringList(file.path));
    header.insert(QStringLiteral("modified"), double(file.modified));
    header.insert(QStringLiteral("size"), double(file.bytes.size()));
    const QByteArray head = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray payload(4, Qt::Uninitialized);
    // The header's length comes first because the file's raw bytes follow the JSON without a
    // separator.
    qToBigEndian(quint32(head.size()), payload.data());
    payload.append(head);
    payload.append(file.bytes);
    return payload;
}

bool GMPeerWire::readFile(const QByteArray &payload, File *file, QString *reason)
{
    if (payload.size() < 4)
        return peerWireFail(reason, QStringLiteral("a file frame without its header"));
    // Held in 64 bits, so a large unsigned length stays large instead of turning negative and
    // slipping under the limits.
    const qint64 headSize = qFromBigEndian<quint32>(payload.constData());
    if (headSize > kMaximumFileHeaderSize || headSize > payload.size() - 4)
        return peerWireFail(reason, QStringLiteral("a file header of %1 bytes").arg(headSize));
    const QJsonDocument head = QJsonDocument::fromJson(payload.mid(4, headSize));
    if (!head.isObject())
        return peerWireFail(reason, QStringLiteral("a file header that is not an object"));
    const QJsonObject header = head.object();
    QStringList path;
    if (!peerWirePath(header.value(QStringLiteral("path")), &path))
        return peerWireFail(reason, QStringLiteral("a file name that is not a single path component"));
    // Everything after the header is content: 64 bytes with a 50-byte header leave 10, and the
    // header must say 10. A missing size reads as -1 and matches nothing, not even an empty file.
    const qint64 size = payload.size() - 4 - headSize;
    if (size > kMaximumFileSize || qint64(header.value(QStringLiteral("size")).toDouble(-1)) != size)
        return peerWireFail(reason, QStringLiteral("a file of a wrong or too large size"));
    // The result is filled in only after every check has passed.
    file->path = path;
    file->modified = qint64(header.value(QStringLiteral("modified")).toDouble());
    file->bytes = payload.mid(4 + headSize);
    return true;
}

QByteArray GMPeerWire::fileListPayload(const QList<Entry> &entries)
{
    QJsonArray files;
    for (const Entry &entry : entries) {
        QJsonObject item;
        item.insert(QStringLiteral("path"), QJsonArray::fromStringList(entry.path));
        item.insert(QStringLiteral("size"), double(entry.size));
        item.insert(QStringLiteral("modified"), double(entry.modified));
        files.append(item);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact);
}

bool GMPeerWire::readFileList(const QByteArray &payload, QList<Entry> *entries, QString *reason)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject() || !document.object().value(QStringLiteral("files")).isArray())
        return peerWireFail(reason, QStringLiteral("a file list that is not a list"));
    for (const QJsonValue &value : document.object().value(QStringLiteral("files")).toArray()) {
        const QJsonObject item = value.toObject();
        Entry entry;
        // A value that is not an object becomes an empty one and fails here for want of a path.
        // Entries appended before the bad one stay in the list, so the caller must discard it on
        // false.
        if (!peerWirePath(item.value(QStringLiteral("path")), &entry.path))
            return peerWireFail(reason, QStringLiteral("a listed name that is not a single path component"));
        entry.size = qint64(item.value(QStringLiteral("size")).toDouble());
        entry.modified = qint64(item.value(QStringLiteral("modified")).toDouble());
        entries->append(entry);
    }
    return true;
}

GMPeerWire::FrameReader::Result GMPeerWire::FrameReader::next(FrameType *type, QByteArray *payload,
                                                              QString *reason)
{
    // After a fault the next frame's start is unknown, so the reader stays failed and gives no
    // further reason.
    if (m_failed)
        return Result::Fault;
    if (m_buffer.size() < 5)
        return Result::NeedMore;
    const qint64 length = qFromBigEndian<quint32>(m_buffer.constData());
    const auto kind = FrameType(quint8(m_buffer.at(4)));
    if (kind < FrameType::Hello || kind > FrameType::FilesSent) {
        m_failed = true;
        peerWireFail(reason, QStringLiteral("a frame of unknown type %1").arg(int(kind)));
        return Result::Fault;
    }
    // Judged by its announced length, before any of it is kept.
    const qint64 cap =
        kind == FrameType::File ? kMaximumFileSize + 4 + kMaximumFileHeaderSize : kMaximumMessageSize;
    // A length of 0 must stop here, since mid would take the resulting -1 as "up to the end". The
    // larger cap for files follows the layout of filePayload.
    if (length < 1 || length - 1 > cap) {
        m_failed = true;
        peerWireFail(reason, QStringLiteral("a frame of %1 bytes").arg(length));
        return Result::Fault;
    }
    if (m_buffer.size() < 4 + length)
        return Result::NeedMore;
    *type = kind;
    *payload = m_buffer.mid(5, length - 1);
    // Bytes of a following frame stay buffered, so the caller can call again until NeedMore.
    m_buffer.remove(0, 4 + length);
    return Result::Frame;
}
