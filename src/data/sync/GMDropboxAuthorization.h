#pragma once

#include "foundation/log/GMError.h"
#include "sync/GMDropboxClient.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

// One authorisation of the program's Dropbox app by the user: the OAuth 2 code flow with PKCE
// (a random verifier, its S256 challenge, a random state) in the user's browser, whose redirect
// comes back to a one-shot listener on 127.0.0.1. It stands in for the get-URL event of a URL
// scheme. Main thread; the code is exchanged for tokens on a worker.
class GMDropboxAuthorization : public QObject
{
    Q_OBJECT

public:
    // Long enough to sign in and agree; then the redirect counts as cancelled.
    static constexpr int kRedirectTimeout = 600000;
    static inline const QString kRedirectPath = QStringLiteral("/dropbox-auth");

    struct Result
    {
        bool success = false;
        std::shared_ptr<GMDropboxClient> client;
        // What went wrong, for the log.
        QString reason;
    };
    using RedirectHandler = std::function<void(const QUrl &redirect)>;
    using Completion = std::function<void(const Result &result)>;

    explicit GMDropboxAuthorization(QObject *parent = nullptr);
    ~GMDropboxAuthorization() override;

    // Listens for the redirect and answers the address of the authorisation page; the redirect
    // (or, after the time-out, an empty address) goes to onRedirect once.
    QUrl start(const QString &appKey, const GMDropboxEndpoints &endpoints, RedirectHandler onRedirect,
               GMError *error);
    // The result of a redirect: a success only for this authorisation's own redirect with its
    // state and a code the service exchanges for tokens. The completion runs on the main thread.
    void handleRedirect(const QUrl &url, Completion completion);
    QUrl redirectURI() const;
    bool isListening() const { return m_server.isListening(); }

    static QByteArray makeCodeVerifier();
    static QByteArray codeChallenge(const QByteArray &verifier);

private:
    void answerConnection(QTcpSocket *socket);
    void finishListening(const QUrl &redirect);

    QTcpServer m_server;
    QTimer m_timeout;
    QUrl m_redirectURI;
    QString m_appKey;
    GMDropboxEndpoints m_endpoints;
    QByteArray m_verifier;
    QByteArray m_state;
    RedirectHandler m_onRedirect;
    bool m_used = false;
};
