/*
 * Answers requests that inspect and change the running program: sync state and logging, user
 * defaults, disk use, database statistics and cleanup, and imports by sharing code.
 * registerDebugHandlersOnManager puts each handler into the route table inside a wrapper that
 * turns away peers from other computers. Most handlers do their work before they answer; an import
 * is only queued, and a sync reset is waited for up to a limit. Work on the database goes through
 * performCoreDataBlock, which hands the handler's block a context.
 */
#include "companion/GMHTTPAccessPolicy.h"
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMDatabaseStatistics.h"
#include "database/GMImportTermshareOperation.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/GMApplicationLog.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <condition_variable>
#include <mutex>

namespace {

GMHTTPResponsePtr okResponse()
{
    return GMHTTPRestResponse::resultWithJSON(QVariantMap{{QStringLiteral("status"), QStringLiteral("OK")}});
}

// The JSON object of a POST body; nothing for any other body.
std::optional<QVariantMap> bodyObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body, broken JSON and a JSON array all give nothing; "{}" gives an empty map.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

struct LogLevels
{
    // Empty means that the application's own log mask is left as it is, which differs from a mask
    // of 0.
    std::optional<quint32> applicationMask;
    quint64 managerLevel;
};

// "info" gives mask 7, the three lowest bits, and manager level 3. Names are compared exactly, so
// "Info" counts as unknown: the mask stays untouched and the manager gets level 1.
LogLevels logLevelsFor(const QString &name)
{
    if (name == QLatin1String("none"))
        return {0u, 0};
    if (name == QLatin1String("error"))
        return {1u, 1};
    if (name == QLatin1String("info"))
        return {7u, 3};
    if (name == QLatin1String("verbose"))
        return {31u, 4};
    return {std::nullopt, 1};
}

// How long the reset route waits for the cloud to report before it answers.
constexpr int kSyncResetWaitSeconds = 30;

} // namespace

// The check runs for each request, before the handler, so a refused request has no effect. The
// handler is moved into the returned function because the route table keeps that function long
// after this call has ended.
GMRouteHandler GMWebServerManager::loopbackOnly(GMRouteHandler handler)
{
    return [handler = std::move(handler)](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
        if (!GMHTTPAccessPolicy::isLoopbackAddress(request.peerAddress))
            return errorResponse(403, QStringLiteral("This route answers only this computer."), 403);
        return handler(request);
    };
}

// Every handler here has to pass through loopbackOnly, since the table itself checks no peer. None
// of the patterns overlap for the same method, so their order does not matter.
void GMWebServerManager::registerDebugHandlersOnManager(GMRouteTable &table)
{
    table.addRoute("GET", QStringLiteral("/debug/syncDiagnose"), loopbackOnly(syncDiagnose));
    table.addRoute("GET", QStringLiteral("/debug/setSyncLogLevel/:loglevel"), loopbackOnly(setSyncLogLevel));
    table.addRoute("GET", QStringLiteral("/debug/userdefaults"), loopbackOnly(userDefaults));
    table.addRoute("POST", QStringLiteral("/debug/userdefaults"), loopbackOnly(setUserDefaultsFromBody));
    table.addRoute("PUT", QStringLiteral("/debug/userdefaults"), loopbackOnly(setUserDefaultsFromQuery));
    // No cloud key-value store on this platform: an empty one that keeps nothing.
    table.addRoute("GET", QStringLiteral("/debug/ubiquitouskeyvalues"),
                   loopbackOnly([](const GMHTTPRequest &) {
                       return GMHTTPRestResponse::resultWithJSON(QVariantMap());
                   }));
    // Writes are accepted and dropped, so that a client which stores values gets the same answer
    // as from a working store.
    for (const char *method : {"POST", "PUT"})
        table.addRoute(method, QStringLiteral("/debug/ubiquitouskeyvalues"),
                       loopbackOnly([](const GMHTTPRequest &) { return okResponse(); }));
    table.addRoute("GET", QStringLiteral("/debug/containerSize"), loopbackOnly(containerSize));
    table.addRoute("GET", QStringLiteral("/import/termshare/:ids"), loopbackOnly(importSharingCodes));
    table.addRoute("GET", QStringLiteral("/debug/statistics"), loopbackOnly(statistics));
    table.addRoute("GET", QStringLiteral("/debug/cleanup"), loopbackOnly(cleanup));
    table.addRoute("GET", QStringLiteral("/debug/sync/reset"), loopbackOnly(resetSync));
}

