// The store's tables: reading the entity codes, refusing damaged stores and stores of newer
// models, creating and migrating tables, and the metadata row.

#include "store/GMSQLiteStore.h"

#include "sqlite/GMSQLiteStatement.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStoreLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <mutex>

using namespace GMSQLiteLayout;

// Builds the whole mapping in memory, without touching the database: one table for each root
// entity, shared by its subentities, plus the join tables. Each hierarchy takes two passes. The
// first gives every property its column, the second works out select positions and INSERT
// statements, which need the complete column list. Entity codes are not known here;
// readEntityCodes adds them later.
GMSQLiteStore::Schema::Schema(const GMManagedObjectModel *model)
{
    modelHash = QString::fromLatin1(model->versionHash());
    for (GMEntityDescription *root : model->entities()) {
        if (root->superentity())
            continue;
        auto table = std::make_unique<TableInfo>();
        table->root = root;
        table->name = root->name();
        QHash<QString, int> kinds;
        // Returns the column name the property really got, which callers must use instead of the
        // wanted one. Sibling entities that declare the same name with the same kind share one
        // column, since a row belongs to one entity only. If Song and Photo both declare "size",
        // but with different kinds, the first keeps "size" and the second gets "Photo_size".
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
            // This plain pointer stays good when the table is moved into the map at the end,
            // because the move passes on ownership and leaves the object where it is.
            info.table = table.get();
            const size_t n = size_t(entity->propertyCount());
            info.column.resize(n);
            info.entityColumn.resize(n);
            info.joinTable.resize(n);
            // A parent must have been handled before its subentities, because its column names are
            // copied from here. The pointer is used only until this entity is inserted below, as
            // an insert may move the entries.
            const EntityInfo *parent = entity->superentity() ? &entities[entity->superentity()] : nullptr;
            for (const auto &property : entity->properties()) {
                const size_t i = size_t(property.index);
                const GMEntityDescription *owner =
                    property.attribute ? property.attribute->entity() : property.relationship->entity();
                // An inherited property takes the parent's columns unchanged. Going through
                // addColumn again could give it a prefixed name, and then a fetch on the parent
                // entity would look in the wrong column.
                if (owner != entity && parent) {
                    info.column[i] = parent->column[i];
                    info.entityColumn[i] = parent->entityColumn[i];
                    info.joinTable[i] = parent->joinTable[i];
                    continue;
                }
                const QString prefixed = entity->name() + QLatin1Char('_') + property.name();
                // A transient attribute keeps an empty column name. The second pass reads that as
                // not stored and leaves it out of both the SELECT and the INSERT.
                if (property.attribute) {
                    if (!property.attribute->isTransient())
                        info.column[i] =
                            addColumn(property.name(), prefixed, int(property.attribute->attributeType()));
                } else if (!property.relationship->isToMany()) {
                    info.column[i] = addColumn(property.name(), prefixed, kToOneKind);
                    // For these columns createOrMigrate makes a partial index that holds only the
                    // rows with a value, so the many null rows take no room in it.
                    if (property.relationship->isMostlyEmpty())
                        table->sparse.insert(info.column[i]);
                    // The key alone does not tell which entity of the destination's hierarchy it
                    // points to, so a second column records that. A relationship "owner" gets
                    // "owner" and "owner_ENT". When the destination has no subentities the answer
                    // is fixed and the column is left out.
                    if (!property.relationship->destinationEntity()->subentities().isEmpty())
                        info.entityColumn[i] = addColumn(info.column[i] + QStringLiteral("_ENT"),
                                                         prefixed + QStringLiteral("_ENT"), kToOneEntityKind);
                } else if (property.relationship->ownsJoinTable()) {
                    // Only the side that owns the join table names it, so a many-to-many pair
                    // makes one table and not two. A to-many relationship that owns none gets
                    // neither a column nor a table here.
                    info.joinTable[i] = QStringLiteral("Z_%1_%2").arg(entity->name(), property.name());
                    joinTables.push_back({info.joinTable[i], property.relationship});
                }
            }
            entities.insert(entity, info);
        }
        // These three columns take result positions 0 to 2, which is where the offset of 3 further
        // down comes from. Changing their number means changing that offset too.
        table->selectList = QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT");
        for (const auto &[name, kind] : table->columns) {
            // Binary values are not read along with the row. Their columns still exist and are
            // still written by the INSERT, but their select position stays -1.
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
                    // With title, owner and owner_ENT selected, owner has index 1 and so result
                    // position 4. A binary column is not in the list and gives -1.
                    info.selectPosition[i] = position < 0 ? -1 : int(position) + 3;
                    // The pairs here and the names in columns must grow in step, since the pairs
                    // tell which value belongs to which mark. False stands for the property's own
                    // column, true for its entity column. The first pair belongs to the fourth
                    // mark, after Z_PK, Z_ENT and Z_OPT.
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
            // Each entity gets its own statement, naming only the columns it uses. Columns of its
            // siblings in the same table are not mentioned and stay null in its rows.
            info.insertSQL = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoted(table->name), columns.join(QStringLiteral(", ")),
                                      marks.join(QStringLiteral(", ")));
        }
        tables.emplace(root, std::move(table));
    }
}

