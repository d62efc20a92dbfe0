/*
 * Keeps managed objects in a SQLite file: it opens or creates the file, answers fetches, follows
 * relationships, reads texts and hands out row numbers. load opens the database, registers
 * gm_match and gm_fold and builds m_schema, through which the reading methods find tables and
 * columns, so it has to succeed first. canEvaluateRequest leaves its compiled predicate in
 * m_lastCompiled for the next fetch to take. Reads run on statements cached by their SQL text,
 * which the readers reset when they are done. SQLite's own error code and message reach the caller
 * through fail.
 */
#include "store/GMSQLiteStore.h"

#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMSQLitePredicateCompiler.h"
#include "store/GMSQLiteRowCells.h"
#include "store/GMSQLiteRowOrder.h"
#include "store/GMSQLiteStoreLayout.h"

#include "foundation/log/GMLog.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchedRow.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/KZManagedObject.h"
#include "store/PredicateFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

using namespace GMSQLiteLayout;

namespace {

// Whether the bytes are UTF-8 as Qt's check tells it, with a run of ASCII (most stored texts are
// nothing else) passed eight bytes at a time before it: the check was a tenth of a CSV's work.
bool fetchedTextIsUTF8(QUtf8StringView bytes)
{
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    // The top bit of each of the eight bytes. An ASCII byte has it clear, so one AND tests eight
    // characters in whatever byte order the machine has.
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    for (quint64 word = 0; end - at >= 8; at += 8) {
        std::memcpy(&word, at, sizeof word);
        if (word & kHighBits)
            break;
    }
    // Takes up to seven bytes left over at the end, or the ASCII bytes before the one that stopped
    // the loop above. For ten ASCII bytes the loop passes eight and this one two, and Qt's check
    // is not called.
    while (at < end && uchar(*at) < 0x80)
        ++at;
    // A character never begins inside an ASCII run: what is left is checked whole.
    return at == end || QUtf8StringView(at, end - at).isValidUtf8();
}

// A visited row read from the statement as the visitor asks: a text it writes out stays the
// statement's bytes, and a row number is never made an object ID.
class StatementFetchedRow : public GMFetchedRow
{
public:
    // Where one requested property lies in the statement's row. The column stays -1 for a name
    // that was not selected, which the readers below answer with no value.
    struct Place
    {
        int column = -1;
        // None for the row's own "objectID", whose entity code is the next column.
        const GMPropertyDescription *property = nullptr;
    };
    using ValueReader = std::function<QVariant(const GMSQLiteStatement &, const Place &)>;
    // The statement is held by reference and must outlive this object. Nothing is read here: the
    // getters read whatever row the statement stands on, so one object serves a whole fetch.
    StatementFetchedRow(const GMSQLiteStatement &statement, std::vector<Place> places, ValueReader read)
        : m_statement(statement), m_places(std::move(places)), m_read(std::move(read))
    {}

    QVariant value(qsizetype place) const override
    {
        const Place &at = m_places[size_t(place)];
        return at.column < 0 ? QVariant() : m_read(m_statement, at);
    }

    QUtf8StringView text(qsizetype place) const override
    {
        // An object ID, a relationship or an attribute of another type gives an empty view, not
        // its number written as text.
        const Place &at = m_places[size_t(place)];
        if (at.column < 0 || !at.property || !at.property->attribute ||
            at.property->attribute->attributeType() != GMAttributeType::String)
            return {};
        QUtf8StringView bytes = m_statement.utf8View(at.column);
        // NULL has no data pointer and is returned as it came, so a caller can tell it from an
        // empty text.
        if (!bytes.data())
            return bytes;
        // A text value leaves out a byte-order mark it begins with.
        const auto *start = reinterpret_cast<const uchar *>(bytes.data());
        if (bytes.size() >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
            bytes = bytes.sliced(3);
        if (fetchedTextIsUTF8(bytes))
            return bytes;
        // As a text value reads it: each invalid sequence replaced.
        m_repaired = QString::fromUtf8(bytes).toUtf8();
        // The view points into m_repaired, which the next repaired text replaces, even one from
        // another place of the same row. A caller that needs two texts at once has to copy the
        // first.
        return QUtf8StringView(m_repaired.constData(), m_repaired.size());
    }

    std::optional<qint64> integer(qsizetype place) const override
    {
        const Place &at = m_places[size_t(place)];
        if (at.column < 0)
            return std::nullopt;
        // The object ID's place gives the row number alone; the entity code beside it is left to
        // value().
        if (!at.property)
            return m_statement.int64Value(at.column);
        // A relationship's column holds the row number of its destination, or NULL when there is
        // none.
        if (at.property->relationship)
            return m_statement.int64OrNull(at.column);
        const std::optional<qint64> value = m_statement.int64OrNull(at.column);
        if (!value)
            return std::nullopt;
        switch (at.property->attribute->attributeType()) {
        case GMAttributeType::Integer16:
        case GMAttributeType::Integer32:
            // Both types are cut to 32 bits, so a stored 4294967298 reads as 2.
            return qint64(int(*value));
        case GMAttributeType::Integer64:
            return *value;
        case GMAttributeType::Boolean:
            // A nonzero number counts as true and comes out as 1, so a stored 5 and a stored 1 are
            // alike to the caller.
            return qint64(*value != 0);
        default:
            return std::nullopt;
        }
    }

    std::optional<double> real(qsizetype place) const override
    {
        const GMAttributeDescription *attribute = attributeAt(place);
        if (!attribute)
            return std::nullopt;
        const std::optional<double> value = m_statement.doubleOrNull(m_places[size_t(place)].column);
        if (!value)
            return std::nullopt;
        switch (attribute->attributeType()) {
        case GMAttributeType::Float:
            // As the value is made: in single precision.
            return double(float(*value));
        case GMAttributeType::Double:
        case GMAttributeType::Decimal:
            return *value;
        default:
            return std::nullopt;
        }
    }

    QDateTime date(qsizetype place) const override
    {
        const GMAttributeDescription *attribute = attributeAt(place);
        if (!attribute || attribute->attributeType() != GMAttributeType::Date)
            return {};
        const std::optional<double> seconds = m_statement.doubleOrNull(m_places[size_t(place)].column);
        return seconds ? dateFromSeconds(*seconds) : QDateTime();
    }

private:
    // The one check real() and date() need before they touch the column: null for a place without
    // a column, for the object ID and for a relationship.
    const GMAttributeDescription *attributeAt(qsizetype place) const
    {
        const Place &at = m_places[size_t(place)];
        return at.column >= 0 && at.property ? at.property->attribute : nullptr;
    }

    const GMSQLiteStatement &m_statement;
    std::vector<Place> m_places;
    ValueReader m_read;
    // Mutable because text() is const and still needs somewhere to keep the bytes its view points
    // into.
    mutable QByteArray m_repaired;
};

// The string rules of predicates, so SQL and memory agree: gm_match(op, options, value, pattern).
void sqlMatch(GMSQLiteFunctionCall &call)
{
    // A NULL on either side is no match and gives 0, not NULL. In SQL the NOT of NULL is NULL
    // again and would drop the row, while the NOT of 0 keeps it.
    if (call.isNull(2) || call.isNull(3)) {
        call.setResult(0);
        return;
    }
    const auto op = GMPredicate::Operator(call.intValue(0));
    const int options = call.intValue(1);
    const QString value = call.textValue(2);
    const QString pattern = call.textValue(3);
    bool result = false;
    switch (op) {
    case GMPredicate::Operator::Equal:
        // Both sides are folded with the same options, so the result does not depend on which of
        // them came with capitals or accents.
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
    // An operator that is not listed leaves the result false instead of raising an SQL error.
    default:
        break;
    }
    call.setResult(result ? 1 : 0);
}

void sqlFold(GMSQLiteFunctionCall &call)
{
    // NULL, numbers and blobs pass through with their own type. Made into text, a 10 would sort
    // before a 9.
    if (call.type(0) != GMSQLiteStatement::ColumnType::Text) {
        call.setResultToArgument(0);
        return;
    }
    call.setResult(GMFoldString(call.textValue(0), call.intValue(1)));
}

} // namespace

GMSQLiteStore::GMSQLiteStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                             const QVariantMap &options)
    : GMPersistentStore(coordinator, url, options)
{}

