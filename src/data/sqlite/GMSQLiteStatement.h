#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUtf8StringView>
#include <QVariant>
#include <QVariantList>
#include <optional>

struct sqlite3_stmt;
struct sqlite3_value;

// A prepared statement of a GMSQLiteDatabase. Parameters are bound by the kind of value
// (text, integer, real, bytes; an absent value as NULL) and columns read by kind, by index
// or by name. Finalized when it goes out of scope. Move-only.
class GMSQLiteStatement
{
public:
    enum class StepResult { Row, Done, Error };
    // SQLite's fundamental column types.
    enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

    GMSQLiteStatement() = default;
    explicit GMSQLiteStatement(sqlite3_stmt *statement) : m_statement(statement) {}
    ~GMSQLiteStatement();
    GMSQLiteStatement(GMSQLiteStatement &&other) noexcept;
    GMSQLiteStatement &operator=(GMSQLiteStatement &&other) noexcept;
    GMSQLiteStatement(const GMSQLiteStatement &) = delete;
    GMSQLiteStatement &operator=(const GMSQLiteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    QString sql() const;

    int parameterCount() const;
    // Index from 1. A null QString or an invalid/null QVariant binds NULL; booleans and
    // integers bind as integers, floating numbers as reals, QByteArray as a blob, texts as
    // UTF-8 text. Other kinds are refused (SQLITE_MISMATCH).
    bool bind(int index, const QVariant &value, GMError *error = nullptr);
    // Binds values[i] to parameter i + 1; the count must match the parameter count.
    bool bindValues(const QVariantList &values, GMError *error = nullptr);
    // The same by kind, without a QVariant on the way (rows written in bulk); index from 1.
    bool bindNull(int index);
    bool bindInt64(int index, qint64 value);
    bool bindDouble(int index, double value);
    // A null QString binds NULL, as bind() does.
    bool bindText(int index, const QString &value);
    // UTF-8 bytes bound where they are, not copied: they must stay as they are until the
    // statement has been stepped or the parameter bound again.
    bool bindUtf8InPlace(int index, const char *text, qsizetype size);
    bool bindBlob(int index, const QByteArray &value);
    bool clearBindings();

    StepResult step(GMError *error = nullptr);
    // Ready to step again from the first row; bindings stay.
    bool reset();
    // Ready for new bindings: reset, every parameter NULL.
    void rewind();
    void finalize();

    int columnCount() const;
    QString columnName(int column) const;
    // -1 when the result has no column of that name (compared without regard to ASCII case,
    // as SQLite compares names).
    int columnIndex(const QString &name) const;

    ColumnType columnType(int column) const;
    bool isNull(int column) const;
    // A null QString for NULL.
    QString textValue(int column) const;
    // The stored UTF-8 bytes, good until the next step, reset or read of the column as
    // another kind; empty for NULL.
    QUtf8StringView utf8View(int column) const;
    // The text in a QVariant, an invalid one for NULL (one type check fewer than isNull first).
    QVariant textOrNull(int column) const;
    // Many columns in one call, each read as the kind asked for (converted as the single reads
    // convert); the bytes of texts and blobs stay the statement's, good until the next step,
    // reset or read of the column as another kind.
    struct ColumnRequest
    {
        enum Kind : quint8 { Integer, Real, Text, Blob };
        int column = -1;
        Kind kind = Integer;
    };
    struct ColumnValue
    {
        union {
            qint64 integer;
            double real;
            const char *data;
        };
        int size = 0;
        bool null = true;
    };
    void readColumns(const ColumnRequest *requests, size_t count, ColumnValue *values) const;
    qint64 int64Value(int column) const;
    // Nothing for NULL.
    std::optional<qint64> int64OrNull(int column) const;
    std::optional<double> doubleOrNull(int column) const;
    int intValue(int column) const;
    double doubleValue(int column) const;
    QByteArray dataValue(int column) const;
    // By the stored type: qint64, double, QString, QByteArray or an invalid QVariant for NULL.
    QVariant value(int column) const;

    // The same by column name; a missing column reads as NULL.
    bool isNull(const QString &name) const { return isNull(columnIndex(name)); }
    QString textValue(const QString &name) const { return textValue(columnIndex(name)); }
    qint64 int64Value(const QString &name) const { return int64Value(columnIndex(name)); }
    int intValue(const QString &name) const { return intValue(columnIndex(name)); }
    double doubleValue(const QString &name) const { return doubleValue(columnIndex(name)); }
    QByteArray dataValue(const QString &name) const { return dataValue(columnIndex(name)); }
    QVariant value(const QString &name) const { return value(columnIndex(name)); }

    sqlite3_stmt *handle() const { return m_statement; }

private:
    // Columns of the row the last step gave; none before it, after the last and after a reset.
    bool hasColumn(int column) const { return column >= 0 && column < m_rowColumns; }
    // The column's value of this row, null for a column the row lacks.
    sqlite3_value *columnValue(int column) const;
    void setError(GMError *error, int code) const;

    sqlite3_stmt *m_statement = nullptr;
    mutable QHash<QString, int> m_columnIndexes;
    int m_rowColumns = 0;
};
