#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// The program's Dropbox app key: a setting (a build option, overridden by this user default),
// never a secret. A desktop program is a public client: it proves itself with PKCE, so no
// app secret is built in.
inline const QString kGMDropboxAppKeyKey = QStringLiteral("DropboxAppKey");
// The service's addresses, hidden settings for a test's own server.
inline const QString kGMDropboxAPIURLKey = QStringLiteral("DropboxAPIURL");
inline const QString kGMDropboxContentURLKey = QStringLiteral("DropboxContentURL");
inline const QString kGMDropboxWebURLKey = QStringLiteral("DropboxWebURL");

// Where the Dropbox API is reached.
struct GMDropboxEndpoints
{
    QUrl api;
    QUrl content;
    QUrl web;

    // The settings, or the service's own addresses.
    static GMDropboxEndpoints fromDefaults();
    // https, or plain http to this computer only: the token never crosses a network in the clear.
    static bool isAllowed(const QUrl &url);
};

// A client of a linked Dropbox account: the refresh token of the link and the access token
// it gives. Its calls block and are made from the engine's worker thread; the tokens are
// guarded for a call on another thread. The tokens never appear in a log line or an error.
class GMDropboxClient
{
public:
    enum class Host { API, Content };

    struct Reply
    {
        int status = 0;
        QByteArray body;
        // The download's metadata travels in a header.
        QByteArray apiResult;
        int retryAfterSeconds = -1;
        bool networkFailed = false;
        QString errorText;
    };

    GMDropboxClient(const QString &appKey, const QString &refreshToken, const GMDropboxEndpoints &endpoints);

    // The app key: the user default, else the build's.
    static QString appKey();

    // The process's linked account, read once from the Secret Service; nothing when none.
    // Main thread.
    static std::shared_ptr<GMDropboxClient> authorizedClient();
    // Keeps the link's refresh token (an empty client forgets the link).
    static void setAuthorizedClient(const std::shared_ptr<GMDropboxClient> &client);
    // Forgets the link here, and asks the service to revoke its token when it is reachable.
    static void unlink();
    // A new process's view: the link read again from where it is kept.
    static void forgetProcessState();

    // One call with the access token; an expired token is refreshed once and the call made again.
    // 401 after that, or a refresh refused, is error 1003. Other statuses are in the reply.
    bool call(Host host, const QString &route, const QByteArray &body, const QByteArray &apiArgument,
              Reply *reply, GMError *error, const std::function<bool()> &cancelled = {});
    // A fresh access token from the refresh token.
    bool refreshAccessToken(GMError *error, const std::function<bool()> &cancelled = {});

    // The link's refresh token, for the Secret Service.
    QString refreshToken() const;
    const GMDropboxEndpoints &endpoints() const { return m_endpoints; }

    // A POST to an address, blocking; the body is form data or JSON.
    static Reply post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                      const QList<QPair<QByteArray, QByteArray>> &headers,
                      const std::function<bool()> &cancelled);
    // Compact JSON with every character outside printable ASCII as \uXXXX, as an HTTP header
    // must carry it.
    static QByteArray headerSafeJSON(const QByteArray &compactJSON);

private:
    QString accessToken() const;

    QString m_appKey;
    GMDropboxEndpoints m_endpoints;
    mutable QMutex m_mutex;
    QString m_refreshToken;
    QString m_accessToken;
    QDateTime m_expiry;
};