GMSQLiteStore::~GMSQLiteStore()
{
    // The statements go before the connection, as SQLite does not fully close one that still has
    // prepared statements.
    m_statements.clear();
    ++m_statementsDropped;
    m_database.close();
}

bool GMSQLiteStore::close(GMError *error)
{
    // The coordinator's mutex is recursive, so a caller that already holds it can close the store.
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    if (!m_database.isOpen())
        return true;
    bool ok = true;
    // Copies the write-ahead log into the main file and cuts the log to nothing, so the file is
    // complete by itself. A failure is remembered but does not stop the close.
    if (!m_readOnly && !m_database.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        ok = fail(error, 134030, QStringLiteral("The store's log could not be written into the file"));
    m_statements.clear();
    ++m_statementsDropped;
    // The close comes first in the condition so that it runs even after a failed checkpoint. In
    // that case ok is false already and the checkpoint's error is the one the caller gets.
    if (!m_database.close() && ok) {
        GMError::set(error, kDomain, 134030, QStringLiteral("The store could not be closed"),
                     {{kSQLiteErrorKey, 5}, {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
        ok = false;
    }
    return ok;
}

QString GMSQLiteStore::type() const
{
    return GMSQLiteStoreType;
}

void GMSQLiteStore::setMetadata(const QVariantMap &metadata)
{
    // The store's own four keys are written over the caller's, so metadata copied from another
    // store cannot change this one's type, identifier or model version.
    QVariantMap map = metadata;
    map.insert(GMStoreKeys::StoreType, type());
    map.insert(GMStoreKeys::StoreUUID, identifier());
    // Before load there is no schema, and the hash is empty.
    map.insert(GMStoreKeys::ModelVersionHash, m_schema ? m_schema->modelHash : QString());
    map.insert(GMStoreKeys::ModelVersionIdentifiers, managedObjectModel()->versionIdentifiers());
    m_metadata = map;
    m_metadataDirty = true;
}

// Fills the error and returns false, so that callers can end with it. It reads the connection's
// last error, so it has to run before further SQL such as a ROLLBACK replaces that.
bool GMSQLiteStore::fail(GMError *error, int code, const QString &what)
{
    const bool open = m_database.isOpen();
    const int sqliteCode = open ? m_database.lastExtendedErrorCode() : 1; // SQLITE_ERROR
    const QString message = open ? m_database.lastErrorMessage() : QString();
    // SQLite's message follows the store's own, as in "The store could not be read: disk I/O
    // error"; without one the store's words stand alone.
    GMError::set(error, kDomain, code, message.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, message),
                 {{kSQLiteErrorKey, sqliteCode}, {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
    return false;
}

// Gives a statement from the cache or prepares and keeps a new one. It stays the cache's property:
// callers bind, step and reset it, and should not hold it over later calls, which may evict it or,
// with the same text, rewind it. Null means the error is set.
GMSQLiteStatement *GMSQLiteStore::statement(const QString &sql, GMError *error)
{
    if (!m_database.isOpen()) {
        fail(error, 134030, QStringLiteral("The store is closed"));
        return nullptr;
    }
    if (const auto it = m_statements.find(sql); it != m_statements.end()) {
        // A running number takes the place of a clock: the entry with the smallest one was used
        // the longest time ago.
        it->second.lastUse = ++m_statementUses;
        it->second.statement.rewind();
        return &it->second.statement;
    }
    // Prepared before room is made, so a text that fails to compile pushes no working statement
    // out.
    GMSQLiteStatement prepared = m_database.prepare(sql, nullptr, GMSQLiteDatabase::Lifetime::Persistent);
    if (!prepared.isValid()) {
        fail(error, 134030, QStringLiteral("Could not prepare a statement"));
        return nullptr;
    }
    // Fetches with lists of every length make new texts without end: the oldest one goes.
    if (qsizetype(m_statements.size()) >= kStatementCacheSize) {
        auto oldest = m_statements.begin();
        // A plain scan is enough here, as it runs just when a new text meets a full cache. Of
        // entries last used at 7, 3 and 9, the one at 3 goes.
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        m_statements.erase(oldest);
        ++m_statementsDropped;
    }
    auto &cached = m_statements[sql];
    cached.statement = std::move(prepared);
    cached.lastUse = ++m_statementUses;
    return &cached.statement;
}

// Runs SQL that returns no rows to the caller and takes no bound values. It takes no lock of its
// own; executeSQL takes the coordinator's before it calls this.
bool GMSQLiteStore::exec(const QString &sql, GMError *error)
{
    if (!m_database.isOpen())
        return fail(error, 134030, QStringLiteral("The store is closed"));
    if (!m_database.executeScript(sql))
        return fail(error, 134030, QStringLiteral("The store could not be written"));
    return true;
}

bool GMSQLiteStore::executeSQL(const QString &sql, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    return m_database.isOpen() && exec(sql, error);
}

bool GMSQLiteStore::copyInto(const QString &path, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    if (!m_database.isOpen())
        return fail(error, 134030, QStringLiteral("The store is closed"));
    return m_database.copyInto(path, error);
}

// The metadata row: false when there is none or it cannot be read.
static bool readMetadataRow(GMSQLiteStatement statement, QString *uuid, QString *hash, QStringList *versions,
                            QVariantMap *metadata)
{
    // A file without the metadata table gives an invalid statement, which counts as no row. The
    // outputs are then left as they were.
    if (!statement.isValid() || statement.step() != GMSQLiteStatement::StepResult::Row)
        return false;
    *uuid = statement.textValue(0);
    *hash = statement.textValue(1);
    *versions = QJsonDocument::fromJson(statement.textValue(2).toUtf8()).toVariant().toStringList();
    *metadata = QJsonDocument::fromJson(statement.textValue(3).toUtf8()).object().toVariantMap();
    return true;
}

// The order of the columns is the order readMetadataRow reads them in, 0 to 3.
static const QString kMetadataSQL =
    QStringLiteral("SELECT Z_UUID, Z_MODELHASH, Z_MODELVERSIONS, Z_PLIST FROM Z_METADATA");

// Reads the metadata through a connection of its own, without building a schema or loading the
// store, so it also works for a file of another model version. An empty map means failure.
QVariantMap GMSQLiteStore::metadataForPersistentStoreWithURL(const QUrl &url, GMError *error)
{
    const QString path = url.toLocalFile();
    // Checked first so that a missing file gets its own error code, apart from one that exists and
    // cannot be opened.
    if (!QFileInfo::exists(path)) {
        GMError::set(error, kDomain, 260, QStringLiteral("The store file does not exist"));
        return {};
    }
    GMSQLiteDatabase db;
    if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly)) {
        GMError::set(error, kDomain, 256, QStringLiteral("The store file could not be opened"));
        return {};
    }
    QString uuid, hash;
    QStringList versions;
    QVariantMap metadata;
    if (!readMetadataRow(db.prepare(kMetadataSQL), &uuid, &hash, &versions, &metadata)) {
        GMError::set(error, kDomain, 259, QStringLiteral("The file is not a store of this application"));
        return {};
    }
    // Inserted after the stored map was read, so the table's own columns win over entries of the
    // same name in that map.
    metadata.insert(GMStoreKeys::StoreType, GMSQLiteStoreType);
    metadata.insert(GMStoreKeys::StoreUUID, uuid);
    metadata.insert(GMStoreKeys::ModelVersionHash, hash);
    metadata.insert(GMStoreKeys::ModelVersionIdentifiers, versions);
    return metadata;
}

// Brings the file to a usable state in a fixed order: open, settings and functions, schema,
// creation or migration of the tables, then the entity codes. False at one of these steps leaves
// the later ones undone.
bool GMSQLiteStore::load(GMError *error)
{
    const QString path = m_url.toLocalFile();
    if (path.isEmpty()) {
        GMError::set(error, kDomain, 134000, QStringLiteral("A SQLite store needs a file URL"));
        return false;
    }
    GMError openError;
    if (!m_database.open(path,
                         m_readOnly ? GMSQLiteDatabase::OpenMode::ReadOnly
                                    : GMSQLiteDatabase::OpenMode::ReadWriteCreate,
                         &openError)) {
        GMError::set(
            error, kDomain, 256,
            QStringLiteral("The store file could not be opened: %1").arg(openError.localizedDescription()),
            {{kSQLiteErrorKey, openError.code()}, {QStringLiteral("NSFilePath"), path}});
        return false;
    }
    // fail reports the extended code, which tells for example which kind of I/O error it was.
    m_database.setExtendedResultCodes(true);
    // A lock held by another connection is waited for up to ten seconds before a step fails as
    // busy.
    m_database.setBusyTimeout(10000);
    // Reads of many rows (a search over a long list, the words to test) take the pages from
    // the mapped file instead of one read call each. Only SQLite writes this file; the cap
    // keeps the mapping small beside a large library.
    m_database.executeScript(QStringLiteral("PRAGMA mmap_size=268435456"));
    // Registered before statements are prepared from predicates, since SQLite refuses to compile a
    // call of a function it does not know. The numbers are the argument counts.
    m_database.createFunction("gm_match", 4, sqlMatch);
    m_database.createFunction("gm_fold", 2, sqlFold);
    m_schema = std::make_unique<Schema>(managedObjectModel());

    // SQLite opens a file without reading it, so this first query is also where a file that is no
    // database shows itself.
    GMSQLiteStatement tables = prepareOnce(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!tables.isValid() || tables.step() != GMSQLiteStatement::StepResult::Row)
        return fail(error, 259, QStringLiteral("The file is not a valid store"));
    const qint64 tableCount = tables.int64Value(0);
    // Ended before the journal mode is changed and tables are made: a read still under way would
    // hold its lock against both.
    tables.finalize();

    QString hash;
    // No tables at all means a new file, or an empty one that is treated as new.
    if (tableCount == 0) {
        if (m_readOnly) {
            GMError::set(error, kDomain, 259, QStringLiteral("The read-only store file is empty"));
            return false;
        }
        // The journal mode cannot change inside a transaction, so it is set before the tables are
        // made.
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
            return false;
        // A new store gets its identity here, ahead of createOrMigrate. An existing one keeps the
        // identifier from its metadata row.
        m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!createOrMigrate(error))
            return false;
    } else {
        QStringList versions;
        QVariantMap stored;
        if (!readMetadataRow(prepareOnce(kMetadataSQL), &m_identifier, &hash, &versions, &stored) ||
            m_identifier.isEmpty())
            return fail(error, 259, QStringLiteral("The file is not a store of this application"));
        // Set before the checks and the migration below, while the versions the file was written
        // with are still at hand.
        m_schema->storedVersions = versions;
        m_metadata = stored;
        // An equal hash means the tables fit the model, and the checks and the migration are
        // passed over.
        if (hash != m_schema->modelHash) {
            if (m_readOnly) {
                GMError::set(error, incompatibleVersion());
                return false;
            }
            // Edits under rules the model does not know would go wrong unseen, and the version
            // must never be rewritten downwards.
            const int newer = storeKnowsMore(error);
            // A negative answer is a failure with its error already set. 1 and 2 refuse the store
            // with different errors, and 0 lets the migration run.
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
        // WAL mode is kept in the file, so for a store that has it already this changes nothing. A
        // read-only store is left in the mode it has.
        if (!m_readOnly && !exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
            return false;
    }
    if (!m_readOnly && !indexSyncIdentifiers(error))
        return false;
    // Fetches turn a row's Z_ENT into its entity by these codes, so they are read once the tables
    // are certain to exist.
    if (!readEntityCodes(error))
        return false;
    const QVariantMap stored = m_metadata;
    // Puts the current type, identifier and model version into the map as it was read. That marks
    // the metadata as changed, which is undone on the next line because a mere load leaves nothing
    // to save.
    setMetadata(stored);
    m_metadataDirty = false;
    return true;
}

static QString entityRestriction(const GMSQLiteStore::Schema &schema, const GMEntityDescription *entity,
                                 bool includeSubentities)
{
    // A root entity with its subentities is the whole table, so no condition is needed.
    if (includeSubentities && !entity->superentity())
        return {};
    QStringList codes;
    if (includeSubentities) {
        for (const GMEntityDescription *e : entity->selfAndSubentities())
            codes.append(QString::number(schema.info(e).code));
    } else {
        codes.append(QString::number(schema.info(entity).code));
    }
    // Starts with AND because fetch puts it after the bracketed predicate. For codes 2 and 3 it
    // reads " AND t0.Z_ENT IN (2, 3)".
    return QStringLiteral(" AND t0.Z_ENT IN (%1)").arg(codes.join(QStringLiteral(", ")));
}

// A predicate turned into SQL: the condition in where, its joins and bound values in query.
// canEvaluateRequest makes one and fetch may take it over, so it also keeps what it was made from,
// to be compared.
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
    // The compiler is given out->query to fill while it writes the condition into where. The two
    // belong together, as the condition's placeholders take their values from that query.
    Compiler compiler(*m_schema, identifier(), out->query);
    out->ok = compiler.predicate(predicate, entity, &out->where);
    return out->ok;
}

bool GMSQLiteStore::canEvaluateRequest(const GMFetchRequest &request, const GMEntityDescription *entity) const
{
    auto compiled = std::make_shared<CompiledPredicate>();
    const bool ok = compilePredicate(request.predicate(), entity, compiled.get());
    // Kept even when the compilation failed, so that a fetch of the same predicate does not try it
    // a second time.
    m_lastCompiled = compiled;
    if (!ok)
        return false;
    // Keys of the entity's own columns need no ORDER BY made to know that they can be sorted by.
    std::vector<RowSortKey> keys;
    if (rowSortKeys(*m_schema, request.sortDescriptors(), entity, &keys))
        return true;
    // A copy, as the sort order may add joins of its own, and the kept result must stay that of
    // the predicate alone.
    Query query = compiled->query;
    Compiler compiler(*m_schema, identifier(), query);
    QString order;
    return compiler.orderBy(request.sortDescriptors(), entity, &order);
}

bool GMSQLiteStore::executeFetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                                 GMStoreFetchResult *result, GMError *error)
{
    return fetch(request, entity, result, nullptr, error);
}

bool GMSQLiteStore::visitObjectIDs(const GMFetchRequest &request, const GMEntityDescription *entity,
                                   const ObjectIDVisitor &visit, GMError *error)
{
    GMFetchRequest ids(request);
    // With this type and a visitor, fetch collects bare row numbers and adds no rows to the
    // result, which is why that can be thrown away.
    ids.setResultType(GMFetchRequestResultType::ManagedObjectID);
    GMStoreFetchResult unused;
    return fetch(ids, entity, &unused, &visit, error);
}

// The one path for whole objects, IDs, counts and dictionaries. It builds the SQL for the result
// type, binds the values, reads the rows in the form asked for, and then sorts whole rows or hands
// over the collected IDs. Rows are added to those already in the result.
bool GMSQLiteStore::fetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                          GMStoreFetchResult *result, const ObjectIDVisitor *visit, GMError *error)
{
    // The check before the fetch compiled the same predicate: its result is used once.
    std::shared_ptr<const CompiledPredicate> compiled = std::move(m_lastCompiled);
    const GMPredicate &predicate = request.predicate();
    // The same predicate means the same node address. The kept copy holds its node, so that
    // address cannot have passed to a new predicate meanwhile. Predicates without a node are told
    // apart by whether they failed to parse.
    const bool same =
        compiled && compiled->entity == entity && compiled->predicate.isValid() == predicate.isValid() &&
        (predicate.isValid() ? &compiled->predicate.node() == &predicate.node()
                             : compiled->predicate.isParseFailure() == predicate.isParseFailure());
    if (!same) {
        auto fresh = std::make_shared<CompiledPredicate>();
        compilePredicate(predicate, entity, fresh.get());
        compiled = fresh;
    }
    // The compiled result is const and may be shared; the order's joins and the window's values go
    // into this copy.
    Query query = compiled->query;
    Compiler compiler(*m_schema, identifier(), query);
    QString where = compiled->where, order;
    const bool windowed = request.fetchLimit() > 0 || request.fetchOffset() > 0;
    // Whole rows are sorted here, not by SQLite, whose sorter would carry every column of
    // every row: only the keys are compared, and the rows moved once. No ORDER BY is made then.
    std::vector<RowSortKey> sortHere;
    // A limit or offset has to cut the ordered rows, so with a window the order must be SQLite's.
    // Sorting the first ten rows read would not give the first ten of the order.
    if (request.resultType() == GMFetchRequestResultType::ManagedObject && !windowed)
        rowSortKeys(*m_schema, request.sortDescriptors(), entity, &sortHere);
    if (!compiled->ok || (sortHere.empty() && !compiler.orderBy(request.sortDescriptors(), entity, &order))) {
        GMError::set(
            error, kDomain, 134030,
            QStringLiteral("The store cannot evaluate %1").arg(request.predicate().predicateFormat()));
        return false;
    }
    const TableInfo &table = *m_schema->entities[entity].table;
    // A root without subentities has its table to itself, so the condition on Z_ENT can be left
    // out.
    const bool singleEntity = table.root->subentities().isEmpty();
    const QString from =
        QStringLiteral(" FROM %1 t0 %2 WHERE (%3)%4")
            .arg(quoted(table.name), query.joins.join(QLatin1Char(' ')), where,
                 singleEntity ? QString()
                              : entityRestriction(*m_schema, entity, request.includesSubentities()));
    QString window;
    if (windowed) {
        window = QStringLiteral(" LIMIT ? OFFSET ?");
        // SQLite has no OFFSET without LIMIT, and a negative limit means none. An offset of 20
        // alone binds -1 and 20. Both are appended last because their placeholders stand at the
        // end of the SQL.
        query.binds.append(request.fetchLimit() > 0 ? qlonglong(request.fetchLimit()) : qlonglong(-1));
        query.binds.append(qlonglong(request.fetchOffset()));
    }
    QString sql;
    QList<std::pair<QString, const GMPropertyDescription *>> dictionaryColumns;
    // For visited rows: the place of each column's value among the properties asked for.
    std::vector<qsizetype> visitedPlaces;
    qsizetype askedCount = 0;
    switch (request.resultType()) {
    case GMFetchRequestResultType::ManagedObject:
        sql = QStringLiteral("SELECT ") + table.selectList + from + order + window;
        break;
    case GMFetchRequestResultType::ManagedObjectID:
        // A table of one entity holds no other (the open checked its codes): without Z_ENT an
        // index on the filtered column answers alone.
        sql = (singleEntity ? QStringLiteral("SELECT t0.Z_PK") : QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT")) +
              from + order + window;
        break;
    case GMFetchRequestResultType::Count:
        // The count of a window needs the inner select, as a LIMIT outside would apply to the
        // single row of the count. The order is left out because it does not change how many rows
        // there are.
        sql = window.isEmpty()
                  ? QStringLiteral("SELECT COUNT(*)") + from
                  : QStringLiteral("SELECT COUNT(*) FROM (SELECT t0.Z_PK") + from + window + QLatin1Char(')');
        break;
    case GMFetchRequestResultType::Dictionary: {
        QStringList names = request.propertiesToFetch();
        if (names.isEmpty())
            names = entity->attributeNames();
        askedCount = names.size();
        QStringList columns;
        for (qsizetype place = 0; place < names.size(); ++place) {
            const QString &name = names[place];
            if (name == QLatin1String("objectID")) {
                columns << QStringLiteral("t0.Z_PK") << QStringLiteral("t0.Z_ENT");
                dictionaryColumns.append({name, nullptr});
                visitedPlaces.push_back(place);
                continue;
            }
            const GMEntityDescription *owner = nullptr;
            const GMPropertyDescription *property = m_schema->property(entity, name, &owner);
            // A to-many relationship has no single value in the row. It is skipped here, but its
            // place among the asked names is kept through visitedPlaces.
            if (!property || (property->relationship && property->relationship->isToMany()))
                continue;
            const QString column = m_schema->entities[owner].column[size_t(property->index)];
            if (column.isEmpty())
                continue;
            columns << QStringLiteral("t0.") + quoted(column);
            dictionaryColumns.append({name, property});
            visitedPlaces.push_back(place);
        }
        // With no usable name the SELECT still needs one column, so that a row comes for each
        // match.
        if (columns.isEmpty())
            columns << QStringLiteral("t0.Z_PK");
        sql = QStringLiteral("SELECT ") +
              (request.returnsDistinctResults() ? QStringLiteral("DISTINCT ") : QString()) +
              columns.join(QStringLiteral(", ")) + from + order + window;
        break;
    }
    }
    GMSQLiteStatement *s = statement(sql, error);
    if (!s)
        return false;
    // SQLite counts its placeholders from 1, the list from 0.
    for (qsizetype i = 0; i < query.binds.size(); ++i)
        bindValue(*s, int(i) + 1, query.binds.at(i));
    using Step = GMSQLiteStatement::StepResult;
    Step rc;
    RowReader reader(*m_schema, *this);
    RowIDs ids(*this);
    // The result may hold rows from before. The sort at the end takes just those added here, and
    // keys has entries for no others.
    const size_t firstRow = result->rows.size();
    std::vector<StoredKey> keys;
    // IDs to visit: row numbers in runs of one entity, handed over once the statement is done.
    std::vector<qint64> visitedRows;
    std::vector<std::pair<const GMEntityDescription *, size_t>> runs;
    std::vector<QVariant> visitedValues;
    std::unique_ptr<StatementFetchedRow> visitedRow;
    while ((rc = s->step()) == Step::Row) {
        switch (request.resultType()) {
        case GMFetchRequestResultType::ManagedObject: {
            GMStoreRow &row = result->rows.emplace_back();
            // When values are deferred the row is kept to be decoded later; otherwise it is
            // decoded now. If either fails, the row added for it is taken out again, so the result
            // holds no half-read row.
            if (!(result->deferValues ? reader.keep(*s, &row) : reader.read(*s, &row))) {
                result->rows.pop_back();
                s->reset();
                return damaged(error, QStringLiteral("a row of an unknown entity in %1").arg(table.name));
            }
            // Read while the statement still stands on this row. Each row adds sortHere.size()
            // keys, the layout sortRows counts on.
            for (const RowSortKey &key : sortHere)
                keys.push_back(storedKey(*s, key.column, key.foldOptions));
            break;
        }
        case GMFetchRequestResultType::ManagedObjectID: {
            const GMEntityDescription *rowEntity =
                singleEntity ? table.root : m_schema->byCode.value(s->intValue(1));
            if (!rowEntity) {
                s->reset();
                return damaged(error, QStringLiteral("a row of an unknown entity in %1").arg(table.name));
            }
            if (visit) {
                // A run is its entity and the index of its first row number. Rows 5 and 6 of one
                // entity, 9 of another and 2 of the first give runs starting at 0, 2 and 3.
                if (runs.empty() || runs.back().first != rowEntity)
                    runs.emplace_back(rowEntity, visitedRows.size());
                visitedRows.push_back(s->int64Value(0));
                break;
            }
            GMStoreRow row;
            row.objectID = ids(rowEntity, s->int64Value(0));
            result->rows.push_back(std::move(row));
            break;
        }
        case GMFetchRequestResultType::Count:
            result->count = s->int64Value(0);
            break;
        case GMFetchRequestResultType::Dictionary: {
            if (result->visitRow) {
                if (!visitedRow) {
                    // Filled with places of column -1, which stay so for names that were skipped.
                    // At least one is made, so the list is not empty even when no names were asked
                    // for.
                    std::vector<StatementFetchedRow::Place> places(
                        size_t(std::max<qsizetype>(askedCount, 1)));
                    int column = 0;
                    for (qsizetype i = 0; i < dictionaryColumns.size(); ++i) {
                        const GMPropertyDescription *property = dictionaryColumns[i].second;
                        places[size_t(visitedPlaces[size_t(i)])] = {column, property};
                        // An object ID takes two columns, its row number and its entity code. For
                        // title, objectID and size the columns start at 0, 1 and 3.
                        column += property ? 1 : 2;
                    }
                    // Made at the first row and used for the rest, since it reads from the
                    // statement's current row. It refers to this statement and ends with the
                    // fetch, so a visitor cannot keep it.
                    visitedRow = std::make_unique<StatementFetchedRow>(
                        *s, std::move(places),
                        [this](const GMSQLiteStatement &statement, const StatementFetchedRow::Place &at) {
                            if (!at.property) {
                                const GMEntityDescription *rowEntity =
                                    m_schema->byCode.value(statement.intValue(at.column + 1));
                                return rowEntity ? QVariant::fromValue(objectIDFor(
                                                       rowEntity, statement.int64Value(at.column)))
                                                 : QVariant();
                            }
                            if (statement.isNull(at.column))
                                return QVariant();
                            return at.property->attribute
                                       ? readAttribute(statement, at.column, at.property->attribute)
                                       : QVariant::fromValue(
                                             objectIDFor(at.property->relationship->destinationEntity(),
                                                         statement.int64Value(at.column)));
                        });
                }
                (*result->visitRow)(*visitedRow);
                // The visitor runs while the statement is open. If it ran the same SQL through
                // this store it would get the same cached statement, rewound to the start.
                break;
            }
            if (result->visitValues) {
                if (visitedValues.empty())
                    visitedValues.resize(size_t(std::max<qsizetype>(askedCount, 1)));
                // The list is used again for the next row. Without clearing, a NULL would show the
                // value of the row before, because the loop below writes just what it finds.
                std::fill(visitedValues.begin(), visitedValues.end(), QVariant());
                int column = 0;
                for (qsizetype i = 0; i < dictionaryColumns.size(); ++i) {
                    const GMPropertyDescription *property = dictionaryColumns[i].second;
                    QVariant &value = visitedValues[size_t(visitedPlaces[size_t(i)])];
                    if (!property) {
                        if (const GMEntityDescription *rowEntity =
                                m_schema->byCode.value(s->intValue(column + 1)))
                            value = QVariant::fromValue(objectIDFor(rowEntity, s->int64Value(column)));
                        // Advanced even when the entity code is unknown, so the properties after
                        // it are still read from their own columns.
                        column += 2;
                        continue;
                    }
                    if (!s->isNull(column))
                        value =
                            property->attribute
                                ? readAttribute(*s, column, property->attribute)
                                : QVariant::fromValue(objectIDFor(property->relationship->destinationEntity(),
                                                                  s->int64Value(column)));
                    ++column;
                }
                (*result->visitValues)(visitedValues.data());
                break;
            }
            // NULL values are left out of the map, so a missing key means no value, not an unknown
            // property.
            QVariantMap record;
            int column = 0;
            for (const auto &[name, property] : dictionaryColumns) {
                if (!property) {
                    const GMEntityDescription *rowEntity = m_schema->byCode.value(s->intValue(column + 1));
                    if (rowEntity)
                        record.insert(name,
                                      QVariant::fromValue(objectIDFor(rowEntity, s->int64Value(column))));
                    column += 2;
                    continue;
                }
                if (!s->isNull(column)) {
                    if (property->attribute)
                        record.insert(name, readAttribute(*s, column, property->attribute));
                    else
                        record.insert(
                            name, QVariant::fromValue(objectIDFor(property->relationship->destinationEntity(),
                                                                  s->int64Value(column))));
                }
                ++column;
            }
            result->dictionaries.append(record);
            break;
        }
        }
    }
    const bool ok = rc == Step::Done;
    // Called before the reset, while the connection's last error is still that of the failed step.
    if (!ok)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    // Rows read before a failed step stay in the result unsorted; the caller learns of it from the
    // false returned.
    if (ok && !sortHere.empty())
        sortRows(sortHere, keys, result->rows, firstRow);
    // The statement is reset by now, so a visitor may run queries of its own, even this one.
    for (size_t r = 0; ok && r < runs.size(); ++r) {
        // A run ends where the next begins, the last one at the end of the list. The visitor gets
        // the ID of the run's first row and the plain numbers of them all, from which it can make
        // the other IDs.
        const size_t begin = runs[r].second;
        const size_t end = r + 1 < runs.size() ? runs[r + 1].second : visitedRows.size();
        (*visit)(objectIDFor(runs[r].first, visitedRows[begin]), visitedRows.data() + begin, end - begin);
    }
    return ok;
}

bool GMSQLiteStore::rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error)
{
    const GMEntityDescription *entity = objectID.entity();
    // False without an error set means that there is no such object; a failed read returns false
    // with one.
    if (!entity || !m_schema->entities.contains(entity))
        return false;
    const TableInfo &table = *m_schema->entities[entity].table;
    GMSQLiteStatement *s = statement(
        QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?").arg(table.selectList, quoted(table.name)),
        error);
    if (!s)
        return false;
    s->bindInt64(1, objectID.row());
    using Step = GMSQLiteStatement::StepResult;
    const Step rc = s->step();
    bool found = false;
    if (rc == Step::Row) {
        RowReader reader(*m_schema, *this);
        // Entities of one hierarchy share a table, so the number can belong to a sibling. The row
        // counts if its own entity is the asked one or a subentity of it.
        found = reader.read(*s, row) && row->objectID.entity()->isKindOfEntity(entity);
    }
    if (rc == Step::Error)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    return rc != Step::Error && found;
}

bool GMSQLiteStore::relatedObjectIDs(const GMManagedObjectID &objectID,
                                     const GMRelationshipDescription *relationship,
                                     QList<GMManagedObjectID> *result, GMError *error)
{
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    const GMEntityDescription *destination = relationship->destinationEntity();
    QString sql;
    // The inverse is to-one, so the related rows carry this object's number in a column of their
    // own and no join table is involved.
    if (inverse && !inverse->isToMany()) {
        const EntityInfo &info = m_schema->entities[inverse->entity()];
        sql = QStringLiteral("SELECT Z_PK, Z_ENT FROM %1 WHERE %2 = ?")
                  .arg(quoted(info.table->name),
                       quoted(info.column[size_t(inverse->entity()->propertyNamed(inverse->name())->index)]));
    } else if (relationship->ownsJoinTable()) {
        const QString join =
            m_schema->entities[relationship->entity()]
                .joinTable[size_t(relationship->entity()->propertyNamed(relationship->name())->index)];
        // This side owns the join table and is its source; the related objects are the
        // destinations.
        sql = QStringLiteral("SELECT Z_DST, Z_DSTENT FROM %1 WHERE Z_SRC = ?").arg(quoted(join));
    } else if (inverse) {
        const QString join = m_schema->entities[inverse->entity()]
                                 .joinTable[size_t(inverse->entity()->propertyNamed(inverse->name())->index)];
        // The other side owns the join table, so it is read the opposite way: this object is the
        // destination and the sources are wanted.
        sql = QStringLiteral("SELECT Z_SRC, Z_SRCENT FROM %1 WHERE Z_DST = ?").arg(quoted(join));
    } else {
        // Neither an inverse nor a join table records this relationship, so there is nothing to
        // add and that is no failure.
        return true;
    }
    GMSQLiteStatement *s = statement(sql, error);
    if (!s)
        return false;
    s->bindInt64(1, objectID.row());
    using Step = GMSQLiteStatement::StepResult;
    Step rc;
    while ((rc = s->step()) == Step::Row) {
        const GMEntityDescription *entity = m_schema->byCode.value(s->intValue(1));
        // A code that is not in the model falls back to the relationship's declared destination,
        // so the related row is not lost from the list.
        if (!entity)
            entity = destination;
        result->append(objectIDFor(entity, s->int64Value(0)));
    }
    if (rc != Step::Done)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    return rc == Step::Done;
}

// Reads the members of many owners with few statements, grouped by the owner's number in the
// inverse's column. The objects must come from one table, since owners are told apart by row
// number alone.
bool GMSQLiteStore::relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                              const GMRelationshipDescription *relationship,
                                              QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                              GMError *error)
{
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    // Without a to-one inverse there is no owner column to group by, and the base class does the
    // work.
    if (!inverse || inverse->isToMany())
        return GMPersistentStore::relatedObjectIDsOfObjects(objectIDs, relationship, result, error);
    result->clear();
    const EntityInfo &info = m_schema->entities[inverse->entity()];
    const GMEntityDescription *destination = relationship->destinationEntity();
    // Statements of a few fixed widths for any number of objects, the narrowest that takes
    // them: the places left over hold NULL, which matches no row. SQLite sorts every place of
    // the list into a table of its own first, so one object asked with 4,096 places cost more
    // than its rows.
    static constexpr std::array<int, 4> kWidths{1, 16, 256, 4096};
    constexpr int kWidth = kWidths.back();
    static const std::array<QString, kWidths.size()> places = [] {
        std::array<QString, kWidths.size()> lists;
        for (size_t w = 0; w < kWidths.size(); ++w) {
            lists[w] = QStringLiteral("?");
            for (int i = 1; i < kWidths[w]; ++i)
                lists[w] += QStringLiteral(", ?");
        }
        return lists;
    }();
    const QString column =
        quoted(info.column[size_t(inverse->entity()->propertyNamed(inverse->name())->index)]);
    // A table of one entity holds no other (the open checked its codes): without Z_ENT the
    // column's index answers alone, where each member's row was read for its code.
    const GMEntityDescription *only = info.table->root->subentities().isEmpty() ? info.table->root : nullptr;
    const QString selected =
        only ? QStringLiteral("Z_PK, %1").arg(column) : QStringLiteral("Z_PK, Z_ENT, %1").arg(column);
    // Where the owner's number stands: after Z_PK alone, or after Z_PK and Z_ENT.
    const int ownerColumn = only ? 1 : 2;
    // The members' IDs share their store and entity: each is the first with another row.
    GMManagedObjectID member;
    // Each owner's list by its row, placed before the rows are read (no insertion moves it then).
    QHash<qint64, QList<GMManagedObjectID> *> owners;
    owners.reserve(objectIDs.size());
    using Step = GMSQLiteStatement::StepResult;
    for (qsizetype start = 0; start < objectIDs.size(); start += kWidth) {
        const qsizetype end = std::min<qsizetype>(objectIDs.size(), start + kWidth);
        size_t narrowest = 0;
        // Ends in time because a part has at most 4096 objects, the last width. 17 objects take
        // the width 256; 5000 take 4096 for the first part and 4096 again for the other 904.
        while (kWidths[narrowest] < end - start)
            ++narrowest;
        const int width = kWidths[narrowest];
        GMSQLiteStatement *s =
            statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                          .arg(selected, quoted(info.table->name), column, places[narrowest]),
                      error);
        if (!s)
            return false;
        // The pointers of the part before may be stale, as this part's insertions can move the
        // lists in the hash.
        owners.clear();
        // An object without members still gets its empty list, so the caller can tell it was asked
        // about.
        for (qsizetype i = start; i < end; ++i)
            result->insert(objectIDs[i], {});
        for (qsizetype i = start; i < end; ++i)
            owners.insert(objectIDs[i].row(), &(*result)[objectIDs[i]]);
        int place = 1;
        for (qsizetype i = start; i < end; ++i)
            s->bindInt64(place++, objectIDs[i].row());
        // SQLite keeps bound values over a reset, so the places left over must be cleared or
        // owners of an earlier call would match again.
        for (; place <= width; ++place)
            s->bindNull(place);
        Step rc;
        while ((rc = s->step()) == Step::Row) {
            const auto owner = owners.constFind(s->int64Value(ownerColumn));
            if (owner == owners.cend())
                continue;
            if (only) {
                // The first member builds the full ID and later ones change just its row. It stays
                // valid from one part to the next, as the entity is the same.
                member =
                    member.isValid() ? member.withRow(s->int64Value(0)) : objectIDFor(only, s->int64Value(0));
                (*owner)->append(member);
                continue;
            }
            const GMEntityDescription *entity = m_schema->byCode.value(s->intValue(1));
            if (!entity)
                entity = destination;
            (*owner)->append(objectIDFor(entity, s->int64Value(0)));
        }
        // Reset before the result is judged, so the cached statement is left idle after a failure
        // as well.
        s->reset();
        if (rc != Step::Done)
            return fail(error, 134030, QStringLiteral("The store could not be read"));
    }
    return true;
}

