#include "store/GMSQLiteStore.h"

#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMSQLitePredicateCompiler.h"
#include "store/GMSQLiteStoreLayout.h"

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
#include <QStringEncoder>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

using namespace GMSQLiteLayout;

namespace {

// The string rules of predicates, so SQL and memory agree: gm_match(op, options, value, pattern).
void sqlMatch(GMSQLiteFunctionCall &call)
{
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
    call.setResult(result ? 1 : 0);
}

void sqlFold(GMSQLiteFunctionCall &call)
{
    if (call.type(0) != GMSQLiteStatement::ColumnType::Text) {
        call.setResultToArgument(0);
        return;
    }
    call.setResult(GMFoldString(call.textValue(0), call.intValue(1)));
}

// A stored value as SQLite orders it under its plain collation: NULL first, then numbers by
// value, then texts and blobs by their bytes.
struct StoredKey
{
    int rank = 0;
    bool integer = false;
    qint64 whole = 0;
    double real = 0;
    QByteArray bytes;
};

StoredKey storedKey(const GMSQLiteStatement &s, int column, int foldOptions)
{
    StoredKey key;
    switch (s.columnType(column)) {
    case GMSQLiteStatement::ColumnType::Null:
        break;
    case GMSQLiteStatement::ColumnType::Integer:
        key.rank = 1;
        key.integer = true;
        key.whole = s.int64Value(column);
        break;
    case GMSQLiteStatement::ColumnType::Float:
        key.rank = 1;
        key.real = s.doubleValue(column);
        break;
    case GMSQLiteStatement::ColumnType::Text: {
        key.rank = 2;
        const QUtf8StringView text = s.utf8View(column);
        key.bytes = foldOptions ? GMFoldString(text.toString(), foldOptions).toUtf8()
                                : QByteArray(text.data(), text.size());
        break;
    }
    case GMSQLiteStatement::ColumnType::Blob:
        key.rank = 3;
        key.bytes = s.dataValue(column);
        break;
    }
    return key;
}

int compareStored(const StoredKey &a, const StoredKey &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1) {
        if (a.integer && b.integer)
            return a.whole < b.whole ? -1 : a.whole > b.whole;
        // Long double holds every 64-bit integer exactly where SQLite compares them exactly.
        const long double x = a.integer ? static_cast<long double>(a.whole) : a.real;
        const long double y = b.integer ? static_cast<long double>(b.whole) : b.real;
        return x < y ? -1 : x > y;
    }
    if (a.rank >= 2) {
        const int order = a.bytes.compare(b.bytes);
        return (order > 0) - (order < 0);
    }
    return 0;
}

// IDs of rows read one after another: those of one entity share all but the row.
class RowIDs
{
public:
    explicit RowIDs(const GMPersistentStore &store) : m_store(store) {}
    GMManagedObjectID operator()(const GMEntityDescription *entity, qint64 row)
    {
        if (entity == m_entity && m_last.isValid())
            return m_last.withRow(row);
        m_entity = entity;
        m_last = m_store.objectIDFor(entity, row);
        return m_last;
    }

private:
    const GMPersistentStore &m_store;
    const GMEntityDescription *m_entity = nullptr;
    GMManagedObjectID m_last;
};

} // namespace

GMSQLiteStore::GMSQLiteStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                             const QVariantMap &options)
    : GMPersistentStore(coordinator, url, options)
{}

GMSQLiteStore::~GMSQLiteStore()
{
    m_statements.clear();
    ++m_statementsDropped;
    m_database.close();
}

bool GMSQLiteStore::close(GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_coordinator->mutex());
    if (!m_database.isOpen())
        return true;
    bool ok = true;
    if (!m_readOnly && !m_database.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        ok = fail(error, 134030, QStringLiteral("The store's log could not be written into the file"));
    m_statements.clear();
    ++m_statementsDropped;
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
    const bool open = m_database.isOpen();
    const int sqliteCode = open ? m_database.lastExtendedErrorCode() : 1; // SQLITE_ERROR
    const QString message = open ? m_database.lastErrorMessage() : QString();
    GMError::set(error, kDomain, code, message.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, message),
                 {{kSQLiteErrorKey, sqliteCode}, {QStringLiteral("NSFilePath"), m_url.toLocalFile()}});
    return false;
}

