#include "companion/GMHTTPServerEngine.h"
#include "companion/GMHTTPServer.h"

#include "companion/GMHTTPAccessPolicy.h"
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPFileResponse.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QRunnable>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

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

// The reasons of status lines, as HTTP/1.1 names them.
constexpr std::pair<qint64, const char *> kReasonPhrases[] = {{100, "Continue"},
                                                              {101, "Switching Protocols"},
                                                              {200, "OK"},
                                                              {201, "Created"},
                                                              {202, "Accepted"},
                                                              {203, "Non-Authoritative Information"},
                                                              {204, "No Content"},
                                                              {205, "Reset Content"},
                                                              {206, "Partial Content"},
                                                              {207, "Multi-Status"},
                                                              {208, "Already Reported"},
                                                              {226, "I'm Used"},
                                                              {300, "Multiple Choices"},
                                                              {301, "Moved Permanently"},
                                                              {302, "Found"},
                                                              {303, "See Other"},
                                                              {304, "Not Modified"},
                                                              {305, "Use Proxy"},
                                                              {307, "Temporary Redirect"},
                                                              {308, "Permanent Redirect"},
                                                              {400, "Bad Request"},
                                                              {401, "Unauthorized"},
                                                              {402, "Payment Required"},
                                                              {403, "Forbidden"},
                                                              {404, "Not Found"},
                                                              {405, "Method Not Allowed"},
                                                              {406, "Not Acceptable"},
                                                              {407, "Proxy Authentication Required"},
                                                              {408, "Request Timeout"},
                                                              {409, "Conflict"},
                                                              {410, "Gone"},
                                                              {411, "Length Required"},
                                                              {412, "Precondition Failed"},
                                                              {413, "Request Entity Too Large"},
                                                              {414, "Request-URI Too Long"},
                                                              {415, "Unsupported Media Type"},
                                                              {416, "Requested Range Not Satisfiable"},
                                                              {417, "Expectation Failed"},
                                                              {418, "I'm a teapot"},
                                                              {421, "Misdirected Request"},
                                                              {422, "Unprocessable Entity"},
                                                              {423, "Locked"},
                                                              {424, "Failed Dependency"},
                                                              {426, "Upgrade Required"},
                                                              {428, "Precondition Required"},
                                                              {429, "Too Many Requests"},
                                                              {431, "Request Header Fields Too Large"},
                                                              {451, "Unavailable For Legal Reasons"},
                                                              {500, "Internal Server Error"},
                                                              {501, "Not Implemented"},
                                                              {502, "Bad Gateway"},
                                                              {503, "Service Unavailable"},
                                                              {504, "Gateway Timeout"},
                                                              {505, "HTTP Version Not Supported"},
                                                              {506, "Variant Also Negotiates"},
                                                              {507, "Insufficient Storage"},
                                                              {508, "Loop Detected"},
                                                              {510, "Not Extended"},
                                                              {511, "Network Authentication Required"},
                                                              {599, "Network Connect Timeout Error"}};

// None for a code that has no name.
QByteArray reasonPhrase(qint64 status)
{
    for (const auto &[code, reason] : kReasonPhrases)
        if (code == status)
            return QByteArray::fromRawData(reason, qsizetype(std::strlen(reason)));
    return {};
}

// A reply's whole bytes, status line to body, after what the buffer holds.
void appendWireReply(QByteArray &wire, qint64 status, const GMHTTPResponse::Headers &headers,
                     const QByteArray &body, bool closes)
{
    wire.reserve(wire.size() + body.size() + 256);
    wire += "HTTP/1.1 ";
    wire += QByteArray::number(quint32(status));
    if (const QByteArray reason = reasonPhrase(status); !reason.isEmpty()) {
        wire += ' ';
        wire += reason;
    }
    wire += "\r\n";
    for (const auto &[key, value] : headers) {
        wire += key;
        wire += ": ";
        wire += value;
        wire += "\r\n";
    }
    wire += "Content-Length: ";
    wire += QByteArray::number(body.size());
    wire += "\r\n";
    if (closes)
        wire += "Connection: close\r\n";
    wire += "\r\n";
    wire += body;
}