// Puts the versions recorded in the store and those of the current model side by side in the
// error's details, so that a report shows both ends of the mismatch. It reads m_schema, which must
// exist by then.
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

// The result is false in every case, so a check can report the damage and leave in one return
// statement.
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
    // Table name, then column name, then kind: the same shape as the rows of Z_PROPERTIES, so that
    // each recorded row needs two lookups.
    QHash<QString, QHash<QString, int>> columns;
    for (const auto &[root, table] : m_schema->tables) {
        QHash<QString, int> &kinds = columns[table->name];
        for (const auto &[name, kind] : table->columns)
            kinds.insert(name, kind);
    }
    bool more = false;
    bool unmigratable = false;
    // Runs the callback on each row and tells a finished read from a broken one. Without the test
    // on Done, an error halfway through would pass for a short but complete list, and a newer
    // store could be taken for a known one.
    auto scan = [&](const char *sql, auto &&row) {
        GMSQLiteStatement s = prepareOnce(sql);
        if (!s.isValid())
            return fail(error, 259, QStringLiteral("The store could not be read"));
        GMSQLiteStatement::StepResult rc;
        while ((rc = s.step()) == GMSQLiteStatement::StepResult::Row)
            row(s);
        return rc == GMSQLiteStatement::StepResult::Done ||
               fail(error, 259, QStringLiteral("The store could not be read"));
    };
    if (!scan("SELECT Z_NAME FROM Z_ENTITIES",
              [&](const GMSQLiteStatement &s) { more = more || !entities.contains(s.textValue(0)); }) ||
        !scan("SELECT Z_TABLE, Z_NAME, Z_KIND FROM Z_PROPERTIES", [&](const GMSQLiteStatement &s) {
            const auto it = columns.constFind(s.textValue(0));
            const auto kind =
                it == columns.cend() ? QHash<QString, int>::const_iterator() : it->constFind(s.textValue(1));
            // The order of the two tests matters: for an unknown table there is no inner hash, and
            // its end must not be asked for.
            if (it == columns.cend() || kind == it->cend()) {
                more = true;
                return;
            }
            const int stored = s.intValue(2);
            // Two different kinds still agree if numericKind accepts both, the same rule
            // createOrMigrate applies before it changes a table.
            unmigratable = unmigratable || (stored != *kind && !(numericKind(stored) && numericKind(*kind)));
        }))
        return -1;
    // A conflict of kinds outranks unknown names: a store with both gives 2, not 1.
    return unmigratable ? 2 : more ? 1 : 0;
}

// The caller owns the statement, which ends with its scope. This suits queries that run once,
// while statement() hands out a pointer for those that are used again.
GMSQLiteStatement GMSQLiteStore::prepareOnce(const QString &sql)
{
    return m_database.prepare(sql);
}

