#pragma once

#include "database/GMDatabaseAndSyncManager.h"
#include "sync/GMSyncDataSetInterface.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class GMCloudFileSystem;
class GMDropboxAuthorization;
class GMDatabaseMultipeerManager;
class GMSyncScheduler;

// Back ends, the stored values of "SyncBackendType".
enum class GMSyncBackendType : int {
    None = 0,
    Folder = 1, // the design's cloud folder: a synced folder the user picks
    Dropbox = 2,
    DatabaseService = 3,
    WebDAV = 4,
    NearbyPeers = 5,
};

inline const QString kGMSyncBackendTypeKey = QStringLiteral("SyncBackendType");
inline const QString kGMDatabaseAndSyncManagerLastUpdateDateKey =
    QStringLiteral("GMDatabaseAndSyncManagerLastUpdateDate");
inline const QString kGMSyncDataSetIdentifier = QStringLiteral("SyncedData");
inline const QString kGMSyncGlobalTimestampKey = QStringLiteral("gmTimestamp");
// Where the folder back end keeps its data, and the WebDAV server's address (without
// credentials; those are kept apart, see GMSyncCredentials).
inline const QString kGMSyncFolderPathKey = QStringLiteral("SyncFolderPath");
inline const QString kGMSyncWebDAVURLKey = QStringLiteral("SyncWebDAVURL");

QString GMSyncBackendTypeAsString(int type);

// The synchronising library manager: keeps the chosen back end, attaches the library store
// to the shared data set "SyncedData" through the engine, synchronises on request and five
// seconds after the last save of the library, puts saving off while the engine merges or
// attaches, and turns the engine's activity into a sync state, a progress and texts.
class GMDatabaseAndSyncManagerCloudSync : public GMDatabaseAndSyncManager, public GMSyncDataSetDelegate
{
    Q_OBJECT

public:
    using Completion = GMSyncDataSetInterface::Completion;
    using FileSystemFactory = std::function<std::shared_ptr<GMCloudFileSystem>(int backendType)>;
    using DataSetFactory = std::function<std::unique_ptr<GMSyncDataSetInterface>(
        const QString &identifier, const QUrl &storeURL, const QUrl &modelURL,
        const std::shared_ptr<GMCloudFileSystem> &fileSystem)>;
    using RemoveDataSet =
        std::function<void(const QString &identifier, const std::shared_ptr<GMCloudFileSystem> &fileSystem,
                           const Completion &completion)>;

    // Retrying an error that a retry can fix: 5 s, doubled each time up to 5 minutes, this
    // many times; then the error is reported.
    static constexpr int kRetryFirstDelay = 5000;
    static constexpr int kRetryMaximumDelay = 300000;
    static constexpr int kRetryMaximumTries = 8;

    explicit GMDatabaseAndSyncManagerCloudSync(QObject *parent = nullptr);
    ~GMDatabaseAndSyncManagerCloudSync() override;

    // The engine's parts, replaceable for tests; the real engine when not set.
    void setFileSystemFactory(FileSystemFactory factory) { m_fileSystemFactory = std::move(factory); }
    void setDataSetFactory(DataSetFactory factory) { m_dataSetFactory = std::move(factory); }
    void setRemoveDataSet(RemoveDataSet remove) { m_removeDataSet = std::move(remove); }
    void setScheduler(std::shared_ptr<GMSyncScheduler> scheduler);

    // The synchronisation API.
    void updateSyncAvailable() override;
    bool isSyncAvailable() const override { return true; }
    bool isSyncEnabled() const override;
    using GMDatabaseAndSyncManager::setSyncEnabled;
    void setSyncEnabled(bool enabled, const ErrorHandler &handler) override;
    void registerSyncManager(const ErrorHandler &handler) override;
    void synchronizeWithCompletion(const ErrorHandler &completion) override;
    void synchronizeNow() override;
    void resetSyncData(const ErrorHandler &handler) override;
    quint64 logLevel() const override;
    void setLogLevel(quint64 level) override;
    QDateTime lastSyncDate() const override;
    QList<GMError> lastLogErrors() const override { return m_lastErrors; }
    QVariantMap debugDiagnoseDictionary() const override;

    int syncBackendType() const;
    void setSyncBackendType(int type);
    void enableSyncWithBackendType(int type, const ErrorHandler &handler);
    void deregisterSyncManager(const ErrorHandler &handler);
    void reset();
    std::shared_ptr<GMCloudFileSystem> makeCloudFileSystem();
    void cancelMerge(const Completion &completion);
    void setLastSyncDate(const QDateTime &date);
    void updateICloudAvailable();
    bool isICloudAvailable() const { return m_iCloudAvailable; }
    void retrieveCloudDataWithCompletion(
        const std::function<void(bool tookLong, const GMError &error)> &completion);
    void synchronizeForDidSave();
    void cloudDataDidDownload(const GMNotification &notification);
    void didImportFiles();
    void didBeginActivityNotification(const GMNotification &notification);
    void willEndActivityNotification(const GMNotification &notification);
    void didMakeProgressWithActivity(const GMNotification &notification);
    void didSaveMonitoredManagedObjectContext(const GMNotification &notification);
    static bool canRetryingFixThisError(const GMError &error);
    void appendMergeError(const GMError &error);
    // The readable form of an error, or of each error it gathers, into the recent errors.
    void appendReadableErrors(const GMError &error);

