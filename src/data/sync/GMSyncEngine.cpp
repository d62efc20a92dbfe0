/*
 * Holds the engine's process-wide log filter and callback, looks up its texts, and creates or
 * removes data sets. A message has to pass the level check before it goes to the installed
 * callback. Both settings are shared by whatever threads log, so the level is atomic and the
 * callback sits behind a mutex. Removal runs on a thread of its own and reports through the main
 * thread, while a data set is created directly on the caller's thread.
 */
#include "sync/GMSyncEngine.h"

#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "resources/GMBundle.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncErrors.h"

#include <QThread>
#include <QTranslator>
#include <atomic>
#include <mutex>

namespace {

std::atomic<quint64> g_logLevel = 0;
std::mutex g_callbackMutex;
GMSyncEngine::LogCallback g_callback;

} // namespace

quint64 GMSyncEngine::logLevel()
{
    return g_logLevel.load();
}

void GMSyncEngine::setLogLevel(quint64 level)
{
    g_logLevel.store(level);
}

void GMSyncEngine::setLogCallback(LogCallback callback)
{
    std::lock_guard lock(g_callbackMutex);
    g_callback = std::move(callback);
}

void GMSyncEngine::log(quint64 level, const QString &message)
{
    // With the level at 2, messages of level 1 and 2 pass and 3 is dropped.
    if (level == 0 || level > g_logLevel.load())
        return;
    // Copied under the lock but called after its release: a callback that logs or installs another
    // one would otherwise deadlock on this non-recursive mutex.
    LogCallback callback;
    {
        std::lock_guard lock(g_callbackMutex);
        callback = g_callback;
    }
    if (callback)
        callback(message);
}

QString GMSyncEngine::message(const QString &key)
{
    static const QString table = QStringLiteral("SyncEngineMessages");
    // Loaded once, at the first call. A table that fails to load leaves this null, and a lookup
    // without an installed translation then yields the key.
    static const std::unique_ptr<QTranslator> english = [] {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(table, GMBundle::gmBundle().bundlePath()))
            translator.reset();
        return translator;
    }();
    const QString installed = GMBundle::gmBundle().localizedStringForKey(key, QString(), table);
    if (installed != key || !english)
        return installed;
    const QString own = english->translate("SyncEngineMessages", key.toUtf8().constData());
    return own.isEmpty() ? key : own;
}

void GMSyncEngine::removeDataSet(const QString &identifier,
                                 const std::shared_ptr<GMCloudFileSystem> &fileSystem,
                                 const GMSyncDataSetInterface::Completion &completion)
{
    // The captures are copies, so the file system stays alive until the removal has ended, even if
    // the caller lets go of it.
    QThread *thread = QThread::create([identifier, fileSystem, completion] {
        GMError error;
        if (fileSystem)
            fileSystem->removeItem(identifier, &error);
        else
            error = GMSyncError(GMSyncErrorCode::FileAccessFailed,
                                QStringLiteral("No cloud file system is set up for this back end"));
        GMPerformOnMainThread([completion, error] {
            if (completion)
                completion(error);
        });
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

std::unique_ptr<GMSyncDataSetInterface>
GMSyncEngine::makeDataSet(const QString &identifier, const QUrl &storeURL, const QUrl &modelURL,
                          const std::shared_ptr<GMCloudFileSystem> &fileSystem,
                          GMPersistentStoreCoordinator *coordinator)
{
    Q_UNUSED(modelURL)
    return std::make_unique<GMSyncDataSet>(identifier, storeURL, fileSystem, coordinator);
}

void GMSyncEngineLogCallbackFunction(const QString &message)
{
    GMLog::write(GMLogFlagError | GMLogFlagWarning | GMLogFlagInfo | GMLogFlagDebug | GMLogFlagVerbose,
                 __FILE__, __func__, __LINE__, message);
}
