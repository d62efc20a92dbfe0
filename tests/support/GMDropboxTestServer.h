#pragma once

#include "GMTestHTTPSServer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

// A stand-in for the Dropbox service for one test: the token route and the file routes the
// program uses, over HTTPS (or, for another process, plain HTTP on 127.0.0.1), keeping the
// files in a temporary folder. It hands out one refresh token for one authorisation code and
// checks the code verifier against the challenge the test names.
class GMDropboxTestServer
{
public:
    static inline const QString kAppKey = QStringLiteral("testappkey12345");
    static inline const QString kCode = QStringLiteral("code-of-the-test");
    static inline const QString kRefreshToken = QStringLiteral("refresh-token-of-the-test");

    explicit GMDropboxTestServer(bool encrypted = true);

    bool start();
    QString problem() const { return m_server.problem(); }
    GMTestHTTPSServer &http() { return m_server; }
    // The base address of every host (api, content, web are one server here).
    QUrl baseURL() const { return m_server.url(QString()); }
    // Writes the hidden settings that point the program here, and the app key.
    void pointDefaultsHere() const;

    // Where a Dropbox path ("/Glossmere/a") is kept.
    QString localPath(const QString &dropboxPath) const;
    QString rootPath() const { return m_files.path(); }

    // The PKCE challenge of the authorisation page the code belongs to.
    void expectChallenge(const QByteArray &challenge) { m_challenge = challenge; }
    // The access token in use stops working, as an expired one does.
    // Every access token given so far stops working, as at their expiry.
    void expireAccessToken()
    {
        m_validTokens.clear();
        m_accessToken = QStringLiteral("expired-%1").arg(++m_tokenCount);
    }
    void setRefusesRefresh(bool refuses) { m_refusesRefresh = refuses; }
    // The next requests to the route get this status (and Retry-After) instead of their answer.
    void failNext(const QString &route, int status, int retryAfter = -1, int times = 1);
    // Entries per page of a listing.
    void setPageSize(int size) { m_pageSize = size; }

    int count(const QString &route) const { return m_counts.value(route); }
    // Whether a token was revoked; a new authorisation gives a working one again.
    bool isRevoked() const { return m_revocations > 0; }
    // Every Dropbox-API-Arg header seen, as sent.
    QList<QByteArray> argumentHeaders() const { return m_argumentHeaders; }
    // Requests that carried a token in their address or body where none belongs.
    int tokenLeaks() const { return m_tokenLeaks; }

private:
    GMTestHTTPSServer::Response answer(const GMTestHTTPSServer::Request &request);
    GMTestHTTPSServer::Response token(const GMTestHTTPSServer::Request &request);
    GMTestHTTPSServer::Response files(const QString &route, const QJsonObject &argument,
                                      const QByteArray &body);
    GMTestHTTPSServer::Response listing(const QString &path, int offset);

    GMTestHTTPSServer m_server;
    QTemporaryDir m_files;
    QByteArray m_challenge;
    QString m_accessToken = QStringLiteral("access-1");
    // As the service does, a new access token leaves the earlier ones working until they expire:
    // two computers of one account each refresh their own.
    QSet<QString> m_validTokens{QStringLiteral("access-1")};
    int m_tokenCount = 1;
    bool m_refusesRefresh = false;
    bool m_revoked = false;
    int m_revocations = 0;
    int m_pageSize = 1000;
    struct Failure
    {
        int status;
        int retryAfter;
        int times;
    };
    QHash<QString, Failure> m_failures;
    QHash<QString, int> m_counts;
    QList<QByteArray> m_argumentHeaders;
    int m_tokenLeaks = 0;
};