// Every entity of the model has its code, every code names an entity of the model, and the
// rows of each table carry codes of that table: otherwise fetches would find nothing and
// numbering restart, silently.
bool GMSQLiteStore::readEntityCodes(GMError *error)
{
    using Step = GMSQLiteStatement::StepResult;
    // If this cannot even be prepared, the table or one of its columns is missing, so the file is
    // reported as foreign rather than damaged. The schema must be fresh: codes left in byCode by
    // an earlier read would make valid entries look like duplicates.
    GMSQLiteStatement s = prepareOnce(QStringLiteral("SELECT Z_ENT, Z_NAME, Z_ROOT, Z_MAX FROM Z_ENTITIES"));
    if (!s.isValid())
        return fail(error, 259, QStringLiteral("The file is not a store of this application"));
    Step rc;
    QString problem;
    while ((rc = s.step()) == Step::Row) {
        const QString name = s.textValue(1);
        const GMEntityDescription *entity = managedObjectModel()->entityNamed(name);
        if (!entity) {
            problem = QStringLiteral("unknown entity %1").arg(name);
            break;
        }
        // SQLite accepts values of other types in an INTEGER column, so the declaration of Z_MAX
        // proves nothing and the type of the stored value is checked.
        if (s.textValue(2) != entity->rootEntity()->name() ||
            s.columnType(3) != GMSQLiteStatement::ColumnType::Integer) {
            problem = QStringLiteral("bad entry of entity %1").arg(name);
            break;
        }
        const int code = s.intValue(0);
        // Zero is refused because the check after the loop uses it to recognize an entity without
        // an entry. A code met twice would make the entity of a row ambiguous.
        if (code <= 0 || m_schema->byCode.contains(code)) {
            problem = QStringLiteral("bad code of entity %1").arg(name);
            break;
        }
        m_schema->entities[entity].code = code;
        m_schema->byCode.insert(code, entity);
    }
    s.finalize();
    // This test has to come before the one on rc. After a break rc is still Row, so the general
    // message would otherwise hide the precise one.
    if (!problem.isEmpty())
        return damaged(error, problem);
    if (rc != Step::Done)
        return fail(error, 259, QStringLiteral("The store file is damaged"));
    for (const GMEntityDescription *entity : managedObjectModel()->entities()) {
        if (m_schema->entities[entity].code == 0)
            return damaged(error, QStringLiteral("no entry of entity %1").arg(entity->name()));
    }
    // The Z_ENT index answers the smallest and the largest code without a scan, each in a
    // query of its own (together they would scan the index).
    for (const auto &[root, table] : m_schema->tables) {
        // If the codes in a table run from 3 to 5, both 3 and 5 must belong to entities under this
        // table's root. A code of another hierarchy fails just as an unknown one does.
        for (const char *aggregate : {"min", "max"}) {
            GMSQLiteStatement extreme = prepareOnce(QStringLiteral("SELECT %1(Z_ENT) FROM %2")
                                                        .arg(QLatin1String(aggregate), quoted(table->name)));
            if (!extreme.isValid() || extreme.step() != Step::Row)
                return fail(error, 259, QStringLiteral("The store file is damaged"));
            // Over a table without rows, min and max still return one row, holding null. An empty
            // table is therefore accepted.
            if (extreme.isNull(0))
                continue;
            const GMEntityDescription *entity = m_schema->byCode.value(extreme.intValue(0));
            if (!entity || entity->rootEntity() != root)
                return damaged(error, QStringLiteral("rows of unknown entities in %1").arg(table->name));
        }
        // The last row is read through the table itself, from its first page down: garbage over
        // that page would otherwise open as a table without rows.
        GMSQLiteStatement last =
            prepareOnce(QStringLiteral("SELECT max(rowid) FROM %1").arg(quoted(table->name)));
        // Only the success of the step counts. The value is not used, and it is null when the
        // table is empty.
        if (!last.isValid() || last.step() != Step::Row)
            return fail(error, 259, QStringLiteral("The store file is damaged"));
    }
    return true;
}

// Sorted because the tables are keyed by entity pointers, whose order can differ from one run to
// the next.
QStringList GMSQLiteStore::tableNames() const
{
    QStringList names;
    for (const auto &[root, table] : m_schema->tables)
        names.append(table->name);
    for (const auto &join : m_schema->joinTables)
        names.append(join.name);
    names.sort();
    return names;
}

// Reads every table in full, join tables included, so its cost grows with the size of the store.
// It stops at the first table that cannot be read and names it in the error.
bool GMSQLiteStore::checkTablePages(GMError *error)
{
    // Held until all tables are counted. The mutex is recursive, so a caller on the same thread
    // that already holds it does not block itself.
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    if (!m_database.isOpen() || !m_schema)
        return fail(error, 134030, QStringLiteral("The store is closed"));
    for (const QString &name : tableNames()) {
        // Counted through the table, not an index: every page of its rows is read once.
        GMSQLiteStatement count =
            prepareOnce(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoted(name)));
        if (!count.isValid() || count.step() != GMSQLiteStatement::StepResult::Row)
            return fail(error, 259,
                        QStringLiteral("The store file is damaged: the table %1 cannot be read").arg(name));
    }
    return true;
}

// Can be run again on a store that already has the indexes, which are then left as they are. It
// opens no transaction of its own.
bool GMSQLiteStore::indexSyncIdentifiers(GMError *error)
{
    for (const auto &[root, table] : m_schema->tables) {
        for (const auto &[name, kind] : table->columns) {
            if (name != QLatin1String("syncGlobalID"))
                continue;
            if (!exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(quoted(table->name + QStringLiteral("_syncGlobalID_INDEX")),
                               quoted(table->name), quoted(name)),
                      error))
                return false;
        }
    }
    return true;
}

