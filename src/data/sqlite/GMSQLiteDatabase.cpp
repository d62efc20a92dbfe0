#include "sqlite/GMSQLiteDatabase.h"

#include <sqlite3.h>

const QString GMSQLiteDatabase::ErrorDomain = QStringLiteral("GMSQLiteErrorDomain");

GMSQLiteDatabase::~GMSQLiteDatabase()
{
    close();
}

bool GMSQLiteDatabase::open(const QString &path, OpenMode mode, GMError *error)
{
    close();
    int flags = SQLITE_OPEN_READONLY;
    if (mode == OpenMode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == OpenMode::ReadWriteCreate)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    // A path is a file name, never a URI whose query could choose other open options.
    const QString fileName = path.startsWith(QLatin1String("file:")) ? QStringLiteral("./") + path : path;

    sqlite3 *handle = nullptr;
    const int result = sqlite3_open_v2(fileName.toUtf8().constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        const QString message =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(result));
        GMError::set(error, ErrorDomain, result, message);
        sqlite3_close_v2(handle);
        return false;
    }
    m_handle = handle;
    m_path = path;
    return true;
}

void GMSQLiteDatabase::close()
{
    if (!m_handle)
        return;
    sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

GMSQLiteStatement GMSQLiteDatabase::prepare(const QString &sql, GMError *error)
{
    if (!m_handle) {
        GMError::set(error, ErrorDomain, SQLITE_MISUSE, lastErrorMessage());
        return {};
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const int result = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &statement, nullptr);
    if (result != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        // An empty text prepares to no statement without an error code.
        GMError::set(error, ErrorDomain, result != SQLITE_OK ? result : SQLITE_MISUSE,
                     result != SQLITE_OK ? lastErrorMessage() : QStringLiteral("no statement"));
        return {};
    }
    return GMSQLiteStatement(statement);
}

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

int GMSQLiteDatabase::lastErrorCode() const
{
    return m_handle ? sqlite3_errcode(m_handle) : SQLITE_MISUSE;
}

QString GMSQLiteDatabase::lastErrorMessage() const
{
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("database is not open");
}

qint64 GMSQLiteDatabase::lastInsertRowID() const
{
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int GMSQLiteDatabase::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}
