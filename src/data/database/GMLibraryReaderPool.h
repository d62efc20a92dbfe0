#pragma once

#include "foundation/log/GMError.h"

#include <QUrl>
#include <memory>
#include <mutex>
#include <vector>

class GMManagedObjectContext;
class GMManagedObjectModel;
class GMPersistentStoreCoordinator;

// Read-only connections onto the library's file, handed out one to a thread at a time. A
// reader sees what the library last saved (the file is in WAL mode, so a read never waits for
// a save and never sees half of one) and nothing of the main context's unsaved changes; its
// fetches take no lock any other context holds. Each lease is a fresh context, so no object
// outlives the read that made it.
class GMLibraryReaderPool
{
public:
    GMLibraryReaderPool(const GMManagedObjectModel *model, const QUrl &storeURL, int keptIdle = 8);
    ~GMLibraryReaderPool();
    GMLibraryReaderPool(const GMLibraryReaderPool &) = delete;
    GMLibraryReaderPool &operator=(const GMLibraryReaderPool &) = delete;

    class Lease
    {
    public:
        Lease(Lease &&) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        // A private context on the reader, for the calling thread only.
        GMManagedObjectContext *context() const { return m_context.get(); }

    private:
        friend class GMLibraryReaderPool;
        Lease(GMLibraryReaderPool *pool, std::unique_ptr<GMPersistentStoreCoordinator> coordinator);
        GMLibraryReaderPool *m_pool;
        std::unique_ptr<GMPersistentStoreCoordinator> m_coordinator;
        std::unique_ptr<GMManagedObjectContext> m_context;
    };

    // An idle reader, or a new one; none when the file cannot be opened read-only (then every
    // later call answers none at once) or after close.
    std::unique_ptr<Lease> acquire(GMError *error = nullptr);
    // Drops the idle readers; leases still out close theirs when they end. Before the library
    // closes its own store, so that its checkpoint is the last word on the file.
    void close();
    int idleCount() const;

private:
    void giveBack(std::unique_ptr<GMPersistentStoreCoordinator> coordinator);

    const GMManagedObjectModel *m_model;
    const QUrl m_storeURL;
    const int m_keptIdle;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<GMPersistentStoreCoordinator>> m_idle;
    bool m_closed = false;
    bool m_unavailable = false;
};
