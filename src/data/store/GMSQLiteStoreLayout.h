#pragma once

// The layout of a SQLite store: which table and column holds which property, and how
// values are written to and read from columns. Shared by the store, its migration and its
// predicate compiler; not for use outside the store.

#include "foundation/GMError.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace GMSQLiteLayout {

inline const QString kDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString kSQLiteErrorKey = QStringLiteral("NSSQLiteErrorDomain");
constexpr qint64 kReferenceMSecs = 978307200000LL; // 2001-01-01T00:00:00Z
constexpr int kSchemaVersion = 1;
constexpr int kToOneKind = 1;
constexpr int kToOneEntityKind = 2;
constexpr int kInlineListLimit = 64;

inline QString quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

inline double secondsFromDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

inline QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceMSecs, Qt::UTC);
}

inline QString sqlType(int kind)
{
    switch (GMAttributeType(kind)) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
    case GMAttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
    case GMAttributeType::Date:
        return QStringLiteral("REAL");
    case GMAttributeType::String:
        return QStringLiteral("TEXT");
    case GMAttributeType::Binary:
    case GMAttributeType::Transformable:
        return QStringLiteral("BLOB");
    default:
        return kind == kToOneKind || kind == kToOneEntityKind ? QStringLiteral("INTEGER")
                                                              : QStringLiteral("");
    }
}

inline bool numericKind(int kind)
{
    switch (GMAttributeType(kind)) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
    case GMAttributeType::Boolean:
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
        return true;
    default:
        return false;
    }
}

inline QString columnText(sqlite3_stmt *s, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}

inline QByteArray columnBlob(sqlite3_stmt *s, int column)
{
    const void *data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
}

inline QVariant readAttribute(sqlite3_stmt *s, int column, const GMAttributeDescription *attribute)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return {};
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
        return int(sqlite3_column_int64(s, column));
    case GMAttributeType::Integer64:
        return qlonglong(sqlite3_column_int64(s, column));
    case GMAttributeType::Boolean:
        return sqlite3_column_int64(s, column) != 0;
    case GMAttributeType::Float:
        return float(sqlite3_column_double(s, column));
    case GMAttributeType::Double:
    case GMAttributeType::Decimal:
        return sqlite3_column_double(s, column);
    case GMAttributeType::String:
        return columnText(s, column);
    case GMAttributeType::Date:
        return dateFromSeconds(sqlite3_column_double(s, column));
    case GMAttributeType::Binary:
        return columnBlob(s, column);
    case GMAttributeType::Transformable:
        return attribute->reverseTransformedValue(columnBlob(s, column));
    default:
        return {};
    }
}

inline int bindValue(sqlite3_stmt *s, int index, const QVariant &value,
                     const GMAttributeDescription *attribute = nullptr)
{
    if (GMValueIsNull(value))
        return sqlite3_bind_null(s, index);
    if (attribute && attribute->attributeType() == GMAttributeType::Transformable) {
        const QByteArray data = attribute->transformedValue(value);
        return sqlite3_bind_blob(s, index, data.constData(), int(data.size()), SQLITE_TRANSIENT);
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(s, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(s, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, index, value.toDouble());
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return sqlite3_bind_blob(s, index, data.constData(), int(data.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime:
        return sqlite3_bind_double(s, index, secondsFromDate(value.toDateTime()));
    default:
        if (value.metaType() == QMetaType::fromType<GMManagedObjectID>())
            return sqlite3_bind_int64(s, index, value.value<GMManagedObjectID>().row());
        return sqlite3_bind_null(s, index);
    }
}

struct TableInfo
{
    const GMEntityDescription *root = nullptr;
    QString name;
    std::vector<std::pair<QString, int>> columns; // every column with its kind, in creation order
    QStringList selected;                         // read with each row (no bytes)
    QString selectList;
};

struct EntityInfo
{
    int code = 0;
    TableInfo *table = nullptr;
    std::vector<QString> column;
    std::vector<QString> entityColumn;
    std::vector<int> selectPosition;
    std::vector<int> entitySelectPosition;
    std::vector<QString> joinTable;
    QString insertSQL;
    std::vector<std::pair<int, bool>> insertColumns; // property index, entity column
};

struct JoinTableInfo
{
    QString name;
    const GMRelationshipDescription *owner = nullptr;
};

} // namespace GMSQLiteLayout

struct GMSQLiteStore::Schema
{
    using TableInfo = GMSQLiteLayout::TableInfo;
    using EntityInfo = GMSQLiteLayout::EntityInfo;
    using JoinTableInfo = GMSQLiteLayout::JoinTableInfo;

    std::map<const GMEntityDescription *, std::unique_ptr<TableInfo>> tables;
    QHash<const GMEntityDescription *, EntityInfo> entities;
    QHash<int, const GMEntityDescription *> byCode;
    std::vector<JoinTableInfo> joinTables;
    QString modelHash;
    QStringList storedVersions;

    explicit Schema(const GMManagedObjectModel *model);

    // Without copying the entry, as QHash's const lookups would.
    const EntityInfo &info(const GMEntityDescription *entity) const
    {
        static const EntityInfo none;
        const auto it = entities.constFind(entity);
        return it == entities.cend() ? none : *it;
    }

    // A property by name in the entity or one of its sub-entities (a fetch of Source may
    // filter on a key only Chapter has).
    const GMPropertyDescription *property(const GMEntityDescription *entity, const QString &name,
                                          const GMEntityDescription **owner) const
    {
        if (const GMPropertyDescription *p = entity->propertyNamed(name)) {
            *owner = entity;
            return p;
        }
        for (const GMEntityDescription *sub : entity->subentities()) {
            if (const GMPropertyDescription *p = property(sub, name, owner))
                return p;
        }
        return nullptr;
    }
};
