/*
 * Runs one browser sign-in to Dropbox and turns its redirect into a client. start opens a loopback
 * listener, makes the verifier and the state and returns the page address; answerConnection picks
 * the redirect out of the incoming connections and finishListening hands it on. handleRedirect
 * then checks it against the kept address and state before a worker trades the code for a refresh
 * token. start must come first, and an object serves a single sign-in, since m_used is not set
 * back.
 */
#include "sync/GMDropboxAuthorization.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "sync/GMSyncErrors.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

namespace {

// A browser's request line and headers; the redirect carries nothing larger.
constexpr qsizetype kDropboxRedirectRequestLimit = 16384;

// The byte count must be a multiple of four: fillRange writes whole 32-bit words, so a remainder
// would stay uninitialised. 24 bytes are 6 words and give 32 characters.
QByteArray dropboxRandomText(int bytes)
{
    // Secrets of the flow: from the system's cryptographic source, not the seeded program one.
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), bytes / 4);
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

GMDropboxAuthorization::GMDropboxAuthorization(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    // An empty address stands for the time-out; a redirect that came in time has stopped the
    // timer.
    connect(&m_timeout, &QTimer::timeout, this, [this] { finishListening(QUrl()); });
    // More than one connection may be waiting when the signal is handled, so the queue is emptied.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            answerConnection(socket);
    });
}

GMDropboxAuthorization::~GMDropboxAuthorization() = default;

QByteArray GMDropboxAuthorization::makeCodeVerifier()
{
    // 64 random bytes: 86 characters, within the 43 to 128 that PKCE allows.
    return dropboxRandomText(64);
}

// The hash is taken over the verifier's characters, not over the random bytes they encode, as S256
// asks. Its 32 bytes become 43 characters.
QByteArray GMDropboxAuthorization::codeChallenge(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QUrl GMDropboxAuthorization::redirectURI() const
{
    return m_redirectURI;
}

QUrl GMDropboxAuthorization::start(const QString &appKey, const GMDropboxEndpoints &endpoints,
                                   RedirectHandler onRedirect, GMError *error)
{
    // Both are checked before anything is opened: the browser is sent to the one, and
    // handleRedirect later posts the code and verifier to the other.
    if (!GMDropboxEndpoints::isAllowed(endpoints.web) || !GMDropboxEndpoints::isAllowed(endpoints.api)) {
        GMSetSyncError(error, GMSyncErrorCode::ConnectionError,
                       QStringLiteral("The Dropbox address is refused"));
        return {};
    }
    // Port 0 lets the system choose a free port, so the redirect address can be put together only
    // after this call.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        GMSetSyncError(error, GMSyncErrorCode::ConnectionError, m_server.errorString());
        return {};
    }
    // Kept: the address stays this authorisation's after the listener has closed.
    m_redirectURI =
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(kRedirectPath));
    m_appKey = appKey;
    m_endpoints = endpoints;
    // Kept for handleRedirect. The page address carries just the challenge; the verifier itself
    // leaves the program with the code.
    m_verifier = makeCodeVerifier();
    m_state = dropboxRandomText(24);
    m_onRedirect = std::move(onRedirect);
    m_timeout.start(kRedirectTimeout);
    QUrl url = endpoints.web;
    url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path() + QStringLiteral("oauth2/authorize")
                                                      : url.path() + QStringLiteral("/oauth2/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), appKey);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge(m_verifier)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("token_access_type"), QStringLiteral("offline"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectURI().toString());
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(m_state));
    url.setQuery(query);
    return url;
}