// Serves a new file and an older store alike: whatever is missing is added, and what exists is
// kept. All of it happens in one transaction, so a failure at any step leaves the file as it was.
// The new entity codes are not copied into m_schema here; readEntityCodes reads them from the
// file.
bool GMSQLiteStore::createOrMigrate(GMError *error)
{
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait until the first write, and
    // another connection could change the tables after they had been examined.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // The cause is passed in separately and set after the ROLLBACK, so the caller gets the error
    // that stopped the migration. The false it returns lets each failing step leave in one
    // statement.
    auto rollback = [this](GMError *e, const GMError &cause) {
        m_database.executeScript(QStringLiteral("ROLLBACK"));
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

    // Used when a column changed to a kind that does not fit or an entity moved to another root.
    // Both would need existing values or rows to be converted, which is not done here.
    const GMError unmigratable =
        versionError(134140, QStringLiteral("Can't find mapping model for migration"));

    for (const auto &[root, table] : m_schema->tables) {
        // Columns that exist, and the kinds the store recorded for them.
        QHash<QString, int> recorded;
        GMSQLiteStatement *s = statement(
            QStringLiteral("SELECT Z_NAME, Z_KIND FROM Z_PROPERTIES WHERE Z_TABLE = ?"), &stepError);
        if (!s)
            return rollback(error, stepError);
        bindValue(*s, 1, table->name);
        while (s->step() == GMSQLiteStatement::StepResult::Row)
            recorded.insert(s->textValue(0), s->intValue(1));
        QSet<QString> existing;
        bool tableExists = false;
        {
            // The block ends this statement before the table is created or altered below. Field 1
            // of each row is the column's name, and a table that does not exist gives no rows at
            // all.
            GMSQLiteStatement info =
                m_database.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table->name)));
            while (info.step() == GMSQLiteStatement::StepResult::Row) {
                tableExists = true;
                existing.insert(info.textValue(1));
            }
        }
        // tableExists stays false after the table is made. The loop below relies on that: the new
        // table already has all its columns, and adding one again would fail.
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
        // Only columns of the current model are visited, so a column the model no longer has stays
        // in the table with its values.
        for (const auto &[name, kind] : table->columns) {
            // A change between two numeric kinds passes. The column keeps the type it was declared
            // with, and only the recorded kind is updated.
            if (recorded.contains(name) && recorded.value(name) != kind &&
                !(numericKind(recorded.value(name)) && numericKind(kind)))
                return rollback(error, unmigratable);
            if (tableExists && !existing.contains(name) &&
                !run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(quoted(table->name), quoted(name), sqlType(kind))))
                return rollback(error, stepError);
            // Table and column name form the primary key, so opening the store again replaces the
            // entry instead of adding a second one.
            GMSQLiteStatement *record = statement(
                QStringLiteral(
                    "INSERT OR REPLACE INTO Z_PROPERTIES (Z_TABLE, Z_NAME, Z_KIND) VALUES (?, ?, ?)"),
                &stepError);
            if (!record)
                return rollback(error, stepError);
            bindValue(*record, 1, table->name);
            bindValue(*record, 2, name);
            bindValue(*record, 3, kind);
            if (record->step() != GMSQLiteStatement::StepResult::Done) {
                fail(&stepError, 134030, QStringLiteral("The store could not be written"));
                return rollback(error, stepError);
            }
            // A store that has the index keeps it as it is, whole or partial.
            if ((kind == kToOneKind) &&
                !run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)%4")
                         .arg(quoted(table->name + QLatin1Char('_') + name + QStringLiteral("_INDEX")),
                              quoted(table->name), quoted(name),
                              table->sparse.contains(name)
                                  ? QStringLiteral(" WHERE %1 IS NOT NULL").arg(quoted(name))
                                  : QString())))
                return rollback(error, stepError);
        }
        // readEntityCodes looks up the smallest and largest code through this index. Stores made
        // without it get it here.
        if (!run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (Z_ENT)")
                     .arg(quoted(table->name + QStringLiteral("_Z_ENT_INDEX")), quoted(table->name))))
            return rollback(error, stepError);
        for (const GMEntityDescription *entity : root->selfAndSubentities()) {
            GMSQLiteStatement *find =
                statement(QStringLiteral("SELECT Z_ROOT FROM Z_ENTITIES WHERE Z_NAME = ?"), &stepError);
            if (!find)
                return rollback(error, stepError);
            bindValue(*find, 1, entity->name());
            if (find->step() == GMSQLiteStatement::StepResult::Row) {
                // The entity's rows lie in the table of its old root, so a new root would leave
                // them behind. Under the same root the entry stays untouched, and with it the code
                // that existing rows carry.
                if (find->textValue(0) != root->name())
                    return rollback(error, unmigratable);
                continue;
            }
            // Z_ENT is left out, so SQLite picks the number: 1 in an empty table, otherwise one
            // above the largest, such as 8 after 7. That gives new entities codes that no existing
            // entry uses.
            GMSQLiteStatement *add =
                statement(QStringLiteral("INSERT INTO Z_ENTITIES (Z_NAME, Z_ROOT, Z_MAX) VALUES (?, ?, 0)"),
                          &stepError);
            if (!add)
                return rollback(error, stepError);
            bindValue(*add, 1, entity->name());
            bindValue(*add, 2, root->name());
            if (add->step() != GMSQLiteStatement::StepResult::Done) {
                fail(&stepError, 134030, QStringLiteral("The store could not be written"));
                return rollback(error, stepError);
            }
        }
    }
    for (const auto &join : m_schema->joinTables) {
        // The primary key allows a pair of objects to be linked only once and serves lookups from
        // the source. The index on Z_DST serves the opposite direction.
        if (!run(QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS %1 (Z_SRC INTEGER NOT NULL, Z_SRCENT INTEGER, Z_DST "
                     "INTEGER NOT NULL, Z_DSTENT INTEGER, PRIMARY KEY (Z_SRC, Z_DST))")
                     .arg(quoted(join.name))) ||
            !run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (Z_DST)")
                     .arg(quoted(join.name + QStringLiteral("_Z_DST_INDEX")), quoted(join.name))))
            return rollback(error, stepError);
    }
    // The table has no key of its own, so the old row must go before the new one is added.
    // writeMetadata updates without a WHERE clause and counts on there being a single row.
    if (!run(QStringLiteral("DELETE FROM Z_METADATA")))
        return rollback(error, stepError);
    GMSQLiteStatement *meta =
        statement(QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_MODELHASH, "
                                 "Z_MODELVERSIONS, Z_PLIST) VALUES (?, ?, ?, ?, ?)"),
                  &stepError);
    if (!meta)
        return rollback(error, stepError);
    bindValue(*meta, 1, kSchemaVersion);
    bindValue(*meta, 2, m_identifier);
    bindValue(*meta, 3, m_schema->modelHash);
    bindValue(*meta, 4,
              QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(managedObjectModel()->versionIdentifiers()))
                      .toJson(QJsonDocument::Compact)));
    bindValue(*meta, 5,
              QString::fromUtf8(
                  QJsonDocument(QJsonObject::fromVariantMap(m_metadata)).toJson(QJsonDocument::Compact)));
    if (meta->step() != GMSQLiteStatement::StepResult::Done) {
        fail(&stepError, 134030, QStringLiteral("The store could not be written"));
        return rollback(error, stepError);
    }
    if (!run(QStringLiteral("COMMIT")))
        return rollback(error, stepError);
    // Set only after the COMMIT, so that after a failed migration versionError still reports the
    // versions the file really holds.
    m_schema->storedVersions = managedObjectModel()->versionIdentifiers();
    return true;
}

// Rewrites only the Z_PLIST field of the row that createOrMigrate made; version, identifier and
// model hash stay as they are.
bool GMSQLiteStore::writeMetadata(GMError *error)
{
    GMSQLiteStatement *s = statement(QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = ?"), error);
    if (!s)
        return false;
    // The keys are removed from a copy, so m_metadata still has them for readers in memory.
    QVariantMap stored = m_metadata;
    stored.remove(GMStoreKeys::StoreType);
    stored.remove(GMStoreKeys::StoreUUID);
    stored.remove(GMStoreKeys::ModelVersionHash);
    stored.remove(GMStoreKeys::ModelVersionIdentifiers);
    s->bindText(1, QString::fromUtf8(
                       QJsonDocument(QJsonObject::fromVariantMap(stored)).toJson(QJsonDocument::Compact)));
    if (s->step() != GMSQLiteStatement::StepResult::Done)
        return fail(error, 134030, QStringLiteral("The store metadata could not be written"));
    return true;
}