GMSQLiteStatement *GMSQLiteStore::statement(const QString &sql, GMError *error)
{
    if (!m_database.isOpen()) {
        fail(error, 134030, QStringLiteral("The store is closed"));
        return nullptr;
    }
    if (const auto it = m_statements.find(sql); it != m_statements.end()) {
        it->second.lastUse = ++m_statementUses;
        it->second.statement.rewind();
        return &it->second.statement;
    }
    GMSQLiteStatement prepared = m_database.prepare(sql, nullptr, GMSQLiteDatabase::Lifetime::Persistent);
    if (!prepared.isValid()) {
        fail(error, 134030, QStringLiteral("Could not prepare a statement"));
        return nullptr;
    }
    // Fetches with lists of every length make new texts without end: the oldest one goes.
    if (qsizetype(m_statements.size()) >= kStatementCacheSize) {
        auto oldest = m_statements.begin();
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
    if (!statement.isValid() || statement.step() != GMSQLiteStatement::StepResult::Row)
        return false;
    *uuid = statement.textValue(0);
    *hash = statement.textValue(1);
    *versions = QJsonDocument::fromJson(statement.textValue(2).toUtf8()).toVariant().toStringList();
    *metadata = QJsonDocument::fromJson(statement.textValue(3).toUtf8()).object().toVariantMap();
    return true;
}

static const QString kMetadataSQL =
    QStringLiteral("SELECT Z_UUID, Z_MODELHASH, Z_MODELVERSIONS, Z_PLIST FROM Z_METADATA");

QVariantMap GMSQLiteStore::metadataForPersistentStoreWithURL(const QUrl &url, GMError *error)
{
    const QString path = url.toLocalFile();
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
    m_database.setExtendedResultCodes(true);
    m_database.setBusyTimeout(10000);
    // Reads of many rows (a search over a long list, the words to test) take the pages from
    // the mapped file instead of one read call each. Only SQLite writes this file; the cap
    // keeps the mapping small beside a large library.
    m_database.executeScript(QStringLiteral("PRAGMA mmap_size=268435456"));
    m_database.createFunction("gm_match", 4, sqlMatch);
    m_database.createFunction("gm_fold", 2, sqlFold);
    m_schema = std::make_unique<Schema>(managedObjectModel());

    GMSQLiteStatement tables = prepareOnce(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!tables.isValid() || tables.step() != GMSQLiteStatement::StepResult::Row)
        return fail(error, 259, QStringLiteral("The file is not a valid store"));
    const qint64 tableCount = tables.int64Value(0);
    tables.finalize();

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
        QStringList versions;
        QVariantMap stored;
        if (!readMetadataRow(prepareOnce(kMetadataSQL), &m_identifier, &hash, &versions, &stored) ||
            m_identifier.isEmpty())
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
    if (!m_readOnly && !indexSyncIdentifiers(error))
        return false;
    if (!readEntityCodes(error))
        return false;
    const QVariantMap stored = m_metadata;
    setMetadata(stored);
    m_metadataDirty = false;
    return true;
}

namespace {

// Heap blocks holding the kept rows of one fetch, many rows to a block: a row costs no heap
// block of its own. A block goes with the last of its rows, made into values or dropped.
class RowBlock
{
public:
    static RowBlock *make(size_t capacity)
    {
        return new (::operator new(sizeof(RowBlock) + capacity)) RowBlock(capacity);
    }
    // Room for size bytes, or none.
    char *take(size_t size)
    {
        if (size > m_capacity - m_used)
            return nullptr;
        char *room = reinterpret_cast<char *>(this + 1) + m_used;
        m_used += size;
        m_refs.fetch_add(1, std::memory_order_relaxed);
        return room;
    }
    void release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~RowBlock();
            ::operator delete(this);
        }
    }

private:
    explicit RowBlock(size_t capacity) : m_capacity(capacity) {}
    std::atomic<int> m_refs{1}; // the one filling it, and each row in it
    size_t m_capacity;
    size_t m_used = 0;
};

// Where one fetch puts its rows: blocks that grow from small (a fetch of one row keeps little)
// to 64 KB. Each row's room starts with its block.
class RowBlocks
{
public:
    RowBlocks() = default;
    RowBlocks(const RowBlocks &) = delete;
    RowBlocks &operator=(const RowBlocks &) = delete;
    ~RowBlocks()
    {
        if (m_current)
            m_current->release();
    }
    void *allocate(size_t size)
    {
        const size_t needed = (sizeof(RowBlock *) + size + 7) & ~size_t(7);
        char *room = m_current ? m_current->take(needed) : nullptr;
        RowBlock *block = m_current;
        if (!room && needed > kLargest / 2) {
            // A row of long texts has a block of its own.
            block = RowBlock::make(needed);
            room = block->take(needed);
            block->release();
        } else if (!room) {
            if (m_current)
                m_current->release();
            m_next = std::min(m_next * 2, kLargest);
            block = m_current = RowBlock::make(std::max(m_next, needed));
            room = block->take(needed);
        }
        *reinterpret_cast<RowBlock **>(room) = block;
        return room + sizeof(RowBlock *);
    }
    static void free(void *row)
    {
        (*reinterpret_cast<RowBlock **>(static_cast<char *>(row) - sizeof(RowBlock *)))->release();
    }

private:
    static constexpr size_t kLargest = 64 * 1024;
    RowBlock *m_current = nullptr;
    size_t m_next = 1024;
};

// A row kept as SQLite gave it: a cell for each property (numbers as read, texts and blobs as
// their bytes, to-ones as IDs), all in one heap block. Values are made from it as the row's
// read would have made them.
class SQLiteRowCells final : public GMStoreRowCells
{
public:
    enum class Kind : quint8 { Empty, Unloaded, Number, Real, Bytes, ToOne };
    struct Cell
    {
        union {
            qint64 number;
            double real;
            struct
            {
                quint32 offset, size;
            } bytes;
            size_t id;
        };
        Kind kind;
    };
    // A cell as read, its bytes still SQLite's.
    struct Read
    {
        Cell cell;
        const char *data;
    };

