/*
 * Offers a Dropbox folder as the engine's remote file system, one HTTP call per operation and
 * several for a long listing. Each operation checks its relative path, turns it into one below the
 * root folder, hands the request to send, and then judges the reply's status itself, passing what
 * it doesn't accept to fail. Metadata calls carry their JSON as the body; upload and download use
 * the content host, with the JSON as a separate argument so that the body is free for file bytes.
 * The linked client is the state that calls share, and a mutex guards its replacement.
 */
#include "sync/GMSyncDropboxFileSystem.h"

#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// Waits the service asks for, together, within a call.
constexpr int kDropboxWaitBudgetMilliseconds = 30000;
// Counts calls, the first one included, so a busy service is waited for at most twice.
constexpr int kDropboxTriesOnBusy = 3;
// A listing is read page by page; a folder of the engine never has this many.
constexpr int kDropboxMaximumListPages = 1000;

// Compact form has no line breaks, so the same text can serve as a body or as the argument of a
// content call.
QByteArray dropboxJSON(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A body that isn't JSON, such as a gateway's error page, parses to an empty object and gives an
// empty summary.
QString dropboxErrorSummary(const GMDropboxClient::Reply &reply)
{
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error_summary")).toString();
}

} // namespace

GMSyncDropboxFileSystem::GMSyncDropboxFileSystem(std::shared_ptr<GMDropboxClient> client)
    : m_client(std::move(client))
{}

// Returns a shared copy taken under the lock: a call in progress keeps its client alive even if
// setClient replaces it meanwhile.
std::shared_ptr<GMDropboxClient> GMSyncDropboxFileSystem::client() const
{
    QMutexLocker locker(&m_mutex);
    return m_client;
}

void GMSyncDropboxFileSystem::setClient(std::shared_ptr<GMDropboxClient> client)
{
    QMutexLocker locker(&m_mutex);
    m_client = std::move(client);
}

// An empty path stands for the root folder itself; "a/b" becomes the root folder, a slash and
// "a/b".
QString GMSyncDropboxFileSystem::remotePath(const QString &path)
{
    return path.isEmpty() ? kRootFolder : kRootFolder + QLatin1Char('/') + path;
}

bool GMSyncDropboxFileSystem::checkPath(const QString &path, GMError *error) const
{
    if (!path.isEmpty() && !GMSyncFileSystems::isSafeRelativePath(path)) {
        GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed,
                       QStringLiteral("Not a path in the Dropbox folder"));
        return false;
    }
    return true;
}

// Status 409 covers every endpoint-specific error, so the summary has to tell a missing item from,
// say, a conflict. Lookups report it under "path", deletion under "path_lookup".
bool GMSyncDropboxFileSystem::isNotFound(const GMDropboxClient::Reply &reply)
{
    if (reply.status != 409)
        return false;
    const QString summary = dropboxErrorSummary(reply);
    return summary.startsWith(QStringLiteral("path/not_found")) ||
           summary.startsWith(QStringLiteral("path_lookup/not_found"));
}

// True means that there is a reply to judge, not that the request succeeded: a reply still busy
// after the last try also comes back as true. False means no linked client or a call that gave no
// reply to use, and callers then return without reading the reply.
bool GMSyncDropboxFileSystem::send(GMDropboxClient::Host host, const QString &route, const QByteArray &body,
                                   const QByteArray &argument, GMDropboxClient::Reply *reply, GMError *error)
{
    const std::shared_ptr<GMDropboxClient> linked = client();
    if (!linked) {
        GMSetSyncError(error, GMSyncErrorCode::AuthenticationFailure,
                       QStringLiteral("No Dropbox account is linked"));
        return false;
    }
    qint64 waited = 0;
    for (int attempt = 1;; ++attempt) {
        if (!linked->call(host, route, body, argument, reply, error, [this] { return isCancelRequested(); }))
            return false;
        const bool busy = reply->status == 429 || reply->status >= 500;
        if (!busy || attempt >= kDropboxTriesOnBusy)
            return true;
        // A wait longer than the call may take is left to the manager's own retry.
        const qint64 wait = qint64(std::max(reply->retryAfterSeconds, 1)) * 1000;
        // The budget covers the sum of the waits. With 20 seconds asked each time, the first wait
        // fits, but the second would make 40000 ms, so the second busy reply is returned. A
        // missing or zero wait counts as one second.
        if (waited + wait > kDropboxWaitBudgetMilliseconds)
            return true;
        // Sleeping in slices of 100 ms lets a cancel request end the wait early; the caller then
        // gets the busy reply.
        for (qint64 slept = 0; slept < wait; slept += 100) {
            if (isCancelRequested())
                return true;
            QThread::msleep(100);
        }
        waited += wait;
    }
}

