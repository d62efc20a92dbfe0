#include "companion/GMHTTPServer.h"

#include "companion/GMHTTPAccessPolicy.h"
#include "companion/GMServicePublisher.h"
#include "companion/GMWebServerManager.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <optional>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Writes one response; a file response sends its file and then removes its folder.
void writeResponse(QHttpServerResponder &responder, const GMHTTPResponsePtr &response)
{
    QByteArray body = response->body();
    const QString file = response->filePath();
    qint64 status = response->status();
    if (!file.isEmpty()) {
        QFile source(file);
        if (source.open(QIODevice::ReadOnly)) {
            body = source.readAll();
        } else {
            status = 404;
            body.clear();
        }
    }
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    for (const auto &[key, value] : response->headers())
        responder.writeHeader(key, value);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
    if (auto *fileResponse = dynamic_cast<GMHTTPFileResponse *>(response.get()))
        if (!fileResponse->folderToRemove().isEmpty())
            QDir(fileResponse->folderToRemove()).removeRecursively();
}

GMHTTPResponsePtr plainStatus(qint64 status, const QByteArray &text)
{
    return GMHTTPDataResponse::resultWithStatus(status, QStringLiteral("text/plain"), text);
}

} // namespace

struct GMHTTPServer::PendingReply
{
    QTcpSocket *socket = nullptr;
    std::optional<QHttpServerResponder> responder;
    GMHTTPResponsePtr response;
    bool ready = false;
};

GMHTTPServer::GMHTTPServer(GMRouteTable *routes, QObject *parent)
    : QAbstractHttpServer(parent), m_routes(routes)
{
    m_workers.setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
}

GMHTTPServer::~GMHTTPServer()
{
    stop();
    m_workers.waitForDone(m_timeLimit);
}

bool GMHTTPServer::start(GMError *error)
{
    if (isListening())
        return true;
    auto *server = new QTcpServer(this);
    if (!server->listen(m_listenAddress, m_port)) {
        const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        GMError::set(error, GMError(kGMPOSIXErrorDomain, inUse ? EADDRINUSE : EACCES, server->errorString()));
        delete server;
        return false;
    }
    m_tcpServer = server;
    bind(server);
    if (m_publishes) {
        if (!m_publisher)
            m_publisher = std::make_unique<GMServicePublisher>();
        m_publisher->publish(m_serviceName.isEmpty() ? QSysInfo::machineHostName() : m_serviceName, m_types,
                             server->serverPort(), m_txtRecord);
    }
    return true;
}

void GMHTTPServer::stop()
{
    if (m_publisher)
        m_publisher->withdraw();
    if (m_tcpServer) {
        m_tcpServer->close();
        delete m_tcpServer;
    }
}

bool GMHTTPServer::isListening() const
{
    return m_tcpServer && m_tcpServer->isListening();
}

quint16 GMHTTPServer::listeningPort() const
{
    return isListening() ? m_tcpServer->serverPort() : 0;
}

QString GMHTTPServer::publishedName() const
{
    return m_publisher && !m_publisher->publishedTypes().isEmpty() ? m_publisher->publishedName()
                                                                   : QSysInfo::machineHostName();
}

void GMHTTPServer::setTXTRecordDictionary(const QVariantMap &txtRecord)
{
    m_txtRecord = txtRecord;
    if (m_publisher)
        m_publisher->setTXTRecord(txtRecord);
}

std::shared_ptr<GMHTTPServer::PendingReply> GMHTTPServer::enqueueReply(QTcpSocket *socket)
{
    if (!m_replies.contains(socket))
        connect(socket, &QObject::destroyed, this, [this, socket] { m_replies.remove(socket); });
    auto reply = std::make_shared<PendingReply>();
    reply->socket = socket;
    m_replies[socket].append(reply);
    return reply;
}

void GMHTTPServer::settle(const std::shared_ptr<PendingReply> &reply, const GMHTTPResponsePtr &response)
{
    if (reply->ready)
        return;
    reply->ready = true;
    reply->response = response ? response : plainStatus(404, "Not Found");
    flushReplies(reply->socket);
}

void GMHTTPServer::flushReplies(QTcpSocket *socket)
{
    auto found = m_replies.find(socket);
    while (found != m_replies.end() && !found->isEmpty() && found->first()->ready) {
        const std::shared_ptr<PendingReply> reply = found->takeFirst();
        writeResponse(*reply->responder, reply->response);
        found = m_replies.find(socket);
    }
}

bool GMHTTPServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    GMHTTPRequest plain;
    plain.method = methodName(request.method());
    plain.path = request.url().path(QUrl::FullyEncoded);
    plain.queryParameters = GMHTTPRequest::parseQuery(request.url().query(QUrl::FullyEncoded));
    plain.headers = request.headers();
    plain.body = request.body();
    plain.peerAddress = socket->peerAddress();
    plain.localAddress = socket->localAddress();

    // Replies leave in the order the requests came, whichever handler finishes first.
    const std::shared_ptr<PendingReply> reply = enqueueReply(socket);
    reply->responder.emplace(makeResponder(request, socket));
    const QString refused =
        GMHTTPAccessPolicy::refusal(plain.peerAddress, plain.header("Host"), plain.header("Origin"));
    if (!refused.isEmpty()) {
        settle(reply, GMWebServerManager::errorResponse(403, refused, 403));
        return true;
    }
    const auto route = m_routes->match(plain.method, plain.path);
    if (!route) {
        // Nothing but the routes is served: no file of the user's folders.
        settle(reply, plainStatus(404, "Not Found"));
        return true;
    }
    plain.pathParameters = route->pathParameters;
    plain.commitment = std::make_shared<GMRequestCommitment>();
    m_routes->prepare();

    // The time limit answers only a request that has not begun to save, and then nothing of it
    // is saved; otherwise the handler's own answer is waited for.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    const std::shared_ptr<GMRequestCommitment> commitment = plain.commitment;
    connect(timer, &QTimer::timeout, this, [this, reply, commitment] {
        if (commitment->cutOff())
            settle(reply, GMWebServerManager::cutOffResponse());
    });
    timer->start(m_timeLimit);
    const GMRouteHandler handler = route->handler;
    m_workers.start([this, handler, plain, reply, timer] {
        GMHTTPResponsePtr response;
        try {
            response = handler(plain);
        } catch (const std::exception &exception) {
            response = GMWebServerManager::errorResponse(500, QString::fromUtf8(exception.what()), 500);
        }
        QMetaObject::invokeMethod(
            this,
            [this, reply, response, timer] {
                timer->stop();
                timer->deleteLater();
                settle(reply, response);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void GMHTTPServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    writeResponse(responder, plainStatus(404, "Not Found"));
}
