/*
 * Runs one prepared SQLite statement: values go in through the bind functions, step() moves from
 * row to row, and the column reads take values out of the current row. m_rowColumns joins the two
 * halves: step() sets it from the row it got, while reset(), rewind() and finalize() put it back
 * to 0. The value reads test it through hasColumn(), so outside a row they give NULL, zero or
 * empty. Parameters count from 1, columns from 0. After a step, new bindings need reset() or
 * rewind() first, or SQLite refuses them.
 */
#include "sqlite/GMSQLiteStatement.h"

#include "sqlite/GMSQLiteDatabase.h"

#include <limits>
#include <sqlite3.h>
#include <utility>

GMSQLiteStatement::~GMSQLiteStatement()
{
    finalize();
}

// The source is left without a statement, so only one of the two objects finalizes it. The column
// count moves along, which keeps the current row readable in the new object.
GMSQLiteStatement::GMSQLiteStatement(GMSQLiteStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)),
      m_columnIndexes(std::move(other.m_columnIndexes)), m_rowColumns(std::exchange(other.m_rowColumns, 0))
{}

GMSQLiteStatement &GMSQLiteStatement::operator=(GMSQLiteStatement &&other) noexcept
{
    // Without this test a self-move would finalize the very statement it is about to keep.
    if (this != &other) {
        finalize();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_columnIndexes = std::move(other.m_columnIndexes);
        m_rowColumns = std::exchange(other.m_rowColumns, 0);
    }
    return *this;
}

QString GMSQLiteStatement::sql() const
{
    // The text as prepared, with its placeholders, not with the bound values filled in.
    return m_statement ? QString::fromUtf8(sqlite3_sql(m_statement)) : QString();
}

int GMSQLiteStatement::parameterCount() const
{
    return m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
}

void GMSQLiteStatement::setError(GMError *error, int code) const
{
    if (!error)
        return;
    sqlite3 *db = m_statement ? sqlite3_db_handle(m_statement) : nullptr;
    // The connection's message belongs to its latest failed call, so it is used only when its code
    // is the one being reported. A code set here, such as SQLITE_MISMATCH for a refused type,
    // usually differs and gets SQLite's general text for that code.
    const QString message = db && sqlite3_errcode(db) == code ? QString::fromUtf8(sqlite3_errmsg(db))
                                                              : QString::fromUtf8(sqlite3_errstr(code));
    GMError::set(error, GMSQLiteDatabase::ErrorDomain, code, message);
}