// Always returns false, so callers can return its result directly. A network failure is tested
// first because no status then describes the outcome. Busy replies share its error code, which
// keeps passing trouble apart from a refused login or a path error.
bool GMSyncDropboxFileSystem::fail(const GMDropboxClient::Reply &reply, const QString &what, GMError *error)
{
    // The service's summary names the path's trouble, never the token, which travels in a header.
    const QString detail = QStringLiteral("Dropbox %1 failed (%2 %3)")
                               .arg(what)
                               .arg(reply.status)
                               .arg(dropboxErrorSummary(reply).left(120));
    if (reply.networkFailed)
        GMSetSyncError(error, GMSyncErrorCode::NetworkError,
                       QStringLiteral("Dropbox %1 failed: %2").arg(what, reply.errorText));
    else if (reply.status == 429 || reply.status >= 500)
        GMSetSyncError(error, GMSyncErrorCode::NetworkError, detail);
    else if (reply.status == 401 || reply.status == 403)
        GMSetSyncError(error, GMSyncErrorCode::AuthenticationFailure, detail);
    else if (reply.status == 409)
        GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed, detail);
    else
        GMSetSyncError(error, GMSyncErrorCode::ServerError, detail);
    return false;
}

// False means either absent or failed. For an absent item no error is set here, so the caller has
// to look at the error to tell the two apart.
bool GMSyncDropboxFileSystem::fileExists(const QString &path, bool *isDirectory, GMError *error)
{
    // Set before the first return, so the caller never reads an uninitialised value.
    if (isDirectory)
        *isDirectory = false;
    if (!checkPath(path, error))
        return false;
    GMDropboxClient::Reply reply;
    if (!send(GMDropboxClient::Host::API, QStringLiteral("/2/files/get_metadata"),
              dropboxJSON({{QStringLiteral("path"), remotePath(path)}}), {}, &reply, error))
        return false;
    if (isNotFound(reply))
        return false;
    if (reply.status != 200)
        return fail(reply, QStringLiteral("lookup"), error);
    if (isDirectory)
        *isDirectory =
            QJsonDocument::fromJson(reply.body).object().value(QStringLiteral(".tag")).toString() ==
            QStringLiteral("folder");
    return true;
}

bool GMSyncDropboxFileSystem::createDirectory(const QString &path, GMError *error)
{
    if (!checkPath(path, error))
        return false;
    GMDropboxClient::Reply reply;
    // With autorename off, a taken name is answered with a conflict instead of a second folder
    // under a changed name. A file of that name is a different conflict and ends in fail.
    if (!send(
            GMDropboxClient::Host::API, QStringLiteral("/2/files/create_folder_v2"),
            dropboxJSON({{QStringLiteral("path"), remotePath(path)}, {QStringLiteral("autorename"), false}}),
            {}, &reply, error))
        return false;
    // A folder that is there already is what the caller asked for.
    if (reply.status == 200 || (reply.status == 409 && dropboxErrorSummary(reply).startsWith(
                                                           QStringLiteral("path/conflict/folder"))))
        return true;
    return fail(reply, QStringLiteral("create folder"), error);
}

