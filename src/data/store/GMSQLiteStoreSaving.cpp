/*
 * Writes one set of pending changes to the SQLite store as a single transaction: inserts first,
 * then updates, then deletes. Each stage reports failure by returning false with the error filled
 * in, and save() then rolls back everything written before it. To-many links live in join tables,
 * rewritten through writeJoin once the row itself is written. As deletes come last, they also
 * clear links that an earlier stage of the same save wrote to a deleted object. Prepared
 * statements are kept across rows, but only while m_statementsDropped stays the same.
 */
#include "store/GMSQLiteStore.h"

#include "store/GMSQLiteStoreLayout.h"

#include <QStringEncoder>
#include <map>

using namespace GMSQLiteLayout;

// The stages are chained with ||, so the first failure skips the rest, COMMIT included. The
// changes are taken by reference because saveUpdated adds conflicts and versions to them and may
// replace values while merging.
bool GMSQLiteStore::save(GMSaveChanges &changes, GMError *error)
{
    if (m_readOnly) {
        GMError::set(error, kDomain, 134030, QStringLiteral("The store is read-only"));
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so no other connection can write between the
    // version checks and the COMMIT. If the lock can't be had, the save ends here with nothing to
    // roll back.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    GMError stepError;
    if (!saveInserted(changes, &stepError) || !saveUpdated(changes, &stepError) ||
        !saveDeleted(changes, &stepError) || (m_metadataDirty && !writeMetadata(&stepError)) ||
        !exec(QStringLiteral("COMMIT"), &stepError)) {
        // Needed after a failed COMMIT too, since that can leave the transaction open. The cause
        // is already held in stepError, and the caller gets that one whatever the rollback
        // returns.
        m_database.executeScript(QStringLiteral("ROLLBACK"));
        GMError::set(error, stepError);
        return false;
    }
    // Cleared only after the COMMIT: a save that was rolled back leaves the flag set, so the next
    // one writes the metadata again.
    m_metadataDirty = false;
    return true;
}

// Row and Done both count as success. The statement is reset here only on an error; after a
// success, that is left to its next use.
bool GMSQLiteStore::stepStatement(GMSQLiteStatement &s, GMError *error)
{
    if (s.step() == GMSQLiteStatement::StepResult::Error) {
        fail(error, 134030, QStringLiteral("The store could not be saved"));
        s.reset();
        return false;
    }
    return true;
}

// Links the source row to each target in members. An absent value gives an empty list: with clear
// set this removes all the links of the source, without it nothing is written.
bool GMSQLiteStore::writeJoin(const QString &join, const GMManagedObjectID &source, const QVariant &members,
                              bool clear, GMError *error)
{
    // An update replaces the whole set instead of working out the difference: going from {a, b} to
    // {b, c} deletes both rows, then inserts b and c. Inserts pass false, as a new row has no
    // earlier set to replace.
    if (clear) {
        GMSQLiteStatement *d =
            statement(QStringLiteral("DELETE FROM %1 WHERE Z_SRC = ?").arg(quoted(join)), error);
        if (!d)
            return false;
        d->bindInt64(1, source.row());
        if (!stepStatement(*d, error))
            return false;
    }
    for (const GMManagedObjectID &target : members.value<QList<GMManagedObjectID>>()) {
        // With OR IGNORE a pair that would break a uniqueness constraint of the table is passed
        // over and does not fail the save.
        GMSQLiteStatement *i = statement(
            QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SRC, Z_SRCENT, Z_DST, Z_DSTENT) VALUES (?, ?, ?, ?)")
                .arg(quoted(join)),
            error);
        if (!i)
            return false;
        i->bindInt64(1, source.row());
        i->bindInt64(2, m_schema->info(source.entity()).code);
        i->bindInt64(3, target.row());
        i->bindInt64(4, m_schema->info(target.entity()).code);
        if (!stepStatement(*i, error))
            return false;
    }
    return true;
}

