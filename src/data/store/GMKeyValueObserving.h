#pragma once

#include <QString>

#include <functional>

class KZManagedObject;

// Observation of single keys of managed objects: the word list's cells, the caches of presets
// and the difficulty limits listen to the changes their values depend on. Observers run on the
// thread that makes the change (the object's context thread), before ("prior") and after it.
// What a worker's child context saves into the main context is announced afterwards on the
// main thread, the prior call and the later one together.
using GMKeyValueObserverBlock = std::function<void(KZManagedObject *object, const QString &key, bool prior)>;

// Ends its observation when destroyed or invalidated; safe after the object has gone.
class GMKeyValueObservation
{
public:
    GMKeyValueObservation() = default;
    ~GMKeyValueObservation() { invalidate(); }
    GMKeyValueObservation(GMKeyValueObservation &&other) noexcept : m_token(other.m_token)
    {
        other.m_token = 0;
    }
    GMKeyValueObservation &operator=(GMKeyValueObservation &&other) noexcept;
    GMKeyValueObservation(const GMKeyValueObservation &) = delete;
    GMKeyValueObservation &operator=(const GMKeyValueObservation &) = delete;

    bool isValid() const;
    void invalidate();

private:
    friend class GMKeyValueRegistry;
    explicit GMKeyValueObservation(quint64 token) : m_token(token) {}
    quint64 m_token = 0;
};

// An empty key observes every key of the object. With prior NO the block hears only the
// announcements after changes.
[[nodiscard]] GMKeyValueObservation GMObserveKey(KZManagedObject *object, const QString &key,
                                                 GMKeyValueObserverBlock block, bool prior = false);

class GMKeyValueRegistry
{
public:
    static GMKeyValueObservation add(KZManagedObject *object, const QString &key,
                                     GMKeyValueObserverBlock block, bool prior);
    static void remove(quint64 token);
    static bool contains(quint64 token);
    static void announce(KZManagedObject *object, const QString &key, bool prior);
    static void forgetObject(KZManagedObject *object);
};