void GMDropboxAuthorization::answerConnection(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > kDropboxRedirectRequestLimit) {
            socket->abort();
            return;
        }
        // The request may arrive in pieces; the blank line ends its headers, and until then the
        // buffer is only added to.
        if (!buffer->contains("\r\n\r\n"))
            return;
        // A line such as GET /dropbox-auth?code=a&state=b HTTP/1.1 splits into three parts.
        // value() gives an empty array for a missing part, so a malformed line ends in the 404
        // answer.
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        const bool ours = requestLine.value(0) == "GET" && target.path() == kRedirectPath;
        const QByteArray page =
            ours ? (QStringLiteral(
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Glossmere</title>"
                        "</head><body><p>%1</p></body></html>")
                        .arg(GMLocalizedString("You can close this page and go back to Glossmere.")
                                 .toHtmlEscaped())
                        .toUtf8())
                 : QByteArray("Not found");
        socket->write((ours ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n")) +
                      "Content-Type: " + (ours ? "text/html; charset=utf-8" : "text/plain") +
                      "\r\nContent-Length: " + QByteArray::number(page.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
        // Closes once the pending bytes are written, so the browser still gets its page.
        socket->disconnectFromHost();
        // Another request, for an icon perhaps, leaves the listener open for the redirect to come.
        if (ours) {
            // Built on the kept address, so that host, port and path pass the comparison in
            // handleRedirect; the query stays encoded as it came.
            QUrl redirect = redirectURI();
            redirect.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
            finishListening(redirect);
        }
    });
}

void GMDropboxAuthorization::finishListening(const QUrl &redirect)
{
    m_timeout.stop();
    m_server.close();
    if (m_used)
        return;
    // Set before the handler runs, so that a handler leading back here is not called twice.
    m_used = true;
    if (m_onRedirect)
        m_onRedirect(redirect);
}

void GMDropboxAuthorization::handleRedirect(const QUrl &url, Completion completion)
{
    const auto failWith = [completion](const QString &reason) {
        GMPerformOnMainThread([completion, reason] { completion({false, {}, reason}); });
    };
    const QUrl expected = redirectURI();
    const QUrlQuery query(url);
    // A foreign address is refused without spending the verifier, so the true redirect can still
    // follow. An empty verifier means that start has not run or that a redirect was already taken.
    if (m_verifier.isEmpty() || url.isEmpty() || url.host() != expected.host() ||
        url.port() != expected.port() || url.path() != kRedirectPath) {
        failWith(QStringLiteral("not a redirect of this authorisation"));
        return;
    }
    // Taken out before the state is looked at: a redirect to the right address uses up the
    // attempt, whether it succeeds or not.
    const QByteArray verifier = std::exchange(m_verifier, QByteArray());
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() != m_state) {
        failWith(QStringLiteral("the redirect's state does not match"));
        return;
    }
    if (query.hasQueryItem(QStringLiteral("error"))) {
        failWith(QStringLiteral("the authorisation ended: %1")
                     .arg(query.queryItemValue(QStringLiteral("error")).left(64)));
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        failWith(QStringLiteral("the redirect carries no code"));
        return;
    }
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    form.addQueryItem(QStringLiteral("client_id"), m_appKey);
    // OAuth wants the same address here as in the page request, so both are read from
    // m_redirectURI.
    form.addQueryItem(QStringLiteral("redirect_uri"), expected.toString());
    QUrl tokenURL = m_endpoints.api;
    tokenURL.setPath(tokenURL.path().endsWith(QLatin1Char('/'))
                         ? tokenURL.path() + QStringLiteral("oauth2/token")
                         : tokenURL.path() + QStringLiteral("/oauth2/token"));
    const QByteArray body = form.query(QUrl::FullyEncoded).toUtf8();
    // Copies for the worker, which must not touch this object: it may be gone before the service
    // answers.
    const QString appKey = m_appKey;
    const GMDropboxEndpoints endpoints = m_endpoints;
    QThread *worker = QThread::create([tokenURL, body, appKey, endpoints, completion] {
        const GMDropboxClient::Reply reply =
            GMDropboxClient::post(tokenURL, body, "application/x-www-form-urlencoded", {}, {});
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        const QString refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
        Result result;
        // A 200 without a refresh token is a failure too. An access token in the answer is not
        // kept; the new client asks for its own at its first call.
        if (reply.status == 200 && !refreshToken.isEmpty()) {
            result.success = true;
            result.client = std::make_shared<GMDropboxClient>(appKey, refreshToken, endpoints);
        } else {
            result.reason =
                reply.networkFailed
                    ? QStringLiteral("the token service is not reachable: %1").arg(reply.errorText)
                    : QStringLiteral("the code was refused (%1 %2)")
                          .arg(reply.status)
                          .arg(answer.value(QStringLiteral("error")).toString().left(64));
        }
        GMPerformOnMainThread([completion, result] { completion(result); });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
