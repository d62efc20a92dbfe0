/*
 * Holds operations in a list and hands them to a thread pool as slots and dependencies allow.
 * addOperation() files an operation and hooks into its finish; schedule() picks what may start;
 * when an operation finishes, operationDidFinish() frees its slot and calls schedule() again,
 * which keeps the queue moving. The list, the slots and the settings sit in a shared State under
 * one mutex. Finish observers hold that State only weakly, so operations may outlive the queue.
 */
#include "foundation/threads/GMOperationQueue.h"

#include "foundation/log/GMLog.h"

#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

class BlockOperation : public KZOperation
{
public:
    explicit BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}
    void main() override
    {
        m_block();
        finish();
    }

private:
    std::function<void()> m_block;
};

} // namespace

struct GMOperationQueue::State : std::enable_shared_from_this<State>
{
    mutable std::mutex mutex;
    std::condition_variable idle;
    QThreadPool pool;
    int maxConcurrent = DefaultMaxConcurrentOperationCount;
    bool suspended = false;
    QString name;
    int maximumWait = DefaultMaximumWaitOnDestruction;
    // In the order added; an operation stays here until it has finished.
    std::vector<std::shared_ptr<KZOperation>> operations;
    // Operations handed to the pool and not yet finished, each taking one slot. The pointers do
    // not own; the list above keeps the objects alive, and both entries are removed under one
    // lock.
    std::vector<KZOperation *> started;

    // A limit of 0 or less means automatic: -1 gives 8 on a machine with 8 ideal threads, but 2
    // where there is only 1. Callers hold the mutex or have the State to themselves.
    int width() const { return maxConcurrent > 0 ? maxConcurrent : std::max(2, QThread::idealThreadCount()); }

    void schedule()
    {
        std::vector<std::shared_ptr<KZOperation>> toStart;
        {
            std::lock_guard lock(mutex);
            if (suspended)
                return;
            // With a width of 2, A started, B waiting for a dependency, and C and D ready, the
            // loop passes over A and B, takes C, and stops at D because 1 + 1 fills the width.
            for (const auto &operation : operations) {
                if (int(started.size() + toStart.size()) >= width())
                    break;
                if (std::find(started.begin(), started.end(), operation.get()) != started.end())
                    continue;
                // A cancelled operation is taken even with unfinished dependencies, so that its
                // start() can end it and it leaves the list.
                if (!operation->isReady() && !operation->isCancelled())
                    continue;
                toStart.push_back(operation);
            }
            // Marked under the same lock that chose them; otherwise a schedule() on another thread
            // could start the same operation twice.
            for (const auto &operation : toStart)
                started.push_back(operation.get());
        }
        // The lambda shares ownership, so the operation lives at least until its start() returns
        // on the worker.
        for (const auto &operation : toStart)
            pool.start([operation] { operation->start(); });
    }

    void operationDidFinish(KZOperation *operation)
    {
        std::shared_ptr<KZOperation> keep;
        {
            std::lock_guard lock(mutex);
            started.erase(std::remove(started.begin(), started.end(), operation), started.end());
            auto it = std::find_if(operations.begin(), operations.end(), [operation](const auto &candidate) {
                return candidate.get() == operation;
            });
            if (it != operations.end()) {
                keep = *it; // released outside the lock
                operations.erase(it);
            }
        }
        // The operation has left the list by now, so waiters see the new state, and schedule() can
        // fill the free slot or start a dependent.
        idle.notify_all();
        schedule();
    }
};

GMOperationQueue::GMOperationQueue(int maxConcurrentOperationCount) : m_state(std::make_shared<State>())
{
    m_state->maxConcurrent = maxConcurrentOperationCount;
    m_state->pool.setMaxThreadCount(m_state->width());
}

