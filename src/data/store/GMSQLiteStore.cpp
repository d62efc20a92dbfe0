#include "store/GMSQLiteStore.h"

#include "foundation/GMLog.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cmath>
#include <map>
#include <sqlite3.h>

namespace {

const QString kDomain = QStringLiteral("NSCocoaErrorDomain");
const QString kSQLiteErrorKey = QStringLiteral("NSSQLiteErrorDomain");
constexpr qint64 kReferenceMSecs = 978307200000LL; // 2001-01-01T00:00:00Z
constexpr int kSchemaVersion = 1;
constexpr int kToOneKind = 1;
constexpr int kToOneEntityKind = 2;
constexpr int kInlineListLimit = 64;

QString quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

double secondsFromDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceMSecs, Qt::UTC);
}

QString sqlType(int kind)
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

bool numericKind(int kind)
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

QString columnText(sqlite3_stmt *s, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}

QByteArray columnBlob(sqlite3_stmt *s, int column)
{
    const void *data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
}

QVariant readAttribute(sqlite3_stmt *s, int column, const GMAttributeDescription *attribute)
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

int bindValue(sqlite3_stmt *s, int index, const QVariant &value,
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

// The string rules of predicates, so SQL and memory agree: gm_match(op, options, value, pattern).
void sqlMatch(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto op = GMPredicate::Operator(sqlite3_value_int(argv[0]));
    const int options = sqlite3_value_int(argv[1]);
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[2])),
                                            sqlite3_value_bytes(argv[2]));
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[3])),
                                              sqlite3_value_bytes(argv[3]));
    bool result = false;
    switch (op) {
    case GMPredicate::Operator::Equal:
        result = GMFoldString(value, options) == GMFoldString(pattern, options);
        break;
    case GMPredicate::Operator::Like:
        result = GMLikeMatch(value, pattern, options);
        break;
    case GMPredicate::Operator::Contains:
        result = GMFoldString(value, options).contains(GMFoldString(pattern, options));
        break;
    case GMPredicate::Operator::BeginsWith:
        result = GMFoldString(value, options).startsWith(GMFoldString(pattern, options));
        break;
    case GMPredicate::Operator::EndsWith:
        result = GMFoldString(value, options).endsWith(GMFoldString(pattern, options));
        break;
    default:
        break;
    }
    sqlite3_result_int(context, result ? 1 : 0);
}

void sqlFold(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                            sqlite3_value_bytes(argv[0]));
    const QByteArray folded = GMFoldString(value, sqlite3_value_int(argv[1])).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

struct Query
{
    QStringList joins;
    QHash<QString, QString> aliases;
    QVariantList binds;
};

} // namespace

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

struct GMSQLiteStore::Schema
{
    std::map<const GMEntityDescription *, std::unique_ptr<TableInfo>> tables;
    QHash<const GMEntityDescription *, EntityInfo> entities;
    QHash<int, const GMEntityDescription *> byCode;
    std::vector<JoinTableInfo> joinTables;
    QString modelHash;
    QStringList storedVersions;

    explicit Schema(const GMManagedObjectModel *model)
    {
        modelHash = QString::fromLatin1(model->versionHash());
        for (GMEntityDescription *root : model->entities()) {
            if (root->superentity())
                continue;
            auto table = std::make_unique<TableInfo>();
            table->root = root;
            table->name = root->name();
            QHash<QString, int> kinds;
            auto addColumn = [&](const QString &wanted, const QString &fallback, int kind) {
                QString name = wanted;
                if (kinds.contains(name) && kinds.value(name) != kind)
                    name = fallback;
                if (!kinds.contains(name)) {
                    kinds.insert(name, kind);
                    table->columns.emplace_back(name, kind);
                }
                return name;
            };
            for (const GMEntityDescription *entity : root->selfAndSubentities()) {
                EntityInfo info;
                info.table = table.get();
                const size_t n = size_t(entity->propertyCount());
                info.column.resize(n);
                info.entityColumn.resize(n);
                info.joinTable.resize(n);
                const EntityInfo *parent = entity->superentity() ? &entities[entity->superentity()] : nullptr;
                for (const auto &property : entity->properties()) {
                    const size_t i = size_t(property.index);
                    const GMEntityDescription *owner =
                        property.attribute ? property.attribute->entity() : property.relationship->entity();
                    if (owner != entity && parent) {
                        info.column[i] = parent->column[i];
                        info.entityColumn[i] = parent->entityColumn[i];
                        info.joinTable[i] = parent->joinTable[i];
                        continue;
                    }
                    const QString prefixed = entity->name() + QLatin1Char('_') + property.name();
                    if (property.attribute) {
                        if (!property.attribute->isTransient())
                            info.column[i] = addColumn(property.name(), prefixed,
                                                       int(property.attribute->attributeType()));
                    } else if (!property.relationship->isToMany()) {
                        info.column[i] = addColumn(property.name(), prefixed, kToOneKind);
                        if (!property.relationship->destinationEntity()->subentities().isEmpty())
                            info.entityColumn[i] =
                                addColumn(info.column[i] + QStringLiteral("_ENT"),
                                          prefixed + QStringLiteral("_ENT"), kToOneEntityKind);
                    } else if (property.relationship->ownsJoinTable()) {
                        info.joinTable[i] = QStringLiteral("Z_%1_%2").arg(entity->name(), property.name());
                        joinTables.push_back({info.joinTable[i], property.relationship});
                    }
                }
                entities.insert(entity, info);
            }
            table->selectList = QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT");
            for (const auto &[name, kind] : table->columns) {
                if (kind == int(GMAttributeType::Binary))
                    continue;
                table->selected.append(name);
                table->selectList += QStringLiteral(", t0.") + quoted(name);
            }
            for (const GMEntityDescription *entity : root->selfAndSubentities()) {
                EntityInfo &info = entities[entity];
                const size_t n = size_t(entity->propertyCount());
                info.selectPosition.assign(n, -1);
                info.entitySelectPosition.assign(n, -1);
                QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
                info.insertColumns.clear();
                for (const auto &property : entity->properties()) {
                    const size_t i = size_t(property.index);
                    if (!info.column[i].isEmpty()) {
                        const qsizetype position = table->selected.indexOf(info.column[i]);
                        info.selectPosition[i] = position < 0 ? -1 : int(position) + 3;
                        info.insertColumns.emplace_back(property.index, false);
                        columns.append(quoted(info.column[i]));
                    }
                    if (!info.entityColumn[i].isEmpty()) {
                        info.entitySelectPosition[i] = int(table->selected.indexOf(info.entityColumn[i])) + 3;
                        info.insertColumns.emplace_back(property.index, true);
                        columns.append(quoted(info.entityColumn[i]));
                    }
                }
                QStringList marks;
                for (qsizetype k = 0; k < columns.size(); ++k)
                    marks.append(QStringLiteral("?"));
                info.insertSQL = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quoted(table->name), columns.join(QStringLiteral(", ")),
                                          marks.join(QStringLiteral(", ")));
            }
            tables.emplace(root, std::move(table));
        }
    }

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

namespace {

class Compiler
{
public:
    Compiler(const GMSQLiteStore::Schema &schema, const QString &storeIdentifier, Query &query)
        : m_schema(schema), m_store(storeIdentifier), m_query(query)
    {}

