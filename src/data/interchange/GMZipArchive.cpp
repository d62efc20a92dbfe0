/*
 * Writes zip archives from memory and reads them back, either whole into memory or unpacked into a
 * folder. The writer holds one minizip handle from open() through any number of addEntry() calls
 * to close(). Both reading functions walk the archive's directory with the same tests on names,
 * links and sizes, but GMReadZipArchive() tests and reads entry by entry, while
 * GMExtractZipArchive() tests the whole directory first and unpacks in a second walk. Failures are
 * reported through failZip() with a code for each kind, and a cancel with its own error.
 */
#include "interchange/GMZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <minizip/unzip.h>
#include <minizip/zip.h>

const QString GMZipArchiveErrorDomain = QStringLiteral("GMZipArchiveErrorDomain");

namespace {

// Returns false so that a bool function can report and leave in one statement. GMReadZipArchive()
// ignores the result and returns nullopt itself.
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
    // Only a whole part equal to ".." is refused: "a..b/c" passes, while "a/../b" is refused even
    // though it would stay inside the folder. The empty part after the final slash of a folder
    // entry passes.
    for (const QString &part : name.split(u'/')) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

GMZipArchiveWriter::GMZipArchiveWriter() = default;

// Closes a handle that close() was not called for, so that it does not leak. The result is lost
// here, so only close() tells whether the archive was completed.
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
                                  const QDateTime &modified, quint32 unixMode)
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
    // minizip counts months from 0, so January is stored as 0; the reading side adds the 1 again.
    info.tmz_date.tm_mon = uInt(when.date().month() - 1);
    info.tmz_date.tm_mday = uInt(when.date().day());
    info.tmz_date.tm_hour = uInt(when.time().hour());
    info.tmz_date.tm_min = uInt(when.time().minute());
    info.tmz_date.tm_sec = uInt(when.time().second());
    // The Unix mode belongs in the upper 16 bits of the external attributes, where the link tests
    // below look for it. The version value 3 << 8 passed with the entry marks it as made on Unix,
    // so that other programs read those bits as a mode; without a mode both stay 0.
    info.external_fa = uLong(unixMode) << 16;
    const QByteArray encodedName = name.toUtf8();
    // Bit 11: the name is UTF-8.
    int result = zipOpenNewFileInZip4_64(zip, encodedName.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, unixMode ? 3 << 8 : 0, 1 << 11, 1);
    // An entry without bytes skips the write but is still opened and closed, so it appears in the
    // archive with size 0.
    if (result == ZIP_OK && !bytes.isEmpty())
        result = zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
    // The entry is closed even after a failed write, since minizip keeps it open otherwise.
    // Closing flushes the last compressed data, so its result counts as much as that of the write.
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
    // The handle is gone after zipClose() even when that fails. Clearing it first keeps the
    // destructor from closing it a second time, and makes a later addEntry() or close() fail with
    // code 3.
    m_zip = nullptr;
    if (result != ZIP_OK)
        return failZip(error, 5, QStringLiteral("The archive “%1” could not be completed.").arg(m_path));
    return true;
}

// Gives all file entries or nothing: a single bad entry, an exceeded limit or a cancel drops what
// was read so far and returns nullopt. An archive holding only folders gives an empty list, which
// is not an error. All contents are in memory at once, bounded by maximumTotalBytes.
std::optional<QList<GMZipEntry>> GMReadZipArchive(const QString &path, GMError *error,
                                                  const GMZipReadLimits &limits,
                                                  const GMCancellationFlag &cancel)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) {
        failZip(error, 10, QStringLiteral("The file “%1” is no zip archive.").arg(path));
        return std::nullopt;
    }
    // Closes the archive on every way out of the function, so the returns below need not do it.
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
        // Without the UTF-8 flag the name's encoding is unknown. Latin-1 gives a character for
        // every byte, so the decoding itself cannot fail.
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
        // Folder entries are skipped only after the name and link tests, so a folder with a
        // refused name still stops the reading.
        if (entryName.endsWith(u'/'))
            continue;
        // One entry is read in one call, which takes at most 2 GiB.
        if (info.uncompressed_size > quint64(limits.maximumTotalBytes - total) ||
            info.uncompressed_size > quint64(std::numeric_limits<int>::max())) {
            // The size was compared with what is left of the limit, not added to the total first,
            // so no sum can overflow. With a limit of 4 GiB and 3 GiB already read, an entry of
            // 1.5 GiB ends here.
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
            // Both an error and an early end leave the loop. read is then short of the declared
            // size, which the test after the loop reports as damage.
            if (piece <= 0)
                break;
            read += piece;
        }
        // One more read must give 0, which shows that the entry ends where it declared. It matters
        // for an empty entry too, as the loop above does not run for it. minizip compares the
        // checksum when the entry is closed after its last byte, so the result of the close is
        // tested as well.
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

