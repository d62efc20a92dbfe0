/*
 * Checks how a library manager switches synchronisation on and off, runs and repeats merges,
 * reports errors and clears synced data. A test builds a Fixture, which resets the process-wide
 * defaults and clock, and then usually calls attach() to reach a settled, attached state. With the
 * fake engine, calls from the manager stop in FakeDataSet until the test finishes them, while
 * ManualScheduler decides when delayed work runs. With Fixture(false) the real engine works on a
 * temporary folder, and OtherLibrary plays the second participant there. Those tests also need the
 * event loop to turn, hence the QTRY macros.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "store/GMUndoManager.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"
#include "sync/GMSyncScheduler.h"
#include "sync/peers/GMDatabaseMultipeerManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

namespace {

// Time zero of ManualScheduler: the clock reads kStart plus the scheduler's now. UTC keeps the
// date comparisons independent of the machine's time zone.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Time moves only when the test says so; the clock moves with it.
class ManualScheduler : public GMSyncScheduler
{
public:
    qint64 now = 0;
    // The key is due time, then token. The map's order therefore puts the next action at begin(),
    // and actions due at the same moment run in the order they were scheduled.
    std::map<std::pair<qint64, quint64>, std::function<void()>> pending;
    // The token given out last. It is raised before use, so the first token is 1 and 0 is never
    // handed out.
    quint64 next = 0;

    // The due time counts from now. A delay of 0 does not run the action here: it waits for the
    // next advance(), and advance(0) is enough.
    quint64 schedule(int milliseconds, std::function<void()> action) override
    {
        pending.emplace(std::make_pair(now + milliseconds, ++next), std::move(action));
        return next;
    }
    // The token is only the second part of the key, so the map cannot look it up directly and is
    // searched. A token that has already run, or was never given, changes nothing.
    void cancel(quint64 token) override
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->first.second == token) {
                pending.erase(it);
                return;
            }
    }
    // Runs whatever falls due up to the target, including actions that were scheduled by actions
    // run here. With one that puts itself off by 1000 ms, first due at 1000, advance(2500) from 0
    // runs it at 1000 and at 2000 and leaves it pending for 3000.
    void advance(qint64 milliseconds)
    {
        const qint64 target = now + milliseconds;
        while (!pending.empty() && pending.begin()->first.first <= target) {
            auto first = pending.begin();
            // Time stands at the action's own due moment while it runs, so a delay asked for
            // inside it counts from there and not from the target.
            now = first->first.first;
            GMClock::setFixed(kStart.addMSecs(now));
            // Taken out of the map before the call: the action may schedule or cancel others, and
            // no iterator is held across that.
            auto action = std::move(first->second);
            pending.erase(first);
            action();
        }
        // The rest of the way after the last due action. Without it, advance(2999) with nothing
        // due would leave the time where it was.
        now = target;
        GMClock::setFixed(kStart.addMSecs(now));
    }
};

// An engine whose every step the test finishes by hand.
class FakeDataSet : public GMSyncDataSetInterface
{
public:
    // What the manager reads as the engine's condition. The flags change inside the fake's own
    // methods only, so a merge goes on until finishMerge() or cancelMerge().
    bool merging = false, attaching = false, attached = false;
    // Counts of calls received, not of steps completed. Fixture::attach() sets merges back to 0,
    // so tests count from there.
    int merges = 0, attaches = 0, detaches = 0, cancels = 0;
    // One completion of each kind is held; a second attach() or merge() before the finish would
    // replace the first one.
    Completion pendingMerge, pendingAttach;

    bool isMerging() const override { return merging; }
    bool isAttaching() const override { return attaching; }
    bool isAttached() const override { return attached; }
    // Returns with the attaching still open. attached stays as it was until finishAttach() decides
    // it.
    void attach(const Completion &completion) override
    {
        ++attaches;
        attaching = true;
        pendingAttach = completion;
    }
    // Unlike attach() and merge(), this completes before it returns, so tests have no detaching to
    // finish by hand.
    void detach(const Completion &completion) override
    {
        ++detaches;
        attached = false;
        completion(GMError());
    }
    void merge(const Completion &completion) override
    {
        ++merges;
        merging = true;
        pendingMerge = completion;
    }
    // The option is dropped, and the call counts as an ordinary merge.
    void mergeWithOption(int, const Completion &completion) override { merge(completion); }
    // The completion of the running merge hears Cancelled first, and only then does the caller of
    // the cancel hear success. With no merge running, only the second call happens.
    void cancelMerge(const Completion &completion) override
    {
        ++cancels;
        finishMerge(GMSyncError(GMSyncErrorCode::Cancelled));
        completion(GMError());
    }
    void dismantle() override {}

    // Needs an attach() that is still open, as pendingAttach is called without a check. The flags
    // are settled first, so the completion already sees the result.
    void finishAttach(const GMError &error = {})
    {
        attaching = false;
        attached = !error.isValid();
        // The exchange empties the member before the call. A completion that attaches again can
        // store its new completion, which clearing the member afterwards would wipe out.
        std::exchange(pendingAttach, {})(error);
    }
    // May be called with no merge pending, which cancelMerge() relies on. As with attaching, the
    // flag and the member are cleared before the call, so the completion may start the next merge.
    void finishMerge(const GMError &error = {})
    {
        merging = false;
        if (pendingMerge)
            std::exchange(pendingMerge, {})(error);
    }
    // Opens the inherited setter to the tests, which play the engine's part in moving from one
    // activity to the next.
    void activity(quint64 value) { setCurrentActivity(value); }
};

// The manager under test, with its files directed to a folder of the test's choice and its calls
// to save() counted.
class Manager : public GMDatabaseAndSyncManagerCloudSync
{
public:
    QString folder;
    // Counts each call to save(), also one that the manager puts off because a merge is running. A
    // save put off twice and then carried out counts as 3 or more.
    int saves = 0;
    // The folder has to be set before anything asks for the store, or its path would be built from
    // an empty string.
    QUrl applicationDirectoryURL() const override { return QUrl::fromLocalFile(folder); }
    void save() override
    {
        ++saves;
        GMDatabaseAndSyncManagerCloudSync::save();
    }
    // The saves that reached the base class, not the deferred requests.
    int savesDone = 0;
};

// One manager with its surroundings. Defaults and clock belong to the whole process, so building a
// second Fixture resets them for the first one too.
struct Fixture
{
    // Declared before the manager and therefore destroyed after it: the folder is still there
    // while the manager is taken down.
    QTemporaryDir dir;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    Manager manager;
    // Not owned: the manager holds the engine, and this points to the one made last. It stays null
    // until one is made and must not be used once the manager has let the engine go.
    FakeDataSet *dataSet = nullptr;
    int dataSetsMade = 0;

    explicit Fixture(bool fakeEngine = true)
    {
        // The sync switch, the folder path and other settings live in these defaults and would
        // otherwise carry over from the test before.
        GMUserDefaults::standardUserDefaults().removePersistentDomain();
        GMClock::setFixed(kStart);
        manager.folder = dir.path();
        // Installed ahead of any other use of the manager, so that no delayed work is set against
        // real time.
        manager.setScheduler(scheduler);
        // For the real engine both factories stay unset, and the manager builds its own file
        // system and data set.
        if (!fakeEngine)
            return;
        // The fake ignores the file system it is handed, so a null one will do for every back-end
        // type.
        manager.setFileSystemFactory([](int) { return std::shared_ptr<GMCloudFileSystem>(); });
        manager.setDataSetFactory(
            [this](const QString &, const QUrl &, const QUrl &, const std::shared_ptr<GMCloudFileSystem> &) {
                auto made = std::make_unique<FakeDataSet>();
                // The raw pointer is taken before ownership moves on; after the move, made is
                // empty.
                dataSet = made.get();
                ++dataSetsMade;
                return std::unique_ptr<GMSyncDataSetInterface>(std::move(made));
            });
    }
    // The fixed time is global and would stay in force for the next test.
    ~Fixture() { GMClock::reset(); }

    // Sync switched on with the folder back end and the store attached.
    void attach()
    {
        // A QVERIFY or QCOMPARE that fails in this helper returns from the helper only. The
        // calling test then goes on, so a later crash there may have its cause here.
        manager.enableSyncWithBackendType(1, {});
        QVERIFY(dataSet);
        dataSet->finishAttach();
        // A merge follows the attaching at once, for what the others have sent.
        scheduler->advance(0);
        QCOMPARE(dataSet->merges, 1);
        // Ends that first merge and forgets it, so the tests start with no merge running and a
        // count of 0.
        dataSet->finishMerge();
        dataSet->merges = 0;
    }
};

// A second library beside the manager's, on the same shared folder.
struct OtherLibrary : GMSyncDataSetDelegate
{
    // Must come before dataSet, which receives the raw coordinator pointer from it. Destruction in
    // reverse order then also takes the data set down first.
    SQLiteStack stack;
    GMSyncDataSet dataSet;
    // Identifier and zip layer are the ones the tests use for the manager's data, and the folder
    // is shared; that is what makes both libraries take part in the same data set.
    OtherLibrary(const GMManagedObjectModel *model, const QString &path, const QString &folder)
        : stack(model, path),
          dataSet(kGMSyncDataSetIdentifier, QUrl::fromLocalFile(path),
                  GMSyncEngine::makeZipFileSystem(GMSyncFileSystems::makeFolderFileSystem(folder)),
                  stack.coordinator.get())
    {
        dataSet.setDelegate(this);
    }
    // The data set is dismantled while this object, its delegate, and the stack are still whole.
    ~OtherLibrary() override { dataSet.dismantle(); }
    // Brings the engine's saved changes into the context, so objects fetched earlier show the new
    // values without another fetch.
    void dataSetDidSaveMergedChanges(GMSyncDataSetInterface *, const GMNotification &saved) override
    {
        stack.context->mergeChangesFromContextDidSaveUserInfo(saved.userInfo);
    }
    QStringList globalIdentifiersForManagedObjects(GMSyncDataSetInterface *,
                                                   const QList<KZManagedObject *> &) override
    {
        return {};
    }
    bool shouldSaveMergedChanges(GMSyncDataSetInterface *, GMManagedObjectContext *,
                                 GMManagedObjectContext *) override
    {
        return true;
    }
    void dataSetDidDetachWithError(GMSyncDataSetInterface *, const GMError &) override {}
    // Makes an asynchronous engine call look like a blocking one by turning the event loop until
    // the completion arrives, for at most 60 s. A timeout comes back as an error with code -1, so
    // a caller's check for a valid error catches both cases.
    GMError run(const std::function<void(const GMSyncDataSetInterface::Completion &)> &call)
    {
        bool done = false;
        GMError result;
        call([&](const GMError &error) {
            result = error;
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more turn after the completion, for events that were queued alongside it.
        QCoreApplication::processEvents();
        return done ? result : GMError(QStringLiteral("test"), -1, QStringLiteral("timed out"));
    }
};

// With no description the error carries only its code, and any text a test then finds was supplied
// by the manager.
GMError engineError(int code, const QString &description = {})
{
    return GMError(GMSyncEngineErrorDomain, code, description);
}

} // namespace

// Qt Test runs each private slot as a test; one whose name ends in _data fills the table for its
// namesake, which then runs once per row. Every test builds its own Fixture, so their order does
// not matter.
class TestGMDatabaseAndSyncManagerCloudSync : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the tests. The provider has to be in place before a manager opens its
    // store, as the model comes from it.
    void initTestCase()
    {
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] { return StoreTestModel::make(); });
    }

    // 6 and -1 are refused with -100 and leave nothing stored. 0 is accepted without an error but
    // means off, so it makes no engine either.
    void enablingChecksTheBackendType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<int>("storedType");
        QTest::addColumn<bool>("switchedOn");
        QTest::newRow("six") << 6 << -100 << 0 << false;
        QTest::newRow("minus one") << -1 << -100 << 0 << false;
        QTest::newRow("off") << 0 << 0 << 0 << false;
        QTest::newRow("folder") << 1 << 0 << 1 << true;
        QTest::newRow("WebDAV") << 4 << 0 << 4 << true;
    }
    void enablingChecksTheBackendType()
    {
        QFETCH(int, type);
        QFETCH(int, expectedError);
        QFETCH(int, storedType);
        QFETCH(bool, switchedOn);
        Fixture f;
        // Starts with code 1, which no row expects. The rows that expect 0 therefore also prove
        // that the handler was called.
        GMError received(QStringLiteral("none"), 1);
        f.manager.enableSyncWithBackendType(type, [&](const GMError &error) { received = error; });
        // Refused types and type 0 make no engine, so there is nothing to finish for them.
        if (f.dataSet)
            f.dataSet->finishAttach();
        QCOMPARE(received.code(), expectedError);
        if (expectedError)
            QCOMPARE(received.domain(), GMDatabaseAndSyncManagerErrorDomain);
        QCOMPARE(f.manager.syncBackendType(), storedType);
        QCOMPARE(f.manager.isSyncEnabled(), switchedOn);
        QCOMPARE(f.dataSetsMade, switchedOn ? 1 : 0);
    }

    // Type 3 is refused in another way than an unknown number: the code is -1 and the state
    // becomes 1, still without an engine being made.
    void theDatabaseServiceReportsUnavailable()
    {
        Fixture f;
        GMError received;
        f.manager.enableSyncWithBackendType(3, [&](const GMError &error) { received = error; });
        QCOMPARE(received.code(), -1);
        QCOMPARE(f.manager.syncState(), 1);
        QCOMPARE(f.dataSetsMade, 0);
    }

    // Asking isSyncEnabled() is not a pure read: a stored yes with no back end behind it is
    // answered with no and corrected in the defaults.
    void aSwitchWithoutBackendIsCleared()
    {
        Fixture f;
        GMUserDefaults::standardUserDefaults().setBool(true, kGMSyncToICloudEnabled);
        QVERIFY(!f.manager.isSyncEnabled());
        QVERIFY(!GMUserDefaults::standardUserDefaults().boolForKey(kGMSyncToICloudEnabled));
    }

    // Setting the value that already holds still calls the handler, without an error and before
    // the call returns; only the signal is left out.
    void settingTheSameSwitchAnnouncesNothing()
    {
        Fixture f;
        f.attach();
        QSignalSpy changes(&f.manager, &GMDatabaseAndSyncManagerCloudSync::syncEnabledChanged);
        bool called = false;
        f.manager.setSyncEnabled(true, [&](const GMError &error) {
            called = true;
            QVERIFY(!error.isValid());
        });
        QVERIFY(called);
        QCOMPARE(changes.count(), 0);
        // Yes with back end 0 counts as no.
        f.manager.setSyncBackendType(0);
        // The stored switch is put to no by hand, so a yes in the final check could only have been
        // written by setSyncEnabled().
        GMUserDefaults::standardUserDefaults().setBool(false, kGMSyncToICloudEnabled);
        f.manager.setSyncEnabled(true, {});
        QVERIFY(!GMUserDefaults::standardUserDefaults().boolForKey(kGMSyncToICloudEnabled));
    }

    // Plays one whole merge the way the engine reports it: begin, progress, will end, activity
    // back to 0, completion. The manager's state, notifications and date are then compared with
    // that sequence.
    void statesFollowTheEngine()
    {
        Fixture f;
        QList<int> states;
        connect(&f.manager, &GMDatabaseAndSyncManager::syncStateChanged, this, [&](int s) { states << s; });
        QStringList posted;
        GMNotificationCenter::defaultCenter().addObserver(this, {}, &f.manager,
                                                          [&](const GMNotification &n) { posted << n.name; });
        f.attach();
        // Only states is cleared, not posted. The later comparison of posted therefore also
        // requires that attach() announced no synchronisation.
        states.clear();
        f.manager.synchronizeWithCompletion({});
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidBeginActivityNotification, f.dataSet,
                                                   {{GMSyncActivityKey, 300}});
        f.dataSet->activity(300);
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidMakeProgressNotification, f.dataSet,
                                                   {{GMSyncPhaseKey, 6}});
        QCOMPARE(f.manager.descriptionOfCurrentPhase(), QStringLiteral("merging : rebasing"));
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetWillEndActivityNotification, f.dataSet);
        f.dataSet->activity(0);
        f.dataSet->finishMerge();
        // The repeated 4 matters: the signal goes out whenever the state is set, not only when it
        // changes, so receivers must cope with repeats.
        QCOMPARE(states, (QList<int>{5, 4, 4, 4}));
        QCOMPARE(posted, (QStringList{kGMDatabaseSyncDidBeginSyncing, kGMDatabaseSyncDidFinishSyncing}));
        // Exactly kStart, because attach() advanced the scheduler by 0 and nothing has moved it
        // since.
        QCOMPARE(f.manager.lastSyncDate(), kStart);
        // Switching off passes through 2 to 3 and forgets the date.
        states.clear();
        bool done = false;
        f.manager.setSyncEnabled(false, [&](const GMError &error) { done = !error.isValid(); });
        QTRY_VERIFY(done);
        QCOMPARE(states, (QList<int>{2, 3}));
        QVERIFY(!f.manager.lastSyncDate().isValid());
        QVERIFY(!f.manager.isSyncEnabled());
        // The manager has dropped its engine, so f.dataSet must not be touched from here on.
        QVERIFY(!f.manager.syncEngine());
        // The block captures locals by reference while the test object lives on; left registered,
        // it would write to variables that are gone.
        GMNotificationCenter::defaultCenter().removeObserver(this);
    }

    // Cancelling sets off two completions, that of the merge with Cancelled and that of the cancel
    // itself. The caller of the switch must still hear only one answer.
    void switchingOffWhileMergingCancelsOnce()
    {
        Fixture f;
        f.attach();
        f.manager.synchronizeWithCompletion({});
        QVERIFY(f.dataSet->merging);
        // Keeps hold of the engine that was merging, whatever the fixture's pointer does later.
        FakeDataSet *dataSet = f.dataSet;
        int handlerCalls = 0;
        f.manager.setSyncEnabled(false, [&](const GMError &) { ++handlerCalls; });
        QCOMPARE(dataSet->cancels, 1);
        QTRY_COMPARE(handlerCalls, 1);
        QCOMPARE(f.manager.syncState(), 3);
    }

    // The second caller is told of success at once, although the first merge is still open. A
    // completion without an error thus does not mean that a merge of its own has run.
    void aSyncWhileMergingStartsNothing()
    {
        Fixture f;
        f.attach();
        f.manager.synchronizeWithCompletion({});
        bool called = false;
        f.manager.synchronizeWithCompletion([&](const GMError &error) {
            called = true;
            QVERIFY(!error.isValid());
        });
        QVERIFY(called);
        QCOMPARE(f.dataSet->merges, 1);
    }

    void aSaveWhileMergingWaitsUntilTheMergeEnded()
    {
        Fixture f;
        f.attach();
        f.manager.synchronizeWithCompletion({});
        f.manager.save();
        QCOMPARE(f.manager.saves, 1);
        f.scheduler->advance(2500);
        // Looked again at 1.0 and 2.0 s: still merging, put off each time.
        QCOMPARE(f.manager.saves, 3);
        // At 2500 ms. The put-off save looks again at 3000, finds no merge and goes through as the
        // fourth call.
        f.dataSet->finishMerge();
        f.scheduler->advance(500);
        QCOMPARE(f.manager.saves, 4);
        // No further look was left behind, otherwise the count would rise again by now.
        f.scheduler->advance(5000);
        QCOMPARE(f.manager.saves, 4);
    }

    // Every save restarts a wait of five seconds. The posts come at 0, 2000 and 4000 ms, so the
    // sync is due at 9000. The loop ends at 6000: 2999 more gives 8999 and no merge, and the last
    // millisecond brings it. Without the restart, the first post would have led to a merge at
    // 5000.
    void savesInABurstLeadToOneSync()
    {
        Fixture f;
        f.attach();
        for (int i = 0; i < 3; ++i) {
            GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidSaveMonitoredContextNotification,
                                                       f.dataSet);
            f.scheduler->advance(2000);
        }
        QCOMPARE(f.dataSet->merges, 0);
        f.scheduler->advance(2999);
        QCOMPARE(f.dataSet->merges, 0);
        f.scheduler->advance(1);
        QCOMPARE(f.dataSet->merges, 1);
    }

    // Seven failing merges, one second apart. The list holds six, oldest first, so number 1 falls
    // out when number 7 arrives.
    void recentErrorsKeepTheLastSix()
    {
        Fixture f;
        f.attach();
        for (int i = 1; i <= 7; ++i) {
            f.scheduler->advance(1000);
            GMError received;
            f.manager.synchronizeWithCompletion([&](const GMError &error) { received = error; });
            f.dataSet->finishMerge(engineError(203, QStringLiteral("damage %1").arg(i)));
            QCOMPARE(received.localizedDescription(), QStringLiteral("damage %1").arg(i));
            QCOMPARE(f.manager.syncState(), -1);
        }
        const QList<GMError> errors = f.manager.lastLogErrors();
        QCOMPARE(errors.size(), 6);
        QCOMPARE(errors.first().localizedDescription(), QStringLiteral("damage 2"));
        QCOMPARE(errors.last().localizedDescription(), QStringLiteral("damage 7"));
        // The stamp is taken from the clock at the failure: seven advances of 1000 ms make kStart
        // plus 7 s.
        QCOMPARE(errors.last().userInfo().value(kGMSyncGlobalTimestampKey).toDateTime(), kStart.addSecs(7));
        // Switching on again starts an empty list.
        f.manager.setSyncEnabled(false, {});
        // Switching off ends through the event loop; the engine must be gone before the switch is
        // turned on again.
        QTRY_VERIFY(!f.manager.syncEngine());
        f.manager.setSyncEnabled(true, {});
        QVERIFY(f.manager.lastLogErrors().isEmpty());
    }

    // While retries remain, the error is kept back: the caller hears success, the state is 6 and
    // the log stays empty. Once the tries are used up, the state turns to -1 and the last error
    // alone is logged.
    void aRetryableMergeErrorBacksOff()
    {
        Fixture f;
        f.attach();
        bool called = false;
        GMError received;
        f.manager.synchronizeWithCompletion([&](const GMError &error) {
            called = true;
            received = error;
        });
        f.dataSet->finishMerge(engineError(207));
        QVERIFY(called);
        QVERIFY(!received.isValid());
        QCOMPARE(f.manager.syncState(), 6);
        QVERIFY(f.manager.lastLogErrors().isEmpty());
        // Tried again after 5, 10, 20 ... s up to 5 minutes, a bounded number of times.
        QList<qint64> triedAt;
        qint64 delay = 5000;
        // One round per retry. A millisecond before the delay is over there is still no new merge:
        // in the first round the count is 1 at 4999 ms and 2 at 5000.
        for (int i = 0; i < GMDatabaseAndSyncManagerCloudSync::kRetryMaximumTries; ++i) {
            f.scheduler->advance(delay - 1);
            QCOMPARE(f.dataSet->merges, 1 + i);
            f.scheduler->advance(1);
            QCOMPARE(f.dataSet->merges, 2 + i);
            // Another code than the first failure, but retryable as well. Delay and number of
            // tries go on across it and do not start afresh.
            f.dataSet->finishMerge(engineError(1000));
            // Doubling gives 5, 10, 20, 40, 80 and 160 s; the next would be 320 s and is held at
            // 300.
            delay = std::min<qint64>(delay * 2, 300000);
        }
        // An hour is far beyond the longest delay, so a retry still pending would show up in the
        // count.
        f.scheduler->advance(3600000);
        QCOMPARE(f.dataSet->merges, 1 + GMDatabaseAndSyncManagerCloudSync::kRetryMaximumTries);
        // No retry is pending any more: the state is the reported error.
        QCOMPARE(f.manager.syncState(), -1);
        QCOMPARE(f.manager.lastLogErrors().size(), 1);
        QCOMPARE(f.manager.lastLogErrors().first().code(), 1000);
    }

    // Attaching backs off as merging does, but the handler is treated differently: it waits
    // through the retries and is answered once the attaching succeeds or the tries are spent.
    void aRetryableAttachErrorIsNotRetriedAtOnce()
    {
        Fixture f;
        GMError received(QStringLiteral("none"), 1);
        f.manager.enableSyncWithBackendType(1, [&](const GMError &error) { received = error; });
        f.dataSet->finishAttach(engineError(1000));
        QCOMPARE(f.dataSet->attaches, 1);
        f.scheduler->advance(4999);
        QCOMPARE(f.dataSet->attaches, 1);
        f.scheduler->advance(1);
        QCOMPARE(f.dataSet->attaches, 2);
        f.dataSet->finishAttach();
        QVERIFY(!received.isValid());
        // Until the tries are used up; then the handler hears of the error.
        Fixture g;
        GMError last(QStringLiteral("none"), 1);
        g.manager.enableSyncWithBackendType(1, [&](const GMError &error) { last = error; });
        // Runs one round more than the number of retries, because the first round answers the
        // original attempt. Each advance covers the longest delay, so the next attach() is open
        // when the loop comes round; after the last failure nothing is scheduled.
        for (int i = 0; i <= GMDatabaseAndSyncManagerCloudSync::kRetryMaximumTries; ++i) {
            g.dataSet->finishAttach(engineError(1000));
            g.scheduler->advance(300000);
        }
        QCOMPARE(g.dataSet->attaches, 1 + GMDatabaseAndSyncManagerCloudSync::kRetryMaximumTries);
        QCOMPARE(last.code(), 1000);
    }

    // Codes 206 and 207, saves that interfered with the engine's work, leave the switch on.
    // Damaged data switches synchronisation off.
    void theEngineDetachingTheStore_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("staysOn");
        QTest::newRow("save while attaching") << 206 << true;
        QTest::newRow("save while merging") << 207 << true;
        QTest::newRow("damaged data") << 203 << false;
    }
    // Calls the delegate method directly, as the engine does when it lets go of the store by
    // itself.
    void theEngineDetachingTheStore()
    {
        QFETCH(int, code);
        QFETCH(bool, staysOn);
        Fixture f;
        f.attach();
        QList<GMNotification> failures;
        GMNotificationCenter::defaultCenter().addObserver(this, kGMDatabaseSyncDidFailToRegister, &f.manager,
                                                          [&](const GMNotification &n) { failures << n; });
        f.manager.dataSetDidDetachWithError(f.dataSet, engineError(code));
        QCOMPARE(f.manager.isSyncEnabled(), staysOn);
        if (staysOn) {
            // The scheduler has not moved, so this merge was started within the call and not by a
            // delayed retry.
            QCOMPARE(f.dataSet->merges, 1);
            QVERIFY(failures.isEmpty());
        } else {
            QCOMPARE(f.manager.syncState(), -1);
            QCOMPARE(failures.size(), 1);
            // The error given in had no description. The text under the underlying-error key was
            // added by the manager, so receivers can show it as it is.
            const GMError readable =
                failures.first().userInfo.value(GMError::UnderlyingErrorKey).value<GMError>();
            QCOMPARE(readable.localizedDescription(), QStringLiteral("The synchronised data is damaged."));
            QCOMPARE(f.manager.lastLogErrors().size(), 1);
        }
        GMNotificationCenter::defaultCenter().removeObserver(this);
    }

    // The limit lies somewhere between the two rows; they do not fix its exact value.
    void retrievingTellsWhetherItTookLong_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("tookLong");
        QTest::newRow("3 s") << 3 << false;
        QTest::newRow("6 s") << 6 << true;
    }
    void retrievingTellsWhetherItTookLong()
    {
        QFETCH(int, seconds);
        QFETCH(bool, tookLong);
        Fixture f;
        f.attach();
        // Starts as the opposite of what is expected, so the comparison also fails if the handler
        // never runs.
        bool answer = !tookLong;
        f.manager.retrieveCloudDataWithCompletion([&](bool longer, const GMError &) { answer = longer; });
        f.scheduler->advance(seconds * 1000);
        f.dataSet->finishMerge();
        QCOMPARE(answer, tookLong);
    }

    // Activity 100 reads as leeching, 200 as deleeching and 300 as merging. A phase with no text
    // of its own for that activity, such as 12 for 300 or 3 for 200, leaves just the activity's
    // name. The key for the user follows the same path, except that state -1 overrides it, and
    // with activity 0 the state may choose it.
    void phaseTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("activity");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("key");
        QTest::newRow("merging, phase 12") << 4 << 300 << 12 << "merging"
                                           << "GMDatabaseSyncPhase.merging";
        QTest::newRow("leeching, phase 0") << 4 << 100 << 0 << "leeching"
                                           << "GMDatabaseSyncPhase.leeching";
        QTest::newRow("registering peer") << 4 << 100 << 5 << "leeching : registering peer"
                                          << "GMDatabaseSyncPhase.leeching.registeringPeer";
        QTest::newRow("merging, file deletion") << 5 << 300 << 11 << "merging : file deletion"
                                                << "GMDatabaseSyncPhase.merging.fileDeletion";
        QTest::newRow("deleeching") << 5 << 200 << 3 << "deleeching"
                                    << "GMDatabaseSyncPhase.deleeching";
        QTest::newRow("none") << 4 << 0 << 0 << "none"
                              << "GMDatabaseSyncPhase.none";
        QTest::newRow("failed") << -1 << 300 << 6 << "merging : rebasing"
                                << "GMDatabaseSyncStateError";
        // Between activities the state speaks: never "Up to date" while off or waiting.
        QTest::newRow("retry pending") << 6 << 0 << 0 << "none"
                                       << "GMDatabaseSyncStateRetryPending";
        QTest::newRow("off") << 3 << 0 << 0 << "none"
                             << "GMDatabaseSyncStateOff";
        QTest::newRow("switching off") << 2 << 0 << 0 << "none"
                                       << "GMDatabaseSyncPhase.deleeching";
        QTest::newRow("unavailable") << 1 << 0 << 0 << "none"
                                     << "GMDatabaseSyncStateUnavailable";
        QTest::newRow("not determined") << 0 << 0 << 0 << "none"
                                        << "GMDatabaseSyncStateNotDetermined";
    }
    void phaseTexts()
    {
        QFETCH(int, state);
        QFETCH(int, activity);
        QFETCH(int, phase);
        QFETCH(QString, description);
        QFETCH(QString, key);
        Fixture f;
        f.attach();
        // Phase 99 goes first, so the row's phase is a change from what stood before, even where
        // it is 0.
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidMakeProgressNotification, f.dataSet,
                                                   {{GMSyncPhaseKey, 99}, {GMSyncActivityKey, activity}});
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidMakeProgressNotification, f.dataSet,
                                                   {{GMSyncPhaseKey, phase}, {GMSyncActivityKey, activity}});
        // Set last, so the row's state holds whatever the messages before it did to the state.
        f.manager.setSyncState(state);
        QCOMPARE(f.manager.descriptionOfCurrentPhase(), description);
        // The key of the moment, read in the table; every such key has its English text.
        QCOMPARE(f.manager.localizedDescriptionOfCurrentPhase(), GMSyncEngine::message(key));
        // A key with no entry comes back unchanged from message(), and the comparison before would
        // then pass on two bare keys. This line rules that out.
        QVERIFY2(GMSyncEngine::message(key) != key, qPrintable(key));
    }

    // The text changes only when the switching off is complete, hence the repeated look.
    void theStatusSaysOffOnceSyncIsSwitchedOff()
    {
        Fixture f;
        f.attach();
        f.manager.setSyncEnabled(false, {});
        QTRY_COMPARE(f.manager.localizedDescriptionOfCurrentPhase(),
                     QStringLiteral("Synchronisation is off"));
    }

    // A wrong password at the first attaching reads as a failure with the table's text, not as
    // "Up to date" nor as the server's technical answer.
    void aFailedFirstAttachingIsReported()
    {
        // No retry here, unlike with 1000: the handler gets code 1003 and the state is -1 without
        // the scheduler moving.
        Fixture f;
        GMError received;
        f.manager.enableSyncWithBackendType(4, [&](const GMError &error) { received = error; });
        QVERIFY(f.dataSet);
        // As the engine ends an activity: the activity first, then the completion.
        f.dataSet->activity(100);
        f.dataSet->activity(0);
        f.dataSet->finishAttach(
            GMSyncError(GMSyncErrorCode::AuthenticationFailure, QStringLiteral("WebDAV list failed (401)")));

        QCOMPARE(received.code(), 1003);
        QCOMPARE(f.manager.syncState(), -1);
        QCOMPARE(f.manager.localizedDescriptionOfCurrentPhase(), QStringLiteral("Synchronisation failed"));
        const QList<GMError> errors = f.manager.lastLogErrors();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().localizedDescription(),
                 QStringLiteral("The server did not accept the user name or password."));
        QVERIFY(errors.first().userInfo().value(kGMSyncGlobalTimestampKey).isValid());
    }

    // Files of other computers left out of a merge are each told, in the table's words.
    void eachUnreadableFileOfAMergeIsListed()
    {
        Fixture f;
        f.attach();
        f.manager.synchronizeWithCompletion({});
        const GMError damaged = GMSyncError(GMSyncErrorCode::DataCorruptionDetected,
                                            QStringLiteral("events/x/1-2.json is damaged"));
        const GMError newer = GMSyncError(GMSyncErrorCode::UnknownModelVersion,
                                          QStringLiteral("events/y/1-2.json was written in a newer format"));
        // The outer error only carries the list. The log receives its two entries in their order
        // and no entry for the wrapper, which would make three.
        f.dataSet->finishMerge(
            GMError(GMSyncEngineErrorDomain, int(GMSyncErrorCode::MultipleErrors), QString(),
                    {{GMError::DetailedErrorsKey,
                      QVariantList{QVariant::fromValue(damaged), QVariant::fromValue(newer)}}}));
        QCOMPARE(f.manager.syncState(), -1);
        QStringList texts;
        for (const GMError &error : f.manager.lastLogErrors())
            texts << error.localizedDescription();
        QCOMPARE(
            texts,
            (QStringList{QStringLiteral("The synchronised data is damaged."),
                         QStringLiteral("The synchronised data comes from a newer version of Glossmere.")}));
    }

    // An activity outside the known ones shows up in three forms: descriptionOfActivity() says
    // unknown, the phase description is a null string, and the diagnostics print the word in
    // brackets.
    void anUnknownActivityHasNoPhaseText()
    {
        Fixture f;
        f.attach();
        QCOMPARE(GMDatabaseAndSyncManagerCloudSync::descriptionOfActivity(250), QStringLiteral("unknown"));
        GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidMakeProgressNotification, f.dataSet,
                                                   {{GMSyncPhaseKey, 1}, {GMSyncActivityKey, 250}});
        QVERIFY(f.manager.descriptionOfCurrentPhase().isNull());
        QCOMPARE(
            f.manager.debugDiagnoseDictionary().value(QStringLiteral("currentActivityAndPhase")).toString(),
            QStringLiteral("(unknown)"));
    }

    // Listed codes such as 1000 and 1003 lead to a key of the table whatever the domain, and even
    // when the error has text. For other codes the error's own text is used, and
    // SyncErrorCodeUnknown only when there is none.
    void errorMessages_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("210 with text") << "any" << 210 << "Something odd"
                                       << "Something odd";
        QTest::newRow("4711 without text") << "any" << 4711 << ""
                                           << "SyncErrorCodeUnknown";
        QTest::newRow("network, any domain") << "elsewhere" << 1000 << ""
                                             << "SyncErrorCodeNetworkError";
        QTest::newRow("listed code wins over text") << "any" << 1003 << "Denied"
                                                    << "SyncErrorCodeAuthenticationFailure";
    }
    // The two functions rank their sources differently. For 1003 with the text Denied, the message
    // is the table's, while the readable error keeps Denied.
    void errorMessages()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, message);
        const GMError error(domain, code, description);
        QCOMPARE(GMDatabaseAndSyncManagerCloudSync::localizableErrorMessageForError(error),
                 GMSyncEngine::message(message));
        // As with the phase keys, a missing entry would let both sides agree on the bare key, so
        // the entry itself is checked.
        if (message.startsWith(QStringLiteral("SyncErrorCode")))
            QVERIFY(GMSyncEngine::message(message) != message);
        const GMError readable = GMDatabaseAndSyncManagerCloudSync::readableErrorFromError(error);
        QCOMPARE(readable.domain(), domain);
        QCOMPARE(readable.code(), code);
        // An error that has its text is handed on as it is.
        QCOMPARE(readable.localizedDescription(),
                 description.isEmpty() ? GMSyncEngine::message(message) : description);
    }

    // Only the back-end type and the folder path are set; sync is never enabled and no store is
    // attached. The reset must reach the files with that alone.
    void resettingTheCloudDataNeedsNoRegistration()
    {
        Fixture f(false);
        QTemporaryDir shared;
        GMUserDefaults::standardUserDefaults().setString(shared.path(), kGMSyncFolderPathKey);
        f.manager.setSyncBackendType(1);
        // Gives the reset something to remove, nested deep enough to need a recursive removal.
        QVERIFY(QDir(shared.path()).mkpath(QStringLiteral("SyncedData/events/someone")));
        bool done = false;
        GMError received(QStringLiteral("none"), 1);
        f.manager.resetSyncData([&](const GMError &error) {
            received = error;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY2(!received.isValid(), qPrintable(received.description()));
        QVERIFY(!QFileInfo::exists(QDir(shared.path()).filePath(QStringLiteral("SyncedData"))));
        // The user's chosen folder itself has to survive; only the data set's directory inside it
        // goes.
        QVERIFY(QFileInfo(shared.path()).isDir());
    }

    // One word travels both ways between two libraries, and then the shared data vanishes. The
    // steps build on each other: each merge on one side sends what the next merge on the other
    // side picks up.
    void theRealEngineMergesIntoTheMainContextWithoutUndo()
    {
        Fixture f(false);
        QTemporaryDir shared;
        GMUserDefaults::standardUserDefaults().setString(shared.path(), kGMSyncFolderPathKey);
        GMManagedObjectContext *context = f.manager.managedObjectContext();
        KZManagedObject *word = insert(context, "Word", {{"sourceWord", "casa"}, {"targetWord", "house"}});
        // Puts the word into the store before the engine attaches to it.
        f.manager.forceFlushUnsavedChanges();
        bool registered = false;
        GMError registration(QStringLiteral("none"), 1);
        f.manager.enableSyncWithBackendType(1, [&](const GMError &error) {
            registration = error;
            registered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(registered, 30000);
        QVERIFY2(!registration.isValid(), qPrintable(registration.description()));
        QVERIFY(f.manager.syncEngine()->isAttached());
        QCOMPARE(f.manager.syncState(), 4);
        bool synced = false;
        f.manager.synchronizeWithCompletion([&](const GMError &error) { synced = !error.isValid(); });
        QTRY_VERIFY_WITH_TIMEOUT(synced, 30000);
        QVERIFY(f.manager.lastSyncDate().isValid());

        // Takes the model from the manager's own coordinator, so both stores have the same
        // entities.
        OtherLibrary other(context->persistentStoreCoordinator()->managedObjectModel(),
                           f.dir.filePath(QStringLiteral("other.sqlite")), shared.path());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.attach(done); }).isValid());
        // Attaching is followed by a merge, after which the word must be found in the other
        // library.
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());
        KZManagedObject *copy =
            other.stack.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == 'casa'")))
                .value(0);
        QVERIFY(copy);
        copy->setValue(QStringLiteral("home"), QStringLiteral("targetWord"));
        QVERIFY(other.stack.context->save());
        // The save alone stays in the other library's store; this merge puts the change into the
        // shared folder.
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());

        // Inserting the word may have left something to undo. With the stack emptied, canUndo()
        // afterwards speaks only for the merge.
        context->undoManager()->removeAllActions();
        synced = false;
        f.manager.synchronizeWithCompletion([&](const GMError &error) { synced = !error.isValid(); });
        QTRY_VERIFY_WITH_TIMEOUT(synced, 30000);
        // Retried, because the change may reach the main context a little after the completion has
        // been called.
        QTRY_COMPARE(word->stringValue(QStringLiteral("targetWord")), QStringLiteral("home"));
        QVERIFY(!context->undoManager()->canUndo());
        // A save of the library leads to one sync five seconds later.
        word->setValue(QStringLiteral("the house"), QStringLiteral("targetWord"));
        f.manager.forceFlushUnsavedChanges();
        // The wait is put on the scheduler only after the save has been noticed through the event
        // loop. Advancing earlier would pass over nothing, and the sync would never come due.
        QTRY_VERIFY(!f.scheduler->pending.empty());
        f.scheduler->advance(5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.manager.syncEngine()->isMerging(), 30000);
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());
        // Read from the object fetched earlier: the delegate has already brought the merged change
        // into its context.
        QCOMPARE(copy->stringValue(QStringLiteral("targetWord")), QStringLiteral("the house"));

        // The cloud data reset from elsewhere: the next sync switches synchronisation off, once.
        int failures = 0;
        GMNotificationCenter::defaultCenter().addObserver(this, kGMDatabaseSyncDidFailToRegister, &f.manager,
                                                          [&](const GMNotification &) { ++failures; });
        bool removed = false;
        // Removes the data set straight from the folder, past the manager, which learns of it only
        // at its next synchronisation.
        GMSyncEngine::removeDataSet(
            kGMSyncDataSetIdentifier,
            GMSyncEngine::makeZipFileSystem(GMSyncFileSystems::makeFolderFileSystem(shared.path())),
            [&](const GMError &error) { removed = !error.isValid(); });
        QTRY_VERIFY(removed);
        GMError received;
        // The caller's handler, the notification and the log each have to tell of code 2000, and
        // the switch and engine are gone afterwards.
        f.manager.synchronizeWithCompletion([&](const GMError &error) { received = error; });
        QTRY_COMPARE(failures, 1);
        QCOMPARE(received.code(), 2000);
        QVERIFY(!f.manager.isSyncEnabled());
        QCOMPARE(f.manager.syncState(), -1);
        QCOMPARE(f.manager.lastLogErrors().size(), 1);
        QCOMPARE(f.manager.lastLogErrors().first().code(), 2000);
        QVERIFY(!f.manager.syncEngine());
        GMNotificationCenter::defaultCenter().removeObserver(this);
    }

    // Switched on against a folder another library has filled, the library receives it all
    // without a save of its own; a later change there arrives here the same way.
    void aLibraryReceivesWhatOthersSentWithoutSaving()
    {
        // No save and no call to synchronise is made on the manager's side, so whatever arrives
        // was fetched by the manager itself.
        Fixture f(false);
        QTemporaryDir shared;
        GMUserDefaults::standardUserDefaults().setString(shared.path(), kGMSyncFolderPathKey);
        GMManagedObjectContext *context = f.manager.managedObjectContext();
        OtherLibrary other(context->persistentStoreCoordinator()->managedObjectModel(),
                           f.dir.filePath(QStringLiteral("other.sqlite")), shared.path());
        KZManagedObject *sent =
            insert(other.stack.context.get(), "Word", {{"sourceWord", "casa"}, {"targetWord", "house"}});
        // The other library saves, attaches and merges before the manager is enabled, so the
        // folder is already filled when the manager comes to it.
        QVERIFY(other.stack.context->save());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.attach(done); }).isValid());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());

        // Gives null while the word is missing, as value(0) does on an empty list. The QTRY macros
        // evaluate it again and again, so each look also gives the scheduler a turn.
        const auto word = [&] {
            // The manager's follow-up runs on its scheduler's next turn.
            f.scheduler->advance(0);
            return context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == 'casa'")))
                .value(0);
        };
        f.manager.enableSyncWithBackendType(1, {});
        QTRY_VERIFY_WITH_TIMEOUT(word(), 30000);
        QCOMPARE(word()->stringValue(QStringLiteral("targetWord")), QStringLiteral("house"));

        // Waits for the first merge to end, so the next change has to come by a merge of its own.
        // The comma expression advances the scheduler at each look before it asks.
        QTRY_VERIFY_WITH_TIMEOUT((f.scheduler->advance(0), !f.manager.syncEngine()->isMerging()), 30000);
        sent->setValue(QStringLiteral("home"), QStringLiteral("targetWord"));
        QVERIFY(other.stack.context->save());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());
        // Only advance(0) is called while waiting: time stands still, so the change cannot be owed
        // to a delay that ran out.
        QTRY_COMPARE_WITH_TIMEOUT(word()->stringValue(QStringLiteral("targetWord")), QStringLiteral("home"),
                                  30000);
    }

    // A synchronisation asked for while a merge runs (twice, even), and files a peer brought in
    // meanwhile, are merged once, after it, rather than dropped.
    void whatComesDuringAMergeIsMergedOnceAfterIt_data()
    {
        QTest::addColumn<bool>("filesImported");
        QTest::newRow("synchronise now, asked twice") << false;
        QTest::newRow("files a peer brought in") << true;
    }
    // The request is remembered as a single fact, not counted: two calls to synchronizeNow() still
    // give one more merge. That merge starts on the scheduler's next turn, and the last advance
    // shows that the memory was cleared.
    void whatComesDuringAMergeIsMergedOnceAfterIt()
    {
        QFETCH(bool, filesImported);
        Fixture f;
        f.attach();
        f.manager.synchronizeWithCompletion({});
        QCOMPARE(f.dataSet->merges, 1);
        if (filesImported) {
            f.manager.didImportFiles();
        } else {
            f.manager.synchronizeNow();
            f.manager.synchronizeNow();
        }
        QCOMPARE(f.dataSet->merges, 1);
        f.dataSet->finishMerge();
        f.scheduler->advance(0);
        QCOMPARE(f.dataSet->merges, 2);
        f.dataSet->finishMerge();
        f.scheduler->advance(0);
        QCOMPARE(f.dataSet->merges, 2);
    }

    // Nearby computers: a peer connection over a mirror in the caches folder, made at
    // registration; a reset stops it and leaves no peer files.
    void theNearbyBackEndIsBuiltAndResetLeavesNoPeerFiles()
    {
        // The engine is still the fake here; only the file system and the peer connection are the
        // manager's own.
        Fixture f;
        // An empty factory takes away the null file system the fixture installed and lets the
        // manager build the real one.
        f.manager.setFileSystemFactory({});
        f.manager.enableSyncWithBackendType(int(GMSyncBackendType::NearbyPeers), {});
        QVERIFY(f.dataSet);
        GMDatabaseMultipeerManager *peers = f.manager.multipeerManager();
        QVERIFY(peers);
        QVERIFY(peers->isRunning());
        QVERIFY(
            QFile::exists(QDir(f.dir.path()).filePath(QString::fromLatin1(GMPeerIdentity::kKeyFileName))));
        // This mirror lies in the cache location and not in the fixture's temporary folder, so
        // nothing but the reset below clears it away.
        const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                 .filePath(QStringLiteral("Glossmere/Multipeer"));
        QCOMPARE(peers->multipeerCloudFileSystem()->rootPath(), root);
        GMError error;
        // Written through the manager's file system and then looked for on disk, which shows that
        // the two are the same place.
        QVERIFY(f.manager.cloudFileSystem()->createDirectory(QStringLiteral("SyncedData"), &error));
        QVERIFY(
            f.manager.cloudFileSystem()->uploadData("change", QStringLiteral("SyncedData/1-1.json"), &error));
        QVERIFY(QFile::exists(root + QStringLiteral("/SyncedData/1-1.json")));

        f.manager.reset();
        QVERIFY(!f.manager.multipeerManager());
        // An absent folder also lists as empty, so this holds whether the reset clears the mirror
        // or deletes it.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Removing the synchronised data afterwards starts no peer connection.
        bool removed = false;
        f.manager.resetSyncData([&](const GMError &) { removed = true; });
        QTRY_VERIFY(removed);
        QVERIFY(!f.manager.multipeerManager());
    }

    // All values are read as text, numbers included, in the form the diagnostics print them.
    void theDiagnosticsOfAManagerThatNeverRegistered()
    {
        Fixture f;
        const QVariantMap dictionary = f.manager.debugDiagnoseDictionary();
        QCOMPARE(dictionary.value(QStringLiteral("syncAvailable")).toString(), QStringLiteral("true"));
        QCOMPARE(dictionary.value(QStringLiteral("syncEnabled")).toString(), QStringLiteral("false"));
        QCOMPARE(dictionary.value(QStringLiteral("lastSyncDate")).toString(), QStringLiteral("--"));
        QCOMPARE(dictionary.value(QStringLiteral("currentActivity")).toString(), QStringLiteral("none"));
        QCOMPARE(dictionary.value(QStringLiteral("syncProgress")).toString(), QStringLiteral("0.000000"));
        for (const char *key : {"leeched", "merging", "leeching"})
            QCOMPARE(dictionary.value(QLatin1String(key)).toString(), QStringLiteral("false"));
        // The entry is left out altogether when there is no such figure, so readers must test for
        // the key.
        QVERIFY(!dictionary.contains(QStringLiteral("iCloudBytesRemainingToDownload")));
    }
};

// The moc output is included after the class because a class with Q_OBJECT in a .cpp file needs
// its meta-object code in the same unit.
GM_TEST_MAIN(TestGMDatabaseAndSyncManagerCloudSync)
#include "TestGMDatabaseAndSyncManagerCloudSync.moc"