namespace {
// New rows written by one statement.
constexpr int kInsertBatch = 64;

// The texts of the rows being written, one buffer per parameter kept for the whole run: bound
// where they are, so a text costs its conversion alone, not two copies and allocations.
class RowTexts
{
public:
    // Where the statement's bindings were cleared, an absent value is NULL already.
    bool bind(GMSQLiteStatement &s, int column, const QVariant &value,
              const GMAttributeDescription *attribute, bool cleared = false)
    {
        // Only right if the caller really cleared the bindings: otherwise the parameter would keep
        // the value of the row before.
        if (cleared && !value.isValid())
            return true;
        // The common numbers read in place (a plain attribute, not a transformed one).
        const QMetaType type = value.metaType();
        // A transformable attribute may hold an int or a text as well, but its column takes the
        // transformed bytes, so it must skip these shortcuts and reach bindValue below.
        if (!attribute || attribute->attributeType() != GMAttributeType::Transformable) {
            if (type == QMetaType::fromType<int>())
                return s.bindInt64(column, *static_cast<const int *>(value.constData()));
            if (type == QMetaType::fromType<qlonglong>())
                return s.bindInt64(column, *static_cast<const qlonglong *>(value.constData()));
            if (type == QMetaType::fromType<double>())
                return s.bindDouble(column, *static_cast<const double *>(value.constData()));
            if (type == QMetaType::fromType<GMManagedObjectID>()) {
                const auto &id = *static_cast<const GMManagedObjectID *>(value.constData());
                // An invalid ID means no target, so the column becomes NULL and not some row
                // number.
                if (id.isValid())
                    return s.bindInt64(column, id.row());
                return cleared || s.bindNull(column);
            }
        }
        // Whatever has no shortcut, such as booleans, dates and bytes, is converted by bindValue.
        if (type != QMetaType::fromType<QString>() ||
            (attribute && attribute->attributeType() == GMAttributeType::Transformable))
            return bindValue(s, column, value, attribute);
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull())
            return s.bindNull(column);
        // Growing the vector moves the QByteArray objects but not the characters they point to, so
        // texts already bound for earlier parameters of the same statement stay where SQLite will
        // read them.
        if (size_t(column) >= m_buffers.size())
            m_buffers.resize(size_t(column) + 1);
        QByteArray &buffer = m_buffers[size_t(column)];
        // requiredSpace is an upper bound, so the length bound below comes from the end pointer:
        // "é" is one UTF-16 unit and is given room for the worst case, but only its 2 bytes are
        // bound.
        buffer.resize(m_encoder.requiredSpace(text.size()));
        const char *end = m_encoder.appendToBuffer(buffer.data(), text);
        return s.bindUtf8InPlace(column, buffer.constData(), end - buffer.constData());
    }

private:
    // Indexed by parameter number. A buffer must not change between the binding and the step,
    // which holds because each parameter is bound once per execution.
    std::vector<QByteArray> m_buffers;
    // Stateless, so that a text ending in half a surrogate pair leaves nothing behind for the next
    // one.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};
} // namespace

