/*
 * Runs a live file search by walking the scope folders, rebuilding the whole result list on each
 * pass. Starting sets up the folder watches and posts the first pass to the event loop; a reported
 * change schedules a later pass that renews the watches and gathers again. Both delayed steps
 * check m_running, so a stopped query reports nothing.
 */
#include "foundation/files/KZNSMetadataQueryManager.h"

#include "foundation/log/GMLog.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTimer>

const QString KZNSMetadataQueryManager::DidFinishGatheringNotification =
    QStringLiteral("NSMetadataQueryDidFinishGatheringNotification");
const QString KZNSMetadataQueryManager::DidUpdateNotification =
    QStringLiteral("NSMetadataQueryDidUpdateNotification");

KZNSMetadataQueryManager::KZNSMetadataQueryManager(Predicate predicate, UpdateHandler handler,
                                                   QObject *parent)
    : QObject(parent), m_predicate(std::move(predicate)), m_handler(std::move(handler)),
      m_scopes({QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)})
{}

KZNSMetadataQueryManager::~KZNSMetadataQueryManager()
{
    stopQuery();
}

bool KZNSMetadataQueryManager::startQuery()
{
    if (m_running)
        return true;
    m_running = true;
    // Watching begins before the first pass, so a change between the two is still noticed.
    watchScopes();
    // The zero delay lets startQuery return before the handler runs, and the context object drops
    // the call if the query is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_running)
            gather(DidFinishGatheringNotification);
    });
    return true;
}

void KZNSMetadataQueryManager::stopQuery()
{
    // m_results is kept, so the last results stay readable after a stop.
    m_running = false;
    m_batch.cancel();
    m_watcher.reset();
}

void KZNSMetadataQueryManager::watchScopes()
{
    // QFileSystemWatcher does not look into subfolders, so they are added one by one, and a new
    // folder is picked up by this rebuild. Replacing the watcher also drops its old connections,
    // so a change is not reported twice.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    for (const QString &scope : m_scopes) {
        if (!QFileInfo(scope).isDir())
            continue;
        m_watcher->addPath(scope);
        QDirIterator folders(scope, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (folders.hasNext())
            m_watcher->addPath(folders.next());
    }
    const auto changed = [this] {
        m_batch.schedule(m_batchingMilliseconds, [this] {
            if (!m_running)
                return;
            watchScopes();
            gather(DidUpdateNotification);
        });
    };
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, changed);
}

void KZNSMetadataQueryManager::gather(const QString &notification)
{
    QList<QFileInfo> results;
    for (const QString &scope : m_scopes) {
        QDirIterator entries(scope, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            const QFileInfo file = entries.fileInfo();
            // Without a predicate all entries match, folders and hidden ones included.
            if (!m_predicate || m_predicate(file))
                results.append(file);
        }
    }
    m_results = results;
    GMLog::plain(QStringLiteral(">> note: %1").arg(notification));
    if (!m_handler)
        return;
    m_handler(notification == DidFinishGatheringNotification ? FinishedGathering : DidUpdate, m_results);
}
