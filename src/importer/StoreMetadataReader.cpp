/*
 * Takes the metadata text from a SQLite store and returns it as a variant map. Each step is a
 * gate: file kind, header, opening, query, column type, size and JSON must pass in turn, and the
 * first that does not ends the read through fail with its reason. The two small structs release
 * the SQLite handles on every one of those returns.
 */
#include "StoreMetadataReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <sqlite3.h>

namespace {

struct Database
{
    sqlite3 *handle = nullptr;
    // Needed after a failed open too, since SQLite usually hands out a handle even then. Closing a
    // null handle does nothing.
    ~Database() { sqlite3_close_v2(handle); }
};

struct Statement
{
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

std::optional<QVariantMap> fail(QString *failure, const QString &why)
{
    if (failure)
        *failure = why;
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> StoreMetadataReader::read(const QString &storePath, QString *failure)
{
    const QFileInfo info(storePath);
    if (info.isSymLink() || !info.isFile())
        return fail(failure, QStringLiteral("no store file"));
    {
        QFile file(storePath);
        // The header is fifteen characters and a zero byte; the explicit length 16 keeps that zero
        // in the comparison.
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
            return fail(failure, QStringLiteral("not a SQLite file"));
    }

    // immutable=1: no lock, no -shm or -wal file made, nothing written even by recovery.
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
    Database db;
    // SQLITE_OPEN_URI makes SQLite read the mode and immutable parameters; without it the whole
    // string would be taken as a file name.
    if (sqlite3_open_v2(uri.constData(), &db.handle,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
        return fail(failure, QStringLiteral("the store could not be opened"));
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // With views off, a Z_METADATA that is really a view fails to run instead of executing the SQL
    // stored in the file.
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // Set before the query, so that SQLite itself refuses an oversized value while stepping.
    sqlite3_limit(db.handle, SQLITE_LIMIT_LENGTH, int(kMaximumMetadataBytes));

    // Declared after the database so that it is destroyed first: the statement is finalized before
    // the connection closes.
    Statement statement;
    if (sqlite3_prepare_v2(db.handle, "SELECT Z_PLIST FROM main.Z_METADATA LIMIT 1", -1, &statement.handle,
                           nullptr) != SQLITE_OK)
        return fail(failure, QStringLiteral("the store has no metadata (%1)")
                                 .arg(QString::fromUtf8(sqlite3_errmsg(db.handle))));
    if (sqlite3_step(statement.handle) != SQLITE_ROW)
        return fail(failure, QStringLiteral("the store's metadata could not be read"));
    const int kind = sqlite3_column_type(statement.handle, 0);
    if (kind != SQLITE_TEXT && kind != SQLITE_BLOB)
        return fail(failure, QStringLiteral("the store's metadata is not a text"));
    const int length = sqlite3_column_bytes(statement.handle, 0);
    // The limit is 1 << 20, so 1048576 bytes pass and 1048577 do not.
    if (length <= 0 || length > kMaximumMetadataBytes)
        return fail(failure, QStringLiteral("the store's metadata has no bounded size"));
    // Copies the bytes, because SQLite's pointer is valid only while the statement stays on this
    // row.
    const QByteArray text(static_cast<const char *>(sqlite3_column_blob(statement.handle, 0)), length);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(failure, QStringLiteral("the store's metadata is damaged"));
    return document.object().toVariantMap();
}
