/*
 * Keeps the state of one job behind its mutex and reports its end in a fixed order. start() runs
 * main() or, after a cancel, finishes at once; the code that completes the work calls
 * finishWithError(), which sets the flags, emits the change signals, calls the handler, then the
 * finish observers, and last wakes the waiters. Signals, handler and observers run without the
 * mutex held, because it is not recursive and they may call the getters.
 */
#include "foundation/threads/KZOperation.h"

#include <algorithm>

namespace {
const QString kIsExecuting = QStringLiteral("isExecuting");
const QString kIsFinished = QStringLiteral("isFinished");
const QString kIsCancelled = QStringLiteral("isCancelled");
} // namespace

KZOperation::KZOperation() = default;
KZOperation::~KZOperation() = default;

bool KZOperation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_executing;
}

void KZOperation::setIsExecuting(bool executing)
{
    emit willChangeValueForKey(kIsExecuting);
    {
        std::lock_guard lock(m_mutex);
        m_executing = executing;
    }
    emit didChangeValueForKey(kIsExecuting);
}

bool KZOperation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

// Sets the flag directly: observers run and waiters wake, but the finished handler is not called
// and the executing flag stays as it is.
void KZOperation::setIsFinished(bool finished)
{
    emit willChangeValueForKey(kIsFinished);
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        // Only the step from unfinished to finished hands out the observers; setting true again
        // finds nothing to run.
        const bool becameFinished = finished && !m_finished;
        m_finished = finished;
        if (becameFinished)
            observers.swap(m_finishObservers);
    }
    emit didChangeValueForKey(kIsFinished);
    for (const auto &observer : observers)
        observer();
    markCompleted();
}

GMError KZOperation::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void KZOperation::setError(const GMError &error)
{
    std::lock_guard lock(m_mutex);
    m_error = error;
}

KZOperation::FinishedHandler KZOperation::finishedHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_finishedHandler;
}

void KZOperation::setFinishedHandler(FinishedHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_finishedHandler = std::move(handler);
}

void KZOperation::finishWithError(const GMError &error)
{
    // Keep the operation alive until its observers and handler have run, even when the
    // last owner lets go of it from inside the handler.
    std::shared_ptr<KZOperation> self = weak_from_this().lock();
    FinishedHandler handler;
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_error = error;
        handler = m_finishedHandler;
    }
    emit willChangeValueForKey(kIsExecuting);
    emit willChangeValueForKey(kIsFinished);
    {
        std::lock_guard lock(m_mutex);
        m_executing = false;
        m_finished = true;
        // Taken under the lock that sets m_finished, so an observer added at the same time is
        // either in this list or run at once by addFinishObserver().
        observers.swap(m_finishObservers);
    }
    emit didChangeValueForKey(kIsExecuting);
    emit didChangeValueForKey(kIsFinished);
    // The handler runs before the observers, so a queue still lists the operation while its
    // handler works.
    if (handler)
        handler(!error.isValid(), error);
    for (const auto &observer : observers)
        observer();
    markCompleted();
}

void KZOperation::markCompleted()
{
    {
        std::lock_guard lock(m_mutex);
        // Copies the flag instead of setting true, so setIsFinished(false) also makes later
        // waiters block again.
        m_completed = m_finished;
    }
    m_finishedCondition.notify_all();
}

void KZOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    main();
}

// Only raises a flag. Work already in main() goes on until it checks isCancelled(), and the
// operation still has to finish.
void KZOperation::cancel()
{
    emit willChangeValueForKey(kIsCancelled);
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    emit didChangeValueForKey(kIsCancelled);
}

bool KZOperation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void KZOperation::addDependency(const std::shared_ptr<KZOperation> &operation)
{
    if (!operation || operation.get() == this)
        return;
    std::lock_guard lock(m_mutex);
    if (std::find(m_dependencies.begin(), m_dependencies.end(), operation) == m_dependencies.end())
        m_dependencies.push_back(operation);
}

void KZOperation::removeDependency(const std::shared_ptr<KZOperation> &operation)
{
    std::lock_guard lock(m_mutex);
    m_dependencies.erase(std::remove(m_dependencies.begin(), m_dependencies.end(), operation),
                         m_dependencies.end());
}

std::vector<std::shared_ptr<KZOperation>> KZOperation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

// Works on a copy, so this mutex is not held while each dependency locks its own. Without
// dependencies the result is true.
bool KZOperation::isReady() const
{
    const auto pending = dependencies();
    return std::all_of(pending.begin(), pending.end(),
                       [](const auto &dependency) { return dependency->isFinished(); });
}

void KZOperation::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    // Waits for m_completed, not m_finished, so a call from inside the handler or an observer
    // would block forever.
    m_finishedCondition.wait(lock, [this] { return m_completed; });
}

QString KZOperation::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void KZOperation::setName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

void KZOperation::addFinishObserver(std::function<void()> observer)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished) {
            m_finishObservers.push_back(std::move(observer));
            return;
        }
    }
    // Already finished: runs on the caller's thread, outside the lock, before this method returns.
    observer();
}