bool GMSQLiteStore::saveInserted(GMSaveChanges &changes, GMError *error)
{
    // Rows of one entity come one after another: they go kInsertBatch to a statement (opening
    // the table and its indexes costs more than writing a row), the rest of a run one by one.
    // Each statement is looked up once for its run, not by its text for every row.
    std::vector<GMStoreRow> &rows = changes.inserted;
    QHash<const GMEntityDescription *, QString> batchSQL;
    RowTexts texts;
    const GMEntityDescription *lastEntity = nullptr;
    const EntityInfo *lastInfo = nullptr;
    GMSQLiteStatement *s = nullptr;
    bool batched = false;
    quint64 dropped = 0;
    for (size_t first = 0; first < rows.size();) {
        const GMEntityDescription *entity = rows[first].objectID.entity();
        size_t end = first + 1;
        // Looks for a full batch of neighbouring rows of one entity; anything shorter falls back
        // to a single row. A run of 150 rows goes out as 64, 64 and then 22 single inserts.
        while (end < rows.size() && end - first < size_t(kInsertBatch) &&
               rows[end].objectID.entity() == entity)
            ++end;
        const bool batch = end - first == size_t(kInsertBatch);
        if (!batch)
            end = first + 1;
        // The last test matters because writeJoin asks for statements between rows: if the count
        // has moved since s was fetched, the pointer may no longer be good and must be looked up
        // again.
        if (entity != lastEntity || batch != batched || !s || dropped != m_statementsDropped) {
            lastEntity = entity;
            lastInfo = &m_schema->entities[entity];
            batched = batch;
            QString sql = lastInfo->insertSQL;
            if (batch) {
                auto it = batchSQL.find(entity);
                if (it == batchSQL.end()) {
                    // A failing row fails the whole save, which is rolled back: with OR FAIL the
                    // statement keeps no journal of its own for a rollback of its rows alone.
                    const QString values = sql.mid(sql.indexOf(QStringLiteral(" VALUES ")) + 8);
                    // The rewrite below cuts off the first 6 characters, the word INSERT, so the
                    // text has to begin this way.
                    Q_ASSERT(sql.startsWith(QStringLiteral("INSERT INTO ")));
                    sql = QStringLiteral("INSERT OR FAIL") + sql.mid(6);
                    // The text already holds one group of values; starting at 1 adds the other 63.
                    for (int i = 1; i < kInsertBatch; ++i)
                        sql += QStringLiteral(", ") + values;
                    it = batchSQL.insert(entity, sql);
                }
                sql = it.value();
            }
            s = statement(sql, error);
            if (!s)
                return false;
            dropped = m_statementsDropped;
        } else {
            // Most columns of a new row are empty: cleared once, they need no binding each.
            s->rewind();
        }
        const EntityInfo &info = *lastInfo;
        // Runs on across all rows of the batch, as the parameters are numbered through the whole
        // statement. With 5 insert columns a row takes 3 + 5 = 8 parameters, so the second row
        // starts at 9 and the 64th at 505.
        int column = 1;
        for (size_t r = first; r < end; ++r) {
            const GMStoreRow &row = rows[r];
            s->bindInt64(column++, row.objectID.row());
            s->bindInt64(column++, info.code);
            s->bindInt64(column++, 1);
            // The order of insertColumns must match the order of the placeholders in insertSQL,
            // after the three fixed ones.
            for (const auto &[index, entityColumn] : info.insertColumns) {
                const auto &property = entity->properties()[size_t(index)];
                const QVariant &value = row.values[size_t(index)];
                if (entityColumn) {
                    const auto id = value.value<GMManagedObjectID>();
                    if (id.isValid())
                        s->bindInt64(column, m_schema->info(id.entity()).code);
                } else {
                    texts.bind(*s, column, value, property.attribute, true);
                }
                // Moves on even when nothing was bound, or every later value would land one column
                // too early.
                ++column;
            }
        }
        if (!stepStatement(*s, error))
            return false;
        // Only once the statement has run do the links of its rows follow, for each property that
        // has a join table.
        for (size_t r = first; r < end; ++r) {
            for (const auto &property : entity->properties()) {
                const QString &join = info.joinTable[size_t(property.index)];
                if (!join.isEmpty() &&
                    !writeJoin(join, rows[r].objectID, rows[r].values[size_t(property.index)], false, error))
                    return false;
            }
        }
        // A new row's version is 1, which is what the context assumes for inserts not listed.
        first = end;
    }
    return true;
}

