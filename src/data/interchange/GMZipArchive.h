#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The one way to write and read zip archives (minizip). Names are taken as given when
// writing; when reading, an entry whose name could lead out of an unpacking folder
// (absolute, "..", backslashes, NUL) stops the reading, and the number of entries and the
// unpacked bytes are capped, so a small archive cannot claim gigabytes.
class GMZipArchiveWriter
{
public:
    GMZipArchiveWriter();
    ~GMZipArchiveWriter();
    GMZipArchiveWriter(const GMZipArchiveWriter &) = delete;
    GMZipArchiveWriter &operator=(const GMZipArchiveWriter &) = delete;

    // Creates (or replaces) the archive at the path.
    bool open(const QString &path, GMError *error = nullptr);
    // One entry from bytes in memory, deflated, without a password, dated modified (now when
    // not valid); a unixMode other than 0 goes into the entry's external attributes.
    bool addEntry(const QString &name, const QByteArray &bytes, GMError *error = nullptr,
                  const QDateTime &modified = QDateTime(), quint32 unixMode = 0);
    // Writes the central directory; the archive is complete only when this succeeds.
    bool close(GMError *error = nullptr);

private:
    void *m_zip = nullptr;
    QString m_path;
};

struct GMZipEntry
{
    QString name;
    QByteArray bytes;
    // Local time, to the two seconds a zip entry keeps; invalid when the entry's date is.
    QDateTime modified;
};

struct GMZipReadLimits
{
    qsizetype maximumEntries = 100000;
    qint64 maximumTotalBytes = qint64(4) << 30;
};

// Every file entry of the archive (folders are left out), in archive order. A cancel stops
// the reading between two pieces of an entry, with GMUserCancelledError().
std::optional<QList<GMZipEntry>> GMReadZipArchive(const QString &path, GMError *error = nullptr,
                                                  const GMZipReadLimits &limits = GMZipReadLimits(),
                                                  const GMCancellationFlag &cancel = GMCancellationFlag());

// The one safe extractor: unpacks every entry below folder (which must exist; normally a fresh
// GMMakePrivateTemporaryFolder), folders made as needed, and calls unpacked with each file
// written. The whole directory is judged first: a name leading out of the folder (absolute,
// "..", backslashes), a link, more entries or bytes than the limits allow refuse the archive
// before anything is written; an entry that unpacks to more than it declared is damage.
bool GMExtractZipArchive(const QString &path, const QString &folder, GMError *error = nullptr,
                         const GMZipReadLimits &limits = GMZipReadLimits(),
                         const std::function<void(const QString &unpackedPath)> &unpacked = {},
                         const GMCancellationFlag &cancel = GMCancellationFlag());

extern const QString GMZipArchiveErrorDomain; // "GMZipArchiveErrorDomain"
