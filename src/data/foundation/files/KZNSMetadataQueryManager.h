#pragma once

#include "foundation/threads/GMRestartableTimer.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// A live file query with a handler: the files under the search scopes that match the
// predicate, reported once gathered (kind 1) and again after changes settle (kind 2).
// Linux has no metadata search service, so the query walks the folders itself and watches
// them; the scope defaults to the application's data folder, where synced data lives here.
class KZNSMetadataQueryManager : public QObject
{
    Q_OBJECT

public:
    enum UpdateKind { FinishedGathering = 1, DidUpdate = 2 };
    using Predicate = std::function<bool(const QFileInfo &file)>;
    using UpdateHandler = std::function<void(int kind, const QList<QFileInfo> &results)>;

    static const QString DidFinishGatheringNotification; // "NSMetadataQueryDidFinishGatheringNotification"
    static const QString DidUpdateNotification;          // "NSMetadataQueryDidUpdateNotification"

    KZNSMetadataQueryManager(Predicate predicate, UpdateHandler handler, QObject *parent = nullptr);
    ~KZNSMetadataQueryManager() override;

    QStringList searchScopes() const { return m_scopes; }
    void setSearchScopes(const QStringList &scopes) { m_scopes = scopes; }
    int notificationBatchingInterval() const { return m_batchingMilliseconds; }

    // True at once when running; otherwise starts, and the first results follow on the event loop.
    bool startQuery();
    void stopQuery();
    bool isRunning() const { return m_running; }
    QList<QFileInfo> results() const { return m_results; }

    UpdateHandler updateHandler() const { return m_handler; }
    void setUpdateHandler(UpdateHandler handler) { m_handler = std::move(handler); }

private:
    void gather(const QString &notification);
    void watchScopes();

    Predicate m_predicate;
    UpdateHandler m_handler;
    QStringList m_scopes;
    int m_batchingMilliseconds = 1000;
    bool m_running = false;
    QList<QFileInfo> m_results;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    GMRestartableTimer m_batch;
};