    // The SQL expression of a key path and the kind of value there.
    bool keyPath(const GMEntityDescription *entity, const QString &path, QString *expression, int *kind,
                 const GMEntityDescription **destination)
    {
        if (path.isEmpty()) {
            *expression = QStringLiteral("t0.Z_PK");
            *kind = int(GMAttributeType::ObjectID);
            *destination = entity;
            return true;
        }
        QString alias = QStringLiteral("t0");
        const GMEntityDescription *current = entity;
        const QStringList parts = path.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const GMEntityDescription *owner = nullptr;
            const GMPropertyDescription *property = m_schema.property(current, parts.at(i), &owner);
            if (!property)
                return false;
            const EntityInfo &info = m_schema.info(owner);
            const QString column = info.column[size_t(property->index)];
            const bool last = i == parts.size() - 1;
            if (property->attribute) {
                const auto type = property->attribute->attributeType();
                if (!last || column.isEmpty() || type == GMAttributeType::Binary ||
                    type == GMAttributeType::Transformable)
                    return false;
                *expression = alias + QLatin1Char('.') + quoted(column);
                *kind = int(type);
                return true;
            }
            if (property->relationship->isToMany())
                return false;
            const QString reference = alias + QLatin1Char('.') + quoted(column);
            const GMEntityDescription *target = property->relationship->destinationEntity();
            if (last) {
                *expression = reference;
                *kind = int(GMAttributeType::ObjectID);
                *destination = target;
                return true;
            }
            const QString prefix = parts.mid(0, i + 1).join(QLatin1Char('.'));
            QString next = m_query.aliases.value(prefix);
            if (next.isEmpty()) {
                next = QStringLiteral("t%1").arg(m_query.aliases.size() + 1);
                m_query.aliases.insert(prefix, next);
                m_query.joins.append(QStringLiteral("LEFT JOIN %1 %2 ON %2.Z_PK = %3")
                                         .arg(quoted(target->rootEntity()->name()), next, reference));
            }
            alias = next;
            current = target;
        }
        return false;
    }

    bool value(const QVariant &constant, int kind, const GMEntityDescription *destination,
               QVariant *out) const
    {
        if (GMValueIsNull(constant)) {
            *out = QVariant();
            return true;
        }
        const QVariant v = GMNormalizedValue(constant);
        const int type = v.metaType().id();
        switch (GMAttributeType(kind)) {
        case GMAttributeType::ObjectID: {
            if (type != qMetaTypeId<GMManagedObjectID>())
                return false;
            const auto id = v.value<GMManagedObjectID>();
            const bool here = !id.isTemporaryID() && id.storeIdentifier() == m_store && id.entity() &&
                              id.entity()->rootEntity()->name() == destination->rootEntity()->name();
            // No row is numbered -1: an unsaved object or one of another store matches nothing.
            *out = QVariant(qlonglong(here ? id.row() : -1));
            return true;
        }
        case GMAttributeType::Date:
            if (type != QMetaType::QDateTime)
                return false;
            *out = secondsFromDate(v.toDateTime());
            return true;
        case GMAttributeType::String:
            if (type != QMetaType::QString)
                return false;
            *out = v;
            return true;
        default:
            if (!numericKind(kind) || (type != QMetaType::LongLong && type != QMetaType::Double))
                return false;
            *out = v;
            return true;
        }
    }

    QString bind(const QVariant &value)
    {
        m_query.binds.append(value);
        return QStringLiteral("?");
    }

    // Under a NOT, a comparison with NULL must read as false, not as NULL (which NOT keeps
    // NULL), so that SQL agrees with memory; elsewhere NULL already excludes the row.
    bool predicate(const GMPredicate &predicate, const GMEntityDescription *entity, QString *sql,
                   bool negated = false)
    {
        if (!predicate.isValid()) {
            *sql = QStringLiteral("1");
            return !predicate.isParseFailure();
        }
        const auto &node = predicate.node();
        switch (node.type) {
        case GMPredicate::Type::True:
            *sql = QStringLiteral("1");
            return true;
        case GMPredicate::Type::False:
            *sql = QStringLiteral("0");
            return true;
        case GMPredicate::Type::And:
        case GMPredicate::Type::Or: {
            QStringList parts;
            for (const auto &child : node.children) {
                QString part;
                if (!this->predicate(child, entity, &part, negated))
                    return false;
                parts.append(QLatin1Char('(') + part + QLatin1Char(')'));
            }
            *sql = parts.join(node.type == GMPredicate::Type::And ? QStringLiteral(" AND ")
                                                                  : QStringLiteral(" OR "));
            return true;
        }
        case GMPredicate::Type::Not: {
            QString inner;
            if (!this->predicate(node.children.first(), entity, &inner, !negated))
                return false;
            *sql = QStringLiteral("NOT (") + inner + QLatin1Char(')');
            return true;
        }
        case GMPredicate::Type::Comparison:
            return comparison(node, entity, sql, negated);
        }
        return false;
    }

    bool comparison(const GMPredicate::Node &node, const GMEntityDescription *entity, QString *sql,
                    bool negated)
    {
        using Kind = GMPredicate::Expression::Kind;
        using Op = GMPredicate::Operator;
        if (node.lhs.kind == Kind::Constant || node.rhs.kind != Kind::Constant)
            return false;
        QString expression;
        int kind = 0;
        const GMEntityDescription *destination = nullptr;
        if (!keyPath(entity, node.lhs.kind == Kind::Self ? QString() : node.lhs.keyPath, &expression, &kind,
                     &destination))
            return false;
        const bool text = kind == int(GMAttributeType::String);
        const int options = text ? node.options : 0;
        const QVariant &constant = node.rhs.constant;
        switch (node.op) {
        case Op::Equal:
        case Op::NotEqual: {
            QVariant v;
            if (!value(constant, kind, destination, &v))
                return false;
            const bool equal = node.op == Op::Equal;
            if (!v.isValid())
                *sql = expression + (equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
            else if (options)
                *sql =
                    (equal ? QString() : QStringLiteral("NOT ")) + QStringLiteral("gm_match(%1, %2, %3, %4)")
                                                                       .arg(int(Op::Equal))
                                                                       .arg(options)
                                                                       .arg(expression, bind(v));
            else
                *sql = expression + (equal ? QStringLiteral(" IS ") : QStringLiteral(" IS NOT ")) + bind(v);
            return true;
        }
        case Op::Less:
        case Op::LessOrEqual:
        case Op::Greater:
        case Op::GreaterOrEqual: {
            QVariant v;
            if (!value(constant, kind, destination, &v))
                return false;
            if (!v.isValid()) {
                *sql = QStringLiteral("0");
                return true;
            }
            const char *ops[] = {"<", "<=", ">", ">="};
            const QString op = QString::fromLatin1(ops[int(node.op) - int(Op::Less)]);
            QString lhs = expression, rhs = bind(v);
            if (options) {
                lhs = QStringLiteral("gm_fold(%1, %2)").arg(expression).arg(options);
                rhs = QStringLiteral("gm_fold(?, %1)").arg(options);
            }
            *sql = negated ? QStringLiteral("(%1 IS NOT NULL AND %2 %3 %4)").arg(expression, lhs, op, rhs)
                           : QStringLiteral("%1 %2 %3").arg(lhs, op, rhs);
            return true;
        }
        case Op::In: {
            QVariantList list;
            if (!GMCollectionValue(constant, &list) || options)
                return false;
            QVariantList values;
            bool hasNull = false;
            for (const QVariant &element : list) {
                QVariant v;
                if (!value(element, kind, destination, &v))
                    return false;
                if (v.isValid())
                    values.append(v);
                else
                    hasNull = true;
            }
            QStringList parts;
            const QString guard = negated ? QStringLiteral("%1 IS NOT NULL AND ").arg(expression) : QString();
            if (values.size() > kInlineListLimit) {
                QJsonArray array;
                for (const QVariant &v : values)
                    array.append(QJsonValue::fromVariant(v));
                parts.append(
                    QStringLiteral("(%1%2 IN (SELECT value FROM json_each(%3)))")
                        .arg(guard, expression,
                             bind(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)))));
            } else if (!values.isEmpty()) {
                QStringList marks;
                for (const QVariant &v : values)
                    marks.append(bind(v));
                parts.append(QStringLiteral("(%1%2 IN (%3))")
                                 .arg(guard, expression, marks.join(QStringLiteral(", "))));
            }
            if (hasNull)
                parts.append(expression + QStringLiteral(" IS NULL"));
            *sql = parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" OR "));
            return true;
        }
        case Op::Like:
        case Op::Contains:
        case Op::BeginsWith:
        case Op::EndsWith: {
            if (!text)
                return false;
            if (GMValueIsNull(constant)) {
                *sql = QStringLiteral("0");
                return true;
            }
            if (constant.metaType().id() != QMetaType::QString)
                return false;
            *sql = QStringLiteral("gm_match(%1, %2, %3, %4)")
                       .arg(int(node.op))
                       .arg(node.options)
                       .arg(expression, bind(constant));
            return true;
        }
        }
        return false;
    }

    bool orderBy(const QList<GMSortDescriptor> &descriptors, const GMEntityDescription *entity, QString *sql)
    {
        QStringList parts;
        for (const auto &descriptor : descriptors) {
            QString expression;
            int kind = 0;
            const GMEntityDescription *destination = nullptr;
            if (!keyPath(entity, descriptor.key(), &expression, &kind, &destination))
                return false;
            if (kind == int(GMAttributeType::String) && descriptor.comparisonOptions())
                expression =
                    QStringLiteral("gm_fold(%1, %2)").arg(expression).arg(descriptor.comparisonOptions());
            parts.append(expression +
                         (descriptor.ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        }
        *sql = parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
        return true;
    }

private:
    const GMSQLiteStore::Schema &m_schema;
    QString m_store;
    Query &m_query;
};

} // namespace

