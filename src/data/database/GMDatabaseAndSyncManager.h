#pragma once

#include "database/GMDatabaseAndSyncManagerDelegate.h"
#include "foundation/log/GMError.h"
#include "store/GMUndoManager.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class GMFileCoordinator;
class GMLibraryReaderPool;
class GMManagedObjectContext;
class GMManagedObjectModel;
class GMOperationQueue;
class GMPersistentStoreCoordinator;
class GMRestartableTimer;
struct GMNotification;

inline const QString kExternalDataDirectoryName = QStringLiteral("_gm_externalData");
inline const QString kGMDatabaseFileName = QStringLiteral("Glossmere.sqlite");
inline const QString kGMSyncToICloudEnabled = QStringLiteral("kGMSyncEnabled");
inline const QString kGMAppSyncClientUUID = QStringLiteral("iOSGlossmereAppSyncClientUUID");
inline const QString kGMDatabaseDocumentIdentifier = QStringLiteral("Glossmere");
inline const QString kGMGlobalAppIdentifier = QStringLiteral("Glossmere3Sync");
inline const QString kGMDatabaseAndSyncManagerLogLevelKey =
    QStringLiteral("GMDatabaseAndSyncManagerLogLevel");
inline const QString GMDatabaseAndSyncManagerErrorDomain =
    QStringLiteral("GMDatabaseAndSyncManagerErrorDomain");
inline const QString GMMigratePersistentStoresAutomaticallyOption =
    QStringLiteral("NSMigratePersistentStoresAutomaticallyOption");
inline const QString GMInferMappingModelAutomaticallyOption =
    QStringLiteral("NSInferMappingModelAutomaticallyOption");

inline const QString kGMDatabaseSyncDidBeginSyncing = QStringLiteral("kGMDatabaseSyncDidBeginSyncing");
inline const QString kGMDatabaseSyncDidFinishSyncing = QStringLiteral("kGMDatabaseSyncDidFinishSyncing");
inline const QString kGMDatabaseSyncDidFailToRegister = QStringLiteral("kGMDatabaseSyncDidFailToRegister");
inline const QString kGMDatabaseAndSyncManagerDidStartSynchronizing =
    QStringLiteral("kGMDatabaseAndSyncManagerDidStartSynchronizing");
inline const QString kGMDatabaseAndSyncManagerDidStopSynchronizing =
    QStringLiteral("kGMDatabaseAndSyncManagerDidStopSynchronizing");

// The one owner of the user's library database: where it lives, the stack over it (built
// on first use), background contexts, saving (at once, with completion, coalesced) and the
// queues for imports and exports. One instance per process; its class is fixed by the
// first sharedInstance. The synchronisation calls answer neutrally here; a synchronising
// subclass overrides them.
class GMDatabaseAndSyncManager : public QObject, public GMUndoManagerDelegate
{
    Q_OBJECT
    Q_PROPERTY(int syncState READ syncState WRITE setSyncState NOTIFY syncStateChanged)
    Q_PROPERTY(float syncProgress READ syncProgress WRITE setSyncProgress NOTIFY syncProgressChanged)
    Q_PROPERTY(
        quint64 bytesToDownload READ bytesToDownload WRITE setBytesToDownload NOTIFY bytesToDownloadChanged)
    Q_PROPERTY(bool syncAvailable READ isSyncAvailable WRITE setSyncAvailable NOTIFY syncAvailableChanged)

public:
    // An error or nothing (an invalid GMError).
    using ErrorHandler = std::function<void(const GMError &error)>;
    using ContextBlock = std::function<void(GMManagedObjectContext *context)>;
    // Answers whether the block's changes are to be kept.
    using ContextSaveBlock = std::function<bool(GMManagedObjectContext *context)>;
    using ManagerFactory = std::function<std::unique_ptr<GMDatabaseAndSyncManager>()>;
    using ModelProvider = std::function<std::unique_ptr<GMManagedObjectModel>()>;

    explicit GMDatabaseAndSyncManager(QObject *parent = nullptr);
    ~GMDatabaseAndSyncManager() override;

