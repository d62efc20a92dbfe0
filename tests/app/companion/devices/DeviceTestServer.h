/*
 * Answers HTTP/1.1 requests inside the test's own event loop. serve() collects a connection's
 * bytes until one request is whole, appends it to requests, picks a reply from the public fields
 * and closes the connection. A test sets those fields before its client sends, since they are read
 * when the request is complete.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A companion device's HTTP side, as small as the tests need: it answers the file list and a
// file's download, and keeps what is posted to it.
class DeviceTestServer : public QTcpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        // Keys are lower-cased and values trimmed, so a test finds "content-type" however the
        // client wrote it.
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    QByteArray fileList = R"({"files":[]})";
    QHash<QByteArray, QByteArray> files; // request target -> bytes
    int uploadStatus = 200;
    QByteArray uploadReason = "OK";
    QByteArray uploadReply;
    QList<Request> requests;
    // Asked first; true when it answered (status like "200 OK").
    std::function<bool(const Request &, QByteArray *status, QByteArray *body)> handler;

    explicit DeviceTestServer(const QHostAddress &address = QHostAddress::LocalHost)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        // No port is given, so the system picks a free one; serverPort() tells which.
        listen(address);
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto *buffer = new QByteArray;
        // The buffer has no parent object, so it is freed here, together with its connection.
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            // TCP may split a request anywhere: an incomplete one stays in the buffer and is
            // looked at again when more arrives.
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // Without the header this is 0 and the request ends at the blank line. With end at 100
            // and a length of 20, the body is whole at 124 bytes.
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (buffer->size() - end - 4 < length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests.append(request);
            QByteArray status = "200 OK";
            QByteArray body;
            if (handler && handler(request, &status, &body)) {
            } else if (request.method == "GET" && request.target == "/rest/files") {
                body = fileList;
            } else if (request.method == "GET" && files.contains(request.target)) {
                body = files.value(request.target);
            } else if (request.method == "POST") {
                status = QByteArray::number(uploadStatus) + ' ' + uploadReason;
                body = uploadReply;
            } else {
                status = "404 Not Found";
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Qt closes after the pending bytes are written, so the reply is not cut off.
            socket->disconnectFromHost();
        });
    }
};
