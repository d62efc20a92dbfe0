/*
 * Holds the process's Dropbox link and makes blocking HTTP calls with it. call picks the address,
 * gets a usable access token through accessToken or refreshAccessToken, and sends the request with
 * post, which waits in a local event loop. A 401 clears the access token, so that the second
 * attempt fetches a new one. The process-wide state has no lock and belongs to the main thread,
 * while each client guards its tokens with its own mutex.
 */
#include "sync/GMDropboxClient.h"

#include "foundation/log/GMLog.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncCredentials.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <optional>

#ifndef GM_DROPBOX_APP_KEY
#define GM_DROPBOX_APP_KEY ""
#endif

namespace {

// In milliseconds, two minutes. Qt counts it as time without any bytes moving, so a long transfer
// that keeps going is not cut off.
constexpr int kDropboxRequestTimeout = 120000;
// Tokens are refreshed this long before the service says they expire.
constexpr qint64 kDropboxExpiryMarginSeconds = 300;

struct DropboxProcessState
{
    // Tells "not read yet" from "read, and there is no link", which a null client alone could not.
    bool loaded = false;
    std::shared_ptr<GMDropboxClient> client;
};

DropboxProcessState &dropboxProcessState()
{
    static DropboxProcessState state;
    return state;
}

QUrl dropboxEndpoint(const QString &key, const char *standard)
{
    const QString value = GMUserDefaults::standardUserDefaults().stringForKey(key);
    return QUrl(value.isEmpty() ? QString::fromLatin1(standard) : value);
}

// The route begins with a slash, so one at the end of the base path is dropped: /mock/ and
// /oauth2/token give /mock/oauth2/token.
QUrl dropboxRouteURL(const QUrl &base, const QString &route)
{
    QUrl url = base;
    QString path = base.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + route);
    return url;
}

} // namespace

// The settings are taken as they are; isAllowed is asked where an address is about to be used.
GMDropboxEndpoints GMDropboxEndpoints::fromDefaults()
{
    return {dropboxEndpoint(kGMDropboxAPIURLKey, "https://api.dropboxapi.com"),
            dropboxEndpoint(kGMDropboxContentURLKey, "https://content.dropboxapi.com"),
            dropboxEndpoint(kGMDropboxWebURLKey, "https://www.dropbox.com")};
}

bool GMDropboxEndpoints::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    return url.scheme() == QStringLiteral("http") && QHostAddress(url.host()).isLoopback();
}

GMDropboxClient::GMDropboxClient(const QString &appKey, const QString &refreshToken,
                                 const GMDropboxEndpoints &endpoints)
    : m_appKey(appKey), m_endpoints(endpoints), m_refreshToken(refreshToken)
{}

QString GMDropboxClient::appKey()
{
    // Trimmed, so that a setting of blanks counts as not set.
    const QString chosen = GMUserDefaults::standardUserDefaults().stringForKey(kGMDropboxAppKeyKey).trimmed();
    return chosen.isEmpty() ? QStringLiteral(GM_DROPBOX_APP_KEY) : chosen;
}

std::shared_ptr<GMDropboxClient> GMDropboxClient::authorizedClient()
{
    DropboxProcessState &state = dropboxProcessState();
    if (!state.loaded) {
        // Set before the token is read, so an empty answer is remembered as well and the
        // credentials are not asked at each call.
        state.loaded = true;
        const QString token = GMSyncCredentials::dropboxToken();
        if (!token.isEmpty())
            state.client =
                std::make_shared<GMDropboxClient>(appKey(), token, GMDropboxEndpoints::fromDefaults());
    }
    return state.client;
}

// Changes the process state and the stored token together, so that a later process finds the same
// link. loaded is set so that authorizedClient does not read over the new client.
void GMDropboxClient::setAuthorizedClient(const std::shared_ptr<GMDropboxClient> &client)
{
    DropboxProcessState &state = dropboxProcessState();
    state.loaded = true;
    state.client = client;
    GMSyncCredentials::setDropboxToken(client ? client->refreshToken() : QString());
}