GMSQLiteStore::GMSQLiteStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                             const QVariantMap &options)
    : GMPersistentStore(coordinator, url, options)
{}

GMSQLiteStore::~GMSQLiteStore()
{
    for (const CachedStatement &cached : std::as_const(m_statements))
        sqlite3_finalize(cached.statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool GMSQLiteStore::close(GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    if (!m_db)
        return true;
    bool ok = true;
    if (!m_readOnly &&
        sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        ok = fail(error, 134030, QStringLiteral("The store's log could not be written into the file"));
    for (const CachedStatement &cached : std::as_const(m_statements))
        sqlite3_finalize(cached.statement);
    m_statements.clear();
    if (sqlite3_close(m_db) != SQLITE_OK) {
        ok = ok && fail(error, 134030, QStringLiteral("The store could not be closed"));
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    return ok;
}

QString GMSQLiteStore::type() const
{
    return GMSQLiteStoreType;
}

void GMSQLiteStore::setMetadata(const QVariantMap &metadata)
{
    QVariantMap map = metadata;
    map.insert(GMStoreKeys::StoreType, type());
    map.insert(GMStoreKeys::StoreUUID, identifier());
    map.insert(GMStoreKeys::ModelVersionHash, m_schema ? m_schema->modelHash : QString());
    map.insert(GMStoreKeys::ModelVersionIdentifiers, managedObjectModel()->versionIdentifiers());
    m_metadata = map;
    m_metadataDirty = true;
}

bool GMSQLiteStore::fail(GMError *error, int code, const QString &what)
{
    const int sqliteCode = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_ERROR;
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    GMError::set(error, kDomain, code, message.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, message),
                 {{kSQLiteErrorKey, sqliteCode}, {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
    return false;
}

sqlite3_stmt *GMSQLiteStore::statement(const QString &sql, GMError *error)
{
    if (!m_db) {
        fail(error, 134030, QStringLiteral("The store is closed"));
        return nullptr;
    }
    if (const auto it = m_statements.find(sql); it != m_statements.end()) {
        it->lastUse = ++m_statementUses;
        sqlite3_reset(it->statement);
        sqlite3_clear_bindings(it->statement);
        return it->statement;
    }
    sqlite3_stmt *s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s,
                           nullptr) != SQLITE_OK) {
        fail(error, 134030, QStringLiteral("Could not prepare a statement"));
        return nullptr;
    }
    // Fetches with lists of every length make new texts without end: the oldest one goes.
    if (m_statements.size() >= kStatementCacheSize) {
        auto oldest = m_statements.begin();
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        sqlite3_finalize(oldest->statement);
        m_statements.erase(oldest);
    }
    m_statements.insert(sql, {s, ++m_statementUses});
    return s;
}

bool GMSQLiteStore::exec(const QString &sql, GMError *error)
{
    if (!m_db)
        return fail(error, 134030, QStringLiteral("The store is closed"));
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        return fail(error, 134030, QStringLiteral("The store could not be written"));
    }
    return true;
}

bool GMSQLiteStore::executeSQL(const QString &sql, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    return m_db && exec(sql, error);
}

static QVariantMap readMetadataRow(sqlite3 *db, QString *uuid, QString *hash, QStringList *versions, int *rc)
{
    sqlite3_stmt *s = nullptr;
    *rc = sqlite3_prepare_v2(db, "SELECT Z_UUID, Z_MODELHASH, Z_MODELVERSIONS, Z_PLIST FROM Z_METADATA", -1,
                             &s, nullptr);
    QVariantMap metadata;
    if (*rc != SQLITE_OK)
        return metadata;
    *rc = sqlite3_step(s);
    if (*rc == SQLITE_ROW) {
        *uuid = columnText(s, 0);
        *hash = columnText(s, 1);
        *versions = QJsonDocument::fromJson(columnText(s, 2).toUtf8()).toVariant().toStringList();
        metadata = QJsonDocument::fromJson(columnText(s, 3).toUtf8()).object().toVariantMap();
        *rc = SQLITE_OK;
    } else if (*rc == SQLITE_DONE) {
        *rc = SQLITE_CORRUPT;
    }
    sqlite3_finalize(s);
    return metadata;
}

QVariantMap GMSQLiteStore::metadataForPersistentStoreWithURL(const QUrl &url, GMError *error)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path)) {
        GMError::set(error, kDomain, 260, QStringLiteral("The store file does not exist"));
        return {};
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        GMError::set(error, kDomain, 256, QStringLiteral("The store file could not be opened"));
        return {};
    }
    QString uuid, hash;
    QStringList versions;
    int rc = SQLITE_OK;
    QVariantMap metadata = readMetadataRow(db, &uuid, &hash, &versions, &rc);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        GMError::set(error, kDomain, 259, QStringLiteral("The file is not a store of this application"));
        return {};
    }
    metadata.insert(GMStoreKeys::StoreType, GMSQLiteStoreType);
    metadata.insert(GMStoreKeys::StoreUUID, uuid);
    metadata.insert(GMStoreKeys::ModelVersionHash, hash);
    metadata.insert(GMStoreKeys::ModelVersionIdentifiers, versions);
    return metadata;
}

