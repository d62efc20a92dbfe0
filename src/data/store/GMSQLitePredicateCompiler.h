#pragma once

// Predicates and sort descriptors as SQL over a store's layout: the WHERE and ORDER BY of a
// fetch, values only as bound parameters. A predicate it cannot express is answered false,
// and the context evaluates it in memory instead.

#include "store/GMPredicate.h"
#include "store/GMSQLiteStoreLayout.h"
#include "store/GMSortDescriptor.h"

namespace GMSQLiteLayout {

struct Query
{
    QStringList joins;
    QHash<QString, QString> aliases;
    QVariantList binds;
};

class Compiler
{
public:
    Compiler(const GMSQLiteStore::Schema &schema, const QString &storeIdentifier, Query &query)
        : m_schema(schema), m_store(storeIdentifier), m_query(query)
    {}

    // The SQL expression of a key path and the kind of value there.
    bool keyPath(const GMEntityDescription *entity, const QString &path, QString *expression, int *kind,
                 const GMEntityDescription **destination);

    bool value(const QVariant &constant, int kind, const GMEntityDescription *destination,
               QVariant *out) const;

    QString bind(const QVariant &value);

    // Under a NOT, a comparison with NULL must read as false, not as NULL (which NOT keeps
    // NULL), so that SQL agrees with memory; elsewhere NULL already excludes the row.
    bool predicate(const GMPredicate &predicate, const GMEntityDescription *entity, QString *sql,
                   bool negated = false);

    bool comparison(const GMPredicate::Node &node, const GMEntityDescription *entity, QString *sql,
                    bool negated);

    bool orderBy(const QList<GMSortDescriptor> &descriptors, const GMEntityDescription *entity, QString *sql);

private:
    const GMSQLiteStore::Schema &m_schema;
    QString m_store;
    Query &m_query;
};

} // namespace GMSQLiteLayout