// Sends straight from the bytes while the socket has nothing queued, which spares a copy into its
// buffer and a turn of the event loop; what the kernel does not take at once waits in that buffer.
// An error is left for the socket's own write to find and report.
void sendBytes(QTcpSocket *socket, const char *data, qint64 size)
{
    qint64 sent = 0;
    if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
        const int descriptor = int(socket->socketDescriptor());
        while (descriptor >= 0 && sent < size) {
            const ssize_t written =
                ::send(descriptor, data + sent, size_t(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent += written;
            else if (written < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    if (sent < size)
        socket->write(data + sent, size - sent);
}

// Writes one response as one piece, which leaves in one send rather than a head and a body
// apart; a file response reads its file and removes its folder before sending.
void writeResponse(QTcpSocket *socket, const GMHTTPResponsePtr &response, bool closes)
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
    // The file is read: its folder goes before the reply, which may reach the client at once.
    if (auto *fileResponse = dynamic_cast<GMHTTPFileResponse *>(response.get()))
        if (!fileResponse->folderToRemove().isEmpty())
            QDir(fileResponse->folderToRemove()).removeRecursively();
    // Put together where the last reply was: resizing keeps the room, where clearing would give
    // it back.
    thread_local QByteArray reply;
    reply.resize(0);
    appendWireReply(reply, status, response->headers(), body, closes);
    sendBytes(socket, reply.constData(), reply.size());
    // A large file's room is not kept.
    if (reply.capacity() > 1024 * 1024)
        reply = QByteArray();
}

GMHTTPResponsePtr plainStatus(qint64 status, const QByteArray &text)
{
    return GMHTTPDataResponse::resultWithStatus(status, QStringLiteral("text/plain"), text);
}

// A peer's address as one key, whether it came over IPv4 or mapped into IPv6.
QHostAddress peerKey(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

// The guard in front of the HTTP parser. It takes a connection only from a peer the check
// allows and within the caps, closing any other at once, and it reads each connection's request
// heads ahead of the parser, which would take a whole body into memory before the server sees
// it. Its slots run before and after the parser's on every arrival, so each byte of the stream
// is looked at once. Each connection has one deadline: a head must end in time, a body must not
// pause too long, and a connection with nothing under way closes after a while.
class GuardedTcpServer : public QTcpServer
{
public:
    using Refuser = std::function<void(QTcpSocket *, int, const QByteArray &)>;
    struct Callbacks
    {
        std::function<qint64()> bodyLimit;
        std::function<GMHTTPServer::ConnectionLimits()> limits;
        std::function<bool(const QHostAddress &)> peerAllowed;
        std::function<bool(QTcpSocket *)> owesReplies;
        Refuser refuse;
        std::atomic<int> *openCount = nullptr;
    };
    GuardedTcpServer(Callbacks callbacks, QObject *parent)
        : QTcpServer(parent), m_callbacks(std::move(callbacks)), m_open(*m_callbacks.openCount)
    {
        // Out of descriptors the server stops accepting for good: it tries again shortly.
        connect(this, &QTcpServer::acceptError, this, [this] {
            QTimer::singleShot(200, this, [this] {
                if (isListening())
                    resumeAccepting();
            });
        });
    }

    // Nothing is owed on the connection any more: it waits for the client's next request.
    void repliesSent(QTcpSocket *socket)
    {
        if (const auto found = m_scans.constFind(socket); found != m_scans.constEnd())
            updateDeadline(socket, **found);
    }

    // What the connection sends from now on is dropped unread.
    void stopReading(QTcpSocket *socket)
    {
        const auto found = m_scans.constFind(socket);
        if (found == m_scans.constEnd())
            return;
        Scan &scan = **found;
        scan.refused = true;
        scan.refusal.reset();
        scan.deadline->stop();
        disconnect(socket, &QTcpSocket::readyRead, parent(), nullptr);
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->setSocketDescriptor(handle)) {
            ::close(int(handle));
            return;
        }
        const QHostAddress peer = peerKey(socket->peerAddress());
        const GMHTTPServer::ConnectionLimits limits = m_callbacks.limits();
        // Refused before a byte is read: closing costs the peer nothing it could use.
        if (!m_callbacks.peerAllowed(peer) || m_open >= limits.inAll ||
            m_byPeer.value(peer) >= limits.perPeer) {
            socket->abort();
            return;
        }
        QTcpSocket *open = socket.release();
        open->setParent(this);
        ++m_open;
        ++m_byPeer[peer];
        // An answer's last short segment would otherwise wait for the client's delayed
        // acknowledgement of the one before: 40 ms for every answer of more than one segment.
        open->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto scan = std::make_shared<Scan>();
        scan->deadline = new QTimer(open);
        scan->deadline->setSingleShot(true);
        m_scans.insert(open, scan);
        connect(open, &QObject::destroyed, this, [this, open, peer] {
            m_scans.remove(open);
            --m_open;
            if (--m_byPeer[peer] <= 0)
                m_byPeer.remove(peer);
        });
        connect(scan->deadline, &QTimer::timeout, this, [this, open, scan] { deadlinePassed(open, *scan); });
        // A reply still going out is progress, however long it takes a slow reader.
        connect(open, &QTcpSocket::bytesWritten, this, [this, open, scan] {
            if (scan->waiting == Waiting::Idle && !scan->refused)
                scan->deadline->start(m_callbacks.limits().idleMilliseconds);
        });
        connect(open, &QTcpSocket::readyRead, this, [this, open, scan] { before(open, *scan); });
        // The HTTP server connects its parser here.
        addPendingConnection(open);
        connect(open, &QTcpSocket::readyRead, this, [this, open, scan] {
            // What the parser took is gone from the front of what the next arrival shows.
            const qint64 taken = qMax<qint64>(0, scan->available - open->bytesAvailable());
            scan->available -= taken;
            scan->scanned = qMax<qint64>(0, scan->scanned - taken);
            scan->headStart -= taken;
            if (scan->refusal) {
                scan->refusal->at -= taken;
                if (scan->refusal->at <= 0)
                    refuse(open, *scan);
            }
            updateDeadline(open, *scan);
        });
        startDeadline(*scan, Waiting::Head, limits.headMilliseconds);
    }

private:
    static constexpr qsizetype kMaximumHeadSize = 64 * 1024;
    struct Refusal
    {
        int status;
        QByteArray reason;
        // Where the refused request begins in the unread bytes: the requests before it are
        // answered first.
        qint64 at;
    };
    enum class Waiting { Nothing, Head, Body, Idle };
    struct Scan
    {
        qint64 available = 0;
        qint64 scanned = 0;
        QByteArray head;
        qint64 headStart = 0;
        qint64 bodyLeft = 0;
        std::optional<Refusal> refusal;
        bool refused = false;
        QTimer *deadline = nullptr;
        Waiting waiting = Waiting::Nothing;
        // A body's pause is measured from its last arrival.
        bool bodyArrived = false;
    };

    void startDeadline(Scan &scan, Waiting waiting, int milliseconds)
    {
        scan.waiting = waiting;
        scan.deadline->start(milliseconds);
    }

    // A head's and an idle connection's time runs from when they began, whatever trickles in.
    void updateDeadline(QTcpSocket *socket, Scan &scan)
    {
        if (scan.refused || scan.refusal)
            return;
        const GMHTTPServer::ConnectionLimits limits = m_callbacks.limits();
        if (!scan.head.isEmpty()) {
            if (scan.waiting != Waiting::Head)
                startDeadline(scan, Waiting::Head, limits.headMilliseconds);
        } else if (scan.bodyLeft > 0) {
            if (scan.waiting != Waiting::Body || scan.bodyArrived)
                startDeadline(scan, Waiting::Body, limits.bodyPauseMilliseconds);
        } else if (m_callbacks.owesReplies(socket)) {
            // The handler's own time limit answers for the time a request is worked on.
            scan.waiting = Waiting::Nothing;
            scan.deadline->stop();
        } else if (scan.waiting != Waiting::Idle && scan.waiting != Waiting::Head) {
            startDeadline(scan, Waiting::Idle, limits.idleMilliseconds);
        }
        scan.bodyArrived = false;
    }

    void deadlinePassed(QTcpSocket *socket, Scan &scan)
    {
        if (scan.refused)
            return;
        if (scan.waiting == Waiting::Idle) {
            // Nothing of a reply went out for the whole time: the reader is gone.
            if (socket->bytesToWrite() > 0)
                socket->abort();
            else
                socket->disconnectFromHost();
            return;
        }
        if (scan.waiting == Waiting::Nothing)
            return;
        scan.refusal = Refusal{408, "Request Timeout", 0};
        refuse(socket, scan);
    }

    void before(QTcpSocket *socket, Scan &scan)
    {
        if (scan.refused) {
            socket->readAll();
            scan.available = 0;
            scan.scanned = 0;
            return;
        }
        // Against this the slot after the parser's measures what the parser took.
        scan.available = socket->bytesAvailable();
        if (scan.refusal)
            return;
        // Bytes that only carry on a body need no copy.
        const qint64 arrived = scan.available - scan.scanned;
        if (arrived > 0 && scan.bodyLeft > 0)
            scan.bodyArrived = true;
        if (scan.head.isEmpty() && arrived >= 0 && scan.bodyLeft >= arrived) {
            scan.bodyLeft -= arrived;
            scan.scanned = scan.available;
            return;
        }
        const QByteArray unread = socket->peek(scan.available);
        qsizetype at = qsizetype(qMin<qint64>(scan.scanned, unread.size()));
        scan.scanned = unread.size();
        while (at < unread.size()) {
            if (scan.bodyLeft > 0) {
                const qsizetype step = qsizetype(qMin<qint64>(scan.bodyLeft, unread.size() - at));
                scan.bodyLeft -= step;
                at += step;
                continue;
            }
            if (scan.head.isEmpty())
                scan.headStart = at;
            const qsizetype searchFrom = qMax<qsizetype>(0, scan.head.size() - 3);
            scan.head += unread.mid(at);
            // The parser also ends a head at a blank line of a bare line feed.
            const qsizetype crlf = scan.head.indexOf("\n\r\n", searchFrom);
            const qsizetype lf = scan.head.indexOf("\n\n", searchFrom);
            const bool bare = lf >= 0 && (crlf < 0 || lf < crlf);
            const qsizetype end = bare ? lf : crlf;
            if (end < 0) {
                if (scan.head.size() > kMaximumHeadSize)
                    scan.refusal = Refusal{431, "Request Header Fields Too Large", scan.headStart};
                break;
            }
            // Back to the first byte after the head: the body, or the next request.
            at = unread.size() - (scan.head.size() - (end + (bare ? 2 : 3)));
            const std::optional<qint64> length = bodyLength(scan.head.left(end));
            scan.head.clear();
            // The next head's time, or the next idle time, starts afresh.
            scan.waiting = Waiting::Nothing;
            if (!length)
                scan.refusal = Refusal{411, "Length Required", scan.headStart};
            else if (*length > m_callbacks.bodyLimit())
                scan.refusal = Refusal{413, "Payload Too Large", scan.headStart};
            if (scan.refusal)
                break;
            scan.bodyLeft = *length;
        }
        if (scan.refusal && scan.refusal->at <= 0)
            refuse(socket, scan);
    }

    // The Content-Length of a head, 0 without one; none when the body's length cannot be
    // known before it is read (chunked, or lengths that disagree).
    static std::optional<qint64> bodyLength(const QByteArray &head)
    {
        std::optional<qint64> length;
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return std::nullopt;
            if (name != "content-length")
                continue;
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number < 0 || (length && *length != number))
                return std::nullopt;
            length = number;
        }
        return length.value_or(0);
    }

    void refuse(QTcpSocket *socket, Scan &scan)
    {
        const Refusal refusal = *scan.refusal;
        scan.refusal.reset();
        scan.refused = true;
        scan.head.clear();
        scan.deadline->stop();
        // The parser must not read the body: nothing of it is ever buffered.
        disconnect(socket, &QTcpSocket::readyRead, parent(), nullptr);
        socket->readAll();
        scan.available = 0;
        scan.scanned = 0;
        m_callbacks.refuse(socket, refusal.status, refusal.reason);
    }

    Callbacks m_callbacks;
    QHash<QTcpSocket *, std::shared_ptr<Scan>> m_scans;
    QHash<QHostAddress, int> m_byPeer;
    // The engine's, read by the server's owner on its own thread.
    std::atomic<int> &m_open;
};

// Whether the client asked for the connection to end with this reply.
bool asksToClose(const QHttpServerRequest &request)
{
    for (const auto &[name, value] : request.headers())
        if (name.compare("connection", Qt::CaseInsensitive) == 0)
            for (const QByteArray &token : value.split(','))
                if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

// Closing with unread bytes resets the connection, and a client still sending its body would
// lose the reply: the sending side is shut once the reply is out, and what still comes is
// dropped until the client closes, or a while has passed.
void lingerAndClose(QTcpSocket *socket)
{
    QPointer<QTcpSocket> guarded(socket);
    const auto shutDown = [guarded] {
        if (guarded && guarded->bytesToWrite() == 0 && guarded->socketDescriptor() >= 0)
            ::shutdown(int(guarded->socketDescriptor()), SHUT_WR);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, shutDown);
    socket->flush();
    shutDown();
    QTimer::singleShot(10000, socket, [guarded] {
        if (guarded)
            guarded->abort();
    });
}

} // namespace

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

// Qt hands an event or a pool's task to the other thread with futexes ThreadSanitizer does not
// see (Qt is not instrumented): under it, the handing over says so itself, for that one object.
void handOverToThread([[maybe_unused]] void *carrier)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(carrier);
#endif
}

