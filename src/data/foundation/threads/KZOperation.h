#pragma once

#include "foundation/log/GMError.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Base of every long-running job. Unlike a plain task, the subclass decides when the job is
// finished: work that ends in callbacks returns from start() and calls finish() later, and
// until then the queue keeps the operation and its dependents wait.
class KZOperation : public QObject, public std::enable_shared_from_this<KZOperation>
{
    Q_OBJECT

public:
    using FinishedHandler = std::function<void(bool success, const GMError &error)>;

    KZOperation();
    ~KZOperation() override;

    virtual bool isConcurrent() const { return true; }

    bool isExecuting() const;
    void setIsExecuting(bool executing);
    bool isFinished() const;
    void setIsFinished(bool finished);

    GMError error() const;
    void setError(const GMError &error);

    FinishedHandler finishedHandler() const;
    void setFinishedHandler(FinishedHandler handler);

    // Ends the job: stores the error, clears executing, sets finished and calls the handler
    // once, on the calling thread. Later calls change nothing.
    void finishWithError(const GMError &error);
    void finish() { finishWithError(GMError()); }

    // Runs the job: main() unless the operation was cancelled before it began, which ends it.
    virtual void start();
    virtual void main() {}

    void cancel();
    bool isCancelled() const;

    void addDependency(const std::shared_ptr<KZOperation> &operation);
    void removeDependency(const std::shared_ptr<KZOperation> &operation);
    std::vector<std::shared_ptr<KZOperation>> dependencies() const;
    // Every dependency has finished.
    bool isReady() const;

    // Blocks until the operation has finished and its handler has returned. Never call it on the thread that
    // must finish it.
    void waitUntilFinished();

    QString name() const;
    void setName(const QString &name);

    // Called once after the operation has finished, on the finishing thread. For queues.
    void addFinishObserver(std::function<void()> observer);

signals:
    // Around each change of "isExecuting", "isFinished" and "isCancelled", on the changing thread.
    void willChangeValueForKey(const QString &key);
    void didChangeValueForKey(const QString &key);

private:
    void markCompleted();

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedCondition;
    bool m_executing = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_completed = false; // finished, and the handler and observers have run
    GMError m_error;
    FinishedHandler m_finishedHandler;
    QString m_name;
    std::vector<std::shared_ptr<KZOperation>> m_dependencies;
    std::vector<std::function<void()>> m_finishObservers;
};
