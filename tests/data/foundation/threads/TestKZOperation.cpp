/*
 * Runs operations by hand and on queues, and checks how finishing spreads from an operation to its
 * handler, its dependents and whoever waits for it. FinishingOperation ends itself inside main,
 * while UnfinishedOperation stays executing until the test calls finish, which lets a test hold a
 * queue at a known point. Queued work and handlers run on worker threads, so what they report is
 * kept in atomics or under a mutex.
 */
#include "GMTestMain.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/threads/KZConcurrentOperation.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <mutex>

namespace {

// Records the order of the key announcements around finishing.
struct Announcements
{
    // The slots keep a pointer to this object, so it must stay in place as long as the operation
    // announces changes. Direct connections run inside the emit, which makes the order of lines
    // the order of the announcements.
    explicit Announcements(KZOperation &operation)
    {
        QObject::connect(
            &operation, &KZOperation::willChangeValueForKey, &operation,
            [this](const QString &key) { lines.append(QStringLiteral("will ") + key); },
            Qt::DirectConnection);
        QObject::connect(
            &operation, &KZOperation::didChangeValueForKey, &operation,
            [this](const QString &key) { lines.append(QStringLiteral("did ") + key); }, Qt::DirectConnection);
    }
    QStringList lines;
};

class FinishingOperation : public KZOperation
{
public:
    explicit FinishingOperation(std::function<void()> work = {}) : m_work(std::move(work)) {}
    void main() override
    {
        // An empty std::function throws when called, so an operation without work goes straight to
        // finish.
        if (m_work)
            m_work();
        finish();
    }

private:
    std::function<void()> m_work;
};

// Returns from main without finishing, as work that ends in a callback does.
class UnfinishedOperation : public KZConcurrentOperation
{
public:
    void main() override { setIsExecuting(true); }
};

} // namespace

class TestKZOperation : public QObject
{
    Q_OBJECT

private slots:
    void finishWithoutHandlerOnlyChangesFlags()
    {
        auto operation = std::make_shared<KZOperation>();
        Announcements announcements(*operation);
        operation->setIsExecuting(true);
        // Drops the announcements of setIsExecuting, leaving those of finish to be compared.
        announcements.lines.clear();
        operation->finish();
        QVERIFY(operation->isFinished());
        QVERIFY(!operation->isExecuting());
        QVERIFY(!operation->error().isValid());
        QCOMPARE(announcements.lines,
                 QStringList({"will isExecuting", "will isFinished", "did isExecuting", "did isFinished"}));
    }