GMOperationQueue::~GMOperationQueue()
{
    // A suspended queue starts nothing, so its waiting operations would use up the whole wait
    // below.
    setSuspended(false);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(maximumWaitOnDestruction());
    QStringList unfinished;
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->idle.wait_until(lock, deadline, [this] { return m_state->operations.empty(); })) {
            for (const auto &operation : m_state->operations)
                unfinished.append(operation->name().isEmpty() ? QStringLiteral("(unnamed)")
                                                              : operation->name());
        }
    }
    // Both waits share one deadline: if the operations took 7000 of 10000 ms, the threads get the
    // remaining 3000. The clamp to 0 matters because waitForDone() takes -1 as no time limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool threadsDone = m_state->pool.waitForDone(int(std::max<qint64>(0, left.count())));
    if (unfinished.isEmpty() && threadsDone)
        return;
    GMDataLogError(QStringLiteral("operation queue %1 gave up waiting for unfinished operations: %2")
                       .arg(name().isEmpty() ? QStringLiteral("(unnamed)") : name(),
                            unfinished.isEmpty() ? QStringLiteral("(still running)")
                                                 : unfinished.join(QStringLiteral(", "))));
    // Dropping the last reference to the State would run the pool's destructor, which waits for
    // its threads without a limit.
    if (!threadsDone) {
        // A thread still runs in the pool: the pool must outlive it, so it is kept for good.
        static std::mutex abandonedMutex;
        static std::vector<std::shared_ptr<State>> abandoned;
        std::lock_guard lock(abandonedMutex);
        abandoned.push_back(m_state);
    }
}

int GMOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->maxConcurrent;
}

// Lowering the limit interrupts nothing; no further operation starts until the number of started
// ones falls below the new width.
void GMOperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->maxConcurrent = count;
        m_state->pool.setMaxThreadCount(m_state->width());
    }
    m_state->schedule();
}

// Null, finished and already queued operations are ignored. Add dependencies before this call:
// only those present now get the observer that calls schedule() when they finish.
void GMOperationQueue::addOperation(const std::shared_ptr<KZOperation> &operation)
{
    if (!operation || operation->isFinished())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (std::find(m_state->operations.begin(), m_state->operations.end(), operation) !=
            m_state->operations.end())
            return;
        // Filed before the observer is added: if the operation has finished meanwhile, the
        // observer runs at once and must find it in the list to remove it.
        m_state->operations.push_back(operation);
    }
    std::weak_ptr<State> weakState = m_state;
    KZOperation *raw = operation.get();
    operation->addFinishObserver([weakState, raw] {
        if (auto state = weakState.lock())
            state->operationDidFinish(raw);
    });
    // A dependency may live on another queue: look again when it finishes.
    for (const auto &dependency : operation->dependencies()) {
        dependency->addFinishObserver([weakState] {
            if (auto state = weakState.lock())
                state->schedule();
        });
    }
    m_state->schedule();
}

std::shared_ptr<KZOperation> GMOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    addOperation(operation);
    return operation;
}

int GMOperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->operations.size());
}

std::vector<std::shared_ptr<KZOperation>> GMOperationQueue::operations() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->operations;
}

// Works on a copy of the list, so the mutex is free while cancel() emits its signals. Running
// operations are only flagged and must check isCancelled() themselves.
void GMOperationQueue::cancelAllOperations()
{
    for (const auto &operation : operations())
        operation->cancel();
    m_state->schedule();
}

// Must not be called from an operation of this queue, which would wait for its own removal. With
// unstarted work in a suspended queue it blocks until the queue is resumed.
void GMOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->operations.empty(); });
}

bool GMOperationQueue::isSuspended() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

// Suspending holds back new starts only; operations already handed to the pool carry on.
void GMOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
    }
    if (!suspended)
        m_state->schedule();
}

QString GMOperationQueue::name() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->name;
}

int GMOperationQueue::maximumWaitOnDestruction() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->maximumWait;
}

void GMOperationQueue::setMaximumWaitOnDestruction(int msecs)
{
    std::lock_guard lock(m_state->mutex);
    // A negative value counts as 0, which makes the destructor check once without waiting.
    m_state->maximumWait = std::max(0, msecs);
}

void GMOperationQueue::setName(const QString &name)
{
    std::lock_guard lock(m_state->mutex);
    m_state->name = name;
}
