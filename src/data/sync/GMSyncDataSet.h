#pragma once

#include "sync/GMSyncDataSetInterface.h"

#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class GMCloudFileSystem;
class KZManagedObject;
class GMManagedObjectModel;
class GMPersistentStoreCoordinator;
class GMSyncState;
class QFileSystemWatcher;
class QThread;
class QTimer;

// The engine's data set. Every save of the store is written down per object and property in
// a local change log beside the store (what changed, with a clock); merging sends the log
// out as a compressed change file of this device, brings the other devices' change files in
// and applies them through a context of its own: per property the latest clock wins, ties
// going to the larger device name, and a deletion wins over every change of the object.
// Bytes travel as data files named by their SHA-256.
class GMSyncDataSet : public GMSyncDataSetInterface
{
    Q_OBJECT

public:
    GMSyncDataSet(const QString &identifier, const QUrl &storeURL,
                  std::shared_ptr<GMCloudFileSystem> fileSystem, GMPersistentStoreCoordinator *coordinator,
                  QObject *parent = nullptr);
    ~GMSyncDataSet() override;

    QString identifier() const { return m_identifier; }
    // This device's name in the data set, kept with the local change log.
    QString deviceIdentifier() const;
    // The folder beside the store that holds the local change log.
    QString localFolder() const { return m_localFolder; }

    bool isMerging() const override { return m_activity.load() == int(GMSyncActivity::Merging); }
    bool isAttaching() const override { return m_activity.load() == int(GMSyncActivity::Attaching); }
    bool isAttached() const override { return m_attached.load(); }

    void attach(const Completion &completion) override;
    void detach(const Completion &completion) override;
    void merge(const Completion &completion) override;
    void mergeWithOption(int option, const Completion &completion) override;
    void cancelMerge(const Completion &completion) override;
    void dismantle() override;

    // How many change files of this device may pile up before they are folded into one
    // baseline and removed.
    int baselineThreshold() const { return m_baselineThreshold; }
    void setBaselineThreshold(int files) { m_baselineThreshold = std::max(1, files); }

    // While attached, the data set looks for other devices' new files (watching a folder on
    // this computer, else asking the file system now and then) and posts
    // GMSyncCloudFileSystemDidDownloadFilesNotification when there are some to merge.
    // Milliseconds between looks; 0 takes the file system's own pace.
    void setRemoteCheckInterval(int milliseconds) { m_remoteCheckInterval = milliseconds; }
    // Looks at once (on a thread of its own); nothing while an activity runs.
    void checkForRemoteChanges();

private:
    struct Work;
    struct PendingSave;
    struct SaveQueue;
    using Job = std::function<GMError(Work &work)>;

    void run(GMSyncActivity activity, Job job, const Completion &completion);
    void finishJob(GMSyncActivity activity, const GMError &error, const Completion &completion);
    // Waits for the last activity's thread to end and lets it go.
    void joinWorker();
    void storeDidSave(const GMNotification &notification);
    bool isMonitored(const QObject *sender) const;
    void watchRemote();
    void stopWatchingRemote();
    // Writes down the queued saves; takes the log's lock first.
    void drainPending(GMSyncState *state);
    void runRecorder();
    // The identifier of the store the data set records, to know it again.
    QString storeIdentifier() const;
    GMError attachWork(Work &work);
    GMError mergeWork(Work &work);
    GMError detachWork(Work &work);
    GMError importStore(Work &work);
    GMError deposit(Work &work);
    GMError depositBaseline(Work &work);
    GMError retrieveAndIntegrate(Work &work);

    QString m_identifier;
    QUrl m_storeURL;
    QString m_localFolder;
    std::shared_ptr<GMCloudFileSystem> m_fileSystem;
    GMPersistentStoreCoordinator *m_coordinator = nullptr;
    std::shared_ptr<GMSyncState> m_state;
    QThread *m_worker = nullptr;
    // Saves of the library wait here to be written down by the recorder thread.
    std::unique_ptr<SaveQueue> m_queue;
    QThread *m_recorder = nullptr;
    // What the other devices' folders held when the last merge began.
    std::mutex m_fingerprintMutex;
    QByteArray m_remoteFingerprint;
    QThread *m_checker = nullptr;
    QTimer *m_remoteTimer = nullptr;
    QTimer *m_watchDelay = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    int m_remoteCheckInterval = 0;
    std::atomic<int> m_activity = 0;
    std::atomic<bool> m_attached = false;
    std::atomic<bool> m_recording = false;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_dismantled = false;
    // Saves in this process since the last full look at the store.
    bool m_scannedSinceOpen = false;
    std::atomic<int> m_baselineThreshold = 64;
    QList<Completion> m_cancelCompletions;
    quint64 m_saveObserver = 0;
    // The thread whose save is the engine's own merge: recorded only for what it adds.
    std::atomic<const void *> m_mergeContext = nullptr;
    // During that save, whether an object holds just what the change log has for it already
    // (set from the changes merged), so that it is not encoded and compared a second time.
    std::function<bool(KZManagedObject *object)> m_mergeSettled;
};