void GMDropboxClient::unlink()
{
    // Fetched before the link is cleared, since the revocation needs its tokens. The worker's copy
    // of the pointer keeps the client alive until the call is done.
    const std::shared_ptr<GMDropboxClient> client = authorizedClient();
    setAuthorizedClient({});
    if (!client)
        return;
    GMDataLogInfo(QStringLiteral("Unlinking the Dropbox account"));
    // Revoked on a worker, best effort: the link is forgotten here whether or not the service answers.
    QThread *worker = QThread::create([client] {
        Reply reply;
        GMError ignored;
        if (!client->call(Host::API, QStringLiteral("/2/auth/token/revoke"), QByteArray(), QByteArray(),
                          &reply, &ignored))
            GMDataLogInfo(QStringLiteral("The Dropbox token could not be revoked; it is forgotten here"));
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Resets memory only; the stored token stays, and the next authorizedClient reads it again.
void GMDropboxClient::forgetProcessState()
{
    dropboxProcessState() = DropboxProcessState();
}

QString GMDropboxClient::refreshToken() const
{
    QMutexLocker locker(&m_mutex);
    return m_refreshToken;
}

// Empty means "refresh first": no token, no expiry, or fewer than 300 seconds left. A token given
// for 14400 seconds is thus used for about 14100. It takes m_mutex, which is not recursive, so a
// caller must not hold it.
QString GMDropboxClient::accessToken() const
{
    QMutexLocker locker(&m_mutex);
    if (m_accessToken.isEmpty() || !m_expiry.isValid() ||
        GMClock::now().secsTo(m_expiry) < kDropboxExpiryMarginSeconds)
        return {};
    return m_accessToken;
}

bool GMDropboxClient::refreshAccessToken(GMError *error, const std::function<bool()> &cancelled)
{
    if (!GMDropboxEndpoints::isAllowed(m_endpoints.api)) {
        GMSetSyncError(error, GMSyncErrorCode::ConnectionError,
                       QStringLiteral("The Dropbox address is refused"));
        return false;
    }
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken());
    form.addQueryItem(QStringLiteral("client_id"), m_appKey);
    const Reply reply =
        post(dropboxRouteURL(m_endpoints.api, QStringLiteral("/oauth2/token")),
             form.query(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded", {}, cancelled);
    // Troubles that may pass by themselves are network errors: no answer, 429 or, say, 503. Any
    // other failure, such as a 400 for a revoked grant, is reported below as an authentication
    // failure.
    if (reply.networkFailed || reply.status == 429 || reply.status >= 500) {
        GMSetSyncError(error, GMSyncErrorCode::NetworkError,
                       QStringLiteral("Dropbox token refresh failed (%1)").arg(reply.status));
        return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    const QString token = answer.value(QStringLiteral("access_token")).toString();
    if (reply.status != 200 || token.isEmpty()) {
        // The service's error names the grant, never the token.
        GMSetSyncError(error, GMSyncErrorCode::AuthenticationFailure,
                       QStringLiteral("Dropbox refused the link (%1 %2)")
                           .arg(reply.status)
                           .arg(answer.value(QStringLiteral("error")).toString().left(64)));
        return false;
    }
    // Without a lifetime in the answer four hours are assumed; a negative one becomes zero, which
    // makes the token count as expired.
    const qint64 expiresIn = answer.value(QStringLiteral("expires_in")).toInteger(14400);
    // Locked only now, so that the mutex is not held through the request, and because refreshToken
    // above takes it as well.
    QMutexLocker locker(&m_mutex);
    m_accessToken = token;
    m_expiry = GMClock::now().addSecs(std::max<qint64>(expiresIn, 0));
    return true;
}

// Returns true for any reply but a 401, even one with networkFailed set or a status such as 409,
// so the caller must still look into the reply.
bool GMDropboxClient::call(Host host, const QString &route, const QByteArray &body,
                           const QByteArray &apiArgument, Reply *reply, GMError *error,
                           const std::function<bool()> &cancelled)
{
    const QUrl base = host == Host::API ? m_endpoints.api : m_endpoints.content;
    if (!GMDropboxEndpoints::isAllowed(base)) {
        GMSetSyncError(error, GMSyncErrorCode::ConnectionError,
                       QStringLiteral("The Dropbox address is refused"));
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString token = accessToken();
        if (token.isEmpty()) {
            if (!refreshAccessToken(error, cancelled))
                return false;
            token = accessToken();
        }
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + token.toUtf8()}};
        QByteArray contentType;
        QByteArray payload = body;
        // Content routes carry their JSON argument in a header, which leaves the body free for the
        // file's bytes. API routes send JSON as the body, and no content type when it is empty.
        if (host == Host::Content) {
            headers.append({"Dropbox-API-Arg", headerSafeJSON(apiArgument)});
            contentType = "application/octet-stream";
        } else if (!body.isEmpty()) {
            contentType = "application/json";
        }
        *reply = post(dropboxRouteURL(base, route), payload, contentType, headers, cancelled);
        if (reply->status != 401)
            return true;
        // An expired or revoked access token: one fresh token, then the link is at fault.
        QMutexLocker locker(&m_mutex);
        // With the token gone, accessToken answers empty on the next turn and forces the refresh.
        // The lock ends with the loop body, before accessToken takes it again.
        m_accessToken.clear();
    }
    GMSetSyncError(error, GMSyncErrorCode::AuthenticationFailure,
                   QStringLiteral("Dropbox refused the access token (%1)").arg(route));
    return false;
}

// Makes Qt's asynchronous request blocking by running an event loop until the reply finishes. The
// address is not checked here: a caller must have passed it through isAllowed. Status 0 together
// with networkFailed means that no usable HTTP answer came.
GMDropboxClient::Reply GMDropboxClient::post(const QUrl &url, const QByteArray &body,
                                             const QByteArray &contentType,
                                             const QList<QPair<QByteArray, QByteArray>> &headers,
                                             const std::function<bool()> &cancelled)
{
    // One manager per calling thread: the engine's worker makes these calls.
    thread_local std::unique_ptr<QNetworkAccessManager> manager;
    if (!manager)
        manager = std::make_unique<QNetworkAccessManager>();
    Reply result;
    if (cancelled && cancelled()) {
        result.networkFailed = true;
        result.errorText = QStringLiteral("Cancelled");
        return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kDropboxRequestTimeout);
    // The token goes to the address it was meant for and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply *networkReply = manager->post(request, body);
    QEventLoop loop;
    QObject::connect(networkReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool tooLarge = false;
    // Stops a body as it grows past the limit instead of holding it all in memory. abort finishes
    // the reply and so ends the loop; the flag keeps the cause and prevents a second abort.
    QObject::connect(networkReply, &QNetworkReply::downloadProgress, &loop, [&](qint64 bytes, qint64) {
        if (bytes > GMSyncFileSystems::kMaximumFileSize && !tooLarge) {
            tooLarge = true;
            networkReply->abort();
        }
    });
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled())
            networkReply->abort();
    });
    // Cancelling is polled ten times a second, because the request comes from another thread and
    // cannot wake this loop.
    cancelCheck.start(100);
    // A reply that has finished already sends no further signal, and the loop would then never
    // quit.
    if (!networkReply->isFinished())
        loop.exec();
    result.status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.apiResult = networkReply->rawHeader("Dropbox-API-Result");
    bool ok = false;
    const int retryAfter = networkReply->rawHeader("Retry-After").toInt(&ok);
    // -1 when the header is missing or is not a whole number, such as the date form HTTP also
    // allows.
    result.retryAfterSeconds = ok ? retryAfter : -1;
    if (!tooLarge && networkReply->isOpen())
        result.body = networkReply->readAll();
    if (tooLarge || result.status == 0) {
        result.status = 0;
        result.networkFailed = true;
        result.errorText = tooLarge ? QStringLiteral("The file is too large") : networkReply->errorString();
    }
    // The manager owns the reply and lives as long as its thread, so replies would pile up without
    // this.
    networkReply->deleteLater();
    return result;
}

QByteArray GMDropboxClient::headerSafeJSON(const QByteArray &compactJSON)
{
    const QString text = QString::fromUtf8(compactJSON);
    QByteArray out;
    out.reserve(compactJSON.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x20 && unit < 0x7f)
            out.append(char(unit));
        else
            out.append(QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}