    static std::unique_ptr<GMStoreRowCells> make(RowBlocks &blocks, const GMEntityDescription *entity,
                                                 const std::vector<Read> &read,
                                                 const std::vector<GMManagedObjectID> &ids, size_t bytes)
    {
        const size_t count = read.size();
        const size_t size =
            sizeof(SQLiteRowCells) + count * sizeof(Cell) + ids.size() * sizeof(GMManagedObjectID) + bytes;
        auto *cells = new (blocks.allocate(size)) SQLiteRowCells(entity, count, ids.size());
        Cell *cell = cells->cells();
        char *data = cells->data();
        size_t offset = 0;
        for (const Read &r : read) {
            *cell = r.cell;
            if (r.cell.kind == Kind::Bytes) {
                if (r.cell.bytes.size)
                    std::memcpy(data + offset, r.data, r.cell.bytes.size);
                cell->bytes.offset = quint32(offset);
                offset += r.cell.bytes.size;
            }
            ++cell;
        }
        GMManagedObjectID *id = cells->ids();
        for (const GMManagedObjectID &each : ids)
            new (id++) GMManagedObjectID(each);
        return std::unique_ptr<GMStoreRowCells>(cells);
    }

    ~SQLiteRowCells() override { std::destroy_n(ids(), m_idCount); }
    // The room was made by make, in a block of rows.
    static void operator delete(void *row) { RowBlocks::free(row); }

    void makeValues(GMValueSlots *values) const override;

    // As a statement answers for a column, for readAttributeWith.
    std::optional<qint64> int64OrNull(int i) const
    {
        const Cell &c = cell(i);
        return c.kind == Kind::Number ? std::optional<qint64>(c.number) : std::nullopt;
    }
    std::optional<double> doubleOrNull(int i) const
    {
        const Cell &c = cell(i);
        return c.kind == Kind::Real ? std::optional<double>(c.real) : std::nullopt;
    }
    QVariant textOrNull(int i) const
    {
        const Cell &c = cell(i);
        if (c.kind != Kind::Bytes)
            return {};
        return QString::fromUtf8(data() + c.bytes.offset, qsizetype(c.bytes.size));
    }
    bool isNull(int i) const { return cell(i).kind != Kind::Bytes; }
    QByteArray dataValue(int i) const
    {
        const Cell &c = cell(i);
        if (c.kind != Kind::Bytes)
            return {};
        return c.bytes.size ? QByteArray(data() + c.bytes.offset, qsizetype(c.bytes.size)) : QByteArray("");
    }

private:
    SQLiteRowCells(const GMEntityDescription *entity, size_t count, size_t idCount)
        : m_entity(entity), m_count(quint32(count)), m_idCount(quint32(idCount))
    {}
    Cell *cells() { return reinterpret_cast<Cell *>(this + 1); }
    const Cell *cells() const { return reinterpret_cast<const Cell *>(this + 1); }
    const Cell &cell(int i) const { return cells()[i]; }
    GMManagedObjectID *ids() { return reinterpret_cast<GMManagedObjectID *>(cells() + m_count); }
    const GMManagedObjectID *ids() const
    {
        return reinterpret_cast<const GMManagedObjectID *>(cells() + m_count);
    }
    char *data() { return reinterpret_cast<char *>(ids() + m_idCount); }
    const char *data() const { return reinterpret_cast<const char *>(ids() + m_idCount); }

    const GMEntityDescription *m_entity;
    quint32 m_count;
    quint32 m_idCount;
};
static_assert(sizeof(SQLiteRowCells) % alignof(SQLiteRowCells::Cell) == 0);
static_assert(sizeof(SQLiteRowCells::Cell) % alignof(GMManagedObjectID) == 0);

void SQLiteRowCells::makeValues(GMValueSlots *values) const
{
    values->clear();
    values->reserve(m_count);
    for (const auto &property : m_entity->properties()) {
        const int i = property.index;
        const Cell &c = cell(i);
        switch (c.kind) {
        case Kind::Empty:
            values->emplace_back();
            break;
        case Kind::Unloaded:
            values->push_back(GMStoreRow::unloaded());
            break;
        case Kind::ToOne:
            values->push_back(QVariant::fromValue(ids()[c.id]));
            break;
        default:
            readAttributeWith(*this, i, property.attribute, [values](auto &&...made) {
                values->emplace_back(QVariant(std::forward<decltype(made)>(made)...));
            });
        }
    }
}

