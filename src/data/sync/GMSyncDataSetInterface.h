#pragma once

#include "foundation/log/GMError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class GMManagedObjectContext;
class GMSyncDataSetInterface;
class KZManagedObject;
struct GMNotification;

// Notifications of the engine, posted with the data set as object on the main thread.
inline const QString GMSyncDataSetDidSaveMonitoredContextNotification =
    QStringLiteral("GMSyncDataSetDidSaveMonitoredContextNotification");
inline const QString GMSyncCloudFileSystemDidDownloadFilesNotification =
    QStringLiteral("GMSyncCloudFileSystemDidDownloadFilesNotification");
inline const QString GMSyncDataSetDidBeginActivityNotification =
    QStringLiteral("GMSyncDataSetDidBeginActivityNotification");
inline const QString GMSyncDataSetWillEndActivityNotification =
    QStringLiteral("GMSyncDataSetWillEndActivityNotification");
inline const QString GMSyncDataSetDidMakeProgressNotification =
    QStringLiteral("GMSyncDataSetDidMakeProgressNotification");
inline const QString GMSyncPeerFileSystemDidImportFilesNotification =
    QStringLiteral("GMSyncPeerFileSystemDidImportFilesNotification");
// userInfo keys of the activity notifications: integers.
inline const QString GMSyncActivityKey = QStringLiteral("activity");
inline const QString GMSyncPhaseKey = QStringLiteral("phase");

// Activities of a data set.
enum class GMSyncActivity : quint64 { None = 0, Attaching = 100, Detaching = 200, Merging = 300 };

// What a data set asks of its owner.
class GMSyncDataSetDelegate
{
public:
    virtual ~GMSyncDataSetDelegate() = default;
    // The engine saved merged changes into the store; the notification is that save's.
    virtual void dataSetDidSaveMergedChanges(GMSyncDataSetInterface *dataSet,
                                             const GMNotification &saveNotification) = 0;
    virtual QStringList globalIdentifiersForManagedObjects(GMSyncDataSetInterface *dataSet,
                                                           const QList<KZManagedObject *> &objects) = 0;
    virtual bool shouldSaveMergedChanges(GMSyncDataSetInterface *dataSet, GMManagedObjectContext *context,
                                         GMManagedObjectContext *repairContext) = 0;
    virtual void dataSetDidDetachWithError(GMSyncDataSetInterface *dataSet, const GMError &error) = 0;
};

// A store attached to a shared data set in a cloud file system: its changes go out as
// change files, the other devices' come back in by merging. Every completion runs once, on
// the main thread, with an error or an invalid GMError.
class GMSyncDataSetInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 currentActivity READ currentActivity NOTIFY currentActivityChanged)
    Q_PROPERTY(float activityProgress READ activityProgress NOTIFY activityProgressChanged)

public:
    using Completion = std::function<void(const GMError &error)>;

    explicit GMSyncDataSetInterface(QObject *parent = nullptr) : QObject(parent) {}

    GMSyncDataSetDelegate *delegate() const { return m_delegate; }
    void setDelegate(GMSyncDataSetDelegate *delegate) { m_delegate = delegate; }

    quint64 currentActivity() const { return m_currentActivity; }
    float activityProgress() const { return m_activityProgress; }

    virtual bool isMerging() const = 0;
    virtual bool isAttaching() const = 0;
    virtual bool isAttached() const = 0;

    virtual void attach(const Completion &completion) = 0;
    virtual void detach(const Completion &completion) = 0;
    virtual void merge(const Completion &completion) = 0;
    virtual void mergeWithOption(int option, const Completion &completion) = 0;
    virtual void cancelMerge(const Completion &completion) = 0;
    // There is no cancelling an attaching that runs: completes at once, cancels nothing.
    void cancelLeech(const Completion &completion) { completion(GMError()); }
    // Lets go of files, threads and observations; the object is dropped after this.
    virtual void dismantle() = 0;

signals:
    void currentActivityChanged(quint64 activity);
    void activityProgressChanged(float progress);

protected:
    void setCurrentActivity(quint64 activity)
    {
        if (activity == m_currentActivity)
            return;
        m_currentActivity = activity;
        emit currentActivityChanged(activity);
    }
    void setActivityProgress(float progress)
    {
        m_activityProgress = progress;
        emit activityProgressChanged(progress);
    }

private:
    GMSyncDataSetDelegate *m_delegate = nullptr;
    quint64 m_currentActivity = 0;
    float m_activityProgress = 0.0f;
};
