/*
 * Keeps the observers in one list in order of registration, guarded by a mutex. Posting first
 * collects the matching handlers under the lock, then calls them one by one with the lock
 * released, checking before each call that its token is still registered. Tokens are not reused,
 * so that check cannot mistake a newer observer for an old one.
 */
#include "foundation/events/GMNotificationCenter.h"

#include <algorithm>

GMNotificationCenter &GMNotificationCenter::defaultCenter()
{
    static GMNotificationCenter center;
    return center;
}

GMNotificationCenter::GMNotificationCenter() = default;

// The connections capture this center, so they must be cut before it goes; an owner destroyed
// later would otherwise call into a dead object.
GMNotificationCenter::~GMNotificationCenter()
{
    for (const Observer &observer : m_observers)
        QObject::disconnect(observer.destroyedConnection);
}

quint64 GMNotificationCenter::addObserver(QObject *owner, const QString &name, const QObject *sender,
                                          Handler handler)
{
    std::lock_guard lock(m_mutex);
    Observer observer;
    observer.token = m_nextToken++;
    // The plain pointer stays comparable after the guard has turned null, which removal during the
    // owner's destruction depends on.
    observer.owner = owner;
    observer.guard = owner;
    observer.name = name;
    observer.sender = sender;
    // Shared with post(), so a handler that removes its own observer is not destroyed while it
    // runs.
    observer.handler = std::make_shared<Handler>(std::move(handler));
    if (owner) {
        observer.destroyedConnection =
            QObject::connect(owner, &QObject::destroyed, [this, owner] { removeObserver(owner); });
    }
    m_observers.push_back(std::move(observer));
    return m_observers.back().token;
}

void GMNotificationCenter::removeObserver(quint64 token)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_observers.begin(), m_observers.end(),
                           [token](const Observer &observer) { return observer.token == token; });
    if (it == m_observers.end())
        return;
    QObject::disconnect(it->destroyedConnection);
    m_observers.erase(it);
}

void GMNotificationCenter::removeObserver(const QObject *owner, const QString &name)
{
    std::lock_guard lock(m_mutex);
    auto it = std::remove_if(m_observers.begin(), m_observers.end(), [&](const Observer &observer) {
        const bool matches = observer.owner == owner && (name.isEmpty() || observer.name == name);
        if (matches)
            QObject::disconnect(observer.destroyedConnection);
        return matches;
    });
    m_observers.erase(it, m_observers.end());
}

void GMNotificationCenter::post(const GMNotification &notification)
{
    // Handlers may add or remove observers while the notification is delivered.
    std::vector<std::pair<quint64, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Observer &observer : m_observers) {
            // The guard is already null when an owner is being destroyed but its observation is
            // still listed.
            if (observer.owner && !observer.guard)
                continue;
            if (!observer.name.isEmpty() && observer.name != notification.name)
                continue;
            if (observer.sender && observer.sender != notification.object)
                continue;
            targets.emplace_back(observer.token, observer.handler);
        }
    }
    // If the handler of token 1 removes token 2, token 2 is skipped. Observers added during
    // delivery are not in targets and wait for the next post.
    for (const auto &[token, handler] : targets) {
        bool stillObserving = false;
        {
            std::lock_guard lock(m_mutex);
            stillObserving =
                std::any_of(m_observers.begin(), m_observers.end(),
                            [token = token](const Observer &observer) { return observer.token == token; });
        }
        if (stillObserving)
            (*handler)(notification);
    }
}

void GMNotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    post(GMNotification{name, object, userInfo});
}