    // The store types that library and import code open by name; once per process.
    static void registerStoreClasses();
    // Takes effect only before the first sharedInstance.
    static void setManagerClass(ManagerFactory factory);
    template <typename T> static void setManagerClass()
    {
        setManagerClass([] { return std::unique_ptr<GMDatabaseAndSyncManager>(std::make_unique<T>()); });
    }
    static GMDatabaseAndSyncManager *sharedInstance();
    // The first request fixes T as the manager class unless one was set before.
    template <typename T> static GMDatabaseAndSyncManager *sharedInstanceOf()
    {
        return sharedInstanceWith(
            [] { return std::unique_ptr<GMDatabaseAndSyncManager>(std::make_unique<T>()); });
    }
    // Where the model comes from (the vocabulary model unless set); asked once per manager,
    // on first use.
    static void setManagedObjectModelProvider(ModelProvider provider);

    GMFileCoordinator *fileCoordinator();

    // Locations.
    virtual QUrl groupURL() const;
    // No group container on this platform; set for the group move.
    void setGroupContainerURL(const QUrl &url) { m_groupContainerURL = url; }
    virtual QUrl applicationDirectoryURL() const;
    QUrl applicationDatabaseDirectoryURL() const;
    QUrl applicationDatabaseFileURL() const;
    QUrl cloudStoreURL() const;
    QUrl localExternalResourceURL() const;
    QUrl iCloudExternalResourceURL() const;
    QUrl externalResourceURL() const;
    static QUrl ubiquitousContainerURL();
    virtual QString applicationDocumentsDirectory() const;
    virtual QString applicationLibraryDirectory() const;
    virtual QString applicationCachesDirectory() const;
    QUrl applicationDocumentsDirectoryURL() const;
    QUrl applicationLibraryDirectoryURL() const;
    QUrl applicationCachesDirectoryURL() const;
    bool hasLocalDatabase() const { return false; }
    void checkRemoteDatabase(const std::function<void(bool exists, const GMError &error)> &handler);

    // Moving the database into the group container.
    void checkAndEventuallyMoveDatabaseToGroup(const ErrorHandler &handler);
    bool moveResourcesFrom(const QUrl &source, const QUrl &destination, GMError *error = nullptr);

    // The stack.
    QUrl managedObjectModelURL() const;
    GMManagedObjectModel *managedObjectModel();
    QVariantMap persistentStoreOptions() const;
    GMPersistentStoreCoordinator *persistentStoreCoordinator();
    GMManagedObjectContext *managedObjectContext();
    GMManagedObjectContext *managedObjectContextInternal() { return managedObjectContext(); }
    bool isManagedObjectContextInitialized() const { return m_context.load() != nullptr; }
    std::unique_ptr<GMManagedObjectContext> createBackgroundManagedObjectContext();
    // Read-only connections onto the library's file for readers on other threads (the
    // companion's reading routes); null when the library is not a SQLite file.
    GMLibraryReaderPool *libraryReaders();

    // The perform family.
    void performBlock(const ContextBlock &block);
    void performBlockAndWait(const ContextBlock &block);
    void performBlockWithParentContext(GMManagedObjectContext *parent, const ContextSaveBlock &block);
    void performBlockInBackground(const ContextSaveBlock &block);

    // Saving.
    virtual void save();
    void save(const ErrorHandler &completion);
    void flushUnsavedChanges(const ErrorHandler &completion);
    // Coalesced: one save 0.3 s after the last of a burst. Main thread.
    virtual void flushUnsavedChanges();
    virtual void doFlushUnsavedChanges();
    void forceFlushUnsavedChanges();
    // Writes each SQLite store's log into its file and closes it: at exit, so that the next
    // open need not replay the log. Done by itself when the application object goes.
    void closeStores();

    // Queues. There is no operation queue on the main thread here: main-thread work hops
    // with GMPerformOnMainThread, and mainQueue is whatever the application sets.
    GMOperationQueue *mainQueue() const { return m_mainQueue; }
    void setMainQueue(GMOperationQueue *queue) { m_mainQueue = queue; }
    GMOperationQueue *backgroundQueue();