// Reads whole rows into store rows. The rows of a fetch are mostly of one entity: its entry
// is looked up once, not for each row.
class RowReader
{
public:
    RowReader(const GMSQLiteStore::Schema &schema, const GMPersistentStore &store)
        : m_schema(schema), m_ids(store), m_targets(store)
    {}
    // False for a row of an entity the model does not know.
    bool read(const GMSQLiteStatement &s, GMStoreRow *row);
    // The same, the row kept as cells.
    bool keep(const GMSQLiteStatement &s, GMStoreRow *row);

private:
    // One property's part of a kept row.
    struct KeepStep
    {
        enum Op : quint8 { Empty, Unloaded, Number, Real, Text, Bytes, ToOne } op = Empty;
        int request = -1; // the column read (a to-one's target entity in the next)
        const GMEntityDescription *target = nullptr;
    };
    bool readHead(const GMSQLiteStatement &s, GMStoreRow *row);
    void planKeep();
    // The to-one's target, if the row names one.
    std::optional<GMManagedObjectID> target(const GMSQLiteStatement &s, const GMPropertyDescription &property,
                                            int column, size_t i);

    const GMSQLiteStore::Schema &m_schema;
    RowIDs m_ids, m_targets;
    int m_code = -1;
    const GMEntityDescription *m_entity = nullptr;
    const EntityInfo *m_info = nullptr;
    std::vector<KeepStep> m_plan;
    std::vector<GMSQLiteStatement::ColumnRequest> m_requests;
    std::vector<GMSQLiteStatement::ColumnValue> m_columns;
    const GMEntityDescription *m_planned = nullptr;
    RowBlocks m_blocks;
    std::vector<SQLiteRowCells::Read> m_read;
    std::vector<GMManagedObjectID> m_readIDs;
};

bool RowReader::readHead(const GMSQLiteStatement &s, GMStoreRow *row)
{
    const qint64 pk = s.int64Value(0);
    if (const int code = s.intValue(1); code != m_code || !m_entity) {
        m_entity = m_schema.byCode.value(code);
        if (!m_entity)
            return false;
        m_code = code;
        m_info = &m_schema.info(m_entity);
    }
    row->objectID = m_ids(m_entity, pk);
    row->version = s.int64Value(2);
    return true;
}

std::optional<GMManagedObjectID>
RowReader::target(const GMSQLiteStatement &s, const GMPropertyDescription &property, int column, size_t i)
{
    const auto targetRow =
        property.relationship->isToMany() || column < 0 ? std::nullopt : s.int64OrNull(column);
    if (!targetRow)
        return std::nullopt;
    const GMEntityDescription *target = property.relationship->destinationEntity();
    if (const auto code = s.int64OrNull(m_info->entitySelectPosition[i])) {
        if (const auto *exact = m_schema.byCode.value(int(*code)))
            target = exact;
    }
    return m_targets(target, *targetRow);
}

void RowReader::planKeep()
{
    // What each property takes from the row, and the columns read for it, worked out once for
    // the entity.
    using Request = GMSQLiteStatement::ColumnRequest;
    m_plan.clear();
    m_requests.clear();
    m_plan.reserve(m_entity->properties().size());
    const EntityInfo &info = *m_info;
    const auto request = [this](KeepStep &step, KeepStep::Op op, int column, Request::Kind kind) {
        step.op = op;
        step.request = int(m_requests.size());
        m_requests.push_back({column, kind});
    };
    for (const auto &property : m_entity->properties()) {
        const size_t i = size_t(property.index);
        KeepStep &step = m_plan.emplace_back();
        const int column = info.selectPosition[i];
        if (!property.attribute) {
            if (!property.relationship->isToMany() && column >= 0) {
                request(step, KeepStep::ToOne, column, Request::Integer);
                m_requests.push_back({info.entitySelectPosition[i], Request::Integer});
                step.target = property.relationship->destinationEntity();
            }
            continue;
        }
        if (info.column[i].isEmpty())
            continue;
        const GMAttributeType type = property.attribute->attributeType();
        if (type == GMAttributeType::Binary) {
            step.op = KeepStep::Unloaded;
            continue;
        }
        if (column < 0)
            continue;
        switch (type) {
        case GMAttributeType::Integer16:
        case GMAttributeType::Integer32:
        case GMAttributeType::Integer64:
        case GMAttributeType::Boolean:
            request(step, KeepStep::Number, column, Request::Integer);
            break;
        case GMAttributeType::Float:
        case GMAttributeType::Double:
        case GMAttributeType::Decimal:
        case GMAttributeType::Date:
            request(step, KeepStep::Real, column, Request::Real);
            break;
        case GMAttributeType::String:
            request(step, KeepStep::Text, column, Request::Text);
            break;
        case GMAttributeType::Transformable:
            request(step, KeepStep::Bytes, column, Request::Blob);
            break;
        default:
            break;
        }
    }
    m_columns.resize(m_requests.size());
    m_read.resize(m_plan.size());
    m_planned = m_entity;
}

