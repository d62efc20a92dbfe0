#pragma once

#include "sync/GMSyncDataSetInterface.h"

#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

class GMCloudFileSystem;
class GMManagedObjectModel;
class GMPersistentStoreCoordinator;
class GMSyncState;
class QThread;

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

private:
    struct Work;
    using Job = std::function<GMError(Work &work)>;

    void run(GMSyncActivity activity, Job job, const Completion &completion);
    void finishJob(GMSyncActivity activity, const GMError &error, const Completion &completion);
    // Waits for the last activity's thread to end and lets it go.
    void joinWorker();
    void storeDidSave(const GMNotification &notification);
    bool isMonitored(const QObject *sender) const;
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
    std::unique_ptr<GMSyncState> m_state;
    QThread *m_worker = nullptr;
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
};
