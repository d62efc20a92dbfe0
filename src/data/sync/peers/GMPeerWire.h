#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What two nearby computers say to each other over their TLS connection: frames of a 4-byte
// big-endian length, a type byte and the payload. Everything read is bounded before it is
// buffered, and a file's path arrives as single components, each checked on its own.
namespace GMPeerWire {

enum class FrameType : quint8 {
    Hello = 1,       // {"id": unique identifier, "name": display name, "pair": bool}
    Welcome = 2,     // the invitation is accepted
    Decline = 3,     // the invitation is declined; the connection ends
    PairConfirm = 4, // this side's user confirmed the code
    PairCancel = 5,  // this side's user cancelled; the connection ends
    FileList = 6,    // {"files": [{"path": [...], "size": n, "modified": ms}]}: send what I lack
    File = 7,        // one file (fileFrame)
    NewData = 8,     // new files are there: retrieve them
    FilesSent = 9,   // every file the list asked for was sent
};

// A message other than a file; a list of 10,000 files fits.
inline constexpr qint64 kMaximumMessageSize = qint64(1) * 1024 * 1024;
// A change file, a baseline or a media file; below the engine's own limit
// (GMSyncFileSystems::kMaximumFileSize), since a whole frame is held in memory.
inline constexpr qint64 kMaximumFileSize = qint64(128) * 1024 * 1024;
inline constexpr qint64 kMaximumFileHeaderSize = qint64(16) * 1024;
// The data set's layout is at most four folders deep.
inline constexpr int kMaximumPathDepth = 6;

// One path component: not empty, not "." or "..", no '/', '\\' or NUL, at most 255 bytes.
bool isSafeFileName(const QString &name);
bool isSafePath(const QStringList &components);

QByteArray frame(FrameType type, const QByteArray &payload);

struct File
{
    QStringList path;
    qint64 modified = 0; // milliseconds since the epoch, UTC
    QByteArray bytes;
};
QByteArray filePayload(const File &file);
// False with a reason for a payload that is not a file with a safe path.
bool readFile(const QByteArray &payload, File *file, QString *reason);

struct Entry
{
    QStringList path;
    qint64 size = 0;
    qint64 modified = 0;
};
QByteArray fileListPayload(const QList<Entry> &entries);
bool readFileList(const QByteArray &payload, QList<Entry> *entries, QString *reason);

// Collects frames from the bytes of a connection.
class FrameReader
{
public:
    enum class Result { NeedMore, Frame, Fault };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // A fault (a length past its type's cap, an unknown type) ends the connection: the reason
    // says why, and nothing more is read.
    Result next(FrameType *type, QByteArray *payload, QString *reason);
    qint64 buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace GMPeerWire