bool GMSQLiteStore::load(GMError *error)
{
    const QString path = m_url.toLocalFile();
    if (path.isEmpty()) {
        GMError::set(error, kDomain, 134000, QStringLiteral("A SQLite store needs a file URL"));
        return false;
    }
    const int flags = (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
        return fail(error, 256, QStringLiteral("The store file could not be opened"));
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_create_function_v2(m_db, "gm_match", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlMatch,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "gm_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlFold,
                               nullptr, nullptr, nullptr);
    m_schema = std::make_unique<Schema>(managedObjectModel());

    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr) != SQLITE_OK ||
        sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_finalize(s);
        return fail(error, 259, QStringLiteral("The file is not a valid store"));
    }
    const qint64 tableCount = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);

    QString hash;
    if (tableCount == 0) {
        if (m_readOnly) {
            GMError::set(error, kDomain, 259, QStringLiteral("The read-only store file is empty"));
            return false;
        }
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
            return false;
        m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!createOrMigrate(error))
            return false;
    } else {
        int rc = SQLITE_OK;
        QStringList versions;
        const QVariantMap stored = readMetadataRow(m_db, &m_identifier, &hash, &versions, &rc);
        if (rc != SQLITE_OK || m_identifier.isEmpty())
            return fail(error, 259, QStringLiteral("The file is not a store of this application"));
        m_schema->storedVersions = versions;
        m_metadata = stored;
        if (hash != m_schema->modelHash) {
            if (m_readOnly) {
                GMError::set(error, incompatibleVersion());
                return false;
            }
            // Edits under rules the model does not know would go wrong unseen, and the version
            // must never be rewritten downwards.
            const int newer = storeKnowsMore(error);
            if (newer < 0)
                return false;
            if (newer == 2) {
                GMError::set(error,
                             versionError(134140, QStringLiteral("Can't find mapping model for migration")));
                return false;
            }
            if (newer == 1) {
                GMError::set(error, incompatibleVersion());
                return false;
            }
            if (!createOrMigrate(error))
                return false;
        }
        if (!m_readOnly && !exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
            return false;
    }
    if (!readEntityCodes(error))
        return false;
    const QVariantMap stored = m_metadata;
    setMetadata(stored);
    m_metadataDirty = false;
    return true;
}

GMError GMSQLiteStore::versionError(int code, const QString &description) const
{
    return GMError(
        kDomain, code, description,
        {{QStringLiteral("sourceModel"),
          QVariantMap{{QStringLiteral("versionIdentifiers"), m_schema->storedVersions}}},
         {QStringLiteral("destinationModel"),
          QVariantMap{{QStringLiteral("versionIdentifiers"), managedObjectModel()->versionIdentifiers()}}},
         {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
}

GMError GMSQLiteStore::incompatibleVersion() const
{
    return versionError(134100, QStringLiteral("The model used to open the store is incompatible with the "
                                               "one used to create the store"));
}

bool GMSQLiteStore::damaged(GMError *error, const QString &what)
{
    GMError::set(error, kDomain, 259, QStringLiteral("The store file is damaged: %1").arg(what),
                 {{QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
    return false;
}

// 2 when a recorded column holds another kind of value than the model's, 1 when the file
// records entities or columns this model lacks (a newer model wrote it), 0 when neither,
// -1 on a read error.
int GMSQLiteStore::storeKnowsMore(GMError *error)
{
    QSet<QString> entities;
    for (const GMEntityDescription *entity : managedObjectModel()->entities())
        entities.insert(entity->name());
    QHash<QString, QHash<QString, int>> columns;
    for (const auto &[root, table] : m_schema->tables) {
        QHash<QString, int> &kinds = columns[table->name];
        for (const auto &[name, kind] : table->columns)
            kinds.insert(name, kind);
    }
    bool more = false;
    bool unmigratable = false;
    auto scan = [&](const char *sql, auto &&row) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return fail(error, 259, QStringLiteral("The store could not be read"));
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE || fail(error, 259, QStringLiteral("The store could not be read"));
    };
    if (!scan("SELECT Z_NAME FROM Z_ENTITIES",
              [&](sqlite3_stmt *s) { more = more || !entities.contains(columnText(s, 0)); }) ||
        !scan("SELECT Z_TABLE, Z_NAME, Z_KIND FROM Z_PROPERTIES", [&](sqlite3_stmt *s) {
            const auto it = columns.constFind(columnText(s, 0));
            const auto kind = it == columns.cend() ? QHash<QString, int>::const_iterator()
                                                   : it->constFind(columnText(s, 1));
            if (it == columns.cend() || kind == it->cend()) {
                more = true;
                return;
            }
            const int stored = sqlite3_column_int(s, 2);
            unmigratable = unmigratable || (stored != *kind && !(numericKind(stored) && numericKind(*kind)));
        }))
        return -1;
    return unmigratable ? 2 : more ? 1 : 0;
}

// Every entity of the model has its code, every code names an entity of the model, and the
// rows of each table carry codes of that table: otherwise fetches would find nothing and
// numbering restart, silently.
bool GMSQLiteStore::readEntityCodes(GMError *error)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT Z_ENT, Z_NAME, Z_ROOT, Z_MAX FROM Z_ENTITIES", -1, &s, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(s);
        return fail(error, 259, QStringLiteral("The file is not a store of this application"));
    }
    int rc;
    QString problem;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString name = columnText(s, 1);
        const GMEntityDescription *entity = managedObjectModel()->entityNamed(name);
        if (!entity) {
            problem = QStringLiteral("unknown entity %1").arg(name);
            break;
        }
        if (columnText(s, 2) != entity->rootEntity()->name() || sqlite3_column_type(s, 3) != SQLITE_INTEGER) {
            problem = QStringLiteral("bad entry of entity %1").arg(name);
            break;
        }
        const int code = sqlite3_column_int(s, 0);
        if (code <= 0 || m_schema->byCode.contains(code)) {
            problem = QStringLiteral("bad code of entity %1").arg(name);
            break;
        }
        m_schema->entities[entity].code = code;
        m_schema->byCode.insert(code, entity);
    }
    sqlite3_finalize(s);
    if (!problem.isEmpty())
        return damaged(error, problem);
    if (rc != SQLITE_DONE)
        return fail(error, 259, QStringLiteral("The store file is damaged"));
    for (const GMEntityDescription *entity : managedObjectModel()->entities()) {
        if (m_schema->entities[entity].code == 0)
            return damaged(error, QStringLiteral("no entry of entity %1").arg(entity->name()));
    }
    // The Z_ENT index answers the smallest and the largest code without a scan, each in a
    // query of its own (together they would scan the index).
    for (const auto &[root, table] : m_schema->tables) {
        for (const char *aggregate : {"min", "max"}) {
            const QByteArray sql = QStringLiteral("SELECT %1(Z_ENT) FROM %2")
                                       .arg(QLatin1String(aggregate), quoted(table->name))
                                       .toUtf8();
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
                sqlite3_finalize(s);
                return fail(error, 259, QStringLiteral("The store file is damaged"));
            }
            rc = sqlite3_step(s);
            bool known = true;
            if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) {
                const GMEntityDescription *entity = m_schema->byCode.value(sqlite3_column_int(s, 0));
                known = entity && entity->rootEntity() == root;
            }
            sqlite3_finalize(s);
            if (rc != SQLITE_ROW)
                return fail(error, 259, QStringLiteral("The store file is damaged"));
            if (!known)
                return damaged(error, QStringLiteral("rows of unknown entities in %1").arg(table->name));
        }
    }
    return true;
}

