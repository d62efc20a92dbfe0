/*
 * Wraps one SQLite connection: open() sets it up, prepare() compiles statements on it, and
 * execute() and executeScript() run SQL whose rows nobody needs. Without an open connection the
 * methods fail with SQLITE_MISUSE, return a neutral value or do nothing, so callers need not check
 * first. Functions written in C++ are reached through callFunction(), which wraps SQLite's raw
 * arguments in a GMSQLiteFunctionCall.
 */
#include "sqlite/GMSQLiteDatabase.h"

#include <mutex>
#include <sqlite3.h>

namespace {

// Unless told otherwise SQLite counts every allocation of every connection under one
// process-wide mutex: readers on connections of their own queued on it, half of a CSV answer's
// time. Before SQLite's first use; nothing here reads the counts.
void turnOffSQLiteMemoryStatistics()
{
    static std::once_flag once;
    // SQLite accepts this setting only before it is initialised, and sqlite3_config is not
    // thread-safe, so it runs exactly once, ahead of the first open.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

const QString GMSQLiteDatabase::ErrorDomain = QStringLiteral("GMSQLiteErrorDomain");

GMSQLiteDatabase::~GMSQLiteDatabase()
{
    close();
}

bool GMSQLiteDatabase::open(const QString &path, OpenMode mode, GMError *error)
{
    turnOffSQLiteMemoryStatistics();
    // An object that is already open lets go of its old database first, even if opening the new
    // one then fails.
    close();
    int flags = SQLITE_OPEN_READONLY;
    if (mode == OpenMode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == OpenMode::ReadWriteCreate)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // SQLite takes no lock for this connection, so two threads must not use it or its statements
    // at the same time.
    flags |= SQLITE_OPEN_NOMUTEX;
    // A path is a file name, never a URI whose query could choose other open options.
    const QString fileName = path.startsWith(QLatin1String("file:")) ? QStringLiteral("./") + path : path;

    sqlite3 *handle = nullptr;
    const int result = sqlite3_open_v2(fileName.toUtf8().constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate one. Otherwise a failed open
        // still leaves a handle that carries the message and has to be closed, after the text is
        // copied.
        const QString message =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(result));
        GMError::set(error, ErrorDomain, result, message);
        sqlite3_close_v2(handle);
        return false;
    }
    m_handle = handle;
    // Keeps the path as the caller gave it, without the "./" that may have been put in front.
    m_path = path;
    return true;
}

bool GMSQLiteDatabase::close()
{
    if (!m_handle)
        return true;
    // sqlite3_close refuses while statements are still unfinalized. sqlite3_close_v2 then defers
    // the release until the last of them is gone. The object counts as closed either way; false
    // only tells that something was still in use.
    const bool closed = sqlite3_close(m_handle) == SQLITE_OK;
    if (!closed)
        sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    m_path.clear();
    return closed;
}

GMSQLiteStatement GMSQLiteDatabase::prepare(const QString &sql, GMError *error, Lifetime lifetime)
{
    if (!m_handle) {
        GMError::set(error, ErrorDomain, SQLITE_MISUSE, lastErrorMessage());
        return {};
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The flag tells SQLite that the statement will be kept and reused for long, which affects how
    // it allocates memory.
    const unsigned flags = lifetime == Lifetime::Persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    // No tail pointer is passed, so of several statements in the text only the first is compiled
    // and the rest goes unnoticed. executeScript() is the way to run them all.
    const int result =
        sqlite3_prepare_v3(m_handle, text.constData(), int(text.size()), flags, &statement, nullptr);
    if (result != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        // An empty text prepares to no statement without an error code.
        GMError::set(error, ErrorDomain, result != SQLITE_OK ? result : SQLITE_MISUSE,
                     result != SQLITE_OK ? lastErrorMessage() : QStringLiteral("no statement"));
        return {};
    }
    return GMSQLiteStatement(statement);
}

// Steps to the end and discards the rows, since a statement that returns rows is complete only
// after the last one.
bool GMSQLiteDatabase::execute(const QString &sql, const QVariantList &values, GMError *error)
{
    GMSQLiteStatement statement = prepare(sql, error);
    if (!statement.isValid() || !statement.bindValues(values, error))
        return false;
    for (;;) {
        switch (statement.step(error)) {
        case GMSQLiteStatement::StepResult::Row:
            continue;
        case GMSQLiteStatement::StepResult::Done:
            return true;
        case GMSQLiteStatement::StepResult::Error:
            return false;
        }
    }
}

bool GMSQLiteDatabase::copyInto(const QString &path, GMError *error)
{
    // The path is bound as a value, so quotes in it need no escaping. SQLite refuses a target that
    // exists and is not empty, and does not run VACUUM inside a transaction.
    return execute(QStringLiteral("VACUUM INTO ?1"), {path}, error);
}

void GMSQLiteDatabase::distrustSchema()
{
    if (!m_handle)
        return;
    // Both settings belong to the connection, so they must be made again after each open(). The
    // first keeps views, triggers and the like in the file from calling functions not marked
    // innocuous, which includes those from createFunction(). The second blocks SQL that could
    // corrupt the file, such as direct writes to the schema.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

bool GMSQLiteDatabase::executeScript(const QString &sql, GMError *error)
{
    if (!m_handle) {
        GMError::set(error, ErrorDomain, SQLITE_MISUSE, lastErrorMessage());
        return false;
    }
    char *message = nullptr;
    // Stops at the first error. Statements before it keep their effect unless the script opened a
    // transaction itself.
    const int result = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The connection holds the error text as well, so this copy is freed at once; freeing null
    // does nothing.
    sqlite3_free(message);
    if (result != SQLITE_OK) {
        GMError::set(error, ErrorDomain, result, lastErrorMessage());
        return false;
    }
    return true;
}

void GMSQLiteDatabase::setExtendedResultCodes(bool on)
{
    // With this on, a broken UNIQUE constraint is reported as 2067 (19 + 8 * 256) instead of the
    // plain 19, so code that compares with primary codes has to mask the low byte.
    if (m_handle)
        sqlite3_extended_result_codes(m_handle, on ? 1 : 0);
}

void GMSQLiteDatabase::setBusyTimeout(int milliseconds)
{
    // Zero or less makes a locked database fail at once instead of waiting.
    if (m_handle)
        sqlite3_busy_timeout(m_handle, milliseconds);
}

static void callFunction(sqlite3_context *context, int count, sqlite3_value **values)
{
    GMSQLiteFunctionCall call(context, count, values);
    // The C++ function pointer travels as SQLite's user data, put there by createFunction().
    reinterpret_cast<GMSQLiteDatabase::Function>(sqlite3_user_data(context))(call);
}

// The function is registered as deterministic: it must give the same result for the same
// arguments, because SQLite may then call it less often than the query suggests. An argument count
// of -1 accepts any number.
bool GMSQLiteDatabase::createFunction(const char *name, int argumentCount, Function function)
{
    return m_handle &&
           sqlite3_create_function_v2(m_handle, name, argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      reinterpret_cast<void *>(function), callFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

GMSQLiteStatement::ColumnType GMSQLiteFunctionCall::type(int argument) const
{
    if (argument < 0 || argument >= m_count)
        return GMSQLiteStatement::ColumnType::Null;
    // The cast takes SQLite's type code as it is, so the values of ColumnType have to match those
    // codes.
    return GMSQLiteStatement::ColumnType(sqlite3_value_type(m_values[argument]));
}

int GMSQLiteFunctionCall::intValue(int argument) const
{
    // SQLite converts as needed, so NULL and text without a leading number also give 0, just like
    // an argument out of range.
    return argument >= 0 && argument < m_count ? sqlite3_value_int(m_values[argument]) : 0;
}

QString GMSQLiteFunctionCall::textValue(int argument) const
{
    if (isNull(argument))
        return {};
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // byte count must be that of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(m_values[argument]));
    return QString::fromUtf8(text, sqlite3_value_bytes(m_values[argument]));
}

void GMSQLiteFunctionCall::setResult(int value)
{
    sqlite3_result_int(m_context, value);
}

void GMSQLiteFunctionCall::setResult(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local array is
    // gone when this returns.
    sqlite3_result_text64(m_context, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// Passes the argument through with its type unchanged, so a number stays a number and a blob a
// blob.
void GMSQLiteFunctionCall::setResultToArgument(int argument)
{
    if (argument >= 0 && argument < m_count)
        sqlite3_result_value(m_context, m_values[argument]);
    else
        sqlite3_result_null(m_context);
}

int GMSQLiteDatabase::lastErrorCode() const
{
    return m_handle ? sqlite3_errcode(m_handle) : SQLITE_MISUSE;
}

int GMSQLiteDatabase::lastExtendedErrorCode() const
{
    return m_handle ? sqlite3_extended_errcode(m_handle) : SQLITE_MISUSE;
}

QString GMSQLiteDatabase::lastErrorMessage() const
{
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("database is not open");
}

qint64 GMSQLiteDatabase::lastInsertRowID() const
{
    // Zero also stands for a connection that has not inserted a row yet.
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int GMSQLiteDatabase::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}