void takeOverFromThread([[maybe_unused]] void *carrier)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(carrier);
#endif
}

// A task made whole before a pool gets it, and taken over before it runs.
class ServerWorkerTask : public QRunnable
{
public:
    explicit ServerWorkerTask(std::function<void()> task) : m_task(std::move(task)) { setAutoDelete(true); }
    void run() override
    {
        takeOverFromThread(this);
        m_task();
    }

private:
    std::function<void()> m_task;
};

} // namespace

// A call for the engine's thread, made whole before it is posted.
class GMHTTPServerEngine::HandoffEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 531);
    explicit HandoffEvent(std::function<void()> call) : QEvent(kType), call(std::move(call)) {}
    std::function<void()> call;
};

struct GMHTTPServerEngine::PendingReply
{
    QTcpSocket *socket = nullptr;
    GMHTTPResponsePtr response;
    QByteArray raw;
    bool ready = false;
    bool closesConnection = false;
    // Set while the request's time limit runs.
    std::shared_ptr<GMRequestCommitment> commitment;
    std::optional<Deadlines::iterator> deadline;
};

GMHTTPServerEngine::GMHTTPServerEngine(Settings settings) : m_settings(std::move(settings))
{
    m_workers.setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
}

GMHTTPServerEngine::~GMHTTPServerEngine()
{
    close();
    m_workers.waitForDone(m_settings.timeLimit);
}

