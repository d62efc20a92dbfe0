#pragma once

// The layout of a SQLite store: which table and column holds which property, and how
// values are written to and read from columns. Shared by the store, its migration and its
// predicate compiler; not for use outside the store.

#include "foundation/log/GMError.h"
#include "sqlite/GMSQLiteStatement.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace GMSQLiteLayout {

inline const QString kDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString &kSQLiteErrorKey = GMSQLiteErrorCodeKey;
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

// Hands the column's value to put, as the arguments of a QVariant made in its place (none for
// NULL): a row's values are then made once each, without a temporary to move and destroy. The
// source is a statement or a row kept as it was read (its int64OrNull, doubleOrNull,
// textOrNull, isNull and dataValue).
template <typename Source, typename Put>
inline void readAttributeWith(const Source &s, int column, const GMAttributeDescription *attribute, Put &&put)
{
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
        if (const auto value = s.int64OrNull(column))
            return put(int(*value));
        return put();
    case GMAttributeType::Integer64:
        if (const auto value = s.int64OrNull(column))
            return put(qlonglong(*value));
        return put();
    case GMAttributeType::Boolean:
        if (const auto value = s.int64OrNull(column))
            return put(*value != 0);
        return put();
    case GMAttributeType::Float:
        if (const auto value = s.doubleOrNull(column))
            return put(float(*value));
        return put();
    case GMAttributeType::Double:
    case GMAttributeType::Decimal:
        if (const auto value = s.doubleOrNull(column))
            return put(*value);
        return put();
    case GMAttributeType::String:
        // Texts tell NULL themselves.
        return put(s.textOrNull(column));
    case GMAttributeType::Date:
        if (const auto value = s.doubleOrNull(column))
            return put(dateFromSeconds(*value));
        return put();
    case GMAttributeType::Binary:
        if (s.isNull(column))
            return put();
        return put(s.dataValue(column));
    case GMAttributeType::Transformable:
        if (s.isNull(column))
            return put();
        return put(attribute->reverseTransformedValue(s.dataValue(column)));
    default:
        return put();
    }
}

inline QVariant readAttribute(const GMSQLiteStatement &s, int column, const GMAttributeDescription *attribute)
{
    QVariant value;
    readAttributeWith(s, column, attribute,
                      [&value](auto &&...made) { value = QVariant(std::forward<decltype(made)>(made)...); });
    return value;
}

inline bool bindValue(GMSQLiteStatement &s, int index, const QVariant &value,
                      const GMAttributeDescription *attribute = nullptr)
{
    if (GMValueIsNull(value))
        return s.bindNull(index);
    if (attribute && attribute->attributeType() == GMAttributeType::Transformable)
        return s.bindBlob(index, attribute->transformedValue(value));
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return s.bindInt64(index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return s.bindInt64(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return s.bindDouble(index, value.toDouble());
    case QMetaType::QString: {
        // An empty text is a text, never NULL.
        const QString text = value.toString();
        return s.bindText(index, text.isNull() ? QString(QLatin1String("")) : text);
    }
    case QMetaType::QByteArray:
        return s.bindBlob(index, value.toByteArray());
    case QMetaType::QDateTime:
        return s.bindDouble(index, secondsFromDate(value.toDateTime()));
    default:
        if (value.metaType() == QMetaType::fromType<GMManagedObjectID>())
            return s.bindInt64(index, value.value<GMManagedObjectID>().row());
        return s.bindNull(index);
    }
}

struct TableInfo
{
    const GMEntityDescription *root = nullptr;
    QString name;
    std::vector<std::pair<QString, int>> columns; // every column with its kind, in creation order
    QStringList selected;                         // read with each row (no bytes)
    QSet<QString> sparse;                         // to-one columns indexed only where set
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
