#pragma once

#include "foundation/GMError.h"
#include "sqlite/GMSQLiteStatement.h"

#include <QString>
#include <QVariantList>

struct sqlite3;

// One connection to an SQLite file. Values reach SQL only as bound parameters; errors carry
// SQLite's result code and message in the domain "GMSQLiteErrorDomain".
class GMSQLiteDatabase
{
public:
    enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };

    static const QString ErrorDomain; // "GMSQLiteErrorDomain"

    GMSQLiteDatabase() = default;
    ~GMSQLiteDatabase();
    GMSQLiteDatabase(const GMSQLiteDatabase &) = delete;
    GMSQLiteDatabase &operator=(const GMSQLiteDatabase &) = delete;

    // Closes a connection that is already open first.
    bool open(const QString &path, OpenMode mode = OpenMode::ReadWriteCreate, GMError *error = nullptr);
    // Statements still alive keep the connection until they are finalized.
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    QString path() const { return m_path; }

    // An invalid statement on failure.
    GMSQLiteStatement prepare(const QString &sql, GMError *error = nullptr);
    // Prepares, binds the values in order and steps until done; rows are discarded.
    bool execute(const QString &sql, const QVariantList &values = {}, GMError *error = nullptr);

    // SQLite's result code and message of the last call on this connection; SQLITE_MISUSE (21)
    // and a short text when it is not open.
    int lastErrorCode() const;
    QString lastErrorMessage() const;
    qint64 lastInsertRowID() const;
    int changes() const;

    sqlite3 *handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr;
    QString m_path;
};