bool GMHTTPServerEngine::listen(GMError *error)
{
    GuardedTcpServer::Callbacks callbacks;
    callbacks.bodyLimit = [this] { return m_settings.maximumBodySize; };
    callbacks.limits = [this] { return m_settings.limits; };
    callbacks.peerAllowed = [this](const QHostAddress &peer) {
        return m_settings.peerCheck ? m_settings.peerCheck(peer)
                                    : GMHTTPAccessPolicy::isLocalNetworkAddress(peer);
    };
    callbacks.owesReplies = [this](QTcpSocket *socket) { return owesReplies(socket); };
    callbacks.refuse = [this](QTcpSocket *socket, int status, const QByteArray &reason) {
        refuseRequest(socket, status, reason);
    };
    callbacks.openCount = &m_openConnections;
    auto *server = new GuardedTcpServer(std::move(callbacks), this);
    if (!server->listen(m_settings.listenAddress, m_settings.port)) {
        const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        GMError::set(error, GMError(kGMPOSIXErrorDomain, inUse ? EADDRINUSE : EACCES, server->errorString()));
        delete server;
        return false;
    }
    m_tcpServer = server;
    m_listeningPort.store(server->serverPort());
    bind(server);
    return true;
}

void GMHTTPServerEngine::setSettings(const Settings &settings)
{
    const QHostAddress address = m_settings.listenAddress;
    const quint16 port = m_settings.port;
    m_settings = settings;
    m_settings.listenAddress = address;
    m_settings.port = port;
}

