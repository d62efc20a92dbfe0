#pragma once

#include "companion/GMHTTPRoutes.h"
#include "companion/GMHTTPServerSettings.h"
#include "companion/GMRouteTable.h"
#include "foundation/log/GMError.h"

#include <QHostAddress>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class GMHTTPServerEngine;
class GMServicePublisher;
class QThread;

// The companion's HTTP server: the socket side of the route table. A connection is taken only
// from the local network and within the connection caps; a request is checked (own host, no
// page of another site), read and matched on the server's own thread, given its kept answer
// there or answered by its handler on a worker, within a time limit; the main thread never
// sees a request. Connections that send too slowly or stay idle are closed. While it listens
// it is announced under each of its service types with one TXT record. Set up, started and
// stopped on one thread (the main thread in the program).
class GMHTTPServer
{
public:
    explicit GMHTTPServer(GMRouteTable *routes = &GMRouteTable::sharedTable());
    ~GMHTTPServer();
    GMHTTPServer(const GMHTTPServer &) = delete;
    GMHTTPServer &operator=(const GMHTTPServer &) = delete;

    QStringList types() const { return m_types; }
    void setTypes(const QStringList &types) { m_types = types; }
    quint16 port() const { return m_settings.port; }
    void setPort(quint16 port) { m_settings.port = port; }
    // Kept for what the design names; nothing is ever served from it.
    void setDocumentRoot(const QString &path) { m_documentRoot = path; }
    QString documentRoot() const { return m_documentRoot; }
    QVariantMap TXTRecordDictionary() const { return m_txtRecord; }
    // Updates the published services at once when there are any.
    void setTXTRecordDictionary(const QVariantMap &txtRecord);
    // Where it listens; any address unless set (tests use loopback).
    void setListenAddress(const QHostAddress &address) { m_settings.listenAddress = address; }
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
    void setRequestTimeLimit(int milliseconds);
    // Larger request bodies are refused with 413 before they are read; the connection closes.
    static constexpr qint64 kDefaultMaximumBodySize = GMHTTPServerSettings::kDefaultMaximumBodySize;
    void setMaximumBodySize(qint64 bytes);
    qint64 maximumBodySize() const { return m_settings.maximumBodySize; }

    using ConnectionLimits = GMHTTPConnectionLimits;
    void setConnectionLimits(const ConnectionLimits &limits);
    ConnectionLimits connectionLimits() const { return m_settings.limits; }
    // Which peers may connect at all, asked when a connection is accepted, before anything of it
    // is read: the local network unless set (tests stand in for other networks).
    void setPeerCheck(std::function<bool(const QHostAddress &peer)> check);
    int openConnectionCount() const;

private:
    // A listening server takes what is set from its next connection or request on.
    void updateEngine();

    GMHTTPServerSettings m_settings;
    QStringList m_types;
    QString m_documentRoot;
    QVariantMap m_txtRecord;
    bool m_publishes = true;
    QString m_serviceName;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread while the server listens.
    GMHTTPServerEngine *m_engine = nullptr;
    std::unique_ptr<GMServicePublisher> m_publisher;
};

inline const QString kGMPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