bool GMSQLiteStatement::bind(int index, const QVariant &value, GMError *error)
{
    if (!m_statement) {
        setError(error, SQLITE_MISUSE);
        return false;
    }
    int result = SQLITE_OK;
    const int type = value.typeId();
    // In Qt 6 a QVariant holding a null QString is not itself null, so the text is asked as well.
    if (!value.isValid() || value.isNull() || (type == QMetaType::QString && value.toString().isNull())) {
        result = sqlite3_bind_null(m_statement, index);
    } else {
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            result = sqlite3_bind_int64(m_statement, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            // SQLite integers are signed 64-bit. 9223372036854775807 still binds as an integer;
            // 9223372036854775808 and above bind as reals, which may lose their last digits
            // instead of turning negative.
            bool fits = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
            result = fits ? sqlite3_bind_int64(m_statement, index, value.toLongLong())
                          : sqlite3_bind_double(m_statement, index, value.toDouble());
            break;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            result = sqlite3_bind_double(m_statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is gone before
            // the statement is stepped.
            result = sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            result = sqlite3_bind_text64(m_statement, index, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default:
            // SQLite is not called here, so the parameter keeps what was bound to it before.
            result = SQLITE_MISMATCH;
            break;
        }
    }
    if (result != SQLITE_OK) {
        setError(error, result);
        return false;
    }
    return true;
}

bool GMSQLiteStatement::bindValues(const QVariantList &values, GMError *error)
{
    // The count is checked before anything is bound: two values for three parameters would
    // otherwise leave the third with its old value. A failure inside the loop still leaves the
    // earlier parameters bound.
    if (!m_statement || values.size() != parameterCount()) {
        setError(error, m_statement ? SQLITE_RANGE : SQLITE_MISUSE);
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (!bind(i + 1, values.at(i), error))
            return false;
    }
    return true;
}

bool GMSQLiteStatement::bindNull(int index)
{
    return m_statement && sqlite3_bind_null(m_statement, index) == SQLITE_OK;
}

bool GMSQLiteStatement::bindInt64(int index, qint64 value)
{
    return m_statement && sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK;
}

bool GMSQLiteStatement::bindDouble(int index, double value)
{
    return m_statement && sqlite3_bind_double(m_statement, index, value) == SQLITE_OK;
}

bool GMSQLiteStatement::bindText(int index, const QString &value)
{
    // The UTF-8 form of a null QString is an empty text, so NULL has to be chosen before
    // converting.
    if (value.isNull())
        return bindNull(index);
    const QByteArray text = value.toUtf8();
    return m_statement &&
           sqlite3_bind_text64(m_statement, index, text.constData(), sqlite3_uint64(text.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool GMSQLiteStatement::bindUtf8InPlace(int index, const char *text, qsizetype size)
{
    // A null pointer would bind NULL, and an empty text is a text.
    return m_statement && sqlite3_bind_text64(m_statement, index, size > 0 ? text : "", sqlite3_uint64(size),
                                              SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

// Unlike bindText(), a null QByteArray does not become NULL: constData() never returns a null
// pointer, so a blob of length 0 is bound.
bool GMSQLiteStatement::bindBlob(int index, const QByteArray &value)
{
    return m_statement && sqlite3_bind_blob64(m_statement, index, value.constData(),
                                              sqlite3_uint64(value.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool GMSQLiteStatement::clearBindings()
{
    return m_statement && sqlite3_clear_bindings(m_statement) == SQLITE_OK;
}

GMSQLiteStatement::StepResult GMSQLiteStatement::step(GMError *error)
{
    if (!m_statement) {
        setError(error, SQLITE_MISUSE);
        return StepResult::Error;
    }
    const int result = sqlite3_step(m_statement);
    // Set after each step, so after the last row or an error the reads no longer reach into
    // SQLite.
    m_rowColumns = result == SQLITE_ROW ? sqlite3_data_count(m_statement) : 0;
    if (result == SQLITE_ROW)
        return StepResult::Row;
    if (result == SQLITE_DONE)
        return StepResult::Done;
    setError(error, result);
    return StepResult::Error;
}

bool GMSQLiteStatement::reset()
{
    m_rowColumns = 0;
    // SQLite returns the error of the last step here, so false can mean that the step failed; the
    // statement is reset all the same.
    return m_statement && sqlite3_reset(m_statement) == SQLITE_OK;
}

void GMSQLiteStatement::rewind()
{
    m_rowColumns = 0;
    if (!m_statement)
        return;
    // The result is ignored because it only repeats an error of the last step. Clearing is a
    // separate call since a reset keeps the bindings.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void GMSQLiteStatement::finalize()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
    // With the pointer null a second call does nothing, so the destructor may follow an explicit
    // finalize(). The name map goes too, as it describes this statement's columns.
    m_statement = nullptr;
    m_columnIndexes.clear();
    m_rowColumns = 0;
}

int GMSQLiteStatement::columnCount() const
{
    // Taken from the statement rather than the row, so columns can be counted and named before the
    // first step.
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString GMSQLiteStatement::columnName(int column) const
{
    if (!m_statement || column < 0 || column >= columnCount())
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

int GMSQLiteStatement::columnIndex(const QString &name) const
{
    if (!m_statement)
        return -1;
    // Built at the first lookup and kept until the statement is finalized or moved. For columns a,
    // b, A the loop inserts 2, 1, 0, and the last insert leaves "a" at 0.
    if (m_columnIndexes.isEmpty()) {
        // The first of equal names wins, as SQLite resolves them.
        for (int column = columnCount() - 1; column >= 0; --column)
            m_columnIndexes.insert(columnName(column).toLower(), column);
    }
    return m_columnIndexes.value(name.toLower(), -1);
}

GMSQLiteStatement::ColumnType GMSQLiteStatement::columnType(int column) const
{
    if (!hasColumn(column))
        return ColumnType::Null;
    // The cast holds because the enum has the same numbers as SQLite's type codes, 1 to 5.
    return ColumnType(sqlite3_column_type(m_statement, column));
}

bool GMSQLiteStatement::isNull(int column) const
{
    return columnType(column) == ColumnType::Null;
}

QString GMSQLiteStatement::textValue(int column) const
{
    // No text pointer is NULL: no separate type check for each value read.
    if (!hasColumn(column))
        return {};
    // The text is fetched before its size: the first call may convert the value, and the size then
    // counts the converted UTF-8 bytes. An integer 42 gives 2.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!text)
        return {};
    return QString::fromUtf8(text, size);
}

QUtf8StringView GMSQLiteStatement::utf8View(int column) const
{
    // One call into the statement, as below: the CSV reads three texts of each of its rows.
    sqlite3_value *value = columnValue(column);
    if (!value)
        return {};
    const auto *text = sqlite3_value_text(value);
    if (!text)
        return {};
    return QUtf8StringView(text, sqlite3_value_bytes(value));
}

// One call into the statement per column: the value then answers its type and contents without
// the statement's checks around each. Our connections are used by one thread at a time, so the
// value needs no mutex of its own.
sqlite3_value *GMSQLiteStatement::columnValue(int column) const
{
    return hasColumn(column) ? sqlite3_column_value(m_statement, column) : nullptr;
}

QVariant GMSQLiteStatement::textOrNull(int column) const
{
    sqlite3_value *value = columnValue(column);
    // The type is asked before the text, because SQLite leaves it undefined once a value has been
    // converted.
    if (!value || sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

// values must have room for count entries; values[i] answers requests[i]. For a NULL the union is
// not written, so null has to be tested before reading a member.
void GMSQLiteStatement::readColumns(const ColumnRequest *requests, size_t count, ColumnValue *values) const
{
    for (size_t i = 0; i < count; ++i) {
        ColumnValue &out = values[i];
        sqlite3_value *value = columnValue(requests[i].column);
        out.null = !value || sqlite3_value_type(value) == SQLITE_NULL;
        if (out.null)
            continue;
        switch (requests[i].kind) {
        case ColumnRequest::Integer:
            out.integer = sqlite3_value_int64(value);
            break;
        case ColumnRequest::Real:
            out.real = sqlite3_value_double(value);
            break;
        case ColumnRequest::Text:
            out.data = reinterpret_cast<const char *>(sqlite3_value_text(value));
            out.size = sqlite3_value_bytes(value);
            // SQLite also gives no pointer when converting to text runs out of memory; that reads
            // as NULL.
            out.null = !out.data;
            break;
        case ColumnRequest::Blob: {
            const void *bytes = sqlite3_value_blob(value);
            out.size = sqlite3_value_bytes(value);
            // SQLite returns a null pointer for a blob of length 0, so an empty literal stands in
            // and data is not null.
            out.data = bytes ? static_cast<const char *>(bytes) : "";
            break;
        }
        }
    }
}

// NULL and a missing column both read as 0; int64OrNull() tells them from a stored 0.
qint64 GMSQLiteStatement::int64Value(int column) const
{
    return hasColumn(column) ? sqlite3_column_int64(m_statement, column) : 0;
}

std::optional<qint64> GMSQLiteStatement::int64OrNull(int column) const
{
    sqlite3_value *value = columnValue(column);
    if (!value || sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_value_int64(value);
}

std::optional<double> GMSQLiteStatement::doubleOrNull(int column) const
{
    sqlite3_value *value = columnValue(column);
    if (!value || sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_value_double(value);
}

int GMSQLiteStatement::intValue(int column) const
{
    // SQLite keeps the lower 32 bits of a larger integer: 4294967297 reads as 1. Use int64Value()
    // for numbers that may not fit.
    return hasColumn(column) ? sqlite3_column_int(m_statement, column) : 0;
}

double GMSQLiteStatement::doubleValue(int column) const
{
    return hasColumn(column) ? sqlite3_column_double(m_statement, column) : 0.0;
}

QByteArray GMSQLiteStatement::dataValue(int column) const
{
    // NULL is settled by type, because an empty blob gives a null pointer too.
    if (isNull(column))
        return {};
    const void *bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    // An empty blob is not a NULL.
    return bytes ? QByteArray(static_cast<const char *>(bytes), size) : QByteArray("");
}

QVariant GMSQLiteStatement::value(int column) const
{
    switch (columnType(column)) {
    case ColumnType::Integer:
        return QVariant::fromValue(int64Value(column));
    case ColumnType::Float:
        return doubleValue(column);
    case ColumnType::Text:
        return textValue(column);
    case ColumnType::Blob:
        return dataValue(column);
    case ColumnType::Null:
        break;
    }
    return {};
}