GMHTTPResponsePtr GMWebServerManager::syncDiagnose(const GMHTTPRequest &)
{
    return GMHTTPRestResponse::resultWithJSON(
        GMDatabaseAndSyncManager::sharedInstance()->debugDiagnoseDictionary());
}

GMHTTPResponsePtr GMWebServerManager::setSyncLogLevel(const GMHTTPRequest &request)
{
    const LogLevels levels = logLevelsFor(request.pathParameters.value(QStringLiteral("loglevel")));
    if (levels.applicationMask)
        GMApplicationSetLogLevel(*levels.applicationMask);
    GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
    GMLog::plain(QStringLiteral("Set log level to: %1").arg(levels.managerLevel));
    manager->setLogLevel(levels.managerLevel);
    // The level is read back from the manager, so the answer shows what is in force and not what
    // was asked for.
    return GMHTTPRestResponse::resultWithJSON(
        QVariantMap{{QStringLiteral("status"), QStringLiteral("OK")},
                    {QStringLiteral("loglevel"), QString::number(manager->logLevel())}});
}

GMHTTPResponsePtr GMWebServerManager::userDefaults(const GMHTTPRequest &)
{
    return GMHTTPRestResponse::resultWithJSON(
        GMUserDefaults::standardUserDefaults().dictionaryRepresentation());
}

GMHTTPResponsePtr GMWebServerManager::setUserDefaultsFromBody(const GMHTTPRequest &request)
{
    // Each member of the object sets one default, and defaults the body does not name keep their
    // values. A body that is not a JSON object sets nothing.
    if (const std::optional<QVariantMap> values = bodyObject(request.body))
        for (auto it = values->constBegin(); it != values->constEnd(); ++it)
            GMUserDefaults::standardUserDefaults().setObject(it.value(), it.key());
    return okResponse();
}

GMHTTPResponsePtr GMWebServerManager::setUserDefaultsFromQuery(const GMHTTPRequest &request)
{
    // "?a=1&b=2" sets two defaults, a and b, in the same way as the members of a POST body.
    for (auto it = request.queryParameters.constBegin(); it != request.queryParameters.constEnd(); ++it)
        GMUserDefaults::standardUserDefaults().setObject(it.value(), it.key());
    return okResponse();
}

GMHTTPResponsePtr GMWebServerManager::setUserDefaultFromPath(const GMHTTPRequest &request)
{
    const QString name = request.pathParameters.value(QStringLiteral("name"));
    const QString value = request.pathParameters.value(QStringLiteral("value"));
    // Only the exact words YES and NO are taken, and they are stored as a boolean and not as text.
    // With any other value, or without a name, the default stays as it was.
    if (!name.isEmpty() && (value == QLatin1String("YES") || value == QLatin1String("NO")))
        GMUserDefaults::standardUserDefaults().setBool(value == QLatin1String("YES"), name);
    return okResponse();
}