namespace {

// Rows close together are read in one pass along the table, the few between them that were
// not asked for skipped; rows far apart each start a pass of their own. False when a step fails.
bool readTextRows(GMSQLiteStatement &s, const std::vector<qint64> &rows, size_t width,
                  const GMPersistentStore::TextRowVisitor &visit)
{
    // The widest step between two asked rows that still shares a pass. Rows 10, 20 and 90 take two
    // passes, 10 to 20 and then 90 alone, as 70 is more than 32.
    constexpr qint64 kGap = 32;
    std::vector<QUtf8StringView> texts(width);
    using Step = GMSQLiteStatement::StepResult;
    // The row numbers must ascend. Out of order, a pass could get a first row above its last, and
    // BETWEEN would then match nothing.
    size_t next = 0;
    while (next < rows.size()) {
        size_t last = next;
        while (last + 1 < rows.size() && rows[last + 1] - rows[last] <= kGap)
            ++last;
        s.bindInt64(1, rows[next]);
        s.bindInt64(2, rows[last]);
        Step rc;
        while ((rc = s.step()) == Step::Row) {
            const qint64 row = s.int64Value(0);
            // Steps over asked rows that are not in the table: they are passed without a visit. A
            // number asked twice is visited once.
            while (next <= last && rows[next] < row)
                ++next;
            // A row of the table that lies in the gap between two asked ones.
            if (next > last || rows[next] != row)
                continue;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = s.utf8View(int(i) + 1);
            // The views are good during the call alone; the next step moves the statement on, so a
            // visitor copies what it keeps.
            visit(row, texts.data());
        }
        // SQLite accepts new bindings just on a statement that has been reset, and the next pass
        // binds its own range.
        s.reset();
        if (rc != Step::Done)
            return false;
        // Rows missing at the end of the pass did not move next past them, so it is set here.
        next = last + 1;
    }
    return true;
}

// Parts smaller than this are read on the calling thread: a connection of its own costs more.
constexpr size_t kRowsForAReader = 2048;

} // namespace