    // Synchronisation, neutral here.
    virtual void updateSyncAvailable();
    void applicationDidBecomeActive(const GMNotification &notification);
    virtual bool isSyncAvailable() const { return m_syncAvailable; }
    void setSyncAvailable(bool available);
    virtual bool isSyncEnabled() const;
    void setSyncEnabled(bool enabled) { setSyncEnabled(enabled, {}); }
    virtual void setSyncEnabled(bool enabled, const ErrorHandler &handler);
    void eventuallyRegisterSyncManager(const ErrorHandler &handler);
    virtual void registerSyncManager(const ErrorHandler &handler);
    virtual void synchronizeWithCompletion(const ErrorHandler &completion);
    // The user's "synchronise now": fetches the other computers' changes and sends this one's,
    // also when a synchronisation runs already (then once more after it).
    virtual void synchronizeNow() { synchronizeWithCompletion({}); }
    virtual void resetSyncData(const ErrorHandler &handler);
    virtual quint64 logLevel() const { return 0; }
    virtual void setLogLevel(quint64 level) { Q_UNUSED(level) }
    virtual QDateTime lastSyncDate() const { return {}; }
    virtual QList<GMError> lastLogErrors() const { return m_lastLogErrors; }
    virtual void initiateVacuumOfUnneededRemoteFiles() {}
    // Strings by key, for the companion interface's diagnostics.
    virtual QVariantMap debugDiagnoseDictionary() const;

    int syncState() const { return m_syncState; }
    void setSyncState(int state);
    float syncProgress() const { return m_syncProgress; }
    void setSyncProgress(float progress);
    quint64 bytesToDownload() const { return m_bytesToDownload; }
    void setBytesToDownload(quint64 bytes);
    bool shouldDownloadStoreAfterRegistering() const { return m_downloadStoreAfterRegistering; }
    void setDownloadStoreAfterRegistering(bool value) { m_downloadStoreAfterRegistering = value; }
    bool shouldUploadStoreAfterRegistering() const { return m_uploadStoreAfterRegistering; }
    void setUploadStoreAfterRegistering(bool value) { m_uploadStoreAfterRegistering = value; }
    GMDatabaseAndSyncManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(GMDatabaseAndSyncManagerDelegate *delegate) { m_delegate = delegate; }

    void undoManagerDidUpdateUndos(GMUndoManager *undoManager) override { Q_UNUSED(undoManager) }

signals:
    void syncStateChanged(int state);
    void syncProgressChanged(float progress);
    void bytesToDownloadChanged(quint64 bytes);
    void syncAvailableChanged(bool available);

protected:
    static GMDatabaseAndSyncManager *sharedInstanceWith(const ManagerFactory &candidate);
    void saveMainContext(const ErrorHandler &completion);
    // Drops a pending coalesced flush, for a subclass that puts flushing off.
    void cancelPendingFlush();

    QList<GMError> m_lastLogErrors;

private:
    [[noreturn]] static void stopAfterStoreFailure(const GMError &error);

    QUrl m_groupContainerURL;
    std::mutex m_stackMutex;
    std::once_flag m_contextOnce;
    std::once_flag m_backgroundQueueOnce;
    std::once_flag m_fileCoordinatorOnce;
    std::unique_ptr<GMManagedObjectModel> m_model;
    std::unique_ptr<GMPersistentStoreCoordinator> m_coordinator;
    std::once_flag m_readersOnce;
    std::unique_ptr<GMLibraryReaderPool> m_readers;
    std::unique_ptr<GMManagedObjectContext> m_contextOwner;
    std::atomic<GMManagedObjectContext *> m_context = nullptr;
    std::unique_ptr<GMUndoManager> m_undoManager;
    std::unique_ptr<GMFileCoordinator> m_fileCoordinator;
    std::unique_ptr<GMOperationQueue> m_backgroundQueue;
    std::unique_ptr<GMRestartableTimer> m_flushTimer;
    GMOperationQueue *m_mainQueue = nullptr;
    GMDatabaseAndSyncManagerDelegate *m_delegate = nullptr;
    bool m_syncAvailable = false;
    bool m_downloadStoreAfterRegistering = false;
    bool m_uploadStoreAfterRegistering = false;
    int m_syncState = 0;
    float m_syncProgress = 0.0f;
    quint64 m_bytesToDownload = 0;
};
