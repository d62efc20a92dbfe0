#include "interchange/GMZipArchive.h"

#include <QDir>
#include <QFile>
#include <limits>
#include <minizip/unzip.h>
#include <minizip/zip.h>

const QString GMZipArchiveErrorDomain = QStringLiteral("GMZipArchiveErrorDomain");

namespace {

bool fail(GMError *error, int code, const QString &description)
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
        return fail(error, 2, QStringLiteral("The archive “%1” could not be created.").arg(path));
    return true;
}

bool GMZipArchiveWriter::addEntry(const QString &name, const QByteArray &bytes, GMError *error)
{
    if (!m_zip)
        return fail(error, 3, QStringLiteral("The archive is not open."));
    auto *zip = static_cast<zipFile>(m_zip);
    zip_fileinfo info{};
    const QByteArray encodedName = name.toUtf8();
    // Bit 11: the name is UTF-8.
    int result = zipOpenNewFileInZip4_64(zip, encodedName.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1 << 11, 1);
    if (result == ZIP_OK && !bytes.isEmpty())
        result = zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
    const int closed = zipCloseFileInZip(zip);
    if (result != ZIP_OK || closed != ZIP_OK)
        return fail(
            error, 4,
            QStringLiteral("The entry “%1” could not be written to the archive “%2”.").arg(name, m_path));
    return true;
}

bool GMZipArchiveWriter::close(GMError *error)
{
    if (!m_zip)
        return fail(error, 3, QStringLiteral("The archive is not open."));
    const int result = zipClose(static_cast<zipFile>(m_zip), nullptr);
    m_zip = nullptr;
    if (result != ZIP_OK)
        return fail(error, 5, QStringLiteral("The archive “%1” could not be completed.").arg(m_path));
    return true;
}

std::optional<QList<GMZipEntry>> GMReadZipArchive(const QString &path, GMError *error,
                                                  const GMZipReadLimits &limits)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        fail(error, 10, QStringLiteral("The file “%1” is no zip archive.").arg(path));
        return std::nullopt;
    }
    const std::unique_ptr<void, int (*)(unzFile)> closer(zip, unzClose);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > quint64(limits.maximumEntries)) {
        fail(error, 11, QStringLiteral("The archive “%1” holds too many entries.").arg(path));
        return std::nullopt;
    }
    QList<GMZipEntry> entries;
    qint64 total = 0;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            fail(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
            return std::nullopt;
        }
        const QString entryName =
            (info.flag & (1 << 11)) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        if (!isSafeEntryName(entryName)) {
            fail(error, 13,
                 QStringLiteral("The archive “%1” holds the unsafe name “%2”.").arg(path, entryName));
            return std::nullopt;
        }
        // Symbolic links are marked in the Unix mode of the external attributes.
        if (((info.external_fa >> 16) & 0170000) == 0120000) {
            fail(error, 14, QStringLiteral("The archive “%1” holds a link “%2”.").arg(path, entryName));
            return std::nullopt;
        }
        if (entryName.endsWith(u'/'))
            continue;
        // One entry is read in one call, which takes at most 2 GiB.
        if (info.uncompressed_size > quint64(limits.maximumTotalBytes - total) ||
            info.uncompressed_size > quint64(std::numeric_limits<int>::max())) {
            fail(error, 15, QStringLiteral("The archive “%1” unpacks to too many bytes.").arg(path));
            return std::nullopt;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            fail(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
            return std::nullopt;
        }
        QByteArray bytes;
        bytes.resize(qsizetype(info.uncompressed_size));
        // The declared size is what the entry may give; more is damage, not data.
        const int read = bytes.isEmpty() ? 0 : unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size()));
        char extra;
        const int more = unzReadCurrentFile(zip, &extra, 1);
        const int closed = unzCloseCurrentFile(zip);
        if (read != bytes.size() || more != 0 || closed != UNZ_OK) {
            fail(error, 12,
                 QStringLiteral("The entry “%1” of the archive “%2” is damaged.").arg(entryName, path));
            return std::nullopt;
        }
        total += bytes.size();
        entries.append({entryName, bytes});
    }
    return entries;
}