QString GMSQLiteStore::textsSQL(const GMEntityDescription *entity,
                                const QList<const GMPropertyDescription *> &attributes) const
{
    const EntityInfo &info = m_schema->entities[entity];
    QStringList columns{QStringLiteral("t0.Z_PK")};
    for (const GMPropertyDescription *attribute : attributes) {
        // A null attribute gets an index past the end and so no column.
        const size_t index = attribute ? size_t(attribute->index) : info.column.size();
        const QString column =
            index < info.column.size() && attribute->attribute ? info.column[index] : QString();
        // NULL is selected for an attribute without a column, so that the texts keep the places of
        // the attributes asked for.
        columns.append(column.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("t0.") + quoted(column));
    }
    // The two numbered places are the range that readTextRows binds for each pass.
    return QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK BETWEEN ?1 AND ?2")
        .arg(columns.join(QStringLiteral(", ")), quoted(info.table->name));
}

bool GMSQLiteStore::readTexts(const GMEntityDescription *entity, const std::vector<qint64> &rows,
                              const QList<const GMPropertyDescription *> &attributes,
                              const TextRowVisitor &visit, GMError *error)
{
    if (!entity || !m_schema->entities.contains(entity))
        return fail(error, 134030,
                    QStringLiteral("The store has no entity %1").arg(entity ? entity->name() : QString()));
    GMSQLiteStatement *s = statement(textsSQL(entity, attributes), error);
    if (!s)
        return false;
    // The cached statement was already reset by readTextRows, whether or not the read succeeded.
    if (!readTextRows(*s, rows, size_t(attributes.size()), visit))
        return fail(error, 134030, QStringLiteral("The store could not be read"));
    return true;
}

