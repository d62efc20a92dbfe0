#pragma once

#include "store/GMManagedObjectID.h"

#include <QHash>
#include <QList>
#include <map>
#include <memory>
#include <unordered_map>

class KZManagedObject;

// A context's objects by ID. Saved rows are numbered densely per table, so they are kept in
// blocks of consecutive rows: a fetch registers its rows in order, and neighbours share the
// memory they are written to instead of each landing in a place of its own in a large table.
// IDs not yet saved go into a plain table.
class GMObjectRegistry
{
public:
    GMObjectRegistry() = default;
    GMObjectRegistry(const GMObjectRegistry &) = delete;
    GMObjectRegistry &operator=(const GMObjectRegistry &) = delete;

    KZManagedObject *value(const GMManagedObjectID &id) const;
    bool contains(const GMManagedObjectID &id) const { return value(id) != nullptr; }
    // The slot of the ID, empty when nothing is registered for it: good until the next change.
    KZManagedObject *&operator[](const GMManagedObjectID &id);
    void insert(const GMManagedObjectID &id, KZManagedObject *object) { (*this)[id] = object; }
    // Takes the ID's entry out when it is this object.
    void remove(const GMManagedObjectID &id, const KZManagedObject *object);
    void clear();
    QList<KZManagedObject *> values() const;

private:
    static constexpr qint64 kBlockSize = 256;
    struct Block
    {
        KZManagedObject *objects[kBlockSize] = {};
    };
    // The rows of one table of one store.
    struct Rows
    {
        std::unordered_map<qint64, std::unique_ptr<Block>> blocks;
        qint64 lastNumber = -1;
        Block *last = nullptr;
        Block *block(qint64 number, bool make);
    };
    Rows *rowsFor(const GMManagedObjectID &id, bool make) const;

    // Several entities of one table name the same rows: tables by store and root entity name,
    // and by the IDs' shared part for the lookup.
    mutable std::map<std::pair<QString, QString>, std::unique_ptr<Rows>> m_tables;
    mutable std::unordered_map<const void *, Rows *> m_byPrefix;
    mutable const void *m_lastPrefix = nullptr;
    mutable Rows *m_lastRows = nullptr;
    // This process's numbered temporaries by number alone, in blocks as saved rows are: a
    // context's new objects have neighbouring numbers, and clearing them touches no ID.
    mutable Rows m_numbered;
    QHash<GMManagedObjectID, KZManagedObject *> m_temporary;
};