bool RowReader::keep(const GMSQLiteStatement &s, GMStoreRow *row)
{
    if (!readHead(s, row))
        return false;
    if (m_planned != m_entity)
        planKeep();
    using Kind = SQLiteRowCells::Kind;
    s.readColumns(m_requests.data(), m_requests.size(), m_columns.data());
    m_readIDs.clear();
    size_t bytes = 0;
    for (size_t i = 0; i < m_plan.size(); ++i) {
        const KeepStep &step = m_plan[i];
        SQLiteRowCells::Cell &cell = m_read[i].cell;
        cell.kind = Kind::Empty;
        if (step.op == KeepStep::Unloaded) {
            cell.kind = Kind::Unloaded;
            continue;
        }
        if (step.op == KeepStep::Empty)
            continue;
        const GMSQLiteStatement::ColumnValue &value = m_columns[size_t(step.request)];
        if (value.null)
            continue;
        switch (step.op) {
        case KeepStep::Number:
            cell.kind = Kind::Number;
            cell.number = value.integer;
            break;
        case KeepStep::Real:
            cell.kind = Kind::Real;
            cell.real = value.real;
            break;
        case KeepStep::ToOne: {
            const GMEntityDescription *target = step.target;
            if (const auto &code = m_columns[size_t(step.request) + 1]; !code.null) {
                if (const auto *exact = m_schema.byCode.value(int(code.integer)))
                    target = exact;
            }
            cell.kind = Kind::ToOne;
            cell.id = m_readIDs.size();
            m_readIDs.push_back(m_targets(target, value.integer));
            break;
        }
        default:
            cell.kind = Kind::Bytes;
            cell.bytes.size = quint32(value.size);
            m_read[i].data = value.data;
            bytes += size_t(value.size);
        }
    }
    row->values.clear();
    row->cells = SQLiteRowCells::make(m_blocks, m_entity, m_read, m_readIDs, bytes);
    return true;
}

bool RowReader::read(const GMSQLiteStatement &s, GMStoreRow *row)
{
    if (!readHead(s, row))
        return false;
    const GMEntityDescription *entity = m_entity;
    const EntityInfo &info = *m_info;
    // Properties come in the order of their indexes: each value is made in its place.
    GMValueSlots &values = row->values;
    values.clear();
    values.reserve(size_t(entity->propertyCount()));
    for (const auto &property : entity->properties()) {
        const size_t i = size_t(property.index);
        const int column = info.selectPosition[i];
        if (property.attribute) {
            if (info.column[i].isEmpty())
                values.emplace_back();
            else if (property.attribute->attributeType() == GMAttributeType::Binary)
                values.push_back(GMStoreRow::unloaded());
            else if (column >= 0)
                readAttributeWith(s, column, property.attribute, [&values](auto &&...made) {
                    values.emplace_back(QVariant(std::forward<decltype(made)>(made)...));
                });
            else
                values.emplace_back();
            continue;
        }
        if (auto id = target(s, property, column, i))
            values.push_back(QVariant::fromValue(std::move(*id)));
        else
            values.emplace_back();
    }
    return true;
}

} // namespace

namespace {

// A sort key read from the row's own columns.
struct RowSortKey
{
    int column = 0;
    int foldOptions = 0;
    bool ascending = true;
};

// Keys of the entity's own columns (or of a subentity's, in the same table), as the SQL order
// would name them; false where a key needs a join.
bool rowSortKeys(const GMSQLiteStore::Schema &schema, const QList<GMSortDescriptor> &descriptors,
                 const GMEntityDescription *entity, std::vector<RowSortKey> *keys)
{
    keys->clear();
    for (const GMSortDescriptor &descriptor : descriptors) {
        RowSortKey key;
        key.ascending = descriptor.ascending();
        if (!descriptor.key().isEmpty()) {
            if (descriptor.key().contains(QLatin1Char('.')))
                return false;
            const GMEntityDescription *owner = nullptr;
            const GMPropertyDescription *property = schema.property(entity, descriptor.key(), &owner);
            if (!property || !property->attribute)
                return false;
            const GMAttributeType type = property->attribute->attributeType();
            const int position = schema.info(owner).selectPosition[size_t(property->index)];
            if (type == GMAttributeType::Binary || type == GMAttributeType::Transformable || position < 0)
                return false;
            key.column = position;
            key.foldOptions = type == GMAttributeType::String ? descriptor.comparisonOptions() : 0;
        }
        keys->push_back(key);
    }
    return !keys->empty();
}

// Stable, as ties keep the order they were read in.
void sortRows(const std::vector<RowSortKey> &sortKeys, const std::vector<StoredKey> &keys,
              std::vector<GMStoreRow> &rows, size_t first)
{
    const size_t width = sortKeys.size();
    const auto before = [&](size_t a, size_t b) {
        for (size_t k = 0; k < width; ++k) {
            const int c = compareStored(keys[a * width + k], keys[b * width + k]);
            if (c)
                return sortKeys[k].ascending ? c < 0 : c > 0;
        }
        return false;
    };
    const size_t count = rows.size() - first;
    // Rows often come in their order already (a page's words by number): nothing to move then.
    size_t inOrder = 1;
    while (inOrder < count && !before(inOrder, inOrder - 1))
        ++inOrder;
    if (inOrder >= count)
        return;
    std::vector<size_t> order(count);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<GMStoreRow> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[first + i]));
    std::move(sorted.begin(), sorted.end(), rows.begin() + std::ptrdiff_t(first));
}

} // namespace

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
    // Keys of the entity's own columns need no ORDER BY made to know that they can be sorted by.
    std::vector<RowSortKey> keys;
    if (rowSortKeys(*m_schema, request.sortDescriptors(), entity, &keys))
        return true;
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
    ids.setResultType(GMFetchRequestResultType::ManagedObjectID);
    GMStoreFetchResult unused;
    return fetch(ids, entity, &unused, &visit, error);
}