void GMHTTPServerEngine::close()
{
    m_listeningPort.store(0);
    // Their connections go now: no reply is left to cut off.
    for (auto &[ends, reply] : m_deadlines)
        reply->deadline.reset();
    m_deadlines.clear();
    if (m_deadlineTimer)
        m_deadlineTimer->stop();
    if (m_tcpServer) {
        m_tcpServer->close();
        delete m_tcpServer;
    }
    // Its connections went with it, without a word to the count.
    m_openConnections.store(0);
}

int GMHTTPServerEngine::openConnectionCount() const
{
    return m_openConnections.load();
}

bool GMHTTPServerEngine::owesReplies(QTcpSocket *socket) const
{
    const auto found = m_replies.constFind(socket);
    return found != m_replies.constEnd() && !found->isEmpty();
}

std::shared_ptr<GMHTTPServerEngine::PendingReply> GMHTTPServerEngine::enqueueReply(QTcpSocket *socket)
{
    if (!m_replies.contains(socket))
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_replies.remove(socket);
            m_closing.remove(socket);
        });
    auto reply = std::make_shared<PendingReply>();
    reply->socket = socket;
    m_replies[socket].append(reply);
    return reply;
}

void GMHTTPServerEngine::markReady(const std::shared_ptr<PendingReply> &reply)
{
    reply->ready = true;
    if (reply->deadline) {
        m_deadlines.erase(*reply->deadline);
        reply->deadline.reset();
        // No timer runs while nothing waits for one.
        if (m_deadlines.empty() && m_deadlineTimer)
            m_deadlineTimer->stop();
    }
}