bool GMSQLiteStore::createOrMigrate(GMError *error)
{
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto rollback = [this](GMError *e, const GMError &cause) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        GMError::set(e, cause);
        return false;
    };
    GMError stepError;
    auto run = [this, &stepError](const QString &sql) { return exec(sql, &stepError); };
    if (!run(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Z_METADATA (Z_VERSION INTEGER, Z_UUID TEXT, Z_MODELHASH "
            "TEXT, Z_MODELVERSIONS TEXT, Z_PLIST TEXT)")) ||
        !run(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Z_ENTITIES (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT NOT NULL "
            "UNIQUE, Z_ROOT TEXT NOT NULL, Z_MAX INTEGER NOT NULL DEFAULT 0)")) ||
        !run(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Z_PROPERTIES (Z_TABLE TEXT NOT NULL, Z_NAME TEXT NOT NULL, "
            "Z_KIND INTEGER NOT NULL, PRIMARY KEY (Z_TABLE, Z_NAME))")))
        return rollback(error, stepError);

    const GMError unmigratable =
        versionError(134140, QStringLiteral("Can't find mapping model for migration"));

    for (const auto &[root, table] : m_schema->tables) {
        // Columns that exist, and the kinds the store recorded for them.
        QHash<QString, int> recorded;
        sqlite3_stmt *s = statement(
            QStringLiteral("SELECT Z_NAME, Z_KIND FROM Z_PROPERTIES WHERE Z_TABLE = ?"), &stepError);
        if (!s)
            return rollback(error, stepError);
        bindValue(s, 1, table->name);
        while (sqlite3_step(s) == SQLITE_ROW)
            recorded.insert(columnText(s, 0), sqlite3_column_int(s, 1));
        QSet<QString> existing;
        bool tableExists = false;
        {
            sqlite3_stmt *info = nullptr;
            const QByteArray sql = QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table->name)).toUtf8();
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &info, nullptr) == SQLITE_OK) {
                while (sqlite3_step(info) == SQLITE_ROW) {
                    tableExists = true;
                    existing.insert(columnText(info, 1));
                }
            }
            sqlite3_finalize(info);
        }
        if (!tableExists) {
            QStringList columns{QStringLiteral("Z_PK INTEGER PRIMARY KEY"),
                                QStringLiteral("Z_ENT INTEGER NOT NULL"),
                                QStringLiteral("Z_OPT INTEGER NOT NULL DEFAULT 1")};
            for (const auto &[name, kind] : table->columns)
                columns.append(quoted(name) + QLatin1Char(' ') + sqlType(kind));
            if (!run(QStringLiteral("CREATE TABLE %1 (%2)")
                         .arg(quoted(table->name), columns.join(QStringLiteral(", ")))))
                return rollback(error, stepError);
        }
        for (const auto &[name, kind] : table->columns) {
            if (recorded.contains(name) && recorded.value(name) != kind &&
                !(numericKind(recorded.value(name)) && numericKind(kind)))
                return rollback(error, unmigratable);
            if (tableExists && !existing.contains(name) &&
                !run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(quoted(table->name), quoted(name), sqlType(kind))))
                return rollback(error, stepError);
            sqlite3_stmt *record = statement(
                QStringLiteral(
                    "INSERT OR REPLACE INTO Z_PROPERTIES (Z_TABLE, Z_NAME, Z_KIND) VALUES (?, ?, ?)"),
                &stepError);
            if (!record)
                return rollback(error, stepError);
            bindValue(record, 1, table->name);
            bindValue(record, 2, name);
            bindValue(record, 3, kind);
            if (sqlite3_step(record) != SQLITE_DONE) {
                fail(&stepError, 134030, QStringLiteral("The store could not be written"));
                return rollback(error, stepError);
            }
            if ((kind == kToOneKind) &&
                !run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                         .arg(quoted(table->name + QLatin1Char('_') + name + QStringLiteral("_INDEX")),
                              quoted(table->name), quoted(name))))
                return rollback(error, stepError);
        }
        if (!run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (Z_ENT)")
                     .arg(quoted(table->name + QStringLiteral("_Z_ENT_INDEX")), quoted(table->name))))
            return rollback(error, stepError);
        for (const GMEntityDescription *entity : root->selfAndSubentities()) {
            sqlite3_stmt *find =
                statement(QStringLiteral("SELECT Z_ROOT FROM Z_ENTITIES WHERE Z_NAME = ?"), &stepError);
            if (!find)
                return rollback(error, stepError);
            bindValue(find, 1, entity->name());
            if (sqlite3_step(find) == SQLITE_ROW) {
                if (columnText(find, 0) != root->name())
                    return rollback(error, unmigratable);
                continue;
            }
            sqlite3_stmt *add =
                statement(QStringLiteral("INSERT INTO Z_ENTITIES (Z_NAME, Z_ROOT, Z_MAX) VALUES (?, ?, 0)"),
                          &stepError);
            if (!add)
                return rollback(error, stepError);
            bindValue(add, 1, entity->name());
            bindValue(add, 2, root->name());
            if (sqlite3_step(add) != SQLITE_DONE) {
                fail(&stepError, 134030, QStringLiteral("The store could not be written"));
                return rollback(error, stepError);
            }
        }
    }
    for (const auto &join : m_schema->joinTables) {
        if (!run(QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS %1 (Z_SRC INTEGER NOT NULL, Z_SRCENT INTEGER, Z_DST "
                     "INTEGER NOT NULL, Z_DSTENT INTEGER, PRIMARY KEY (Z_SRC, Z_DST))")
                     .arg(quoted(join.name))) ||
            !run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (Z_DST)")
                     .arg(quoted(join.name + QStringLiteral("_Z_DST_INDEX")), quoted(join.name))))
            return rollback(error, stepError);
    }
    if (!run(QStringLiteral("DELETE FROM Z_METADATA")))
        return rollback(error, stepError);
    sqlite3_stmt *meta = statement(QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_MODELHASH, "
                                                  "Z_MODELVERSIONS, Z_PLIST) VALUES (?, ?, ?, ?, ?)"),
                                   &stepError);
    if (!meta)
        return rollback(error, stepError);
    bindValue(meta, 1, kSchemaVersion);
    bindValue(meta, 2, m_identifier);
    bindValue(meta, 3, m_schema->modelHash);
    bindValue(meta, 4,
              QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(managedObjectModel()->versionIdentifiers()))
                      .toJson(QJsonDocument::Compact)));
    bindValue(meta, 5,
              QString::fromUtf8(
                  QJsonDocument(QJsonObject::fromVariantMap(m_metadata)).toJson(QJsonDocument::Compact)));
    if (sqlite3_step(meta) != SQLITE_DONE) {
        fail(&stepError, 134030, QStringLiteral("The store could not be written"));
        return rollback(error, stepError);
    }
    if (!run(QStringLiteral("COMMIT")))
        return rollback(error, stepError);
    m_schema->storedVersions = managedObjectModel()->versionIdentifiers();
    return true;
}

bool GMSQLiteStore::writeMetadata(GMError *error)
{
    sqlite3_stmt *s = statement(QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = ?"), error);
    if (!s)
        return false;
    QVariantMap stored = m_metadata;
    stored.remove(GMStoreKeys::StoreType);
    stored.remove(GMStoreKeys::StoreUUID);
    stored.remove(GMStoreKeys::ModelVersionHash);
    stored.remove(GMStoreKeys::ModelVersionIdentifiers);
    bindValue(
        s, 1,
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(stored)).toJson(QJsonDocument::Compact)));
    if (sqlite3_step(s) != SQLITE_DONE)
        return fail(error, 134030, QStringLiteral("The store metadata could not be written"));
    return true;
}