// Builds an HTML table with a row for each file and folder, and a sum at the end. One visitor
// makes the rows and keeps the running totals, so it has to see every entry once the walk reaches
// it.
GMHTTPResponsePtr GMWebServerManager::containerSize(const GMHTTPRequest &)
{
    GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
    const QString documents = manager->applicationDocumentsDirectory();
    // The part cut from the front of the paths shown: with documents in /home/u/Documents it is
    // /home/u, and /home/u/.local/a is listed as /.local/a. cleanPath takes off a final slash
    // first; with it, absolutePath would give Documents itself.
    const QString root = QFileInfo(QDir::cleanPath(documents)).absolutePath();
    // Only the program's own folders: on this platform the parent of Documents is the whole
    // home folder, which is nobody's business on the network.
    QStringList folders;
    for (const QUrl &url :
         {manager->applicationDirectoryURL(), manager->groupURL(), manager->cloudStoreURL()}) {
        const QString folder = QDir::cleanPath(url.toLocalFile());
        // The URLs may name the same folder, or one that does not exist. Cleaned paths make
        // "/a/b/" and "/a/b" equal, so a shared folder is walked and counted once.
        if (url.isLocalFile() && QFileInfo(folder).isDir() && !folders.contains(folder))
            folders.append(folder);
    }
    const QLocale locale;
    QString page =
        QStringLiteral("<html><body><table><tr><th>Path</th><th>Size</th><th>In Backup</th></tr>\n");
    qint64 total = 0;
    qint64 inBackup = 0;
    // The folder left out of the backup that the walk is in, empty outside of one. After the row
    // for "/app/.cache", the row for "/app/.cache/a" gets no mark and adds nothing to inBackup;
    // the first path that does not begin with "/app/.cache" clears it.
    QString excluded;
    const auto visit = [&](const QFileInfo &info) {
        const QString absolute = info.absoluteFilePath();
        const QString path = absolute.startsWith(root + u'/') ? absolute.mid(root.size()) : absolute;
        // Folders count as 0, so the totals are sums of file sizes only.
        const qint64 size = info.isDir() ? 0 : info.size();
        if (!excluded.isEmpty() && !path.startsWith(excluded))
            excluded.clear();
        if (path.endsWith(QLatin1String("/tmp")) || path.endsWith(QLatin1String("Library/Caches")) ||
            path.endsWith(QLatin1String("/.cache")))
            excluded = path;
        const bool backedUp = excluded.isEmpty() || !path.startsWith(excluded);
        if (backedUp)
            inBackup += size;
        total += size;
        page +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                .arg(path.toHtmlEscaped(), locale.toString(size), backedUp ? QStringLiteral("x") : QString());
    };
    for (const QString &folder : std::as_const(folders)) {
        // The iterator gives only what is inside the folder, so the folder gets its own row first.
        // Links to folders are not followed, which keeps the walk from going round in circles.
        visit(QFileInfo(folder));
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            visit(it.nextFileInfo());
    }
    page += QStringLiteral("<tr><td><b>SUM</b></td><td>%1</td><td>%2</td></tr></table></body></html>")
                .arg(locale.toString(total))
                .arg(inBackup);
    return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"), page);
}

GMHTTPResponsePtr GMWebServerManager::importSharingCodes(const GMHTTPRequest &request)
{
    // One download per code, each a new library document; the answer does not wait for them.
    GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
    for (const QString &code : request.pathParameters.value(QStringLiteral("ids")).split(u',')) {
        auto operation = std::make_shared<GMImportTermshareOperation>(manager);
        operation->setSharingCode(code);
        // This may run after the request is gone, so it holds its own copy of the code. The code
        // comes from the URL and can be of any length; the log gets its first 64 characters.
        operation->setFinishedHandler([code](bool success, const GMError &error) {
            if (!success)
                GMLog::plain(QStringLiteral("[error] import by sharing code \"%1\" failed: %2")
                                 .arg(code.left(64), error.localizedDescription()));
        });
        manager->backgroundQueue()->addOperation(operation);
    }
    return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"), QStringLiteral("OK"));
}

GMHTTPResponsePtr GMWebServerManager::statistics(const GMHTTPRequest &)
{
    return performCoreDataBlock([](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        const QHash<QString, GMDatabaseStatistics> counted = GMCalculateDatabaseStatistics(context);
        QVariantMap answer;
        for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
            QVariantMap entry{{QStringLiteral("count"), qulonglong(it->count())}};
            // The key appears only when there is something to report: a count of 12 with nothing
            // dangling is answered as {"count": 12}.
            if (it->dangling() != 0)
                entry.insert(QStringLiteral("dangling"), qulonglong(it->dangling()));
            answer.insert(it.key(), entry);
        }
        return GMHTTPRestResponse::resultWithJSON(answer);
    });
}