void GMHTTPServerEngine::settle(const std::shared_ptr<PendingReply> &reply, const GMHTTPResponsePtr &response)
{
    if (reply->ready)
        return;
    reply->response = response ? response : plainStatus(404, "Not Found");
    markReady(reply);
    flushReplies(reply->socket);
}

void GMHTTPServerEngine::settleWire(const std::shared_ptr<PendingReply> &reply, QByteArray wire)
{
    if (reply->ready) {
        giveBackReplyBuffer(std::move(wire));
        return;
    }
    reply->raw = std::move(wire);
    markReady(reply);
    flushReplies(reply->socket);
}

QByteArray GMHTTPServerEngine::takeReplyBuffer()
{
    const std::lock_guard lock(m_spentBuffersMutex);
    if (m_spentBuffers.empty())
        return {};
    QByteArray buffer = std::move(m_spentBuffers.back());
    m_spentBuffers.pop_back();
    return buffer;
}

void GMHTTPServerEngine::giveBackReplyBuffer(QByteArray &&buffer)
{
    // A large answer's room is not kept, nor a buffer something else still shares.
    if (buffer.capacity() > kKeptReplyBufferSize || !buffer.isDetached())
        return;
    buffer.resize(0);
    const std::lock_guard lock(m_spentBuffersMutex);
    if (m_spentBuffers.size() < kKeptReplyBuffers)
        m_spentBuffers.push_back(std::move(buffer));
}

void GMHTTPServerEngine::flushReplies(QTcpSocket *socket)
{
    auto found = m_replies.find(socket);
    while (found != m_replies.end() && !found->isEmpty() && found->first()->ready) {
        const std::shared_ptr<PendingReply> reply = found->takeFirst();
        if (reply->response) {
            writeResponse(socket, reply->response, reply->closesConnection);
        } else {
            sendBytes(socket, reply->raw.constData(), reply->raw.size());
            giveBackReplyBuffer(std::move(reply->raw));
        }
        if (reply->closesConnection) {
            found->clear();
            lingerAndClose(socket);
            return;
        }
        found = m_replies.find(socket);
    }
    if (found != m_replies.end() && found->isEmpty() && m_tcpServer)
        static_cast<GuardedTcpServer *>(m_tcpServer.data())->repliesSent(socket);
}

void GMHTTPServerEngine::refuseRequest(QTcpSocket *socket, int status, const QByteArray &reason)
{
    const QByteArray body = reason + '\n';
    auto reply = enqueueReply(socket);
    reply->raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                 "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body;
    reply->closesConnection = true;
    reply->ready = true;
    flushReplies(socket);
}

