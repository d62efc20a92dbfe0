#include "interchange/GMZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <limits>
#include <minizip/unzip.h>
#include <minizip/zip.h>

const QString GMZipArchiveErrorDomain = QStringLiteral("GMZipArchiveErrorDomain");

namespace {

bool failZip(GMError *error, int code, const QString &description)
{
    GMError::set(error, GMZipArchiveErrorDomain, code, description);
    return false;
}

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)) ||
        QDir::isAbsolutePath(name))
        return false;
    for (const QString &part : name.split(u'/')) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

GMZipArchiveWriter::GMZipArchiveWriter() = default;

GMZipArchiveWriter::~GMZipArchiveWriter()
{
    if (m_zip)
        zipClose(static_cast<zipFile>(m_zip), nullptr);
}

bool GMZipArchiveWriter::open(const QString &path, GMError *error)
{
    m_zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    m_path = path;
    if (!m_zip)
        return failZip(error, 2, QStringLiteral("The archive “%1” could not be created.").arg(path));
    return true;
}

bool GMZipArchiveWriter::addEntry(const QString &name, const QByteArray &bytes, GMError *error,
                                  const QDateTime &modified)
{
    if (!m_zip)
        return failZip(error, 3, QStringLiteral("The archive is not open."));
    auto *zip = static_cast<zipFile>(m_zip);
    zip_fileinfo info{};
    // Zip times are the local time of day, from 1980 on; a zero date reads as "1980-01-00".
    QDateTime when = (modified.isValid() ? modified : QDateTime::currentDateTime()).toLocalTime();
    const QDateTime earliest(QDate(1980, 1, 1), QTime(0, 0));
    if (when < earliest)
        when = earliest;
    info.tmz_date.tm_year = uInt(when.date().year());
    info.tmz_date.tm_mon = uInt(when.date().month() - 1);
    info.tmz_date.tm_mday = uInt(when.date().day());
    info.tmz_date.tm_hour = uInt(when.time().hour());
    info.tmz_date.tm_min = uInt(when.time().minute());
    info.tmz_date.tm_sec = uInt(when.time().second());
    const QByteArray encodedName = name.toUtf8();
    // Bit 11: the name is UTF-8.
    int result = zipOpenNewFileInZip4_64(zip, encodedName.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1 << 11, 1);
    if (result == ZIP_OK && !bytes.isEmpty())
        result = zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
    const int closed = zipCloseFileInZip(zip);
    if (result != ZIP_OK || closed != ZIP_OK)
        return failZip(
            error, 4,
            QStringLiteral("The entry “%1” could not be written to the archive “%2”.").arg(name, m_path));
    return true;
}

bool GMZipArchiveWriter::close(GMError *error)
{
    if (!m_zip)
        return failZip(error, 3, QStringLiteral("The archive is not open."));
    const int result = zipClose(static_cast<zipFile>(m_zip), nullptr);
    m_zip = nullptr;
    if (result != ZIP_OK)
        return failZip(error, 5, QStringLiteral("The archive “%1” could not be completed.").arg(m_path));
    return true;
}

std::optional<QList<GMZipEntry>> GMReadZipArchive(const QString &path, GMError *error,
                                                  const GMZipReadLimits &limits,
                                                  const GMCancellationFlag &cancel)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        failZip(error, 10, QStringLiteral("The file “%1” is no zip archive.").arg(path));
        return std::nullopt;
    }
    const std::unique_ptr<void, int (*)(unzFile)> closer(zip, unzClose);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > quint64(limits.maximumEntries)) {
        failZip(error, 11, QStringLiteral("The archive “%1” holds too many entries.").arg(path));
        return std::nullopt;
    }
    QList<GMZipEntry> entries;
    qint64 total = 0;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        if (cancel.isCancelled()) {
            GMError::set(error, GMUserCancelledError());
            return std::nullopt;
        }
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            failZip(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
            return std::nullopt;
        }
        const QString entryName =
            (info.flag & (1 << 11)) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        if (!isSafeEntryName(entryName)) {
            failZip(error, 13,
                    QStringLiteral("The archive “%1” holds the unsafe name “%2”.").arg(path, entryName));
            return std::nullopt;
        }
        // Symbolic links are marked in the Unix mode of the external attributes.
        if (((info.external_fa >> 16) & 0170000) == 0120000) {
            failZip(error, 14, QStringLiteral("The archive “%1” holds a link “%2”.").arg(path, entryName));
            return std::nullopt;
        }
        if (entryName.endsWith(u'/'))
            continue;
        // One entry is read in one call, which takes at most 2 GiB.
        if (info.uncompressed_size > quint64(limits.maximumTotalBytes - total) ||
            info.uncompressed_size > quint64(std::numeric_limits<int>::max())) {
            failZip(error, 15, QStringLiteral("The archive “%1” unpacks to too many bytes.").arg(path));
            return std::nullopt;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            failZip(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
            return std::nullopt;
        }
        QByteArray bytes;
        bytes.resize(qsizetype(info.uncompressed_size));
        // The declared size is what the entry may give; more is damage, not data. Read in pieces,
        // so that a cancel need not wait for a large entry to unpack.
        constexpr qsizetype kPiece = 1 << 20;
        qsizetype read = 0;
        while (read < bytes.size()) {
            if (cancel.isCancelled()) {
                unzCloseCurrentFile(zip);
                GMError::set(error, GMUserCancelledError());
                return std::nullopt;
            }
            const int piece =
                unzReadCurrentFile(zip, bytes.data() + read, unsigned(std::min(kPiece, bytes.size() - read)));
            if (piece <= 0)
                break;
            read += piece;
        }
        char extra;
        const int more = unzReadCurrentFile(zip, &extra, 1);
        const int closed = unzCloseCurrentFile(zip);
        if (read != bytes.size() || more != 0 || closed != UNZ_OK) {
            failZip(error, 12,
                    QStringLiteral("The entry “%1” of the archive “%2” is damaged.").arg(entryName, path));
            return std::nullopt;
        }
        total += bytes.size();
        const tm_unz &date = info.tmu_date;
        const QDateTime modified(QDate(int(date.tm_year), int(date.tm_mon) + 1, int(date.tm_mday)),
                                 QTime(int(date.tm_hour), int(date.tm_min), int(date.tm_sec)));
        entries.append({entryName, bytes, modified});
    }
    return entries;
}
