#pragma once

#include "foundation/log/GMError.h"
#include "sqlite/GMSQLiteStatement.h"

#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// The arguments and result of one call of a function defined with createFunction().
class GMSQLiteFunctionCall
{
public:
    GMSQLiteFunctionCall(sqlite3_context *context, int count, sqlite3_value **values)
        : m_context(context), m_count(count), m_values(values)
    {}

    int argumentCount() const { return m_count; }
    GMSQLiteStatement::ColumnType type(int argument) const;
    bool isNull(int argument) const { return type(argument) == GMSQLiteStatement::ColumnType::Null; }
    int intValue(int argument) const;
    // A null QString for NULL.
    QString textValue(int argument) const;

    void setResult(int value);
    void setResult(const QString &text);
    // The argument itself, whatever its type.
    void setResultToArgument(int argument);

private:
    sqlite3_context *m_context;
    int m_count;
    sqlite3_value **m_values;
};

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
    // Statements still alive keep the connection until they are finalized; false then.
    bool close();
    bool isOpen() const { return m_handle != nullptr; }
    QString path() const { return m_path; }

    enum class Lifetime { Once, Persistent };
    // An invalid statement on failure. Persistent: kept and reused many times.
    GMSQLiteStatement prepare(const QString &sql, GMError *error = nullptr,
                              Lifetime lifetime = Lifetime::Once);
    // Prepares, binds the values in order and steps until done; rows are discarded.
    bool execute(const QString &sql, const QVariantList &values = {}, GMError *error = nullptr);

    // Runs every statement of the text in turn, without values: only for SQL written here.
    bool executeScript(const QString &sql, GMError *error = nullptr);

    // A compacted copy of the whole database in a new file (VACUUM INTO with the path bound).
    bool copyInto(const QString &path, GMError *error = nullptr);

    // For a file from outside: nothing in its schema may run code of its own (functions in
    // views and triggers), and no statement may corrupt the file on purpose.
    void distrustSchema();

    // Result codes with their extended detail (SQLITE_IOERR_READ rather than SQLITE_IOERR).
    void setExtendedResultCodes(bool on);
    void setBusyTimeout(int milliseconds);
    using Function = void (*)(GMSQLiteFunctionCall &call);
    // A deterministic function of argumentCount arguments, usable in this connection's SQL.
    bool createFunction(const char *name, int argumentCount, Function function);

    // SQLite's result code and message of the last call on this connection; SQLITE_MISUSE (21)
    // and a short text when it is not open.
    int lastErrorCode() const;
    int lastExtendedErrorCode() const;
    QString lastErrorMessage() const;
    qint64 lastInsertRowID() const;
    int changes() const;

    sqlite3 *handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr;
    QString m_path;
};
