/*
 * Takes the database manager through its life: opening on demand, immediate and delayed saves,
 * work in child contexts, a reset, the sync switches, and the end of the process when a store
 * cannot be opened. The model provider is static and shared by all tests: initTestCase() sets
 * StoreTestModel, and a test that swaps the provider puts it back for those that follow. Tests use
 * separate folders so that their stores do not mix. Some completions run at once and others are
 * queued on the context, so the QTRY macros, which run the event loop, wait for the queued ones.
 */
#include "DatabaseTestSupport.h"
#include "GMTestMain.h"
#include "archive/GMIndexSet.h"
#include "archive/LernixNSIndexValueTransformer.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GMValueTransformer.h"
#include "model/media/GMFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Changes not yet saved count too: a word merged into the main context is found while hasChanges()
// is still true.
qint64 wordCount(GMManagedObjectContext *context)
{
    return context->countForFetchRequest(request("Word"));
}

// Records the level it is handed and does not pass it on to the base class, so the shared-instance
// test can see that the virtual call arrived.
class SubclassManager : public GMDatabaseAndSyncManager
{
public:
    quint64 receivedLogLevel = 0;
    void setLogLevel(quint64 level) override { receivedLogLevel = level; }
};

// Just a second type, used to show that a later choice of class does not replace the shared
// instance.
class OtherManager : public GMDatabaseAndSyncManager
{
};

} // namespace

class TestGMDatabaseAndSyncManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted up before each use by newManager(), the reset test and the stop test, so data rows
    // of one test get different folders too.
    int m_folders = 0;

    std::unique_ptr<TestDatabaseManager> newManager()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("app%1").arg(++m_folders));
        return manager;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] { return StoreTestModel::make(); });
    }

    void opensSavesAndReopensInTheUsersDataFolder()
    {
        const QString folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Glossmere");
        // Removes what an earlier run left; otherwise the check that construction creates no
        // folder would fail.
        QDir(folder).removeRecursively();
        // Clears the registration so that finding the transformer below proves the manager's
        // constructor put it there.
        GMValueTransformer::setValueTransformer(nullptr, QStringLiteral("NSIndexTransformer"));
        {
            // The plain class, not TestDatabaseManager, because the base class's own choice of
            // folder is what is tested.
            GMDatabaseAndSyncManager manager;
            QVERIFY(std::dynamic_pointer_cast<LernixNSIndexValueTransformer>(
                GMValueTransformer::valueTransformerForName(QStringLiteral("NSIndexTransformer"))));
            // Nothing of the stack before it is asked for.
            QVERIFY(!manager.isManagedObjectContextInitialized());
            QVERIFY(!QFileInfo::exists(folder));
            // Asking for the path is what creates the Database folder, so this has to follow the
            // check that nothing exists yet.
            QCOMPARE(manager.applicationDatabaseFileURL().toLocalFile(),
                     folder + QStringLiteral("/Database/Glossmere.sqlite"));
            QVERIFY(QFileInfo(folder + QStringLiteral("/Database")).isDir());
            QCOMPARE(manager.persistentStoreOptions().size(), 2);
            QVERIFY(manager.groupURL().isEmpty());
            QVERIFY(manager.cloudStoreURL().isEmpty());

            GMManagedObjectContext *context = manager.managedObjectContext();
            QVERIFY(manager.isManagedObjectContextInitialized());
            QCOMPARE(context->concurrencyType(), GMManagedObjectContext::MainQueueConcurrencyType);
            QCOMPARE(context->mergePolicy(), GMMergePolicyType::MergeByPropertyObjectTrump);
            QVERIFY(context->undoManager());
            QCOMPARE(context->undoManager()->levelsOfUndo(), 10);
            QCOMPARE(context->undoManager()->delegate(), &manager);
            insert(context, "Word", {{"sourceWord", QStringLiteral("книга")}});
            bool done = false;
            // Starts as a real error, so the later check passes only if the completion stored an
            // empty one.
            GMError result(QStringLiteral("unset"), 1);
            manager.save([&](const GMError &error) {
                done = true;
                result = error;
            });
            QVERIFY(!done); // queued on the context
            QTRY_VERIFY(done);
            QVERIFY(!result.isValid());
            QVERIFY(!context->hasChanges());

            // Media outside the store are looked for only where the folder exists.
            QVERIFY(manager.localExternalResourceURL().isEmpty());
            QDir().mkpath(folder + QStringLiteral("/Database/_gm_externalData"));
            QCOMPARE(manager.localExternalResourceURL().toLocalFile(),
                     folder + QStringLiteral("/Database/_gm_externalData"));
            QCOMPARE(manager.externalResourceURL(), manager.localExternalResourceURL());
        }
        // The first manager is gone with its block, so the word found here was read from disk.
        GMDatabaseAndSyncManager reopened;
        GMManagedObjectContext *context = reopened.managedObjectContext();
        const QList<KZManagedObject *> words = context->executeFetchRequest(request("Word"));
        QCOMPARE(words.size(), 1);
        QCOMPARE(words.first()->stringValue("sourceWord"), QStringLiteral("книга"));
    }

    void theVocabularyModelIsTheDefault()
    {
        // Without a provider the manager falls back to its built-in model, recognised below by the
        // Preset entity that StoreTestModel is not relied on to have.
        GMDatabaseAndSyncManager::setManagedObjectModelProvider({});
        const QString folder = m_dir.filePath(QStringLiteral("vocabulary"));
        GMIndexSet labels;
        labels.addIndex(2);
        labels.addIndex(5);
        {
            TestDatabaseManager manager;
            manager.applicationFolder = folder;
            GMManagedObjectModel *model = manager.managedObjectModel();
            QVERIFY(model && model->entityNamed(QStringLiteral("Preset")));
            // Stored through the transformer that the manager registers.
            GMValueTransformer::setValueTransformer(nullptr, QStringLiteral("NSIndexTransformer"));
            // Needed only for its constructor, which registers the transformer again after the
            // line above removed it. Without it the labels could not be stored through that name.
            TestDatabaseManager registering;
            KZManagedObject *preset = insert(manager.managedObjectContext(), "Preset");
            preset->setValue(QVariant::fromValue(labels), QStringLiteral("labelsToTest"));
            // Works before it returns, unlike save(completion), so hasChanges() can be checked on
            // the next line.
            manager.forceFlushUnsavedChanges();
            QVERIFY(!manager.managedObjectContext()->hasChanges());
        }
        TestDatabaseManager reopened;
        reopened.applicationFolder = folder;
        const QList<KZManagedObject *> presets =
            reopened.managedObjectContext()->executeFetchRequest(request("Preset"));
        // Put back before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the wrong model to later tests.
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] { return StoreTestModel::make(); });
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets.first()->value(QStringLiteral("labelsToTest")).value<GMIndexSet>(), labels);
    }

    void libraryMediaLieInTheDatabaseFolder()
    {
        GMDatabaseAndSyncManager::setManagedObjectModelProvider({});
        const QString folder = m_dir.filePath(QStringLiteral("media"));
        {
            TestDatabaseManager manager;
            manager.applicationFolder = folder;
            GMManagedObjectContext *context = manager.managedObjectContext();
            QDir().mkpath(folder + QStringLiteral("/Database/_gm_externalData"));
            QFile outside(folder + QStringLiteral("/Database/_gm_externalData/picture.png"));
            QVERIFY(outside.open(QIODevice::WriteOnly));
            outside.write("bytes outside the store");
            outside.close();

            // The cast relies on the built-in model, whose ImageFile objects are of a class
            // derived from GMFile; that is why the provider was cleared first.
            auto *file = static_cast<GMFile *>(insert(context, "ImageFile"));
            // Only the file name is stored; the folder comes from the library media set up with
            // the manager's store.
            file->setValue(QStringLiteral("picture.png"), QStringLiteral("ghostData"));
            GMError error;
            QCOMPARE(file->dataFromExternalFile(&error), QByteArray("bytes outside the store"));
            QVERIFY(!error.isValid());
        }
        // A manager that is gone leaves no library behind for media to point into.
        QVERIFY(GMFile::libraryMedia().storeCoordinator == nullptr);
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] { return StoreTestModel::make(); });
    }

    void saveAndFlushWithoutChangesCompleteAtOnce()
    {
        auto manager = newManager();
        int calls = 0;
        // QVERIFY returns from the lambda alone. After an unexpected error the count stays short,
        // so the comparisons below fail as well.
        auto count = [&](const GMError &error) {
            QVERIFY(!error.isValid());
            ++calls;
        };
        // No context yet: nothing is created, the completion runs before returning.
        manager->save(count);
        manager->flushUnsavedChanges(count);
        QCOMPARE(calls, 2);
        QVERIFY(!manager->isManagedObjectContextInitialized());
        manager->managedObjectContext();
        manager->save(count);
        QCOMPARE(calls, 3);
        // With a context, the flush goes through its queue even without changes.
        manager->flushUnsavedChanges(count);
        QCOMPARE(calls, 3);
        QTRY_COMPARE(calls, 4);
    }

    void saveFailureIsLoggedAndReported()
    {
        // The attribute is mandatory and the test inserts a Note without text, so validation makes
        // the save fail.
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] {
            auto model = std::make_unique<GMManagedObjectModel>();
            model->addEntity(QStringLiteral("Note"))
                .addAttribute(QStringLiteral("text"), GMAttributeType::String)
                .setOptional(false);
            model->finish();
            return model;
        });
        auto manager = newManager();
        GMManagedObjectContext *main = manager->managedObjectContext();
        // The manager already holds its model once the context exists, so the provider can be put
        // back this early, before a failing check could skip it.
        GMDatabaseAndSyncManager::setManagedObjectModelProvider([] { return StoreTestModel::make(); });
        insert(main, "Note");
        // Starts after the store was opened, so the first captured line belongs to the save.
        LogCapture log;
        bool done = false;
        GMError result;
        manager->save([&](const GMError &error) {
            done = true;
            result = error;
        });
        QTRY_VERIFY(done);
        QVERIFY(result.isValid());
        QVERIFY(main->hasChanges());
        // value(0) gives an empty string when nothing was logged, so the check fails instead of
        // reading past the end of the list.
        QVERIFY(log.lines().value(0).startsWith(
            QStringLiteral("[fatal] could not save main managedObjectContext: ")));
        // The flushes drop the error; the changes stay for the user to correct.
        manager->forceFlushUnsavedChanges();
        QVERIFY(main->hasChanges());
    }

    void performBlocksNeedTheMainContext()
    {
        auto manager = newManager();
        int runs = 0;
        // Without a main context both calls drop the block and do not create one. The short wait
        // gives a wrongly queued block the chance to run and be counted.
        manager->performBlock([&](GMManagedObjectContext *) { ++runs; });
        manager->performBlockAndWait([&](GMManagedObjectContext *) { ++runs; });
        QTest::qWait(50);
        QCOMPARE(runs, 0);
        QVERIFY(!manager->isManagedObjectContextInitialized());

        GMManagedObjectContext *main = manager->managedObjectContext();
        GMManagedObjectContext *seen = nullptr;
        manager->performBlockAndWait([&](GMManagedObjectContext *context) {
            seen = context;
            ++runs;
        });
        QCOMPARE(runs, 1);
        QCOMPARE(seen, main);
        manager->performBlock([&](GMManagedObjectContext *) { ++runs; });
        // performBlock() only queues: the count is still 1 here and reaches 2 once the event loop
        // runs.
        QCOMPARE(runs, 1);
        QTRY_COMPARE(runs, 2);

        // The caller owns the child. Declared after the manager, it is destroyed before the main
        // context it has as parent.
        std::unique_ptr<GMManagedObjectContext> background = manager->createBackgroundManagedObjectContext();
        QCOMPARE(background->concurrencyType(), GMManagedObjectContext::PrivateQueueConcurrencyType);
        QCOMPARE(background->parentContext(), main);
        QVERIFY(!background->undoManager());
    }

    void performWithParentKeepsOnlyAcceptedChangesAndNeverAsUndo()
    {
        auto manager = newManager();
        GMManagedObjectContext *main = manager->managedObjectContext();
        GMUndoManager *undo = main->undoManager();
        // Lets the event loop close a group that may still be open, so canUndo() below speaks of
        // the merged changes alone.
        QTRY_COMPARE(undo->groupingLevel(), 0);

        bool ran = false;
        GMManagedObjectContext *child = nullptr;
        manager->performBlockInBackground([&](GMManagedObjectContext *context) {
            ran = true;
            // Kept for comparing addresses after the block; the child may be gone by then and must
            // not be used.
            child = context;
            insert(context, "Word", {{"sourceWord", QStringLiteral("rejected")}});
            // The return value decides: false drops the child's changes, true passes them up to
            // the main context.
            return false;
        });
        QVERIFY(ran);
        QVERIFY(child && child != main);
        QVERIFY(!main->hasChanges());
        QCOMPARE(wordCount(main), 0);

        manager->performBlockInBackground([&](GMManagedObjectContext *context) {
            insert(context, "Word", {{"sourceWord", QStringLiteral("λόγος")}});
            return true;
        });
        // Accepted changes reach the main context but not the store; the forced flush at the end
        // writes them.
        QVERIFY(main->hasChanges());
        QCOMPARE(wordCount(main), 1);
        // The merge must not be undoable, yet registration has to be on again afterwards for the
        // user's own edits. The undo() below therefore finds nothing and the word stays.
        QVERIFY(!undo->canUndo());
        QVERIFY(undo->isUndoRegistrationEnabled());
        undo->undo();
        QCOMPARE(wordCount(main), 1);

        // Missing parent or block: nothing runs.
        ran = false;
        manager->performBlockWithParentContext(nullptr, [&](GMManagedObjectContext *) { return ran = true; });
        manager->performBlockWithParentContext(main, {});
        QVERIFY(!ran);

        manager->forceFlushUnsavedChanges();
        QVERIFY(!main->hasChanges());
    }

    void coalescedFlushSavesOnceAfterTheLastRequest()
    {
        auto manager = newManager();
        GMManagedObjectContext *main = manager->managedObjectContext();

        // Nothing changed: nothing scheduled.
        manager->flushUnsavedChanges();
        // Longer than the flush delay, which the checks below put at 280 ms or more, so a wrongly
        // scheduled save would show up.
        QTest::qWait(450);
        QCOMPARE(manager->saveRequests, 0);

        insert(main, "Word", {{"sourceWord", QStringLiteral("一")}});
        QElapsedTimer clock;
        clock.start();
        manager->flushUnsavedChanges();
        // The second request comes while the first is still waiting. If the first delay ran on, a
        // save at 280 ms would follow the second request by about 80 ms and fail the check below.
        QTest::qWait(200);
        insert(main, "Word", {{"sourceWord", QStringLiteral("二")}});
        const qint64 second = clock.elapsed();
        // save() stamps its time on the manager's own clock, which started earlier than the local
        // one, so the two readings must not be mixed.
        const qint64 secondOnManagerClock = manager->sinceStart.elapsed();
        manager->flushUnsavedChanges();
        QTRY_VERIFY(!main->hasChanges());
        QCOMPARE(manager->saveRequests, 1);
        // Timers may fire a little early; the first request's delay was restarted.
        QVERIFY2(manager->lastSaveRequestAt - secondOnManagerClock >= 280,
                 qPrintable(QString::number(manager->lastSaveRequestAt - secondOnManagerClock)));
        QVERIFY(clock.elapsed() - second >= 280);
        // Waits on for a second save that a leftover timer would cause; the count has to stay at
        // 1.
        QTest::qWait(400);
        QCOMPARE(manager->saveRequests, 1);

        // A separate stack on the same file shows that the single save wrote both words.
        SQLiteStack stack(main->managedObjectModel(), manager->applicationDatabaseFileURL().toLocalFile());
        QCOMPARE(wordCount(stack.context.get()), 2);
    }

    void resetDatabaseRemovesTheStoreAndItsJournal_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Both rows expect the same reset, so being set is what counts and not what the variable
        // holds.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("set") << QByteArray("1");
    }
    void resetDatabaseRemovesTheStoreAndItsJournal()
    {
        QFETCH(QByteArray, value);
        const QString folder = m_dir.filePath(QStringLiteral("reset%1").arg(++m_folders));
        QString storePath;
        {
            TestDatabaseManager first;
            first.applicationFolder = folder;
            insert(first.managedObjectContext(), "Word");
            first.forceFlushUnsavedChanges();
            storePath = first.applicationDatabaseFileURL().toLocalFile();
            // The journal as a crash leaves it: the saved word is still only in it.
            for (const char *suffix : {"-wal", "-shm"}) {
                // Copied while the store is open, because SQLite folds the journal into the
                // database and removes these files when the last connection closes.
                const QString path = storePath + QLatin1String(suffix);
                // QFile::copy() does not overwrite, so an older copy has to go first.
                QFile::remove(path + QStringLiteral(".kept"));
                QVERIFY(QFile::copy(path, path + QStringLiteral(".kept")));
            }
        }
        for (const char *suffix : {"-wal", "-shm"}) {
            const QString path = storePath + QLatin1String(suffix);
            // QFile::rename() does not overwrite either. The journal goes back after the first
            // manager has closed the store and before the second opens it.
            QFile::remove(path);
            QVERIFY(QFile::rename(path + QStringLiteral(".kept"), path));
        }
        qputenv("GM_RESET_DATABASE", value);
        TestDatabaseManager second;
        second.applicationFolder = folder;
        GMManagedObjectContext *context = second.managedObjectContext();
        // Unset as soon as the store is open, so that managers created later do not reset theirs.
        qunsetenv("GM_RESET_DATABASE");
        // A store or journal left in place could bring the saved word back and make this 1.
        QCOMPARE(wordCount(context), 0);
        insert(context, "Word");
        second.forceFlushUnsavedChanges();
        QVERIFY(!context->hasChanges());
        // Shows that the new store lies at the old path and takes data after the reset.
        SQLiteStack check(context->managedObjectModel(), storePath);
        QCOMPARE(wordCount(check.context.get()), 1);
    }

    void neutralSynchronisation()
    {
        LogCapture log;
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // A setting left by an earlier run would make sync count as enabled and change the second
        // answer below.
        defaults.removeObjectForKey(kGMSyncToICloudEnabled);
        auto manager = newManager();
        QList<GMError> errors;
        auto collect = [&](const GMError &error) { errors << error; };

        // Sync is neither available nor enabled here, and the answer is the one for not available,
        // so that is tested first. Once it is available, the next call reports that sync is
        // disabled.
        manager->eventuallyRegisterSyncManager(collect);
        QCOMPARE(manager->syncState(), 1);
        manager->setSyncAvailable(true);
        manager->eventuallyRegisterSyncManager(collect);
        QCOMPARE(manager->syncState(), 3);
        manager->setSyncEnabled(true, collect);
        QVERIFY(manager->isSyncEnabled());
        QVERIFY(defaults.boolForKey(QStringLiteral("kGMSyncEnabled")));
        manager->eventuallyRegisterSyncManager(collect);
        manager->synchronizeWithCompletion(collect);
        manager->resetSyncData(collect);
        // An empty completion is allowed and adds nothing. The six entries are two refusals, then
        // setSyncEnabled(), the accepted registration, synchronizeWithCompletion() and
        // resetSyncData().
        manager->eventuallyRegisterSyncManager({});
        QCOMPARE(errors.size(), 6);
        QCOMPARE(errors[0].domain(), QStringLiteral("GMDatabaseAndSyncManagerErrorDomain"));
        QCOMPARE(errors[0].code(), -1);
        QCOMPARE(errors[0].localizedDescription(), QStringLiteral("iCloud seems disabled"));
        QCOMPARE(errors[1].code(), -2);
        QCOMPARE(errors[1].localizedDescription(), QStringLiteral("Syncing is disabled"));
        for (int i = 2; i < 6; ++i)
            QVERIFY(!errors[i].isValid());
        // Only the first two lines are compared; the calls that succeed may log more.
        QCOMPARE(log.lines().mid(0, 2),
                 QStringList({QStringLiteral("[info] not registering sync manager as iCloud seems disabled"),
                              QStringLiteral("[info] not registering sync manager as sync is disabled")}));

        // No cloud folder on this platform, even with the switch on.
        QVERIFY(manager->externalResourceURL().isEmpty());
        QCOMPARE(manager->logLevel(), quint64(0));
        QVERIFY(!manager->lastSyncDate().isValid());
        QVERIFY(manager->lastLogErrors().isEmpty());
        QVERIFY(!manager->hasLocalDatabase());
        bool answered = false;
        // The answer is checked on the next statement, so the completion has to run before the
        // call returns.
        manager->checkRemoteDatabase(
            [&](bool exists, const GMError &error) { answered = !exists && !error.isValid(); });
        QVERIFY(answered);
        // Takes back the availability that the test set by hand; the result may arrive later,
        // hence the waiting check.
        manager->updateSyncAvailable();
        QTRY_VERIFY(!manager->isSyncAvailable());
        manager->setSyncEnabled(false);
        QVERIFY(!manager->isSyncEnabled());
    }

    void sharedInstanceKeepsTheFirstClass()
    {
        // Stored before the shared instance is created, since the level is handed over at
        // creation. No other test in this class asks for the shared instance, which lives on for
        // the whole process.
        GMUserDefaults::standardUserDefaults().setInteger(3,
                                                          QStringLiteral("GMDatabaseAndSyncManagerLogLevel"));
        GMDatabaseAndSyncManager *first = GMDatabaseAndSyncManager::sharedInstanceOf<SubclassManager>();
        auto *sub = dynamic_cast<SubclassManager *>(first);
        QVERIFY(sub);
        QCOMPARE(sub->receivedLogLevel, quint64(3));
        // Comes too late: the instance exists, so this choice of class and the one in the call
        // below change nothing.
        GMDatabaseAndSyncManager::setManagerClass<OtherManager>();
        QCOMPARE(GMDatabaseAndSyncManager::sharedInstance(), first);
        QCOMPARE(GMDatabaseAndSyncManager::sharedInstanceOf<OtherManager>(), first);
        GMUserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("GMDatabaseAndSyncManagerLogLevel"));
    }

    void unopenableStoreStopsTheProcess_data()
    {
        QTest::addColumn<QByteArray>("storeBytes");
        QTest::addColumn<int>("storeVersion");
        QTest::addColumn<QStringList>("expected");
        // Bytes that are no SQLite database. With no readable store there are no model versions to
        // name, so both appear as (null).
        QTest::newRow("damaged") << QByteArray(8192, '\x5a') << 0
                                 << QStringList{QStringLiteral("Unresolved error "),
                                                QStringLiteral("  - source: (null) - target: (null)")};
        // A valid store of version 3, with no way to bring it to version 1. The empty bytes are
        // not used, because a version above 0 builds the store from a model.
        QTest::newRow("no mapping")
            << QByteArray() << 3
            << QStringList{QStringLiteral("Unresolved error Can't find mapping model"),
                           QStringLiteral("  - source: (Glossmere 3) - target: (Glossmere 1)")};
    }
    void unopenableStoreStopsTheProcess()
    {
        QFETCH(QByteArray, storeBytes);
        QFETCH(int, storeVersion);
        QFETCH(QStringList, expected);
        const QString folder = m_dir.filePath(QStringLiteral("stop%1").arg(++m_folders));
        const QString storePath = folder + QStringLiteral("/Database/Glossmere.sqlite");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Database")));
        if (storeVersion > 0) {
            auto model = StoreTestModel::make(storeVersion);
            // Lives in this block only, so the store is closed before the child process opens it.
            SQLiteStack stack(model.get(), storePath);
            insert(stack.context.get(), "Word", {{"number", QStringLiteral("7")}});
            QVERIFY(stack.context->save());
        } else {
            // Closed by its destructor at the end of the block, which writes out buffered bytes
            // before the child starts.
            QFile file(storePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(storeBytes);
        }
        // Opening the store ends the process, so it happens in a second run of this program. The
        // function name given as argument makes QtTest run that one test, and the folder travels
        // in the environment.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GM_TEST_CHILD_APPLICATION_FOLDER"), folder);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childOpensTheStore")});
        QVERIFY(child.waitForFinished(60000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        // The process has to exit by itself with a failure code; a crash would be reported as
        // CrashExit.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() != 0, qPrintable(errors));
        const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // QFAIL in the child would also give a non-zero exit code, so the two exact log lines are
        // what proves the intended stop.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(expected[0]), qPrintable(lines[0]));
        QCOMPARE(lines[1], expected[1]);
        // The damaged file is left for the user to recover.
        QVERIFY(QFileInfo::exists(storePath));
    }

    // Run in a child process by unopenableStoreStopsTheProcess.
    void childOpensTheStore()
    {
        const QString folder = qEnvironmentVariable("GM_TEST_CHILD_APPLICATION_FOLDER");
        // In a normal run the variable is not set and the test is skipped; opening a bad store
        // here would end the whole run.
        if (folder.isEmpty())
            QSKIP("runs only as a child process");
        // Sends log lines to stderr, the stream that the parent reads and splits into lines.
        GMLog::setSink([](int, const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
        TestDatabaseManager manager;
        manager.applicationFolder = folder;
        // Expected not to return; reaching the next line means the store was opened after all.
        manager.managedObjectContext();
        QFAIL("the store opened");
    }
};

GM_TEST_MAIN(TestGMDatabaseAndSyncManager)
#include "TestGMDatabaseAndSyncManager.moc"
