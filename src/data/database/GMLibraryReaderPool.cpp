/*
 * Lends out read-only store connections and takes them back for reuse. acquire() wraps an idle
 * coordinator, or one it has just opened, in a Lease, and the destructor of the lease passes it to
 * giveBack(), which keeps or closes it. One mutex guards the idle list and the two flags that make
 * acquire() refuse. A lease holds a plain pointer to its pool, so the pool must outlive its
 * leases.
 */
#include "database/GMLibraryReaderPool.h"

#include "foundation/log/GMLog.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStore.h"
#include "store/GMPersistentStoreCoordinator.h"

GMLibraryReaderPool::GMLibraryReaderPool(const GMManagedObjectModel *model, const QUrl &storeURL,
                                         int keptIdle)
    : m_model(model), m_storeURL(storeURL), m_keptIdle(keptIdle)
{}

GMLibraryReaderPool::~GMLibraryReaderPool()
{
    close();
}

GMLibraryReaderPool::Lease::Lease(GMLibraryReaderPool *pool,
                                  std::unique_ptr<GMPersistentStoreCoordinator> coordinator)
    : m_pool(pool), m_coordinator(std::move(coordinator)),
      m_context(std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType))
{
    m_context->setPersistentStoreCoordinator(m_coordinator.get());
}

GMLibraryReaderPool::Lease::Lease(Lease &&other) noexcept
    : m_pool(other.m_pool), m_coordinator(std::move(other.m_coordinator)),
      m_context(std::move(other.m_context))
{
    // With no pool the moved-from lease gives nothing back, so the coordinator is returned once,
    // by the new owner.
    other.m_pool = nullptr;
}

GMLibraryReaderPool::Lease::~Lease()
{
    // The context and its objects go before the connection they read through.
    m_context.reset();
    if (m_pool && m_coordinator)
        m_pool->giveBack(std::move(m_coordinator));
}

std::unique_ptr<GMLibraryReaderPool::Lease> GMLibraryReaderPool::acquire(GMError *error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_unavailable) {
            GMError::set(error, QStringLiteral("GMLibraryReaderPool"), 1,
                         QStringLiteral("The library cannot be read on its own connection"));
            return nullptr;
        }
        if (!m_idle.empty()) {
            // The reader returned last is taken first.
            std::unique_ptr<GMPersistentStoreCoordinator> coordinator = std::move(m_idle.back());
            m_idle.pop_back();
            return std::unique_ptr<Lease>(new Lease(this, std::move(coordinator)));
        }
    }
    // Opened outside the lock: another thread's idle reader must not wait for this one.
    auto coordinator = std::make_unique<GMPersistentStoreCoordinator>(m_model);
    GMError openError;
    if (!coordinator->addPersistentStore(GMSQLiteStoreType, QString(), m_storeURL,
                                         {{GMStoreKeys::ReadOnlyOption, true}}, &openError)) {
        GMLog::plain(QStringLiteral("[error] the library could not be opened for reading: %1")
                         .arg(openError.description()));
        // The lock is taken again only to set the flag, which makes later calls refuse without
        // trying to open the file.
        std::lock_guard lock(m_mutex);
        m_unavailable = true;
        GMError::set(error, openError);
        return nullptr;
    }
    return std::unique_ptr<Lease>(new Lease(this, std::move(coordinator)));
}

void GMLibraryReaderPool::giveBack(std::unique_ptr<GMPersistentStoreCoordinator> coordinator)
{
    std::unique_lock lock(m_mutex);
    // With the default of 8, a ninth idle reader is closed instead of kept, as is one that returns
    // after close().
    if (m_closed || int(m_idle.size()) >= m_keptIdle) {
        // Closing a connection can take time, so it happens without holding up other threads.
        lock.unlock();
        coordinator.reset();
        return;
    }
    m_idle.push_back(std::move(coordinator));
}

void GMLibraryReaderPool::close()
{
    // Declared outside the locked block so that the swapped-out connections are destroyed after
    // the mutex is released. A second call, such as the one from the destructor, finds the list
    // empty.
    std::vector<std::unique_ptr<GMPersistentStoreCoordinator>> closing;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        closing.swap(m_idle);
    }
}

int GMLibraryReaderPool::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}
