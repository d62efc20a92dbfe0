#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QVariant>
#include <chrono>
#include <future>

// A companion's side of the wire for the server tests: one raw HTTP request, byte for byte,
// and the reply as it arrived.
struct Reply
{
    int status = 0;
    QByteArray statusLine;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    QVariant json() const { return QJsonDocument::fromJson(body).toVariant(); }
    QVariantMap map() const { return json().toMap(); }
};

// The status line and headers of a reply's head, the blank line left out.
inline void readHead(const QByteArray &head, Reply *reply)
{
    const QList<QByteArray> lines = head.split('\n');
    reply->statusLine = lines.value(0).trimmed();
    reply->status = reply->statusLine.split(' ').value(1).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        reply->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
}

// From a thread of its own: the server runs on the test thread's event loop.
inline Reply blockingRequest(quint16 port, const QByteArray &raw)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Reply reply;
    if (!socket.waitForConnected(5000))
        return reply;
    socket.write(raw);
    QByteArray data;
    qsizetype headerEnd = -1;
    qint64 length = -1;
    while (socket.waitForReadyRead(30000)) {
        data += socket.readAll();
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            readHead(data.left(headerEnd), &reply);
            length = reply.header("Content-Length").toLongLong();
        }
        if (headerEnd >= 0 && data.size() - headerEnd - 4 >= length)
            break;
    }
    if (headerEnd >= 0)
        reply.body = data.mid(headerEnd + 4, length);
    return reply;
}

// Several requests written at once on one connection, and the replies in the order they came,
// up to the count asked for or until the server closes.
inline QList<Reply> blockingPipeline(quint16 port, const QByteArray &raw, int count)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QList<Reply> replies;
    if (!socket.waitForConnected(5000))
        return replies;
    socket.write(raw);
    socket.waitForBytesWritten(5000);
    QByteArray data;
    while (replies.size() < count) {
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            Reply reply;
            readHead(data.left(headerEnd), &reply);
            const qint64 length = reply.header("Content-Length").toLongLong();
            if (data.size() - headerEnd - 4 >= length) {
                reply.body = data.mid(headerEnd + 4, length);
                data.remove(0, headerEnd + 4 + length);
                replies.append(reply);
                continue;
            }
        }
        if (!socket.waitForReadyRead(30000))
            break;
        data += socket.readAll();
    }
    return replies;
}

// Runs a blocking exchange on a thread of its own while this thread's event loop keeps serving.
template <typename Exchange> auto whileServing(Exchange exchange)
{
    auto future = std::async(std::launch::async, std::move(exchange));
    while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// Sends the request while this thread's event loop keeps serving.
inline Reply awaitReply(quint16 port, const QByteArray &raw)
{
    auto future = std::async(std::launch::async, [port, raw] { return blockingRequest(port, raw); });
    while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}