bool GMHTTPServerEngine::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    GMHTTPRequest plain;
    plain.method = methodName(request.method());
    // The worker's request owns its bytes: none of them are shared with the parser's request,
    // which this thread lets go of while the worker still reads.
    const auto own = [](const QByteArray &bytes) { return QByteArray(bytes.constData(), bytes.size()); };
    plain.path = QString(request.url().path(QUrl::FullyEncoded).constData());
    plain.queryParameters = GMHTTPRequest::parseQuery(request.url().query(QUrl::FullyEncoded));
    for (const auto &[name, value] : request.headers())
        plain.headers.append({own(name), own(value)});
    plain.body = own(request.body());
    plain.peerAddress = socket->peerAddress();
    plain.localAddress = socket->localAddress();

    // After a request that asked to close, nothing more of the connection is answered.
    if (m_closing.contains(socket))
        return true;
    // Replies leave in the order the requests came, whichever handler finishes first.
    const std::shared_ptr<PendingReply> reply = enqueueReply(socket);
    if (asksToClose(request)) {
        reply->closesConnection = true;
        m_closing.insert(socket);
        if (m_tcpServer)
            static_cast<GuardedTcpServer *>(m_tcpServer.data())->stopReading(socket);
    }
    const QString refused =
        GMHTTPAccessPolicy::refusal(plain.peerAddress, plain.header("Host"), plain.header("Origin"),
                                    plain.header("Sec-Fetch-Site"), plain.header("Referer"));
    if (!refused.isEmpty()) {
        settle(reply, GMWebServerManager::errorResponse(403, refused, 403));
        return true;
    }
    const auto route = m_settings.routes->match(plain.method, plain.path);
    if (!route) {
        // Nothing but the routes is served: no file of the user's folders.
        settle(reply, plainStatus(404, "Not Found"));
        return true;
    }
    plain.pathParameters = route->pathParameters;
    // A kept answer costs less than the trips to a worker and back.
    if (route->keptAnswer)
        if (GMHTTPResponsePtr kept = route->keptAnswer(plain)) {
            settle(reply, kept);
            return true;
        }

    // The time limit answers only a request that has not begun to save, and then nothing of it
    // is saved; otherwise the handler's own answer is waited for.
    if (route->timeLimited) {
        plain.commitment = std::make_shared<GMRequestCommitment>();
        reply->commitment = plain.commitment;
        watchTimeLimit(reply);
    }
    const GMRouteHandler handler = route->handler;
    const bool closes = reply->closesConnection;
    auto *task = new ServerWorkerTask([this, handler, plain, reply, closes] {
        GMHTTPResponsePtr response;
        try {
            response = handler(plain);
        } catch (const std::exception &exception) {
            response = GMWebServerManager::errorResponse(500, QString::fromUtf8(exception.what()), 500);
        }
        if (!response)
            response = plainStatus(404, "Not Found");
        // An answer held in memory is put on the wire here and its body let go here, where it
        // was made: the socket thread, the server's narrowest part, only sends the bytes, and the
        // buffer they are in comes back for a later answer.
        if (response->filePath().isEmpty()) {
            QByteArray wire = takeReplyBuffer();
            appendWireReply(wire, response->status(), response->headers(), response->body(), closes);
            response.reset();
            post([this, reply, wire = std::move(wire)]() mutable { settleWire(reply, std::move(wire)); });
            return;
        }
        post([this, reply, response] { settle(reply, response); });
    });
    handOverToThread(task);
    m_workers.start(task);
    return true;
}

void GMHTTPServerEngine::watchTimeLimit(const std::shared_ptr<PendingReply> &reply)
{
    const auto ends = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.timeLimit);
    const bool first = m_deadlines.empty() || ends < m_deadlines.begin()->first;
    reply->deadline = m_deadlines.emplace(ends, reply);
    if (first)
        startDeadlineTimer();
}

void GMHTTPServerEngine::startDeadlineTimer()
{
    if (!m_deadlineTimer) {
        m_deadlineTimer = new QTimer(this);
        m_deadlineTimer->setSingleShot(true);
        connect(m_deadlineTimer, &QTimer::timeout, this, [this] { timeLimitsPassed(); });
    }
    if (m_deadlines.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.begin()->first -
                                                                   std::chrono::steady_clock::now());
    m_deadlineTimer->start(int(std::max<qint64>(0, left.count())));
}

void GMHTTPServerEngine::timeLimitsPassed()
{
    const auto now = std::chrono::steady_clock::now();
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        const std::shared_ptr<PendingReply> reply = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        reply->deadline.reset();
        // One that has begun to save is answered for real, however long it takes.
        if (!reply->ready && reply->commitment && reply->commitment->cutOff())
            settle(reply, GMWebServerManager::cutOffResponse());
    }
    startDeadlineTimer();
}

void GMHTTPServerEngine::post(std::function<void()> call)
{
    auto *event = new HandoffEvent(std::move(call));
    handOverToThread(event);
    QCoreApplication::postEvent(this, event);
}

bool GMHTTPServerEngine::event(QEvent *event)
{
    // Before anything of it is read; for an event not handed over here it changes nothing.
    takeOverFromThread(event);
    if (event->type() != HandoffEvent::kType)
        return QAbstractHttpServer::event(event);
    static_cast<HandoffEvent *>(event)->call();
    return true;
}

void GMHTTPServerEngine::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    writeResponse(socket, plainStatus(404, "Not Found"), false);
}