bool GMSQLiteStore::fetch(const GMFetchRequest &request, const GMEntityDescription *entity,
                          GMStoreFetchResult *result, const ObjectIDVisitor *visit, GMError *error)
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
    const bool windowed = request.fetchLimit() > 0 || request.fetchOffset() > 0;
    // Whole rows are sorted here, not by SQLite, whose sorter would carry every column of
    // every row: only the keys are compared, and the rows moved once. No ORDER BY is made then.
    std::vector<RowSortKey> sortHere;
    if (request.resultType() == GMFetchRequestResultType::ManagedObject && !windowed)
        rowSortKeys(*m_schema, request.sortDescriptors(), entity, &sortHere);
    if (!compiled->ok || (sortHere.empty() && !compiler.orderBy(request.sortDescriptors(), entity, &order))) {
        GMError::set(
            error, kDomain, 134030,
            QStringLiteral("The store cannot evaluate %1").arg(request.predicate().predicateFormat()));
        return false;
    }
    const TableInfo &table = *m_schema->entities[entity].table;
    const bool singleEntity = table.root->subentities().isEmpty();
    const QString from =
        QStringLiteral(" FROM %1 t0 %2 WHERE (%3)%4")
            .arg(quoted(table.name), query.joins.join(QLatin1Char(' ')), where,
                 singleEntity ? QString()
                              : entityRestriction(*m_schema, entity, request.includesSubentities()));
    QString window;
    if (windowed) {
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
        // A table of one entity holds no other (the open checked its codes): without Z_ENT an
        // index on the filtered column answers alone.
        sql = (singleEntity ? QStringLiteral("SELECT t0.Z_PK") : QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT")) +
              from + order + window;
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
    GMSQLiteStatement *s = statement(sql, error);
    if (!s)
        return false;
    for (qsizetype i = 0; i < query.binds.size(); ++i)
        bindValue(*s, int(i) + 1, query.binds.at(i));
    using Step = GMSQLiteStatement::StepResult;
    Step rc;
    RowReader reader(*m_schema, *this);
    RowIDs ids(*this);
    const size_t firstRow = result->rows.size();
    std::vector<StoredKey> keys;
    // IDs to visit: row numbers in runs of one entity, handed over once the statement is done.
    std::vector<qint64> visitedRows;
    std::vector<std::pair<const GMEntityDescription *, size_t>> runs;
    while ((rc = s->step()) == Step::Row) {
        switch (request.resultType()) {
        case GMFetchRequestResultType::ManagedObject: {
            GMStoreRow &row = result->rows.emplace_back();
            if (!(result->deferValues ? reader.keep(*s, &row) : reader.read(*s, &row))) {
                result->rows.pop_back();
                s->reset();
                return damaged(error, QStringLiteral("a row of an unknown entity in %1").arg(table.name));
            }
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
    if (!ok)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    if (ok && !sortHere.empty())
        sortRows(sortHere, keys, result->rows, firstRow);
    for (size_t r = 0; ok && r < runs.size(); ++r) {
        const size_t begin = runs[r].second;
        const size_t end = r + 1 < runs.size() ? runs[r + 1].second : visitedRows.size();
        (*visit)(objectIDFor(runs[r].first, visitedRows[begin]), visitedRows.data() + begin, end - begin);
    }
    return ok;
}

bool GMSQLiteStore::rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row, GMError *error)
{
    const GMEntityDescription *entity = objectID.entity();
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
    GMSQLiteStatement *s = statement(sql, error);
    if (!s)
        return false;
    s->bindInt64(1, objectID.row());
    using Step = GMSQLiteStatement::StepResult;
    Step rc;
    while ((rc = s->step()) == Step::Row) {
        const GMEntityDescription *entity = m_schema->byCode.value(s->intValue(1));
        if (!entity)
            entity = destination;
        result->append(objectIDFor(entity, s->int64Value(0)));
    }
    if (rc != Step::Done)
        fail(error, 134030, QStringLiteral("The store could not be read"));
    s->reset();
    return rc == Step::Done;
}

bool GMSQLiteStore::relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                              const GMRelationshipDescription *relationship,
                                              QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                              GMError *error)
{
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    if (!inverse || inverse->isToMany())
        return GMPersistentStore::relatedObjectIDsOfObjects(objectIDs, relationship, result, error);
    result->clear();
    const EntityInfo &info = m_schema->entities[inverse->entity()];
    const GMEntityDescription *destination = relationship->destinationEntity();
    // One statement of a fixed width for any number of objects: the places left over hold
    // NULL, which matches no row.
    constexpr int kWidth = 4096;
    static const QString places = [] {
        QString text = QStringLiteral("?");
        for (int i = 1; i < kWidth; ++i)
            text += QStringLiteral(", ?");
        return text;
    }();
    const QString column =
        quoted(info.column[size_t(inverse->entity()->propertyNamed(inverse->name())->index)]);
    GMSQLiteStatement *s = statement(QStringLiteral("SELECT Z_PK, Z_ENT, %1 FROM %2 WHERE %1 IN (%3)")
                                         .arg(column, quoted(info.table->name), places),
                                     error);
    if (!s)
        return false;
    QHash<qint64, GMManagedObjectID> owners;
    owners.reserve(objectIDs.size());
    using Step = GMSQLiteStatement::StepResult;
    for (qsizetype start = 0; start < objectIDs.size(); start += kWidth) {
        const qsizetype end = std::min<qsizetype>(objectIDs.size(), start + kWidth);
        owners.clear();
        for (qsizetype i = start; i < end; ++i) {
            owners.insert(objectIDs[i].row(), objectIDs[i]);
            result->insert(objectIDs[i], {});
        }
        int place = 1;
        for (qsizetype i = start; i < end; ++i)
            s->bindInt64(place++, objectIDs[i].row());
        for (; place <= kWidth; ++place)
            s->bindNull(place);
        Step rc;
        while ((rc = s->step()) == Step::Row) {
            const auto owner = owners.constFind(s->int64Value(2));
            if (owner == owners.cend())
                continue;
            const GMEntityDescription *entity = m_schema->byCode.value(s->intValue(1));
            if (!entity)
                entity = destination;
            (*result)[*owner].append(objectIDFor(entity, s->int64Value(0)));
        }
        s->reset();
        if (rc != Step::Done)
            return fail(error, 134030, QStringLiteral("The store could not be read"));
    }
    return true;
}

bool GMSQLiteStore::readTexts(const GMEntityDescription *entity, const std::vector<qint64> &rows,
                              const QList<const GMPropertyDescription *> &attributes,
                              const TextRowVisitor &visit, GMError *error)
{
    if (!entity || !m_schema->entities.contains(entity))
        return fail(error, 134030,
                    QStringLiteral("The store has no entity %1").arg(entity ? entity->name() : QString()));
    const EntityInfo &info = m_schema->entities[entity];
    QStringList columns{QStringLiteral("t0.Z_PK")};
    for (const GMPropertyDescription *attribute : attributes) {
        const size_t index = attribute ? size_t(attribute->index) : info.column.size();
        const QString column =
            index < info.column.size() && attribute->attribute ? info.column[index] : QString();
        columns.append(column.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("t0.") + quoted(column));
    }
    GMSQLiteStatement *s = statement(QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK BETWEEN ?1 AND ?2")
                                         .arg(columns.join(QStringLiteral(", ")), quoted(info.table->name)),
                                     error);
    if (!s)
        return false;
    // Rows close together are read in one pass along the table, the few between them that
    // were not asked for skipped; rows far apart each start a pass of their own.
    constexpr qint64 kGap = 32;
    std::vector<QUtf8StringView> texts(size_t(attributes.size()));
    using Step = GMSQLiteStatement::StepResult;
    size_t next = 0;
    while (next < rows.size()) {
        size_t last = next;
        while (last + 1 < rows.size() && rows[last + 1] - rows[last] <= kGap)
            ++last;
        s->bindInt64(1, rows[next]);
        s->bindInt64(2, rows[last]);
        Step rc;
        while ((rc = s->step()) == Step::Row) {
            const qint64 row = s->int64Value(0);
            while (next <= last && rows[next] < row)
                ++next;
            if (next > last || rows[next] != row)
                continue;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = s->utf8View(int(i) + 1);
            visit(row, texts.data());
        }
        s->reset();
        if (rc != Step::Done)
            return fail(error, 134030, QStringLiteral("The store could not be read"));
        next = last + 1;
    }
    return true;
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
        const bool found = rc == Step::Row && s->columnType(0) == GMSQLiteStatement::ColumnType::Integer;
        qint64 max = found ? s->int64Value(0) : 0;
        s->reset();
        if (!found) {
            // Starting again at 1 would collide with saved rows or reuse numbers of deleted ones.
            if (rc != Step::Error)
                damaged(error, QStringLiteral("no row count of entity %1").arg(it.key()));
            else
                fail(error, 134030, QStringLiteral("The store could not be read"));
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
        u->bindInt64(1, max + it.value());
        bindValue(*u, 2, it.key());
        if (u->step() != GMSQLiteStatement::StepResult::Done) {
            fail(error, 134030, QStringLiteral("The store could not be written"));
            m_database.executeScript(QStringLiteral("ROLLBACK"));
            return false;
        }
        next.insert(it.key(), max + 1);
    }
    if (!exec(QStringLiteral("COMMIT"), error)) {
        m_database.executeScript(QStringLiteral("ROLLBACK"));
        return false;
    }
    result->clear();
    for (const GMEntityDescription *entity : entities) {
        qint64 &row = next[entity->rootEntity()->name()];
        result->append(objectIDFor(entity, row));
        // The last number may be the largest key: counting past it would overflow.
        if (row < std::numeric_limits<qint64>::max())
            ++row;
    }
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
    if (!saveInserted(changes, &stepError) || !saveUpdated(changes, &stepError) ||
        !saveDeleted(changes, &stepError) || (m_metadataDirty && !writeMetadata(&stepError)) ||
        !exec(QStringLiteral("COMMIT"), &stepError)) {
        m_database.executeScript(QStringLiteral("ROLLBACK"));
        GMError::set(error, stepError);
        return false;
    }
    m_metadataDirty = false;
    return true;
}

bool GMSQLiteStore::stepStatement(GMSQLiteStatement &s, GMError *error)
{
    if (s.step() == GMSQLiteStatement::StepResult::Error) {
        fail(error, 134030, QStringLiteral("The store could not be saved"));
        s.reset();
        return false;
    }
    return true;
}

bool GMSQLiteStore::writeJoin(const QString &join, const GMManagedObjectID &source, const QVariant &members,
                              bool clear, GMError *error)
{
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
        if (cleared && !value.isValid())
            return true;
        // The common numbers read in place (a plain attribute, not a transformed one).
        const QMetaType type = value.metaType();
        if (!attribute || attribute->attributeType() != GMAttributeType::Transformable) {
            if (type == QMetaType::fromType<int>())
                return s.bindInt64(column, *static_cast<const int *>(value.constData()));
            if (type == QMetaType::fromType<qlonglong>())
                return s.bindInt64(column, *static_cast<const qlonglong *>(value.constData()));
            if (type == QMetaType::fromType<double>())
                return s.bindDouble(column, *static_cast<const double *>(value.constData()));
            if (type == QMetaType::fromType<GMManagedObjectID>()) {
                const auto &id = *static_cast<const GMManagedObjectID *>(value.constData());
                if (id.isValid())
                    return s.bindInt64(column, id.row());
                return cleared || s.bindNull(column);
            }
        }
        if (type != QMetaType::fromType<QString>() ||
            (attribute && attribute->attributeType() == GMAttributeType::Transformable))
            return bindValue(s, column, value, attribute);
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull())
            return s.bindNull(column);
        if (size_t(column) >= m_buffers.size())
            m_buffers.resize(size_t(column) + 1);
        QByteArray &buffer = m_buffers[size_t(column)];
        buffer.resize(m_encoder.requiredSpace(text.size()));
        const char *end = m_encoder.appendToBuffer(buffer.data(), text);
        return s.bindUtf8InPlace(column, buffer.constData(), end - buffer.constData());
    }

private:
    std::vector<QByteArray> m_buffers;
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
        while (end < rows.size() && end - first < size_t(kInsertBatch) &&
               rows[end].objectID.entity() == entity)
            ++end;
        const bool batch = end - first == size_t(kInsertBatch);
        if (!batch)
            end = first + 1;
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
                    Q_ASSERT(sql.startsWith(QStringLiteral("INSERT INTO ")));
                    sql = QStringLiteral("INSERT OR FAIL") + sql.mid(6);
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
        int column = 1;
        for (size_t r = first; r < end; ++r) {
            const GMStoreRow &row = rows[r];
            s->bindInt64(column++, row.objectID.row());
            s->bindInt64(column++, info.code);
            s->bindInt64(column++, 1);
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
                ++column;
            }
        }
        if (!stepStatement(*s, error))
            return false;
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

