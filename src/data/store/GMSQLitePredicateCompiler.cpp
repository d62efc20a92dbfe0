/*
 * Turns a predicate tree into a WHERE expression and sort descriptors into an ORDER BY clause.
 * predicate walks the tree and hands comparisons to comparison, which gets the column from keyPath
 * and the constant from value; orderBy goes through keyPath too. They share one Query: keyPath
 * adds joins and aliases to it, and bind adds values. Its joins must therefore be read after both
 * clauses are compiled, and its binds must stay in the order of the question marks in the text. An
 * answer of false can leave joins and binds behind, so such a Query must not be run.
 */
#include "store/GMSQLitePredicateCompiler.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace GMSQLiteLayout {

// Follows the path part by part from t0, the row being fetched. A to-one leads on to the next
// table, an attribute must end the path, and a to-many or a name the schema does not know answers
// false. destination is written just for object IDs, where value needs it.
bool Compiler::keyPath(const GMEntityDescription *entity, const QString &path, QString *expression, int *kind,
                       const GMEntityDescription **destination)
{
    // The empty path is the object itself, compared by its primary key; comparison passes it for
    // Self.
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
        // The reference column already holds the target's key, so a path that ends on a to-one
        // needs no further join.
        if (last) {
            *expression = reference;
            *kind = int(GMAttributeType::ObjectID);
            *destination = target;
            return true;
        }
        // Joins are shared by path prefix: for department.name and department.company.name,
        // department becomes t1 once and department.company becomes t2. A LEFT JOIN keeps the rows
        // whose to-one is empty, with NULL in the joined columns.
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

// False means the constant does not fit the kind, which fails the whole predicate. True with an
// invalid out means NULL, which the caller must test for before binding.
bool Compiler::value(const QVariant &constant, int kind, const GMEntityDescription *destination,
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
        // A row number means something within one table of one store. Joined tables are named for
        // the root entity, so entities under the same root can be compared by number and others
        // cannot match.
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
        // A numeric kind takes both whole numbers and doubles, since SQLite compares integers and
        // reals by value.
        if (!numericKind(kind) || (type != QMetaType::LongLong && type != QMetaType::Double))
            return false;
        *out = v;
        return true;
    }
}

QString Compiler::bind(const QVariant &value)
{
    // The mark is positional: bind must be called in the order in which the marks will stand in
    // the final SQL.
    m_query.binds.append(value);
    return QStringLiteral("?");
}

bool Compiler::predicate(const GMPredicate &predicate, const GMEntityDescription *entity, QString *sql,
                         bool negated)
{
    // A predicate that is not set matches every row; one that failed to parse is refused.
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
        // Compiling the children left to right keeps the binds in step with their marks. The
        // parentheses hold an OR together inside an AND, and one child that cannot be expressed
        // fails the whole predicate.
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
        // The flag flips at each NOT. Under two of them a comparison with NULL may stay NULL
        // again: it drops the row, just as false does in memory.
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

bool Compiler::comparison(const GMPredicate::Node &node, const GMEntityDescription *entity, QString *sql,
                          bool negated)
{
    using Kind = GMPredicate::Expression::Kind;
    using Op = GMPredicate::Operator;
    // The right side must be a constant and the left must not be one; column against column is not
    // compiled.
    if (node.lhs.kind == Kind::Constant || node.rhs.kind != Kind::Constant)
        return false;
    QString expression;
    int kind = 0;
    const GMEntityDescription *destination = nullptr;
    if (!keyPath(entity, node.lhs.kind == Kind::Self ? QString() : node.lhs.keyPath, &expression, &kind,
                 &destination))
        return false;
    const bool text = kind == int(GMAttributeType::String);
    // Options count for strings alone; for numbers, dates and IDs they are dropped and the plain
    // operators are used.
    const int options = text ? node.options : 0;
    const QVariant &constant = node.rhs.constant;
    switch (node.op) {
    case Op::Equal:
    case Op::NotEqual: {
        QVariant v;
        if (!value(constant, kind, destination, &v))
            return false;
        // IS and IS NOT answer 0 or 1 even for NULL, so this needs no guard under a NOT. A row
        // with NULL passes t0.x IS NOT 5, where <> would give NULL and lose it.
        const bool equal = node.op == Op::Equal;
        if (!v.isValid())
            *sql = expression + (equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        else if (options)
            *sql = (equal ? QString() : QStringLiteral("NOT ")) + QStringLiteral("gm_match(%1, %2, %3, %4)")
                                                                      .arg(int(Op::Equal))
                                                                      .arg(options)
                                                                      .arg(expression, bind(v));
        else
            *sql = expression + (equal ? QStringLiteral(" IS ") : QStringLiteral(" IS NOT ")) + bind(v);
        return true;
    }
    // Take NOT (age < 30) on a row without an age. Unguarded, NULL < 30 is NULL, its NOT is NULL
    // too, and the row is lost. With the guard, the inner part is 0 and NOT makes it 1, so the row
    // is kept.
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual: {
        QVariant v;
        if (!value(constant, kind, destination, &v))
            return false;
        // Nothing orders before or after NULL, so the answer is a plain 0, which a NOT around it
        // turns into 1.
        if (!v.isValid()) {
            *sql = QStringLiteral("0");
            return true;
        }
        const char *ops[] = {"<", "<=", ">", ">="};
        // Relies on the four operators having consecutive values in the order of this table.
        const QString op = QString::fromLatin1(ops[int(node.op) - int(Op::Less)]);
        QString lhs = expression, rhs = bind(v);
        if (options) {
            // Both sides are folded with the same options, or a folded column would be compared
            // with an unfolded text.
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
            // SQL's IN does not match NULL with NULL, so a null element leaves the list and
            // becomes a test of its own.
            if (v.isValid())
                values.append(v);
            else
                hasNull = true;
        }
        QStringList parts;
        const QString guard = negated ? QStringLiteral("%1 IS NOT NULL AND ").arg(expression) : QString();
        // A long list travels as one JSON text in a single parameter, which keeps it clear of
        // SQLite's limit on parameters in a statement.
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
            parts.append(
                QStringLiteral("(%1%2 IN (%3))").arg(guard, expression, marks.join(QStringLiteral(", "))));
        }
        // The list {1, null} gives (x IN (?)) OR x IS NULL, and an empty list gives 0. The OR
        // stands bare: predicate wraps it inside AND, OR and NOT, but a caller adding conditions
        // of its own must add parentheses.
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

bool Compiler::orderBy(const QList<GMSortDescriptor> &descriptors, const GMEntityDescription *entity,
                       QString *sql)
{
    // The clause starts with a space so that it can be appended as it is; without descriptors it
    // is empty.
    QStringList parts;
    for (const auto &descriptor : descriptors) {
        QString expression;
        int kind = 0;
        const GMEntityDescription *destination = nullptr;
        // Sort keys use the same aliases as the predicate, so sorting by department.name reuses a
        // join the WHERE has already made.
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

} // namespace GMSQLiteLayout