    // Texts of the state.
    static QString descriptionOfActivity(qint64 activity);
    QString descriptionOfCurrentPhase() const;
    QString localizedDescriptionOfCurrentPhase() const;
    static QString localizableErrorMessageForError(const GMError &error);
    static GMError readableErrorFromError(const GMError &error);

    quint64 currentSyncActivity() const { return m_currentSyncActivity; }
    quint64 currentSyncPhase() const { return m_currentSyncPhase; }
    GMCloudFileSystem *cloudFileSystem() const { return m_cloudFileSystem.get(); }
    GMCloudFileSystem *zipFileSystem() const { return m_zipFileSystem.get(); }
    GMSyncDataSetInterface *syncEngine() const { return m_syncEngine.get(); }
    // The nearby-peer connection while the peer back end is registered.
    GMDatabaseMultipeerManager *multipeerManager() const { return m_multipeerManager; }

    // Saving waits while the engine merges or attaches the store.
    void save() override;
    void flushUnsavedChanges() override;

    // The Dropbox link. The program shows the preferences and opens the authorisation page in
    // the browser; a test puts its own browser in its place.
    using DropboxAuthorizationPresenter = std::function<void(const QUrl &authorizationURL)>;
    void setDropboxAuthorizationPresenter(DropboxAuthorizationPresenter presenter)
    {
        m_dropboxPresenter = std::move(presenter);
    }
    // The Dropbox file system's request for a linked account: at once when one is linked, else
    // after the user's authorisation (error 1003 when it fails). A second request replaces the first.
    void requestDropboxLink(const ErrorHandler &completion);
    void authorizeDropbox();
    // The browser's way back into the program; always true.
    bool handleDropboxRedirectURL(const QUrl &url);
    bool isDropboxLinked() const;
    bool hasPendingDropboxLink() const { return bool(m_dropboxLinkSessionCompletion); }
    // Synchronisation through Dropbox goes off; the account is forgotten either way.
    void unlinkDropbox(const ErrorHandler &handler);

    // The data set's questions.
    void dataSetDidSaveMergedChanges(GMSyncDataSetInterface *dataSet,
                                     const GMNotification &saveNotification) override;
    QStringList globalIdentifiersForManagedObjects(GMSyncDataSetInterface *dataSet,
                                                   const QList<KZManagedObject *> &objects) override;
    bool shouldSaveMergedChanges(GMSyncDataSetInterface *dataSet, GMManagedObjectContext *context,
                                 GMManagedObjectContext *repairContext) override;
    void dataSetDidDetachWithError(GMSyncDataSetInterface *dataSet, const GMError &error) override;

signals:
    void syncEnabledChanged();
    void lastSyncDateChanged();
    void descriptionOfCurrentPhaseChanged();
    void dropboxLinkChanged();
    // The browser came back: the program comes to the front, whatever the outcome.
    void dropboxRedirectReceived();
    void multipeerManagerChanged();

private:
    bool engineIsBusy() const;
    void finishSwitchingOff(const ErrorHandler &handler, bool clearPhase);
    void synchronize(const ErrorHandler &completion);
    // Schedules the next try after a retryable error; false when the tries are used up.
    bool scheduleRetry(const std::function<void()> &action);
    void activityChanged(quint64 activity);
    // A request that came while the engine was busy runs once it is free.
    void synchronizeAgainIfRequested();
    GMSyncScheduler *scheduler();
    // Where no Secret Service runs, the status says that the password lasts this session only.
    QString withCredentialsNote(const QString &status) const;
    std::shared_ptr<GMCloudFileSystem> makeMultipeerFileSystem();

    void failDropboxRegistration(const ErrorHandler &handler, const GMError &error);

    QList<GMError> m_lastErrors;
    ErrorHandler m_dropboxLinkSessionCompletion;
    std::unique_ptr<GMDropboxAuthorization> m_dropboxAuthorization;
    DropboxAuthorizationPresenter m_dropboxPresenter;
    std::shared_ptr<GMCloudFileSystem> m_cloudFileSystem;
    std::shared_ptr<GMCloudFileSystem> m_zipFileSystem;
    std::unique_ptr<GMSyncDataSetInterface> m_syncEngine;
    // The data set that reset let go of, until its deferred deletion.
    QPointer<GMSyncDataSetInterface> m_retiredEngine;
    QList<QMetaObject::Connection> m_engineConnections;
    GMDatabaseMultipeerManager *m_multipeerManager = nullptr;
    FileSystemFactory m_fileSystemFactory;
    DataSetFactory m_dataSetFactory;
    RemoveDataSet m_removeDataSet;
    std::shared_ptr<GMSyncScheduler> m_scheduler;
    quint64 m_deferredSave = 0;
    quint64 m_syncForDidSave = 0;
    quint64 m_retry = 0;
    int m_retryTries = 0;
    quint64 m_syncAgain = 0;
    bool m_syncRequested = false;
    bool m_iCloudAvailable = false;
    quint64 m_currentSyncActivity = 0;
    quint64 m_currentSyncPhase = 0;
};