// Gives bare names, not paths, sorted once the last page is in. Unlike in fileExists, a missing
// folder is an error here. If a later page fails, the list still holds the names of the earlier
// ones, so it counts only when the result is true.
bool GMSyncDropboxFileSystem::contentsOfDirectory(const QString &path, QStringList *names, GMError *error)
{
    if (!checkPath(path, error))
        return false;
    names->clear();
    QString route = QStringLiteral("/2/files/list_folder");
    QByteArray body = dropboxJSON({{QStringLiteral("path"), remotePath(path)},
                                   {QStringLiteral("recursive"), false},
                                   {QStringLiteral("limit"), 2000}});
    for (int page = 0; page < kDropboxMaximumListPages; ++page) {
        GMDropboxClient::Reply reply;
        if (!send(GMDropboxClient::Host::API, route, body, {}, &reply, error))
            return false;
        if (isNotFound(reply)) {
            GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed,
                           QStringLiteral("No folder %1").arg(path));
            return false;
        }
        if (reply.status != 200)
            return fail(reply, QStringLiteral("list"), error);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        for (const QJsonValue entry : answer.value(QStringLiteral("entries")).toArray()) {
            const QString name = entry.toObject().value(QStringLiteral("name")).toString();
            // Callers may join these names to a path, so one that could point to another folder is
            // dropped.
            if (!name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
                !name.contains(QLatin1Char('/')))
                names->append(name);
        }
        if (!answer.value(QStringLiteral("has_more")).toBool()) {
            names->sort();
            return true;
        }
        // Later pages go to another route that takes only the cursor, which already stands for the
        // path and options of the first request.
        route = QStringLiteral("/2/files/list_folder/continue");
        body = dropboxJSON({{QStringLiteral("cursor"), answer.value(QStringLiteral("cursor")).toString()}});
    }
    GMSetSyncError(error, GMSyncErrorCode::ServerError, QStringLiteral("The Dropbox listing does not end"));
    return false;
}

// The size is checked before anything is sent. Because the mode is overwrite, a repeat by send
// after a busy reply writes the same bytes to the same path. Muting keeps Dropbox clients from
// notifying the user of each file.
bool GMSyncDropboxFileSystem::uploadData(const QByteArray &data, const QString &path, GMError *error)
{
    if (!checkPath(path, error))
        return false;
    if (data.size() > kMaximumUploadSize) {
        GMSetSyncError(error, GMSyncErrorCode::FailedToWriteFile,
                       QStringLiteral("The file is too large for one Dropbox upload"));
        return false;
    }
    // A Dropbox upload replaces the file whole: readers see the old bytes or the new.
    GMDropboxClient::Reply reply;
    if (!send(GMDropboxClient::Host::Content, QStringLiteral("/2/files/upload"), data,
              dropboxJSON({{QStringLiteral("path"), remotePath(path)},
                           {QStringLiteral("mode"), QStringLiteral("overwrite")},
                           {QStringLiteral("mute"), true}}),
              &reply, error))
        return false;
    if (reply.status == 200)
        return true;
    return fail(reply, QStringLiteral("upload"), error);
}

// The caller's buffer is assigned only on status 200, so an error body never passes for file
// content. A missing file is an error here.
bool GMSyncDropboxFileSystem::downloadData(const QString &path, QByteArray *data, GMError *error)
{
    if (!checkPath(path, error))
        return false;
    GMDropboxClient::Reply reply;
    if (!send(GMDropboxClient::Host::Content, QStringLiteral("/2/files/download"), {},
              dropboxJSON({{QStringLiteral("path"), remotePath(path)}}), &reply, error))
        return false;
    if (reply.status == 200) {
        *data = reply.body;
        return true;
    }
    return fail(reply, QStringLiteral("download"), error);
}

// An item already gone counts as removed, so a removal can be repeated, also when an earlier try
// took effect but was answered as busy. Dropbox deletes a folder along with its contents.
bool GMSyncDropboxFileSystem::removeItem(const QString &path, GMError *error)
{
    if (!checkPath(path, error))
        return false;
    GMDropboxClient::Reply reply;
    if (!send(GMDropboxClient::Host::API, QStringLiteral("/2/files/delete_v2"),
              dropboxJSON({{QStringLiteral("path"), remotePath(path)}}), {}, &reply, error))
        return false;
    if (reply.status == 200 || isNotFound(reply))
        return true;
    return fail(reply, QStringLiteral("remove"), error);
}
