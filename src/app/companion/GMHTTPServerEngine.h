#pragma once

#include "companion/GMHTTPRoutes.h"
#include "companion/GMHTTPServerSettings.h"
#include "companion/GMRouteTable.h"
#include "foundation/log/GMError.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QTcpServer;
class QTimer;

// The socket side of GMHTTPServer, on the server's own thread: it accepts, checks and reads
// connections, answers kept answers at once and sends every other request to a worker, and
// writes the replies in order. Made on any thread and moved to its own before it listens;
// listen and close are called on that thread, the counts may be read on any.
class GMHTTPServerEngine : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Settings = GMHTTPServerSettings;
    explicit GMHTTPServerEngine(Settings settings);
    ~GMHTTPServerEngine() override;

    bool listen(GMError *error);
    // The listen address and port stay as they were.
    void setSettings(const Settings &settings);
    // Stops listening and drops every connection.
    void close();
    quint16 listeningPort() const { return m_listeningPort.load(); }
    int openConnectionCount() const;
    // Runs the call on the engine's thread, after what came before it.
    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    class HandoffEvent;
    // One reply of a connection, in the order its request came; written once it and all
    // before it are ready.
    struct PendingReply;
    std::shared_ptr<PendingReply> enqueueReply(QTcpSocket *socket);
    void settle(const std::shared_ptr<PendingReply> &reply, const GMHTTPResponsePtr &response);
    // Settles with the reply's bytes as a worker put them together.
    void settleWire(const std::shared_ptr<PendingReply> &reply, QByteArray wire);
    void markReady(const std::shared_ptr<PendingReply> &reply);
    // Buffers of replies sent, for workers to put later replies in: taken and given back on any
    // thread.
    QByteArray takeReplyBuffer();
    void giveBackReplyBuffer(QByteArray &&buffer);
    void flushReplies(QTcpSocket *socket);
    // Answers after the replies already owed, then closes: the rest of the stream is unread.
    void refuseRequest(QTcpSocket *socket, int status, const QByteArray &reason);
    bool owesReplies(QTcpSocket *socket) const;
    // The requests under a time limit, by when it ends: one timer for them all, rather than a
    // timer made, started and deleted for each request.
    using Deadlines = std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<PendingReply>>;
    void watchTimeLimit(const std::shared_ptr<PendingReply> &reply);
    void timeLimitsPassed();
    void startDeadlineTimer();

    Settings m_settings;
    // Connections that asked to be closed: what they send after that is not answered.
    QSet<QTcpSocket *> m_closing;
    QHash<QTcpSocket *, QList<std::shared_ptr<PendingReply>>> m_replies;
    QPointer<QTcpServer> m_tcpServer;
    std::atomic<quint16> m_listeningPort{0};
    std::atomic<int> m_openConnections{0};
    static constexpr qsizetype kKeptReplyBufferSize = 1024 * 1024;
    static constexpr std::size_t kKeptReplyBuffers = 64;
    // Before the workers, which may still use them while the pool waits for them to end.
    std::mutex m_spentBuffersMutex;
    std::vector<QByteArray> m_spentBuffers;
    QThreadPool m_workers;
    Deadlines m_deadlines;
    QTimer *m_deadlineTimer = nullptr;
};
