#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

// An HTTP server on 127.0.0.1 for one test, over TLS with a self-signed certificate made by the
// openssl command (or in the clear). It records every request it is sent and answers each
// with the one response set.
class GMTestHTTPSServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    explicit GMTestHTTPSServer(bool encrypted = true, QObject *parent = nullptr);

    // Makes the certificate and listens; errorString() says why not.
    bool start();
    QString problem() const { return m_problem; }
    QUrl url(const QString &path) const;

    // The certificate's file, to hand to another process.
    QString certificatePath() const { return m_certificatePath; }
    // Trusts the certificate for every TLS connection this process makes from now on.
    void trustInThisProcess() const { trustCertificateFile(m_certificatePath); }
    static bool trustCertificateFile(const QString &path);

    // Status 0 answers nothing at all.
    void setResponse(int status, const QByteArray &body, const QByteArray &contentType = "application/json");

    // An answer of a server that speaks routes: set, it answers every request in place of the one response.
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    void setHandler(std::function<Response(const Request &request)> handler)
    {
        m_handler = std::move(handler);
    }

    QList<Request> requests() const { return m_requests; }
    // Connections that reached the server, whether or not they made a request.
    int connectionCount() const { return m_connections; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool makeCertificate();

    bool m_encrypted;
    QTemporaryDir m_dir;
    QString m_certificatePath;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_problem;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType = "application/json";
    QList<Request> m_requests;
    std::function<Response(const Request &request)> m_handler;
    int m_connections = 0;
};
