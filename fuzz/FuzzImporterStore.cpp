// Indexers hand the importer whatever file they find: any bytes as the store file, or a real
// store whose metadata text is anything, must give metadata or nothing, never a crash.
#include "StoreMetadataReader.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString scratchPath()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("FuzzImporterStore-%1.sqlite").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = scratchPath();
    QFile::remove(path);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        // The rest is the metadata text of an otherwise sound store.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE Z_METADATA (Z_VERSION INTEGER, Z_UUID TEXT, Z_PLIST TEXT)", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Z_METADATA VALUES (1, 'u', ?)", -1, &insert, nullptr);
        sqlite3_bind_blob(insert, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(bytes);
    }
    (void)StoreMetadataReader::read(path);
    return 0;
}