static bool readRow(sqlite3_stmt *s, const GMSQLiteStore::Schema &schema, const GMSQLiteStore &store,
                    GMStoreRow *row)
{
    const qint64 pk = sqlite3_column_int64(s, 0);
    const GMEntityDescription *entity = schema.byCode.value(sqlite3_column_int(s, 1));
    if (!entity)
        return false;
    const EntityInfo &info = schema.info(entity);
    row->objectID = store.objectIDFor(entity, pk);
    row->version = sqlite3_column_int64(s, 2);
    row->values.assign(size_t(entity->propertyCount()), QVariant());
    for (const auto &property : entity->properties()) {
        const size_t i = size_t(property.index);
        if (property.attribute) {
            if (info.column[i].isEmpty())
                continue;
            if (property.attribute->attributeType() == GMAttributeType::Binary)
                row->values[i] = GMStoreRow::unloaded();
            else if (info.selectPosition[i] >= 0)
                row->values[i] = readAttribute(s, info.selectPosition[i], property.attribute);
        } else if (!property.relationship->isToMany() && info.selectPosition[i] >= 0) {
            const int column = info.selectPosition[i];
            if (sqlite3_column_type(s, column) == SQLITE_NULL)
                continue;
            const GMEntityDescription *target = property.relationship->destinationEntity();
            if (info.entitySelectPosition[i] >= 0 &&
                sqlite3_column_type(s, info.entitySelectPosition[i]) != SQLITE_NULL) {
                if (const auto *exact =
                        schema.byCode.value(sqlite3_column_int(s, info.entitySelectPosition[i])))
                    target = exact;
            }
            row->values[i] = QVariant::fromValue(store.objectIDFor(target, sqlite3_column_int64(s, column)));
        }
    }
    return true;
}

static QString entityRestriction(const GMSQLiteStore::Schema &schema, const GMEntityDescription *entity,
                                 bool includeSubentities)
{
    if (includeSubentities && !entity->superentity())
        return {};
    QStringList codes;
    if (includeSubentities) {
        for (const GMEntityDescription *e : entity->selfAndSubentities())
            codes.append(QString::number(schema.info(e).code));
    } else {
        codes.append(QString::number(schema.info(entity).code));
    }
    return QStringLiteral(" AND t0.Z_ENT IN (%1)").arg(codes.join(QStringLiteral(", ")));
}

struct GMSQLiteStore::CompiledPredicate
{
    GMPredicate predicate; // kept, so that its node cannot be another's later
    const GMEntityDescription *entity = nullptr;
    bool ok = false;
    QString where;
    Query query;
};

bool GMSQLiteStore::compilePredicate(const GMPredicate &predicate, const GMEntityDescription *entity,
                                     CompiledPredicate *out) const
{
    out->predicate = predicate;
    out->entity = entity;
    Compiler compiler(*m_schema, identifier(), out->query);
    out->ok = compiler.predicate(predicate, entity, &out->where);
    return out->ok;
}

bool GMSQLiteStore::canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *entity) const
{
    auto compiled = std::make_shared<CompiledPredicate>();
    const bool ok = compilePredicate(request.predicate(), entity, compiled.get());
    m_lastCompiled = compiled;
    if (!ok)
        return false;
    Query query = compiled->query;
    Compiler compiler(*m_schema, identifier(), query);
    QString order;
    return compiler.orderBy(request.sortDescriptors(), entity, &order);
}

bool GMSQLiteStore::executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                                 GMStoreFetchResult *result, GMError *error)
{
    // The check before the fetch compiled the same predicate: its result is used once.
    std::shared_ptr<const CompiledPredicate> compiled = std::move(m_lastCompiled);
    const GMPredicate &predicate = request.predicate();
    const bool same =
        compiled && compiled->entity == entity && compiled->predicate.isValid() == predicate.isValid() &&
        (predicate.isValid() ? &compiled->predicate.node() == &predicate.node()
                             : compiled->predicate.isParseFailure() == predicate.isParseFailure());
    if (!same) {
        auto fresh = std::make_shared<CompiledPredicate>();
        compilePredicate(predicate, entity, fresh.get());
        compiled = fresh;
    }
    Query query = compiled->query;
    Compiler compiler(*m_schema, identifier(), query);
    QString where = compiled->where, order;
    if (!compiled->ok || !compiler.orderBy(request.sortDescriptors(), entity, &order)) {
        GMError::set(
            error, kDomain, 134030,
            QStringLiteral("The store cannot evaluate %1").arg(request.predicate().predicateFormat()));
        return false;
    }
    const TableInfo &table = *m_schema->entities[entity].table;
    const QString from = QStringLiteral(" FROM %1 t0 %2 WHERE (%3)%4")
                             .arg(quoted(table.name), query.joins.join(QLatin1Char(' ')), where,
                                  entityRestriction(*m_schema, entity, request.includesSubentities()));
    QString window;
    if (request.fetchLimit() > 0 || request.fetchOffset() > 0) {
        window = QStringLiteral(" LIMIT ? OFFSET ?");
        query.binds.append(request.fetchLimit() > 0 ? qlonglong(request.fetchLimit()) : qlonglong(-1));
        query.binds.append(qlonglong(request.fetchOffset()));
    }
    QString sql;
    QList<std::pair<QString, const GMPropertyDescription *>> dictionaryColumns;
    switch (request.resultType()) {
    case GMFetchRequestResultType::ManagedObject:
        sql = QStringLiteral("SELECT ") + table.selectList + from + order + window;
        break;
    case GMFetchRequestResultType::ManagedObjectID:
        sql = QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT") + from + order + window;
        break;
    case GMFetchRequestResultType::Count:
        sql = window.isEmpty()
                  ? QStringLiteral("SELECT COUNT(*)") + from
                  : QStringLiteral("SELECT COUNT(*) FROM (SELECT t0.Z_PK") + from + window + QLatin1Char(')');
        break;
    case GMFetchRequestResultType::Dictionary: {
        QStringList names = request.propertiesToFetch();
        if (names.isEmpty())
            names = entity->attributeNames();
        QStringList columns;
        for (const QString &name : names) {
            if (name == QLatin1String("objectID")) {
                columns << QStringLiteral("t0.Z_PK") << QStringLiteral("t0.Z_ENT");
                dictionaryColumns.append({name, nullptr});
                continue;
            }
            const GMEntityDescription *owner = nullptr;
            const GMPropertyDescription *property = m_schema->property(entity, name, &owner);
            if (!property || (property->relationship && property->relationship->isToMany()))
                continue;
            const QString column = m_schema->entities[owner].column[size_t(property->index)];
            if (column.isEmpty())
                continue;
            columns << QStringLiteral("t0.") + quoted(column);
            dictionaryColumns.append({name, property});
        }
        if (columns.isEmpty())
            columns << QStringLiteral("t0.Z_PK");
        sql = QStringLiteral("SELECT ") +
              (request.returnsDistinctResults() ? QStringLiteral("DISTINCT ") : QString()) +
              columns.join(QStringLiteral(", ")) + from + order + window;
        break;
    }
    }
    sqlite3_stmt *s = statement(sql, error);
    if (!s)
        return false;
    for (qsizetype i = 0; i < query.binds.size(); ++i)
        bindValue(s, int(i) + 1, query.binds.at(i));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        switch (request.resultType()) {
        case GMFetchRequestResultType::ManagedObject: {
            GMStoreRow row;
            if (!readRow(s, *m_schema, *this, &row)) {
                sqlite3_reset(s);
                return damaged(error, QStringLiteral("a row of an unknown entity in %1").arg(table.name));
            }
            result->rows.push_back(std::move(row));
            break;
        }
        case GMFetchRequestResultType::ManagedObjectID: {
            const GMEntityDescription *rowEntity = m_schema->byCode.value(sqlite3_column_int(s, 1));
            if (!rowEntity) {
                sqlite3_reset(s);
                return damaged(error, QStringLiteral("a row of an unknown entity in %1").arg(table.name));
            }
            GMStoreRow row;
            row.objectID = objectIDFor(rowEntity, sqlite3_column_int64(s, 0));
            result->rows.push_back(std::move(row));
            break;
        }
        case GMFetchRequestResultType::Count:
            result->count = sqlite3_column_int64(s, 0);
            break;
        case GMFetchRequestResultType::Dictionary: {
            QVariantMap record;
            int column = 0;
            for (const auto &[name, property] : dictionaryColumns) {
                if (!property) {
                    const GMEntityDescription *rowEntity =
                        m_schema->byCode.value(sqlite3_column_int(s, column + 1));
                    if (rowEntity)
                        record.insert(name, QVariant::fromValue(
                                                objectIDFor(rowEntity, sqlite3_column_int64(s, column))));
                    column += 2;
                    continue;
                }
                if (sqlite3_column_type(s, column) != SQLITE_NULL) {
                    if (property->attribute)
                        record.insert(name, readAttribute(s, column, property->attribute));
                    else
                        record.insert(
                            name, QVariant::fromValue(objectIDFor(property->relationship->destinationEntity(),
                                                                  sqlite3_column_int64(s, column))));
                }
                ++column;
            }
            result->dictionaries.append(record);
            break;
        }
        }
    }
    const bool ok = rc == SQLITE_DONE;
    sqlite3_reset(s);
    return ok || fail(error, 134030, QStringLiteral("The store could not be read"));
}