// Reads the parts side by side. The visitor is called from several threads at once, so it has to
// keep what it gathers for different parts apart; within one part the calls come one after
// another.
bool GMSQLiteStore::readTextsInParts(const GMEntityDescription *entity,
                                     const std::vector<std::vector<qint64>> &parts,
                                     const QList<const GMPropertyDescription *> &attributes,
                                     const PartTextRowVisitor &visit, GMError *error)
{
    if (!entity || !m_schema->entities.contains(entity))
        return fail(error, 134030,
                    QStringLiteral("The store has no entity %1").arg(entity ? entity->name() : QString()));
    // One part alone gains nothing from threads, and workers need a store that is open.
    if (parts.size() < 2 || !m_database.isOpen())
        return GMPersistentStore::readTextsInParts(entity, parts, attributes, visit, error);
    // The first part here through this connection, each further large one by a worker with a
    // reader of its own, opened there. A part whose reader cannot be opened is read here
    // afterwards: nothing is visited twice.
    const QString sql = textsSQL(entity, attributes);
    const QString path = m_database.path();
    const size_t width = size_t(attributes.size());
    // Here means the part is still to be read on this thread, Read that its worker finished it,
    // and Failed that a read broke off, perhaps after some visits.
    enum class Outcome { Here, Read, Failed };
    struct Reader
    {
        // Set here before the worker starts; the outcome only by the worker until it is waited for.
        bool worker = false;
        Outcome outcome = Outcome::Here;
        QString message;
        int code = 0;
    };
    // Made in its full size at once, because workers hold references into it that growing would
    // break.
    std::vector<Reader> readers(parts.size());
    bool ok = true;
    {
        // Threads of their own, joined before this returns: the caller waits for every part, and
        // a pool's queue would order the parts through locks the thread checker does not see.
        std::vector<std::thread> workers;
        workers.reserve(parts.size() - 1);
        for (size_t part = 1; part < parts.size(); ++part) {
            if (parts[part].size() < kRowsForAReader)
                continue;
            Reader &reader = readers[part];
            reader.worker = true;
            // Assumed to go well; the worker changes it just when something fails. Set before the
            // thread starts, so the two never write it at the same time.
            reader.outcome = Outcome::Read;
            // The captures by reference hold because the threads are joined before these variables
            // end. The part number is copied, since the loop goes on counting while the worker
            // runs.
            workers.emplace_back([&parts, &visit, &reader, &sql, &path, part, width] {
                GMSQLiteDatabase database;
                if (!database.open(path, GMSQLiteDatabase::OpenMode::ReadOnly)) {
                    reader.outcome = Outcome::Here;
                    return;
                }
                // It reads this file's rows and nothing else: no code of the file's own runs.
                database.distrustSchema();
                database.setBusyTimeout(10000);
                database.executeScript(QStringLiteral("PRAGMA mmap_size=268435456"));
                GMSQLiteStatement statement = database.prepare(sql);
                // Nothing has been visited yet at this point, so the part can still be handed back
                // to the calling thread.
                if (!statement.isValid()) {
                    reader.outcome = Outcome::Here;
                    return;
                }
                if (!readTextRows(
                        statement, parts[part], width,
                        [&](qint64 row, const QUtf8StringView *texts) { visit(part, row, texts); })) {
                    reader.outcome = Outcome::Failed;
                    // The message and code are copied out because the connection ends with this
                    // function.
                    reader.message = database.lastErrorMessage();
                    reader.code = database.lastExtendedErrorCode();
                }
            });
        }
        const auto readHere = [&](size_t part) {
            return readTexts(
                entity, parts[part], attributes,
                [&](qint64 row, const QUtf8StringView *texts) { visit(part, row, texts); }, error);
        };
        // The first part and the small ones are read while the workers run. After a failure the
        // rest is skipped, but the threads are still joined below.
        for (size_t part = 0; ok && part < parts.size(); ++part) {
            if (!readers[part].worker)
                ok = readHere(part);
        }
        // The outcomes may be read from here on: joining makes what the workers wrote visible to
        // this thread.
        for (std::thread &worker : workers)
            worker.join();
        for (size_t part = 1; ok && part < parts.size(); ++part) {
            if (readers[part].worker && readers[part].outcome == Outcome::Here)
                ok = readHere(part);
        }
    }
    for (const Reader &reader : readers) {
        // The first failed part gives the error. If a read on this thread failed before, its error
        // is kept.
        if (ok && reader.outcome == Outcome::Failed) {
            GMError::set(
                error, kDomain, 134030, QStringLiteral("The store could not be read: %1").arg(reader.message),
                {{kSQLiteErrorKey, reader.code}, {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
            ok = false;
        }
    }
    return ok;
}

// Reads one attribute's value straight from its row. A null value can mean a missing row, a stored
// NULL or a failed read; the error is set just for the last.
QVariant GMSQLiteStore::bytesValue(const GMManagedObjectID &objectID, const GMAttributeDescription *attribute,
                                   GMError *error)
{
    const GMEntityDescription *entity = objectID.entity();
    if (!entity || !m_schema->entities.contains(entity))
        return {};
    const EntityInfo &info = m_schema->entities[entity];
    // Looked up by name in the object's own entity, whose table and columns are the ones read,
    // wherever the given description was taken from.
    const auto *property = entity->propertyNamed(attribute->name());
    if (!property)
        return {};
    GMSQLiteStatement *s =
        statement(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                      .arg(quoted(info.column[size_t(property->index)]), quoted(info.table->name)),
                  error);
    if (!s)
        return {};
    s->bindInt64(1, objectID.row());
    QVariant value;
    const GMSQLiteStatement::StepResult rc = s->step();
    if (rc == GMSQLiteStatement::StepResult::Row)
        value = readAttribute(*s, 0, attribute);
    else if (rc == GMSQLiteStatement::StepResult::Error)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    return value;
}

bool GMSQLiteStore::obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                                       QList<GMManagedObjectID> *result, GMError *error)
{
    if (m_readOnly) {
        GMError::set(error, kDomain, 134030, QStringLiteral("The store is read-only"));
        return false;
    }
    // Counted by root entity, since subentities share its table and so its numbers. Two of one
    // subentity and one of another need three numbers from one count.
    QHash<QString, qint64> counts;
    for (const GMEntityDescription *entity : entities)
        ++counts[entity->rootEntity()->name()];
    // Committed on its own: numbers handed out stay used even when the save fails.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    QHash<QString, qint64> next;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        GMSQLiteStatement *s =
            statement(QStringLiteral("SELECT Z_MAX FROM Z_ENTITIES WHERE Z_NAME = ?"), error);
        if (!s) {
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        bindValue(*s, 1, it.key());
        using Step = GMSQLiteStatement::StepResult;
        const Step rc = s->step();
        // A NULL or a text in the column counts as a missing entry, not as 0.
        const bool found = rc == Step::Row && s->columnType(0) == GMSQLiteStatement::ColumnType::Integer;
        qint64 max = found ? s->int64Value(0) : 0;
        // The value has been copied and the statement is free before the table itself is asked.
        s->reset();
        if (!found) {
            // Starting again at 1 would collide with saved rows or reuse numbers of deleted ones.
            if (rc != Step::Error)
                damaged(error, QStringLiteral("no row count of entity %1").arg(it.key()));
            else
                fail(error, 134030, QStringLiteral("The store could not be read"));
            // The early returns after BEGIN roll back first, or the connection would stay in the
            // transaction and keep the write lock.
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        // A count behind the rows (a damaged entry) must not hand out numbers in use.
        GMSQLiteStatement *highest = statement(
            QStringLiteral("SELECT max(Z_PK) FROM %1")
                .arg(quoted(m_schema->entities[managedObjectModel()->entityNamed(it.key())].table->name)),
            error);
        if (!highest || highest->step() != GMSQLiteStatement::StepResult::Row) {
            if (highest) {
                fail(error, 134030, QStringLiteral("The store could not be read"));
                highest->reset();
            }
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        // On an empty table max(Z_PK) is NULL and reads as 0, so the count stands. With a count of
        // 40 and a highest row of 52, numbering goes on from 52.
        max = qMax(max, highest->int64Value(0));
        highest->reset();
        // Past the largest row number the count would wrap to negative keys.
        if (max < 0 || max > std::numeric_limits<qint64>::max() - it.value()) {
            GMError::set(error, kDomain, 134030,
                         QStringLiteral("The store has no row numbers left for entity %1").arg(it.key()));
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        GMSQLiteStatement *u =
            statement(QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = ? WHERE Z_NAME = ?"), error);
        if (!u) {
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        // The last number given out is stored, not the next free one: from 40 with three new
        // objects 43 is stored, and the objects get 41 to 43.
        u->bindInt64(1, max + it.value());
        bindValue(*u, 2, it.key());
        if (u->step() != GMSQLiteStatement::StepResult::Done) {
            fail(error, 134030, QStringLiteral("The store could not be written"));
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        next.insert(it.key(), max + 1);
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back and no numbers are
    // given out.
    if (!exec(QStringLiteral("COMMIT"), error)) {
        m_database.executeScript(QStringLiteral("ROLLBACK"));
        return false;
    }
    result->clear();
    for (const GMEntityDescription *entity : entities) {
        // A reference into the hash, so the step below moves the count for the next entity of the
        // same root. The IDs come in the order of the entities asked for.
        qint64 &row = next[entity->rootEntity()->name()];
        result->append(objectIDFor(entity, row));
        // The last number may be the largest key: counting past it would overflow.
        if (row < std::numeric_limits<qint64>::max())
            ++row;
    }
    return true;
}