GMHTTPResponsePtr GMWebServerManager::cleanup(const GMHTTPRequest &request)
{
    // Removing has to be asked for with exactly delete=yes. Any other request passes true as the
    // second argument below and saves nothing.
    const bool remove = request.queryParameters.value(QStringLiteral("delete")) == QLatin1String("yes");
    // Taken before the block starts and held until the answer is made, so the cleanup and its save
    // are one change to others who use this mutex. With a null pointer the locker locks nothing,
    // and a request that only counts does not wait.
    QMutexLocker changing(remove ? &changeMutex() : nullptr);
    return performCoreDataBlock([remove, &request](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        QVariantMap answer;
        // The callback fills answer by reference and the code after the call reads it at once, so
        // the callback has to run before GMCleanupDatabase returns.
        GMCleanupDatabase(
            context, !remove,
            [&](qint32 images, qint32 sounds, qint32 movies, qint32 words, const GMError &error) {
                if (error.isValid())
                    answer = {{QStringLiteral("error"), error.description()}};
                else
                    answer = {{QStringLiteral("images"), images},
                              {QStringLiteral("audio"), sounds},
                              {QStringLiteral("movies"), movies},
                              {QStringLiteral("words"), words}};
            });
        if (remove && !answer.contains(QStringLiteral("error"))) {
            // Asked at the last moment before the save. When it says no, the request is answered
            // as cut off and neither context is saved.
            if (!request.beginSaving())
                return cutOffResponse();
            GMError error;
            // The main context is saved only if this save worked or there was nothing to save. The
            // call waits for it, so the answer comes after both.
            if (context->hasChanges() && !context->save(&error))
                answer = {{QStringLiteral("error"), error.description()}};
            else
                GMDatabaseAndSyncManager::sharedInstance()->performBlockAndWait(
                    [](GMManagedObjectContext *main) { main->save(); });
        }
        return GMHTTPRestResponse::resultWithJSON(answer);
    });
}

GMHTTPResponsePtr GMWebServerManager::resetSync(const GMHTTPRequest &)
{
    // The completion may come after the answer: what it writes outlives the request.
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        GMError error;
    };
    auto outcome = std::make_shared<Outcome>();
    GMDatabaseAndSyncManager::sharedInstance()->resetSyncData([outcome](const GMError &error) {
        GMLog::plain(QStringLiteral(": done: %1")
                         .arg(error.isValid() ? error.description() : QStringLiteral("(null)")));
        // The flag and the error are set under the mutex, so the waiting thread cannot check the
        // flag, miss the notification and then sleep through it.
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->error = error;
        outcome->done.notify_all();
    });
    // Locked only after the reset has been started: a completion called directly from
    // resetSyncData would otherwise wait for a mutex that its own thread holds.
    std::unique_lock lock(outcome->mutex);
    // The condition is tested before the first wait, so a completion that came early is not
    // missed, and again at each wakeup. False means 30 seconds went by without a report; nothing
    // here stops the reset, and a late completion still writes its log line.
    if (!outcome->done.wait_for(lock, std::chrono::seconds(kSyncResetWaitSeconds),
                                [&] { return outcome->finished; }))
        return GMHTTPRestResponse::resultWithJSON(QVariantMap{
            {QStringLiteral("error"),
             QStringLiteral("The reset did not report within %1 seconds.").arg(kSyncResetWaitSeconds)}});
    // The lock is still held here, so the error is read whole. A reset that worked is answered
    // with an empty object.
    if (outcome->error.isValid())
        return GMHTTPRestResponse::resultWithJSON(
            QVariantMap{{QStringLiteral("error"), outcome->error.description()}});
    return GMHTTPRestResponse::resultWithJSON(QVariantMap());
}
