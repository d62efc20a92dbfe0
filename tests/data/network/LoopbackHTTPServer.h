/*
 * Answers HTTP requests inside the test process, including the broken and stalled answers a client
 * has to cope with. Bytes of a connection gather in a buffer of its own until headers and declared
 * body are complete; the request is then recorded, its path looked up among the routes and the
 * handler's response written as its mode says. All of this runs from signals, so a test has to
 * keep its event loop running while it waits. Call listen() before port() or url(), because the
 * port is not known earlier.
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for the transfer tests: one request per connection,
// requests bounded in size, each answered by the route of its path. Optionally over TLS
// with the self-signed loopback certificate of the fixtures, which no client may trust.
class LoopbackHTTPServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Compares names without regard to case and returns the first match. The result is empty
        // both for a missing header and for one without a value.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &header : headers) {
                if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                    return header.second;
            }
            return {};
        }
    };

    struct Response
    {
        enum Mode {
            Complete,          // the whole answer, then the connection closes
            WithoutLength,     // no Content-Length: the body ends when the connection closes
            StallAfterHeaders, // the status and headers, then nothing more
            StallAfterPart,    // the headers and the first partBytes of the body, then nothing
            CloseAfterPart,    // Content-Length of the whole body, partBytes of it, then close
        };

        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Mode mode = Complete;
        // Read only by the two part modes. A number above the body's size sends the whole body.
        qsizetype partBytes = 0;
    };

    using Handler = std::function<Response(const Request &)>;

    static constexpr qsizetype MaximumHeaderBytes = 64 * 1024;
    // Compared with the declared Content-Length, so a body too large is refused before it has
    // arrived. Exactly 1048576 bytes still pass.
    static constexpr qsizetype MaximumBodyBytes = 1024 * 1024;

    explicit LoopbackHTTPServer(bool tls = false) : m_tls(tls)
    {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(certificate());
            configuration.setPrivateKey(privateKey());
            // The server asks the client for no certificate; whether the client accepts this one
            // is the client's own decision.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // QSslServer queues a socket only after the TLS handshake, and this signal marks that
        // moment. newConnection can come earlier, while the queue is still empty.
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
                [this] { acceptConnections(); });
    }

    ~LoopbackHTTPServer() override
    {
        // Stalled answers leave their sockets open, so they are cut off here. QPointer turns null
        // for a socket that has been deleted meanwhile.
        for (const auto &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

    // Port 0 lets the system pick a free one, so test programs running side by side do not
    // collide.
    bool listen() { return m_server->listen(QHostAddress::LocalHost, 0); }
    // Only stops listening. port() is 0 afterwards, so a test that needs the URL of a closed
    // server has to take it first.
    void close() { m_server->close(); }
    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString &path) const
    {
        // The path is filled in last; a later arg() could take an escape such as %20 in it for a
        // place marker.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(port())
                        .arg(path));
    }

    // The path is matched byte for byte against the request line, query and percent escapes
    // included. A second route for the same path replaces the first.
    void route(const QByteArray &path, Handler handler) { m_routes.insert(path, std::move(handler)); }
    void route(const QByteArray &path, const Response &response)
    {
        m_routes.insert(path, [response](const Request &) { return response; });
    }

    const QList<Request> &requests() const { return m_requests; }

    static Response answer(int status, const QByteArray &body,
                           const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        Response response;
        response.status = status;
        response.body = body;
        response.headers = headers;
        return response;
    }

    static QSslCertificate certificate()
    {
        // The directory macro is joined to the file name at compile time, so it has to be a string
        // literal.
        QFile file(QStringLiteral(GM_FIXTURES_DIR "/network/loopback-cert.pem"));
        file.open(QIODevice::ReadOnly);
        return QSslCertificate(file.readAll(), QSsl::Pem);
    }

    static QSslKey privateKey()
    {
        QFile file(QStringLiteral(GM_FIXTURES_DIR "/network/loopback-key.pem"));
        file.open(QIODevice::ReadOnly);
        return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem);
    }

private:
    void acceptConnections()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_sockets.append(socket);
            // Owned by the connection's lambda, so each socket has its own buffer, which lasts
            // until the socket is disconnected from this object.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, buffer] { readRequest(socket, *buffer); });
        }
    }

    // Runs for each piece that arrives and parses from the start again until the request is
    // complete, so nothing but the buffer is kept between calls.
    void readRequest(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > MaximumHeaderBytes)
                refuse(socket, 431);
            return;
        }
        Request request;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        // Stays 0 without the header and also for a value that is not a number; the request then
        // ends with its headers.
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        if (contentLength < 0 || contentLength > MaximumBodyBytes) {
            refuse(socket, 413);
            return;
        }
        // The 4 bytes are the blank line's two line ends. With headerEnd at 50 and a length of 10,
        // the request is complete at 64 bytes.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.clear();
        // Bytes that come later must not set off a second answer on this connection.
        socket->disconnect(this);
        // Recorded before the lookup, so a request answered with 404 is listed too, while a
        // refused one is not.
        m_requests.append(request);

        const auto route = m_routes.constFind(request.path);
        respond(socket, route == m_routes.cend() ? answer(404, "not found") : (*route)(request));
    }

    void refuse(QTcpSocket *socket, int status)
    {
        socket->disconnect(this);
        respond(socket, answer(status, {}));
    }

    static void respond(QTcpSocket *socket, const Response &response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        // The length is that of the whole body even when only a part follows, which lets the
        // client notice that bytes are missing.
        if (response.mode != Response::WithoutLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        switch (response.mode) {
        case Response::Complete:
        case Response::WithoutLength:
            socket->write(response.body);
            // Closes only after the data still waiting has been written, so the body is not cut
            // short.
            socket->disconnectFromHost();
            break;
        // The socket stays open and silent until the client gives up or the destructor aborts it.
        case Response::StallAfterHeaders:
            break;
        case Response::StallAfterPart:
            socket->write(response.body.left(response.partBytes));
            break;
        case Response::CloseAfterPart:
            socket->write(response.body.left(response.partBytes));
            socket->disconnectFromHost();
            break;
        }
    }

    bool m_tls = false;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QByteArray, Handler> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
};
