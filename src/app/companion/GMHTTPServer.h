#pragma once

#include "companion/GMHTTPRoutes.h"
#include "companion/GMRouteTable.h"
#include "foundation/log/GMError.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>
#include <functional>
#include <memory>

class GMServicePublisher;
class QTcpServer;

// The companion's HTTP server: the socket side of the route table. A connection is taken only
// from the local network and within the connection caps; a request is checked (own host, no
// page of another site), matched on the main thread and answered by its handler on a worker,
// within a time limit, so the main thread never waits for a request. Connections that send
// too slowly or stay idle are closed. While it listens it is announced under each of its
// service types with one TXT record.
class GMHTTPServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit GMHTTPServer(GMRouteTable *routes = &GMRouteTable::sharedTable(), QObject *parent = nullptr);
    ~GMHTTPServer() override;

    QStringList types() const { return m_types; }
    void setTypes(const QStringList &types) { m_types = types; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    // Kept for what the design names; nothing is ever served from it.
    void setDocumentRoot(const QString &path) { m_documentRoot = path; }
    QString documentRoot() const { return m_documentRoot; }
    QVariantMap TXTRecordDictionary() const { return m_txtRecord; }
    // Updates the published services at once when there are any.
    void setTXTRecordDictionary(const QVariantMap &txtRecord);
    // Where it listens; any address unless set (tests use loopback).
    void setListenAddress(const QHostAddress &address) { m_listenAddress = address; }
    // The announced name: the computer's name unless set.
    void setServiceName(const QString &name) { m_serviceName = name; }
    // Announcing is off in tests that have no daemon of their own.
    void setPublishes(bool publishes) { m_publishes = publishes; }

    // Listens on the port. An occupied port fails with the POSIX domain's EADDRINUSE.
    bool start(GMError *error = nullptr);
    void stop();
    bool isListening() const;
    quint16 listeningPort() const;
    QString publishedName() const;
    GMServicePublisher *publisher() const { return m_publisher.get(); }

    // How long a handler may take before the request is answered with 503. A request cut off
    // saves nothing; one that has begun to save is waited for.
    void setRequestTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }
    // Larger request bodies are refused with 413 before they are read; the connection closes.
    // The routes take JSON of words and settings: tens of thousands of words fit many times.
    static constexpr qint64 kDefaultMaximumBodySize = 16 * 1024 * 1024;
    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }
    qint64 maximumBodySize() const { return m_maximumBodySize; }

    // What one connection may take of the server. A client that holds a connection without
    // finishing its request, or keeps one open doing nothing, must not keep others out.
    struct ConnectionLimits
    {
        // From the connection (or the first byte of a later request) to the end of its head.
        int headMilliseconds = 5000;
        // The longest pause while a body arrives.
        int bodyPauseMilliseconds = 10000;
        // A kept-alive connection with no request and no reply under way.
        int idleMilliseconds = 15000;
        // Open connections of one peer and of all peers; the benchmark's 64 connections fit.
        int perPeer = 100;
        int inAll = 400;
    };
    void setConnectionLimits(const ConnectionLimits &limits) { m_connectionLimits = limits; }
    ConnectionLimits connectionLimits() const { return m_connectionLimits; }
    // Which peers may connect at all, asked when a connection is accepted, before anything of it
    // is read: the local network unless set (tests stand in for other networks).
    void setPeerCheck(std::function<bool(const QHostAddress &peer)> check) { m_peerCheck = std::move(check); }
    int openConnectionCount() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // One reply of a connection, in the order its request came; written once it and all
    // before it are ready.
    struct PendingReply;
    std::shared_ptr<PendingReply> enqueueReply(QTcpSocket *socket);
    void settle(const std::shared_ptr<PendingReply> &reply, const GMHTTPResponsePtr &response);
    void flushReplies(QTcpSocket *socket);
    // Answers after the replies already owed, then closes: the rest of the stream is unread.
    void refuseRequest(QTcpSocket *socket, int status, const QByteArray &reason);
    bool owesReplies(QTcpSocket *socket) const;

    GMRouteTable *m_routes;
    QStringList m_types;
    quint16 m_port = 8000;
    QString m_documentRoot;
    QVariantMap m_txtRecord;
    QHostAddress m_listenAddress = QHostAddress::Any;
    bool m_publishes = true;
    QString m_serviceName;
    int m_timeLimit = 120000;
    qint64 m_maximumBodySize = kDefaultMaximumBodySize;
    ConnectionLimits m_connectionLimits;
    std::function<bool(const QHostAddress &)> m_peerCheck;
    // Connections that asked to be closed: what they send after that is not answered.
    QSet<QTcpSocket *> m_closing;
    QHash<QTcpSocket *, QList<std::shared_ptr<PendingReply>>> m_replies;
    QPointer<QTcpServer> m_tcpServer;
    std::unique_ptr<GMServicePublisher> m_publisher;
    QThreadPool m_workers;
};

inline const QString kGMPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