bool GMSQLiteStore::rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error)
{
    const GMEntityDescription *entity = objectID.entity();
    if (!entity || !m_schema->entities.contains(entity))
        return false;
    const TableInfo &table = *m_schema->entities[entity].table;
    sqlite3_stmt *s = statement(
        QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?").arg(table.selectList, quoted(table.name)),
        error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, objectID.row());
    const int rc = sqlite3_step(s);
    bool found = false;
    if (rc == SQLITE_ROW)
        found = readRow(s, *m_schema, *this, row) && row->objectID.entity()->isKindOfEntity(entity);
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return fail(error, 134030, QStringLiteral("The store could not be read"));
    return found;
}

bool GMSQLiteStore::relatedObjectIDs(const GMManagedObjectID &objectID,
                                     const GMRelationshipDescription *relationship,
                                     QList<GMManagedObjectID> *result, GMError *error)
{
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    const GMEntityDescription *destination = relationship->destinationEntity();
    QString sql;
    if (inverse && !inverse->isToMany()) {
        const EntityInfo &info = m_schema->entities[inverse->entity()];
        sql = QStringLiteral("SELECT Z_PK, Z_ENT FROM %1 WHERE %2 = ?")
                  .arg(quoted(info.table->name),
                       quoted(info.column[size_t(inverse->entity()->propertyNamed(inverse->name())->index)]));
    } else if (relationship->ownsJoinTable()) {
        const QString join =
            m_schema->entities[relationship->entity()]
                .joinTable[size_t(relationship->entity()->propertyNamed(relationship->name())->index)];
        sql = QStringLiteral("SELECT Z_DST, Z_DSTENT FROM %1 WHERE Z_SRC = ?").arg(quoted(join));
    } else if (inverse) {
        const QString join = m_schema->entities[inverse->entity()]
                                 .joinTable[size_t(inverse->entity()->propertyNamed(inverse->name())->index)];
        sql = QStringLiteral("SELECT Z_SRC, Z_SRCENT FROM %1 WHERE Z_DST = ?").arg(quoted(join));
    } else {
        return true;
    }
    sqlite3_stmt *s = statement(sql, error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, objectID.row());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const GMEntityDescription *entity = m_schema->byCode.value(sqlite3_column_int(s, 1));
        if (!entity)
            entity = destination;
        result->append(objectIDFor(entity, sqlite3_column_int64(s, 0)));
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE || fail(error, 134030, QStringLiteral("The store could not be read"));
}

QVariant GMSQLiteStore::bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                                   GMError *error)
{
    const GMEntityDescription *entity = objectID.entity();
    if (!entity || !m_schema->entities.contains(entity))
        return {};
    const EntityInfo &info = m_schema->entities[entity];
    const auto *property = entity->propertyNamed(attribute->name());
    if (!property)
        return {};
    sqlite3_stmt *s =
        statement(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                      .arg(quoted(info.column[size_t(property->index)]), quoted(info.table->name)),
                  error);
    if (!s)
        return {};
    sqlite3_bind_int64(s, 1, objectID.row());
    QVariant value;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        value = readAttribute(s, 0, attribute);
    else if (rc != SQLITE_DONE)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    sqlite3_reset(s);
    return value;
}

