/*
 * Keeps one process-wide table of observer blocks, found by token and by object, and calls those
 * that match a change. A handle holds only its token, and ending it removes the entry. The
 * object's own flag follows the table: set with an observer's entry, cleared when the last one is
 * removed.
 */
#include "store/GMKeyValueObserving.h"

#include "store/KZManagedObject.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

struct Observer
{
    KZManagedObject *object = nullptr;
    QString key;
    bool prior = false;
    // Shared so a call in progress survives its own removal.
    std::shared_ptr<GMKeyValueObserverBlock> block;
};

struct ObserverRegistry
{
    std::mutex mutex;
    // Zero marks a handle that observes nothing, so tokens start at 1.
    quint64 nextToken = 1;
    QHash<quint64, Observer> observers;
    QMultiHash<KZManagedObject *, quint64> tokensOfObject;
};

ObserverRegistry &observerRegistry()
{
    static ObserverRegistry *instance = new ObserverRegistry; // outlives objects destroyed at exit
    return *instance;
}

} // namespace

GMKeyValueObservation &GMKeyValueObservation::operator=(GMKeyValueObservation &&other) noexcept
{
    if (this != &other) {
        // The observation held so far ends first. Zeroing the other's token below keeps its
        // destructor from removing the entry taken over.
        invalidate();
        m_token = other.m_token;
        other.m_token = 0;
    }
    return *this;
}

bool GMKeyValueObservation::isValid() const
{
    return m_token && GMKeyValueRegistry::contains(m_token);
}

void GMKeyValueObservation::invalidate()
{
    if (m_token)
        GMKeyValueRegistry::remove(m_token);
    m_token = 0;
}

GMKeyValueObservation GMObserveKey(KZManagedObject *object, const QString &key, GMKeyValueObserverBlock block,
                                   bool prior)
{
    return GMKeyValueRegistry::add(object, key, std::move(block), prior);
}

GMKeyValueObservation GMKeyValueRegistry::add(KZManagedObject *object, const QString &key,
                                              GMKeyValueObserverBlock block, bool prior)
{
    if (!object || !block)
        return {};
    ObserverRegistry &r = observerRegistry();
    std::lock_guard lock(r.mutex);
    const quint64 token = r.nextToken++;
    r.observers.insert(
        token, Observer{object, key, prior, std::make_shared<GMKeyValueObserverBlock>(std::move(block))});
    r.tokensOfObject.insert(object, token);
    object->m_observed = true;
    return GMKeyValueObservation(token);
}

void GMKeyValueRegistry::remove(quint64 token)
{
    ObserverRegistry &r = observerRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.observers.find(token);
    if (it == r.observers.end())
        return;
    // Read before the erase, which ends the entry the iterator points to.
    KZManagedObject *object = it->object;
    r.observers.erase(it);
    r.tokensOfObject.remove(object, token);
    if (!r.tokensOfObject.contains(object))
        object->m_observed = false;
}

bool GMKeyValueRegistry::contains(quint64 token)
{
    ObserverRegistry &r = observerRegistry();
    std::lock_guard lock(r.mutex);
    return r.observers.contains(token);
}

void GMKeyValueRegistry::announce(KZManagedObject *object, const QString &key, bool prior)
{
    // Matching blocks are gathered under the lock and called without it: the mutex is not
    // recursive, so a block that added or ended an observation would otherwise lock up.
    QList<std::pair<quint64, std::shared_ptr<GMKeyValueObserverBlock>>> calls;
    {
        ObserverRegistry &r = observerRegistry();
        std::lock_guard lock(r.mutex);
        QList<quint64> tokens = r.tokensOfObject.values(object);
        std::sort(tokens.begin(), tokens.end()); // registration order
        for (quint64 token : tokens) {
            const Observer &observer = r.observers[token];
            // An observer registered with prior hears both rounds, another only the one after the
            // change. An empty key matches every key.
            if ((observer.prior || !prior) && (observer.key.isEmpty() || observer.key == key))
                calls.append({token, observer.block});
        }
    }
    for (const auto &[token, block] : calls) {
        // An observer removed by an earlier one in this round is not called.
        if (contains(token))
            (*block)(object, key, prior);
    }
}

// Handles may outlive the object: their tokens then find no entry, so remove() returns before it
// touches the object's pointer.
void GMKeyValueRegistry::forgetObject(KZManagedObject *object)
{
    ObserverRegistry &r = observerRegistry();
    std::lock_guard lock(r.mutex);
    const QList<quint64> tokens = r.tokensOfObject.values(object);
    for (quint64 token : tokens)
        r.observers.remove(token);
    r.tokensOfObject.remove(object);
}