// Tries each update against the version the caller last saw; if no row matches, the merge policy
// decides whether to fail, skip the row or write over it.
bool GMSQLiteStore::saveUpdated(GMSaveChanges &changes, GMError *error)
{
    // Rows changed in the same properties share their statement texts: built once per save.
    struct UpdateText
    {
        QString checked, unchecked;
        QList<std::pair<int, bool>> bound;
    };
    // The key includes the order of the changed list, so the same properties in another order get
    // a text of their own.
    std::map<std::pair<const GMEntityDescription *, std::vector<int>>, UpdateText> texts;
    // Rows changed alike mostly come together: the last text and its statement serve again.
    const GMSaveChanges::Update *previous = nullptr;
    // May point into the map across later insertions, since std::map never moves its entries.
    UpdateText *previousText = nullptr;
    GMSQLiteStatement *checkedStatement = nullptr;
    quint64 dropped = 0;
    RowTexts rowTexts;
    for (GMSaveChanges::Update &update : changes.updated) {
        const GMEntityDescription *entity = update.row.objectID.entity();
        const EntityInfo &info = m_schema->entities[entity];
        bool isNew = false;
        if (!previous || previous->row.objectID.entity() != entity || previous->changed != update.changed) {
            auto emplaced = texts.try_emplace({entity, update.changed});
            previousText = &emplaced.first->second;
            isNew = emplaced.second;
            checkedStatement = nullptr;
        }
        previous = &update;
        UpdateText &text = *previousText;
        if (isNew) {
            QStringList assignments;
            for (const int index : update.changed) {
                const size_t i = size_t(index);
                if (!info.column[i].isEmpty()) {
                    assignments.append(quoted(info.column[i]) + QStringLiteral(" = ?"));
                    text.bound.append({index, false});
                }
                if (!info.entityColumn[i].isEmpty()) {
                    assignments.append(quoted(info.entityColumn[i]) + QStringLiteral(" = ?"));
                    text.bound.append({index, true});
                }
            }
            // Raises the version in the database and keeps SET from being empty when only to-many
            // properties changed. For one changed column A the checked text reads UPDATE "T" SET
            // "A" = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ? AND Z_OPT = ?.
            assignments.append(QStringLiteral("Z_OPT = Z_OPT + 1"));
            text.unchecked = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                                 .arg(quoted(info.table->name), assignments.join(QStringLiteral(", ")));
            text.checked = text.unchecked + QStringLiteral(" AND Z_OPT = ?");
        }
        const QList<std::pair<int, bool>> &bound = text.bound;
        const qint64 pk = update.row.objectID.row();
        // The row version is checked by the update itself; only a miss costs a second look.
        auto runUpdate = [&](bool checkVersion) {
            GMSQLiteStatement *s = nullptr;
            // The unchecked form is not kept in hand, as it serves conflicts and the Overwrite
            // policy only.
            if (checkVersion && checkedStatement && dropped == m_statementsDropped) {
                s = checkedStatement;
                s->reset(); // every parameter is bound again below
            } else {
                s = statement(checkVersion ? text.checked : text.unchecked, error);
                if (!s)
                    return -1;
                if (checkVersion) {
                    checkedStatement = s;
                    dropped = m_statementsDropped;
                }
            }
            int column = 1;
            for (const auto &[index, entityColumn] : bound) {
                const QVariant &value = update.row.values[size_t(index)];
                if (entityColumn) {
                    const auto id = value.value<GMManagedObjectID>();
                    // Unlike an insert, NULL is bound outright here: a reused statement still
                    // holds the values of the previous row. For the same reason the call below
                    // leaves cleared at false.
                    if (id.isValid())
                        s->bindInt64(column, m_schema->info(id.entity()).code);
                    else
                        s->bindNull(column);
                } else {
                    rowTexts.bind(*s, column, value, entity->properties()[size_t(index)].attribute);
                }
                ++column;
            }
            s->bindInt64(column++, pk);
            if (checkVersion)
                s->bindInt64(column, update.row.version);
            // Gives the number of rows hit, or -1 on failure. With the version checked, 0 means
            // that the row is gone or has another version.
            return stepStatement(*s, error) ? m_database.changes() : -1;
        };
        const bool checked = changes.mergePolicy != GMMergePolicyType::Overwrite;
        const int updatedRows = runUpdate(checked);
        if (updatedRows < 0)
            return false;
        bool conflict = false;
        if (checked && updatedRows == 0) {
            GMSQLiteStatement *v = statement(
                QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)), error);
            if (!v)
                return false;
            v->bindInt64(1, pk);
            // -1 stands for no row; it can't be mistaken for a version, as those start at 1 and
            // only go up. The value is read before the reset gives up the row.
            const qint64 stored = v->step() == GMSQLiteStatement::StepResult::Row ? v->int64Value(0) : -1;
            v->reset();
            // This policy fails for a deleted row as well as for a changed one, and save() then
            // undoes the whole set.
            if (changes.mergePolicy == GMMergePolicyType::Error) {
                GMError::set(error, GMError(kDomain, 133020, QStringLiteral("Could not merge changes."),
                                            {{QStringLiteral("conflictList"),
                                              QStringList{update.row.objectID.URIString()}}}));
                return false;
            }
            if (stored < 0)
                continue; // gone: another writer deleted it, nothing left to merge into
            conflict = true;
            // original runs parallel to changed, so it is used only when the sizes agree. Without
            // this merge the values being saved win, though only in the changed properties.
            if (changes.mergePolicy == GMMergePolicyType::MergeByPropertyStoreTrump &&
                update.original.size() == update.changed.size()) {
                // What the other writer changed stays: written again as it stands.
                GMStoreRow current;
                if (!rowForObjectID(update.row.objectID, &current, error))
                    return false;
                for (size_t k = 0; k < update.changed.size(); ++k) {
                    const size_t index = size_t(update.changed[k]);
                    // With no original value, or no loaded current one, there is nothing to
                    // compare, and the value being saved stands.
                    if (!update.original[k] || index >= current.values.size() ||
                        GMStoreRow::isUnloaded(current.values[index]))
                        continue;
                    const QVariant now = current.values[index].toVariant();
                    // If the original was 5 and 7 is being saved, a stored 9 differs from 5 and
                    // replaces the 7, while a stored 5 lets the 7 through. The result goes into
                    // update.row, so the join tables below get the merged value too.
                    if (now != *update.original[k])
                        update.row.values[index] = now;
                }
            }
            if (runUpdate(false) < 0)
                return false;
        }
        for (const int index : update.changed) {
            const QString &join = info.joinTable[size_t(index)];
            if (!join.isEmpty() &&
                !writeJoin(join, update.row.objectID, update.row.values[size_t(index)], true, error))
                return false;
        }
        // The context would assume one version more than it knew, which is wrong after a conflict:
        // if it knew 3 and the store was at 5, the row is now at 6, not 4. So the real number is
        // read back.
        if (conflict) {
            changes.conflicts.append(update.row.objectID);
            GMSQLiteStatement *v = statement(
                QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)), error);
            if (!v)
                return false;
            v->bindInt64(1, pk);
            if (v->step() == GMSQLiteStatement::StepResult::Row)
                changes.versions.insert(update.row.objectID, v->int64Value(0));
            v->reset();
        }
        // Otherwise the row is one version on, which the context assumes for rows not listed.
    }

    return true;
}