// Walks the directory twice: the first pass fills planned and writes nothing, the second unpacks
// and matches each entry to its plan by position. A failure or cancel in the second pass leaves
// the files already unpacked in the folder, so after false the caller must not take its contents
// as complete.
bool GMExtractZipArchive(const QString &path, const QString &folder, GMError *error,
                         const GMZipReadLimits &limits,
                         const std::function<void(const QString &unpackedPath)> &unpacked,
                         const GMCancellationFlag &cancel)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return failZip(error, 10, QStringLiteral("The file “%1” is no zip archive.").arg(path));
    const std::unique_ptr<void, int (*)(unzFile)> closer(zip, unzClose);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > quint64(limits.maximumEntries))
        return failZip(error, 11, QStringLiteral("The archive “%1” holds too many entries.").arg(path));
    // The canonical path has its links resolved and is empty when the folder does not exist, so a
    // missing folder ends with code 16 instead of being made.
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return failZip(error, 16, QStringLiteral("The folder “%1” to unpack into is missing.").arg(folder));

    // The whole directory is judged before the first byte is written, so a refused archive
    // leaves nothing behind; the sizes it declares are then held to while unpacking.
    struct PlannedEntry
    {
        QString name;
        quint64 size = 0;
    };
    QList<PlannedEntry> planned;
    quint64 declared = 0;
    qsizetype seen = 0;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        // The number tested above is what the archive states about itself; counting the entries as
        // they are walked holds the limit against the directory's real length.
        if (++seen > limits.maximumEntries)
            return failZip(error, 11, QStringLiteral("The archive “%1” holds too many entries.").arg(path));
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return failZip(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
        const QString entryName =
            (info.flag & (1 << 11)) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        if (!isSafeEntryName(entryName))
            return failZip(
                error, 13,
                QStringLiteral("The archive “%1” holds the unsafe name “%2”.").arg(path, entryName));
        // Only the file type bits of the mode are compared: 0120777 gives 0120000 and is refused
        // as a link, while an ordinary file with 0100644 gives 0100000 and passes.
        if (((info.external_fa >> 16) & 0170000) == 0120000)
            return failZip(error, 14,
                           QStringLiteral("The archive “%1” holds a link “%2”.").arg(path, entryName));
        declared += info.uncompressed_size;
        // The single size is tested too because the sum could wrap around. With 3 GiB declared so
        // far, an entry claiming 2^64 bytes less 1 GiB would bring the sum to 2 GiB, below a limit
        // of 4 GiB, but fails the first test.
        if (info.uncompressed_size > quint64(limits.maximumTotalBytes) ||
            declared > quint64(limits.maximumTotalBytes))
            return failZip(error, 15,
                           QStringLiteral("The archive “%1” unpacks to too many bytes.").arg(path));
        planned.append({entryName, info.uncompressed_size});
    }

    int index = 0;
    // index and the archive's position advance together in the loop header, so a continue for a
    // skipped entry keeps them in step. Moving ++index into the body would pair later entries with
    // the wrong names and sizes.
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK && index < planned.size();
         result = unzGoToNextFile(zip), ++index) {
        if (cancel.isCancelled()) {
            GMError::set(error, GMUserCancelledError());
            return false;
        }
        const PlannedEntry &entry = planned.at(index);
        // Empty and "." parts are dropped, so "./pics//a.png" becomes "pics/a.png". An entry such
        // as "./" has no parts left and names the folder itself, so there is nothing to make.
        QStringList parts = entry.name.split(u'/', Qt::SkipEmptyParts);
        parts.removeAll(QStringLiteral("."));
        if (parts.isEmpty())
            continue;
        const QString target = base + u'/' + parts.join(u'/');
        const bool isFolder = entry.name.endsWith(u'/');
        // A file's parent folders are made here as well, because an archive need not hold entries
        // for its folders: "pics/a.png" alone makes "pics".
        const QString parent = isFolder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            return failZip(error, 17, QStringLiteral("The folder “%1” could not be made.").arg(parent));
        if (isFolder)
            continue;
        // Nothing in the fresh folder is a link (none were unpacked), but an entry repeated as
        // a folder and a file must not be followed either.
        if (QFileInfo(target).isSymLink() || QFileInfo(target).isDir())
            return failZip(
                error, 13,
                QStringLiteral("The archive “%1” holds the unsafe name “%2”.").arg(path, entry.name));
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            return failZip(error, 12, QStringLiteral("The archive “%1” is damaged.").arg(path));
        QFile file(target);
        // Truncating means that when two file entries share a name, the later one replaces the
        // contents of the earlier.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            unzCloseCurrentFile(zip);
            return failZip(error, 18,
                           QStringLiteral("“%1” could not be written: %2").arg(target, file.errorString()));
        }
        // One buffer of 64 KiB serves the whole entry, so memory use does not grow with its size.
        // It needs no initial contents, as only the bytes just read are written out.
        QByteArray piece(1 << 16, Qt::Uninitialized);
        quint64 written = 0;
        bool damaged = false;
        for (;;) {
            if (cancel.isCancelled()) {
                unzCloseCurrentFile(zip);
                GMError::set(error, GMUserCancelledError());
                return false;
            }
            const int read = unzReadCurrentFile(zip, piece.data(), unsigned(piece.size()));
            if (read == 0)
                break;
            // More than the entry declared is damage or a bomb, not data.
            if (read < 0 || written + quint64(read) > entry.size) {
                // The test comes before the write, so the file does not grow past the declared
                // size. With 100 bytes declared and 90 written, a piece of 20 stops here and the
                // 90 are removed below.
                damaged = true;
                break;
            }
            if (file.write(piece.constData(), read) != read) {
                unzCloseCurrentFile(zip);
                return failZip(
                    error, 18,
                    QStringLiteral("“%1” could not be written: %2").arg(target, file.errorString()));
            }
            written += quint64(read);
        }
        const int closed = unzCloseCurrentFile(zip);
        file.close();
        // An entry that ends early is caught by the size, and wrong contents of the right size by
        // the checksum result in closed. Either way the partial file is removed before the error
        // is returned.
        if (damaged || written != entry.size || closed != UNZ_OK) {
            QFile::remove(target);
            return failZip(
                error, 12,
                QStringLiteral("The entry “%1” of the archive “%2” is damaged.").arg(entry.name, path));
        }
        // Called only for files that passed these tests, not for folders. The default is an empty
        // function, which must not be called.
        if (unpacked)
            unpacked(target);
    }
    return true;
}