bool GMSQLiteStore::obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                                       QList<GMManagedObjectID> *result, GMError *error)
{
    if (m_readOnly) {
        GMError::set(error, kDomain, 134030, QStringLiteral("The store is read-only"));
        return false;
    }
    QHash<QString, qint64> counts;
    for (const GMEntityDescription *entity : entities)
        ++counts[entity->rootEntity()->name()];
    // Committed on its own: numbers handed out stay used even when the save fails.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    QHash<QString, qint64> next;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        sqlite3_stmt *s = statement(QStringLiteral("SELECT Z_MAX FROM Z_ENTITIES WHERE Z_NAME = ?"), error);
        if (!s) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        bindValue(s, 1, it.key());
        const int rc = sqlite3_step(s);
        const bool found = rc == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_INTEGER;
        qint64 max = found ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_reset(s);
        if (!found) {
            // Starting again at 1 would collide with saved rows or reuse numbers of deleted ones.
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                damaged(error, QStringLiteral("no row count of entity %1").arg(it.key()));
            else
                fail(error, 134030, QStringLiteral("The store could not be read"));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        // A count behind the rows (a damaged entry) must not hand out numbers in use.
        sqlite3_stmt *highest = statement(
            QStringLiteral("SELECT max(Z_PK) FROM %1")
                .arg(quoted(m_schema->entities[managedObjectModel()->entityNamed(it.key())].table->name)),
            error);
        if (!highest || sqlite3_step(highest) != SQLITE_ROW) {
            if (highest) {
                fail(error, 134030, QStringLiteral("The store could not be read"));
                sqlite3_reset(highest);
            }
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        max = qMax(max, sqlite3_column_int64(highest, 0));
        sqlite3_reset(highest);
        sqlite3_stmt *u =
            statement(QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = ? WHERE Z_NAME = ?"), error);
        if (!u) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_bind_int64(u, 1, max + it.value());
        bindValue(u, 2, it.key());
        if (sqlite3_step(u) != SQLITE_DONE) {
            fail(error, 134030, QStringLiteral("The store could not be written"));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        next.insert(it.key(), max + 1);
    }
    if (!exec(QStringLiteral("COMMIT"), error)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    result->clear();
    for (const GMEntityDescription *entity : entities)
        result->append(objectIDFor(entity, next[entity->rootEntity()->name()]++));
    return true;
}

bool GMSQLiteStore::save(GMSaveChanges &changes, GMError *error)
{
    if (m_readOnly) {
        GMError::set(error, kDomain, 134030, QStringLiteral("The store is read-only"));
        return false;
    }
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    GMError stepError;
    auto abort = [this, error, &stepError]() {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        GMError::set(error, stepError);
        return false;
    };
    auto step = [this, &stepError](sqlite3_stmt *s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            fail(&stepError, 134030, QStringLiteral("The store could not be saved"));
            sqlite3_reset(s);
            return false;
        }
        return true;
    };
    auto writeJoin = [&](const QString &join, const GMManagedObjectID &source, const QVariant &members,
                         bool clear) {
        if (clear) {
            sqlite3_stmt *d =
                statement(QStringLiteral("DELETE FROM %1 WHERE Z_SRC = ?").arg(quoted(join)), &stepError);
            if (!d)
                return false;
            sqlite3_bind_int64(d, 1, source.row());
            if (!step(d))
                return false;
        }
        for (const GMManagedObjectID &target : members.value<QList<GMManagedObjectID>>()) {
            sqlite3_stmt *i = statement(
                QStringLiteral(
                    "INSERT OR IGNORE INTO %1 (Z_SRC, Z_SRCENT, Z_DST, Z_DSTENT) VALUES (?, ?, ?, ?)")
                    .arg(quoted(join)),
                &stepError);
            if (!i)
                return false;
            sqlite3_bind_int64(i, 1, source.row());
            sqlite3_bind_int(i, 2, m_schema->entities[source.entity()].code);
            sqlite3_bind_int64(i, 3, target.row());
            sqlite3_bind_int(i, 4, m_schema->info(target.entity()).code);
            if (!step(i))
                return false;
        }
        return true;
    };

    for (const GMStoreRow &row : changes.inserted) {
        const GMEntityDescription *entity = row.objectID.entity();
        const EntityInfo &info = m_schema->entities[entity];
        sqlite3_stmt *s = statement(info.insertSQL, &stepError);
        if (!s)
            return abort();
        sqlite3_bind_int64(s, 1, row.objectID.row());
        sqlite3_bind_int(s, 2, info.code);
        sqlite3_bind_int64(s, 3, 1);
        int column = 4;
        for (const auto &[index, entityColumn] : info.insertColumns) {
            const auto &property = entity->properties()[size_t(index)];
            const QVariant &value = row.values[size_t(index)];
            if (entityColumn) {
                const auto id = value.value<GMManagedObjectID>();
                if (id.isValid())
                    sqlite3_bind_int(s, column, m_schema->info(id.entity()).code);
                else
                    sqlite3_bind_null(s, column);
            } else {
                bindValue(s, column, value, property.attribute);
            }
            ++column;
        }
        if (!step(s))
            return abort();
        for (const auto &property : entity->properties()) {
            const QString &join = info.joinTable[size_t(property.index)];
            if (!join.isEmpty() && !writeJoin(join, row.objectID, row.values[size_t(property.index)], false))
                return abort();
        }
        changes.versions.insert(row.objectID, 1);
    }

    for (const GMSaveChanges::Update &update : changes.updated) {
        const GMEntityDescription *entity = update.row.objectID.entity();
        const EntityInfo &info = m_schema->entities[entity];
        QStringList assignments;
        QList<std::pair<int, bool>> bound;
        for (const int index : update.changed) {
            const size_t i = size_t(index);
            if (!info.column[i].isEmpty()) {
                assignments.append(quoted(info.column[i]) + QStringLiteral(" = ?"));
                bound.append({index, false});
            }
            if (!info.entityColumn[i].isEmpty()) {
                assignments.append(quoted(info.entityColumn[i]) + QStringLiteral(" = ?"));
                bound.append({index, true});
            }
        }
        const qint64 pk = update.row.objectID.row();
        assignments.append(QStringLiteral("Z_OPT = Z_OPT + 1"));
        // The row version is checked by the update itself; only a miss costs a second look.
        auto runUpdate = [&](bool checkVersion) {
            sqlite3_stmt *s =
                statement(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?%3")
                              .arg(quoted(info.table->name), assignments.join(QStringLiteral(", ")),
                                   checkVersion ? QStringLiteral(" AND Z_OPT = ?") : QString()),
                          &stepError);
            if (!s)
                return -1;
            int column = 1;
            for (const auto &[index, entityColumn] : bound) {
                const QVariant &value = update.row.values[size_t(index)];
                if (entityColumn) {
                    const auto id = value.value<GMManagedObjectID>();
                    if (id.isValid())
                        sqlite3_bind_int(s, column, m_schema->info(id.entity()).code);
                    else
                        sqlite3_bind_null(s, column);
                } else {
                    bindValue(s, column, value, entity->properties()[size_t(index)].attribute);
                }
                ++column;
            }
            sqlite3_bind_int64(s, column++, pk);
            if (checkVersion)
                sqlite3_bind_int64(s, column, update.row.version);
            return step(s) ? sqlite3_changes(m_db) : -1;
        };
        const bool checked = changes.mergePolicy != GMMergePolicyType::Overwrite;
        const int updatedRows = runUpdate(checked);
        if (updatedRows < 0)
            return abort();
        bool conflict = false;
        if (checked && updatedRows == 0) {
            sqlite3_stmt *v =
                statement(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)),
                          &stepError);
            if (!v)
                return abort();
            sqlite3_bind_int64(v, 1, pk);
            const qint64 stored = sqlite3_step(v) == SQLITE_ROW ? sqlite3_column_int64(v, 0) : -1;
            sqlite3_reset(v);
            if (changes.mergePolicy == GMMergePolicyType::Error) {
                stepError =
                    GMError(kDomain, 133020, QStringLiteral("Could not merge changes."),
                            {{QStringLiteral("conflictList"), QStringList{update.row.objectID.URIString()}}});
                return abort();
            }
            if (stored < 0)
                continue; // gone: another writer deleted it, nothing left to merge into
            conflict = true;
            if (runUpdate(false) < 0)
                return abort();
        }
        for (const int index : update.changed) {
            const QString &join = info.joinTable[size_t(index)];
            if (!join.isEmpty() &&
                !writeJoin(join, update.row.objectID, update.row.values[size_t(index)], true))
                return abort();
        }
        if (conflict) {
            changes.conflicts.append(update.row.objectID);
            sqlite3_stmt *v =
                statement(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)),
                          &stepError);
            if (!v)
                return abort();
            sqlite3_bind_int64(v, 1, pk);
            if (sqlite3_step(v) == SQLITE_ROW)
                changes.versions.insert(update.row.objectID, sqlite3_column_int64(v, 0));
            sqlite3_reset(v);
        } else {
            changes.versions.insert(update.row.objectID, update.row.version + 1);
        }
    }

    for (const GMManagedObjectID &id : changes.deleted) {
        const EntityInfo &info = m_schema->entities[id.entity()];
        sqlite3_stmt *s = statement(
            QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)), &stepError);
        if (!s)
            return abort();
        sqlite3_bind_int64(s, 1, id.row());
        if (!step(s))
            return abort();
        for (const auto &join : m_schema->joinTables) {
            QStringList sides;
            if (id.entity()->isKindOfEntity(join.owner->entity()))
                sides.append(QStringLiteral("Z_SRC"));
            if (id.entity()->isKindOfEntity(join.owner->destinationEntity()))
                sides.append(QStringLiteral("Z_DST"));
            for (const QString &side : sides) {
                sqlite3_stmt *d = statement(
                    QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(join.name), side), &stepError);
                if (!d)
                    return abort();
                sqlite3_bind_int64(d, 1, id.row());
                if (!step(d))
                    return abort();
            }
        }
    }
    if (m_metadataDirty && !writeMetadata(&stepError))
        return abort();
    if (!exec(QStringLiteral("COMMIT"), &stepError))
        return abort();
    m_metadataDirty = false;
    return true;
}
