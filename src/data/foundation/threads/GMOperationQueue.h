#pragma once

#include "foundation/threads/KZOperation.h"

#include <QString>
#include <functional>
#include <memory>

// Runs operations on worker threads, at most a given number at a time, each once its
// dependencies have finished. An operation holds its place until it reports itself
// finished, even after its thread has returned.
class GMOperationQueue
{
public:
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    explicit GMOperationQueue(int maxConcurrentOperationCount = DefaultMaxConcurrentOperationCount);
    // Waits for the operations it holds to finish, at most maximumWaitOnDestruction(); what
    // is still unfinished then is logged by name and left behind.
    ~GMOperationQueue();
    GMOperationQueue(const GMOperationQueue &) = delete;
    GMOperationQueue &operator=(const GMOperationQueue &) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    void addOperation(const std::shared_ptr<KZOperation> &operation);
    std::shared_ptr<KZOperation> addOperationWithBlock(std::function<void()> block);

    int operationCount() const;
    std::vector<std::shared_ptr<KZOperation>> operations() const;
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

    bool isSuspended() const;
    void setSuspended(bool suspended);

    QString name() const;
    void setName(const QString &name);

    static constexpr int DefaultMaximumWaitOnDestruction = 10000;
    int maximumWaitOnDestruction() const;
    void setMaximumWaitOnDestruction(int msecs);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