    void handlerGetsOutcome()
    {
        auto operation = std::make_shared<KZOperation>();
        QList<std::pair<bool, GMError>> calls;
        operation->setFinishedHandler([&](bool success, const GMError &error) {
            calls.append({success, error});
        });
        const GMError failure(QStringLiteral("GMErrorDomain"), 501, QStringLiteral("Failed"));
        operation->finishWithError(failure);
        operation->finish(); // finishing again changes nothing
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].first, false);
        QCOMPARE(calls[0].second, failure);
        QCOMPARE(operation->error(), failure);

        auto succeeding = std::make_shared<KZOperation>();
        bool succeeded = false;
        succeeding->setFinishedHandler(
            [&](bool success, const GMError &error) { succeeded = success && !error.isValid(); });
        succeeding->finish();
        QVERIFY(succeeded);
        QVERIFY(succeeding->isConcurrent());
    }

    void queueRunsAndCallsHandlerOnWorker()
    {
        GMOperationQueue queue;
        auto operation = std::make_shared<FinishingOperation>();
        std::atomic<bool> called{false};
        // Starts out as true so that the test fails if the handler does not run or runs on the
        // main thread.
        std::atomic<bool> onMainThread{true};
        operation->setFinishedHandler([&](bool success, const GMError &) {
            called = success;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        queue.addOperation(operation);
        queue.waitUntilAllOperationsAreFinished();
        QVERIFY(called);
        QVERIFY(!onMainThread);
        QCOMPARE(queue.operationCount(), 0);
    }

    void unfinishedOperationStaysAndBlocksDependents()
    {
        GMOperationQueue queue(1);
        auto unfinished = std::make_shared<UnfinishedOperation>();
        std::atomic<bool> dependentRan{false};
        auto dependent = std::make_shared<FinishingOperation>([&] { dependentRan = true; });
        dependent->addDependency(unfinished);
        queue.addOperation(unfinished);
        queue.addOperation(dependent);

        QTRY_VERIFY(unfinished->isExecuting());
        // That something does not happen cannot be polled for, so the dependent gets 50 ms in
        // which it could wrongly start. Both operations must still be counted afterwards:
        // returning from main ends nothing, finish does.
        QTest::qWait(50);
        QVERIFY(!unfinished->isFinished());
        QVERIFY(!dependentRan);
        QCOMPARE(queue.operationCount(), 2);

        // The asynchronous work ends later, on another thread.
        unfinished->finish();
        queue.waitUntilAllOperationsAreFinished();
        QVERIFY(dependentRan);
    }

    // An operation that never reports itself finished used to hold the queue's destructor
    // (and so the program's exit) for ever.
    void destroyingAQueueWaitsOnlySoLong()
    {
        QStringList logged;
        std::mutex loggedMutex;
        const quint32 level = GMDataLogLevel();
        GMDataSetLogLevel(GMLogLevelError);
        // The lock allows for lines arriving from another thread. Level and sink belong to the
        // whole program, so both are put back below.
        GMLog::setSink([&](int, const QString &line) {
            std::lock_guard lock(loggedMutex);
            logged.append(line);
        });
        auto unfinished = std::make_shared<UnfinishedOperation>();
        unfinished->setName(QStringLiteral("stuck download"));
        QElapsedTimer timer;
        {
            GMOperationQueue queue(1);
            queue.setName(QStringLiteral("downloads"));
            queue.setMaximumWaitOnDestruction(200);
            queue.addOperation(unfinished);
            QTRY_VERIFY(unfinished->isExecuting());
            // The queue's destructor runs at the closing brace, so the timer measures little more
            // than that wait. The limit is 200 ms; the 5000 checked below leaves room for a slow
            // machine.
            timer.start();
        }
        QVERIFY(timer.elapsed() < 5000);
        // Flush comes first so that pending lines still reach the sink. The sink has to be gone
        // before logged and its mutex are, since it refers to both.
        GMLog::flush();
        GMLog::setSink({});
        GMDataSetLogLevel(level);
        const QString all = logged.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("downloads")) && all.contains(QStringLiteral("stuck download")),
                 qPrintable(all));
        unfinished->finish(); // no queue left to tell: harmless
    }

    void dependencyOnAnotherQueue()
    {
        GMOperationQueue first(1);
        GMOperationQueue second(1);
        QStringList order;
        std::mutex mutex;
        const auto record = [&](const QString &name) {
            std::lock_guard lock(mutex);
            order.append(name);
        };
        auto gate = std::make_shared<UnfinishedOperation>();
        auto a = std::make_shared<FinishingOperation>([&] { record(QStringLiteral("a")); });
        auto b = std::make_shared<FinishingOperation>([&] { record(QStringLiteral("b")); });
        a->addDependency(gate);
        b->addDependency(a);
        // b is queued before the a it depends on, and on the other queue. Finishing the gate lets
        // a run, and a's end releases b across the queues; once second is done, both names are
        // recorded.
        second.addOperation(b);
        first.addOperation(gate);
        first.addOperation(a);
        QTRY_VERIFY(gate->isExecuting());
        gate->finish();
        second.waitUntilAllOperationsAreFinished();
        first.waitUntilAllOperationsAreFinished();
        QCOMPARE(order, QStringList({"a", "b"}));
    }

    void widthLimitsRunningOperations()
    {
        GMOperationQueue queue(2);
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        for (int i = 0; i < 8; ++i) {
            queue.addOperationWithBlock([&] {
                const int now = ++running;
                int expected = peak.load();
                // Raises peak to now unless it is already as high. A failed exchange reloads
                // expected and the comparison is repeated: with now 2 and expected 1 it stores 2,
                // with now 1 and expected 2 it stops.
                while (now > expected && !peak.compare_exchange_weak(expected, now)) {
                }
                // The blocks need to overlap for the peak to reach 2; the check asks for exactly
                // 2, so running them one at a time fails too.
                QThread::msleep(10);
                --running;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        QCOMPARE(peak.load(), 2);
    }

    void cancelledOperationFinishesWithoutRunning()
    {
        GMOperationQueue queue(1);
        // A suspended queue starts nothing, so cancel comes before the block could run. The queue
        // is resumed afterwards so that the cancelled operation can be finished and the wait can
        // end.
        queue.setSuspended(true);
        std::atomic<bool> ran{false};
        auto operation = queue.addOperationWithBlock([&] { ran = true; });
        operation->cancel();
        queue.setSuspended(false);
        queue.waitUntilAllOperationsAreFinished();
        QVERIFY(operation->isFinished());
        QVERIFY(!ran);
    }

    void waitUntilFinishedSeesHandlerDone()
    {
        GMOperationQueue queue;
        auto operation = std::make_shared<FinishingOperation>();
        std::atomic<bool> handled{false};
        operation->setFinishedHandler([&](bool, const GMError &) {
            // The pause makes a wait that returned before the handler was done find handled still
            // false.
            QThread::msleep(20);
            handled = true;
        });
        queue.addOperation(operation);
        operation->waitUntilFinished();
        QVERIFY(handled);
    }
};

GM_TEST_MAIN(TestKZOperation)
#include "TestKZOperation.moc"