bool GMSQLiteStore::saveUpdated(GMSaveChanges &changes, GMError *error)
{
    // Rows changed in the same properties share their statement texts: built once per save.
    struct UpdateText
    {
        QString checked, unchecked;
        QList<std::pair<int, bool>> bound;
    };
    std::map<std::pair<const GMEntityDescription *, std::vector<int>>, UpdateText> texts;
    // Rows changed alike mostly come together: the last text and its statement serve again.
    const GMSaveChanges::Update *previous = nullptr;
    UpdateText *previousText = nullptr;
    GMSQLiteStatement *checkedStatement = nullptr;
    quint64 dropped = 0;
    RowTexts rowTexts;
    for (const GMSaveChanges::Update &update : changes.updated) {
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
            const qint64 stored = v->step() == GMSQLiteStatement::StepResult::Row ? v->int64Value(0) : -1;
            v->reset();
            if (changes.mergePolicy == GMMergePolicyType::Error) {
                GMError::set(error, GMError(kDomain, 133020, QStringLiteral("Could not merge changes."),
                                            {{QStringLiteral("conflictList"),
                                              QStringList{update.row.objectID.URIString()}}}));
                return false;
            }
            if (stored < 0)
                continue; // gone: another writer deleted it, nothing left to merge into
            conflict = true;
            if (runUpdate(false) < 0)
                return false;
        }
        for (const int index : update.changed) {
            const QString &join = info.joinTable[size_t(index)];
            if (!join.isEmpty() &&
                !writeJoin(join, update.row.objectID, update.row.values[size_t(index)], true, error))
                return false;
        }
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