// Deletes without checking versions. A row that is already gone matches nothing and is no error.
bool GMSQLiteStore::saveDeleted(GMSaveChanges &changes, GMError *error)
{
    for (const GMManagedObjectID &id : changes.deleted) {
        const EntityInfo &info = m_schema->entities[id.entity()];
        GMSQLiteStatement *s =
            statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(info.table->name)), error);
        if (!s)
            return false;
        s->bindInt64(1, id.row());
        if (!stepStatement(*s, error))
            return false;
        // Links are matched by row number alone, and rows of unrelated entities may share a
        // number, so the kind tests pick which side can refer to this object. Sub-entities count,
        // and a relationship between objects of the same kind is cleared on both sides.
        for (const auto &join : m_schema->joinTables) {
            QStringList sides;
            if (id.entity()->isKindOfEntity(join.owner->entity()))
                sides.append(QStringLiteral("Z_SRC"));
            if (id.entity()->isKindOfEntity(join.owner->destinationEntity()))
                sides.append(QStringLiteral("Z_DST"));
            for (const QString &side : sides) {
                GMSQLiteStatement *d = statement(
                    QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(join.name), side), error);
                if (!d)
                    return false;
                d->bindInt64(1, id.row());
                if (!stepStatement(*d, error))
                    return false;
            }
        }
    }
    return true;
}
