#pragma once

// The reading of a fetch's rows into store rows: values made at once, or the row kept as
// SQLite gave it, in cells, until it is used. Internal to the store.

#include "store/GMPersistentStore.h"
#include "store/GMSQLiteStoreLayout.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace GMSQLiteLayout {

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

} // namespace GMSQLiteLayout
