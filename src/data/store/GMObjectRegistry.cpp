/*
 * Maps object IDs to plain object pointers held in three places: block tables for saved rows, one
 * set of blocks for numbered temporaries, and a hash for the remaining IDs. value(), operator[]
 * and remove() choose the place by the same test on the ID, so a change to one must be made in the
 * others. Even const lookups write the memos of the last table and block, so concurrent readers
 * need a lock around them.
 */
#include "store/GMObjectRegistry.h"

// Blocks are numbered by floor division, so that rows below 1 (never written by a store) still
// have a place.
static qint64 blockNumber(qint64 row, qint64 size)
{
    // Plain division rounds toward zero and would put row -1 in block 0 at a negative index. Here
    // -1 gives block -1 and index -1 + 256 = 255, while 300 gives block 1 and index 44.
    return row >= 0 ? row / size : -((-row - 1) / size) - 1;
}

GMObjectRegistry::Block *GMObjectRegistry::Rows::block(qint64 number, bool make)
{
    if (number == lastNumber)
        return last;
    Block *found = nullptr;
    if (const auto it = blocks.find(number); it != blocks.end()) {
        found = it->second.get();
    } else if (make) {
        auto made = std::make_unique<Block>();
        found = made.get();
        blocks.emplace(number, std::move(made));
    } else {
        // A miss is not remembered: a later call that asks for the block to be made would get the
        // null back.
        return nullptr;
    }
    lastNumber = number;
    last = found;
    return found;
}

GMObjectRegistry::Rows *GMObjectRegistry::rowsFor(const GMManagedObjectID &id, bool make) const
{
    const GMManagedObjectID::Prefix *prefix = id.m_prefix;
    if (prefix == m_lastPrefix)
        return m_lastRows;
    if (const auto it = m_byPrefix.find(prefix); it != m_byPrefix.end()) {
        m_lastPrefix = prefix;
        m_lastRows = it->second;
        return it->second;
    }
    // Prefixes differ by entity, but entities under one root number the same rows, so store and
    // root name lead them to one table. Remembering the prefix spares the string compares next
    // time.
    const std::pair<QString, QString> key(prefix->store, prefix->root);
    auto it = m_tables.find(key);
    if (it == m_tables.end()) {
        if (!make)
            return nullptr;
        it = m_tables.emplace(key, std::make_unique<Rows>()).first;
    }
    m_byPrefix.emplace(prefix, it->second.get());
    m_lastPrefix = prefix;
    m_lastRows = it->second.get();
    return it->second.get();
}

KZManagedObject *GMObjectRegistry::value(const GMManagedObjectID &id) const
{
    if (!id.m_prefix && id.d && id.d->serial) {
        const qint64 serial = qint64(id.d->serial);
        const qint64 number = blockNumber(serial, kBlockSize);
        Block *block = m_numbered.block(number, false);
        return block ? block->objects[serial - number * kBlockSize] : nullptr;
    }
    if (!id.m_prefix)
        return m_temporary.value(id);
    Rows *rows = rowsFor(id, false);
    const qint64 row = id.m_row;
    const qint64 number = blockNumber(row, kBlockSize);
    Block *block = rows ? rows->block(number, false) : nullptr;
    return block ? block->objects[row - number * kBlockSize] : nullptr;
}

KZManagedObject *&GMObjectRegistry::operator[](const GMManagedObjectID &id)
{
    if (!id.m_prefix && id.d && id.d->serial) {
        const qint64 serial = qint64(id.d->serial);
        const qint64 number = blockNumber(serial, kBlockSize);
        return m_numbered.block(number, true)->objects[serial - number * kBlockSize];
    }
    if (!id.m_prefix)
        return m_temporary[id];
    const qint64 row = id.m_row;
    const qint64 number = blockNumber(row, kBlockSize);
    return rowsFor(id, true)->block(number, true)->objects[row - number * kBlockSize];
}

void GMObjectRegistry::remove(const GMManagedObjectID &id, const KZManagedObject *object)
{
    if (!id.m_prefix && !(id.d && id.d->serial)) {
        const auto it = m_temporary.find(id);
        if (it != m_temporary.end() && it.value() == object)
            m_temporary.erase(it);
        return;
    }
    // operator[] makes a missing table or block, so asking first keeps a removal from allocating.
    if (!contains(id))
        return;
    KZManagedObject *&slot = (*this)[id];
    if (slot == object)
        slot = nullptr;
}

void GMObjectRegistry::clear()
{
    // The memos and m_byPrefix point into m_tables, and prefixes live on after a clear: a kept
    // entry would match the next ID and return a freed table.
    m_lastPrefix = nullptr;
    m_lastRows = nullptr;
    m_byPrefix.clear();
    m_tables.clear();
    m_numbered.blocks.clear();
    m_numbered.lastNumber = -1;
    m_numbered.last = nullptr;
    m_temporary.clear();
}

QList<KZManagedObject *> GMObjectRegistry::values() const
{
    QList<KZManagedObject *> objects;
    // Blocks come in hash order, so the result is not sorted by row.
    for (const auto &[key, rows] : m_tables) {
        for (const auto &[number, block] : rows->blocks) {
            for (KZManagedObject *object : block->objects) {
                if (object)
                    objects.append(object);
            }
        }
    }
    for (const auto &[number, block] : m_numbered.blocks) {
        for (KZManagedObject *object : block->objects) {
            if (object)
                objects.append(object);
        }
    }
    objects += m_temporary.values();
    return objects;
}
