/*
 * Keeps encrypted connections to paired computers on the network and carries sync messages between
 * them and the multipeer file system. start opens a server and announces it; peerFound invites
 * known peers, and other peers' connections arrive at the server. Each connection is a Link owned
 * by m_links: linkEncrypted notes the certificate's fingerprint, readLink cuts bytes into frames,
 * handleFrame acts by the link's state, and joinSession opens it for file exchange. Pairing uses a
 * link of its own. refuse and linkGone destroy links, so a Link pointer must not be used after a
 * call that may reach them.
 */
#include "sync/peers/GMDatabaseMultipeerManager.h"

#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

namespace {

// One factory for the whole process, shared by all managers. As a function-local static it is
// built on first use, so it can be set before main without depending on initialization order.
GMPeerDiscoveryFactory &multipeerDiscoveryFactory()
{
    static GMPeerDiscoveryFactory factory;
    return factory;
}

void multipeerLog(quint64 level, const QString &message, const char *function, int line)
{
    GMSyncEngine::log(level, QString::asprintf("  %-60s  <<<  %-70s line %d", message.toUtf8().constData(),
                                               function, line));
}

// A macro, because __func__ and __LINE__ must be taken where the message is logged and not inside
// multipeerLog.
#define GM_MULTIPEER_LOG(level, message) multipeerLog(level, message, __func__, __LINE__)

// The one text form of a fingerprint, in lower case: bytes 0A FF give "0aff". It serves as the
// announced value, the peer's name towards the file system and the key of the stored pairings, and
// these are compared as strings.
QString multipeerHex(const QByteArray &fingerprint)
{
    return QString::fromLatin1(fingerprint.toHex());
}

} // namespace

// State of one connection. It starts outside the session, is either an invitation or a pairing,
// and takes file messages only once inSession is set. An empty fingerprint means that the
// encryption is not established yet; an empty name on an incoming link means that no Hello has
// come.
struct GMDatabaseMultipeerManager::Link
{
    QPointer<QSslSocket> socket;
    GMPeerWire::FrameReader reader;
    QByteArray fingerprint;
    // What the service announced, for an invitation: the connection must end at that certificate.
    QByteArray expectedFingerprint;
    QString name;
    QString serviceKey;
    bool outgoing = false;
    bool pairing = false;
    bool inSession = false;
    // Pairing needs both: the user's consent here and the PairConfirm frame from the other side.
    bool ownConfirmed = false;
    bool peerConfirmed = false;
    QPointer<QTimer> timeout;
};

// The identifier is new for each manager and survives stopAndStart. It settles which side invites;
// who a peer is rests on the certificate's fingerprint.
GMDatabaseMultipeerManager::GMDatabaseMultipeerManager(const GMPeerIdentity &identity, QObject *parent)
    : QObject(parent), m_identity(identity),
      m_uniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_displayName(QSysInfo::machineHostName())
{}

GMDatabaseMultipeerManager::~GMDatabaseMultipeerManager()
{
    stop();
}

void GMDatabaseMultipeerManager::setDiscoveryFactory(GMPeerDiscoveryFactory factory)
{
    multipeerDiscoveryFactory() = std::move(factory);
}

void GMDatabaseMultipeerManager::setMultipeerCloudFileSystem(
    const std::shared_ptr<GMSyncMultipeerFileSystem> &fileSystem)
{
    m_fileSystem = fileSystem;
    if (m_fileSystem)
        m_fileSystem->setConnection(this);
}

// QueryPeer asks the other side for its certificate but lets the handshake pass without one, so
// linkEncrypted has to deal with an empty fingerprint itself.
QSslConfiguration GMDatabaseMultipeerManager::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_identity.certificate());
    configuration.setPrivateKey(m_identity.key());
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    // No authority vouches for a peer: its certificate is checked against the pinned one.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    return configuration;
}

// Start, stop

bool GMDatabaseMultipeerManager::isRunning() const
{
    // Without a discovery installed (a program without Avahi) the listening server is all there is.
    return m_server && m_server->isListening() && (m_discovery || !multipeerDiscoveryFactory());
}

quint16 GMDatabaseMultipeerManager::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void GMDatabaseMultipeerManager::start()
{
    if (isRunning())
        return;
    // A start that failed to listen leaves a server object behind; this clears it before a new one
    // is made.
    stop();
    if (!m_identity.isValid())
        return;
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(sslConfiguration());
    m_server->setHandshakeTimeout(kInvitationTimeout);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        // Handling a connection can emit signals, and a receiver may call stop, which sets
        // m_server to null. So the pointer is tested again on each round.
        while (m_server && m_server->hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
            if (!socket)
                continue;
            // A flood of connections from the network ends at the cap.
            if (m_links.size() >= size_t(kMaximumConnections)) {
                GM_MULTIPEER_LOG(1, QStringLiteral("Refused a peer: too many connections"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // QSslServer hands over sockets whose handshake is done, so there is no encrypted
            // signal left to wait for as there is with outgoing links.
            linkEncrypted(addLink(socket, false));
        }
    });
    connect(m_server, &QSslServer::errorOccurred, this,
            [](QSslSocket *socket, QAbstractSocket::SocketError) { socket->deleteLater(); });
    // Port 0 lets the system pick a free port. That port goes into the announcement, which is why
    // browseAndAdvertise comes after listening.
    if (!m_server->listen(QHostAddress::Any, 0)) {
        GM_MULTIPEER_LOG(1, QStringLiteral("Failed to listen for peers: %1").arg(m_server->errorString()));
        return;
    }
    if (multipeerDiscoveryFactory()) {
        m_discovery = multipeerDiscoveryFactory()();
        if (m_discovery)
            m_discovery->setAvailabilityChanged([this] { emit canFindPeersChanged(); });
    }
    browseAndAdvertise();
}

bool GMDatabaseMultipeerManager::canFindPeers() const
{
    return m_discovery && m_discovery->isAvailable();
}

void GMDatabaseMultipeerManager::browseAndAdvertise()
{
    if (!m_discovery || !m_server)
        return;
    m_discovery->advertise(m_displayName, serviceType(), m_server->serverPort(),
                           {{kDiscoveryInfoUniqueIdentifer, m_uniqueIdentifier},
                            {kDiscoveryInfoFingerprint, multipeerHex(fingerprint())}});
    // The discovery keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // manager is gone.
    QPointer<GMDatabaseMultipeerManager> self(this);
    m_discovery->browse(
        serviceType(),
        [self](const GMPeerService &service) {
            if (self)
                self->peerFound(service);
        },
        [self](const QString &key) {
            if (self)
                self->peerLost(key);
        });
}

void GMDatabaseMultipeerManager::stop()
{
    // Discovery ends first, so that no newly found peer starts an invitation while the links are
    // taken down.
    if (m_discovery)
        m_discovery->stop();
    m_discovery.reset();
    // The links are moved out and their signals cut before abort, because abort emits disconnected
    // at once and linkGone would otherwise run in the middle of this loop. The timers go with
    // their sockets, later than the Links they point to, and so are disconnected too.
    const auto links = std::exchange(m_links, {});
    for (const auto &link : links) {
        if (link->timeout)
            link->timeout->disconnect(this);
        if (link->socket) {
            link->socket->disconnect(this);
            link->socket->abort();
            link->socket->deleteLater();
        }
    }
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_invitationRetries.clear();
    const bool hadPeers = !m_found.isEmpty();
    // Also disarms retries still waiting in linkGone: they look for their service in this map and
    // find nothing.
    m_found.clear();
    if (hadPeers)
        emit foundPeersChanged();
}

void GMDatabaseMultipeerManager::stopAndStart()
{
    stop();
    start();
}

// File exchanges

QStringList GMDatabaseMultipeerManager::connectedPeers() const
{
    QStringList peers;
    for (const auto &link : m_links)
        if (link->inSession && !peers.contains(multipeerHex(link->fingerprint)))
            peers << multipeerHex(link->fingerprint);
    return peers;
}

// When nothing is running this only starts the manager. The exchange then follows from joinSession
// once a peer has connected. The two methods below work the same way.
void GMDatabaseMultipeerManager::syncFilesWithPeer(const QString &peer)
{
    const QStringList peers = connectedPeers();
    if (peers.isEmpty() && !isRunning()) {
        start();
        return;
    }
    if (peers.contains(peer) && m_fileSystem)
        m_fileSystem->retrieveFilesFromPeers({peer});
}

void GMDatabaseMultipeerManager::syncFilesWithAllPeers()
{
    const QStringList peers = connectedPeers();
    if (peers.isEmpty() && !isRunning()) {
        start();
        return;
    }
    if (m_fileSystem)
        m_fileSystem->retrieveFilesFromPeers(peers);
}

void GMDatabaseMultipeerManager::sendNotificationOfNewlyAvailableDataToAllPeers()
{
    const QStringList peers = connectedPeers();
    if (peers.isEmpty() && !isRunning()) {
        start();
        return;
    }
    if (m_fileSystem)
        m_fileSystem->tellPeersNewDataIsAvailable(peers);
}

bool GMDatabaseMultipeerManager::sendToPeer(const QString &peer, GMPeerWire::FrameType type,
                                            const QByteArray &payload)
{
    // Only a link in session will do: a pairing or a half-open invitation to the same peer must
    // not carry file messages.
    Link *link = linkFor(QByteArray::fromHex(peer.toLatin1()), true);
    if (!link || !link->socket || link->socket->state() != QAbstractSocket::ConnectedState) {
        GM_MULTIPEER_LOG(1, QStringLiteral("Failed to send data to peer: %1").arg(peer));
        return false;
    }
    const QByteArray bytes = GMPeerWire::frame(type, payload);
    // True means that the socket took the whole frame into its buffer, not that the peer has
    // received it.
    return link->socket->write(bytes) == bytes.size();
}

// Invitation and acceptance

bool GMDatabaseMultipeerManager::shouldInvite(const QString &ownIdentifier, const QVariant &theirIdentifier)
{
    if (!theirIdentifier.isValid() || theirIdentifier.isNull())
        return true;
    return !(theirIdentifier.toString() > ownIdentifier);
}

bool GMDatabaseMultipeerManager::shouldAccept(const QString &ownIdentifier, const QString &theirIdentifier,
                                              bool alreadyConnected)
{
    return theirIdentifier > ownIdentifier && !alreadyConnected;
}

QList<GMDatabaseMultipeerManager::FoundPeer> GMDatabaseMultipeerManager::foundPeers() const
{
    QList<FoundPeer> peers;
    for (const GMPeerService &service : m_found) {
        const QByteArray fp =
            QByteArray::fromHex(service.txtRecord.value(kDiscoveryInfoFingerprint).toString().toLatin1());
        peers.append({service.key, service.name, fp, isPaired(fp)});
    }
    std::sort(peers.begin(), peers.end(),
              [](const FoundPeer &a, const FoundPeer &b) { return a.name < b.name; });
    return peers;
}

// Called for new services, for retries and after a pairing, so it must bear repetition: each
// condition for an invitation is tested afresh, and a peer that fails one stays in the list
// without being invited.
void GMDatabaseMultipeerManager::peerFound(const GMPeerService &service)
{
    const QByteArray fp =
        QByteArray::fromHex(service.txtRecord.value(kDiscoveryInfoFingerprint).toString().toLatin1());
    // Our own announcement comes back through browsing as well and must not be listed or invited.
    if (service.txtRecord.value(kDiscoveryInfoUniqueIdentifer).toString() == m_uniqueIdentifier ||
        fp == fingerprint())
        return;
    m_found.insert(service.key, service);
    emit foundPeersChanged();
    if (isConnected(fp))
        return;
    // An unpaired peer would refuse us, and we it: it is only offered for pairing.
    if (!isPaired(fp))
        return;
    if (!shouldInvite(m_uniqueIdentifier, service.txtRecord.value(kDiscoveryInfoUniqueIdentifer)))
        return;
    // An invitation to this peer is already under way. Pairing links do not count, as their
    // expectedFingerprint is empty.
    for (const auto &link : m_links)
        if (link->outgoing && link->expectedFingerprint == fp)
            return;
    GM_MULTIPEER_LOG(4, QStringLiteral("Inviting %1").arg(service.name));
    invite(service);
}

void GMDatabaseMultipeerManager::peerLost(const QString &key)
{
    if (m_found.remove(key))
        emit foundPeersChanged();
}

// The socket connects to an address taken from the network, so nothing is believed yet:
// linkEncrypted compares the certificate with the fingerprint noted here before Hello is sent.
void GMDatabaseMultipeerManager::invite(const GMPeerService &service)
{
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(sslConfiguration());
    Link *link = addLink(socket, true);
    link->expectedFingerprint =
        QByteArray::fromHex(service.txtRecord.value(kDiscoveryInfoFingerprint).toString().toLatin1());
    link->name = service.name;
    link->serviceKey = service.key;
    connect(socket, &QSslSocket::encrypted, this, [this, link] { linkEncrypted(link); });
    socket->connectToHostEncrypted(service.address.toString(), service.port);
}

// Unlike invite, leaves expectedFingerprint empty: the peer is not pinned yet, and the users
// confirm the shown code instead. This also keeps linkGone from retrying a failed pairing.
void GMDatabaseMultipeerManager::pairWithPeer(const QString &key)
{
    const auto found = m_found.constFind(key);
    if (found == m_found.constEnd() || !m_server)
        return;
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(sslConfiguration());
    Link *link = addLink(socket, true);
    link->pairing = true;
    link->name = found->name;
    link->serviceKey = key;
    connect(socket, &QSslSocket::encrypted, this, [this, link] { linkEncrypted(link); });
    socket->connectToHostEncrypted(found->address.toString(), found->port);
}

// Takes over the socket and wires it to a new Link. The returned pointer stays valid while m_links
// changes around it, since the Link itself lives on the heap, but it ends with linkGone.
GMDatabaseMultipeerManager::Link *GMDatabaseMultipeerManager::addLink(QSslSocket *socket, bool outgoing)
{
    auto link = std::make_unique<Link>();
    link->socket = socket;
    link->outgoing = outgoing;
    socket->setParent(this);
    Link *raw = link.get();
    m_links.push_back(std::move(link));
    // Until it is in the session, a connection has this long, and a shown pairing code the
    // pairing's time: neither a silent peer nor an unanswered pairing keeps a place for good.
    raw->timeout = new QTimer(socket);
    raw->timeout->setSingleShot(true);
    connect(raw->timeout, &QTimer::timeout, this, [this, raw] {
        if (!raw->inSession)
            refuse(raw, raw->pairing ? QStringLiteral("pairing with %1 not confirmed in time").arg(raw->name)
                                     : QStringLiteral("no answer in time"));
    });
    raw->timeout->start(kInvitationTimeout);
    connect(socket, &QSslSocket::readyRead, this, [this, raw] { readLink(raw); });
    connect(socket, &QSslSocket::disconnected, this, [this, raw] { linkGone(raw); });
    // An error is often followed by disconnected, so linkGone can be called twice for one link;
    // the second call finds nothing and returns. A peer that simply closes is not logged as a
    // failure.
    connect(socket, &QSslSocket::errorOccurred, this, [this, raw](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            GM_MULTIPEER_LOG(1, QStringLiteral("Connection to peer %1 failed").arg(raw->name));
        linkGone(raw);
    });
    connect(socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), socket,
            [socket](const QList<QSslError> &) {
                // The certificate is judged against the pinned one (or the code) afterwards.
                socket->ignoreSslErrors();
            });
    return raw;
}

// The first point at which the peer's certificate is known. Incoming links are only recorded here
// and judged in handleHello, because the Hello frame tells whether they want to pair.
void GMDatabaseMultipeerManager::linkEncrypted(Link *link)
{
    if (!link || !link->socket)
        return;
    link->fingerprint = GMPeerIdentity::fingerprintOf(link->socket->peerCertificate());
    if (link->fingerprint.isEmpty()) {
        refuse(link, QStringLiteral("a peer without a certificate"));
        return;
    }
    if (link->outgoing) {
        // An invitation must reach exactly the announced certificate, and that must still be
        // paired: the pairing may have been removed while the connection was being made.
        if (!link->pairing &&
            (link->fingerprint != link->expectedFingerprint || !isPaired(link->fingerprint))) {
            refuse(link, QStringLiteral("a peer that is not paired: %1").arg(link->name));
            return;
        }
        const QJsonObject hello{{QStringLiteral("id"), m_uniqueIdentifier},
                                {QStringLiteral("name"), m_displayName},
                                {QStringLiteral("pair"), link->pairing}};
        link->socket->write(GMPeerWire::frame(GMPeerWire::FrameType::Hello,
                                              QJsonDocument(hello).toJson(QJsonDocument::Compact)));
        if (link->pairing) {
            // Restarts the timer with the longer or shorter time meant for people comparing a
            // code, in place of the one set by addLink.
            link->timeout->start(m_pairingTimeout);
            emit pairingCodeShown(link->fingerprint, link->name,
                                  GMPeerIdentity::pairingCode(fingerprint(), link->fingerprint));
        }
    }
    // Frames may have arrived before the fingerprint was known. readLink left them in the socket,
    // and no further readyRead is certain to come for them.
    readLink(link);
}

// Handling a frame may destroy the link, so alive looks the pointer up in m_links without
// following it, before each further use. Bytes that arrive before the fingerprint is set stay in
// the socket.
void GMDatabaseMultipeerManager::readLink(Link *link)
{
    const auto alive = [this, link] {
        return std::any_of(m_links.begin(), m_links.end(), [link](const auto &l) { return l.get() == link; });
    };
    if (!alive() || !link->socket || link->fingerprint.isEmpty())
        return;
    link->reader.append(link->socket->readAll());
    // One read can hold several frames or a part of one. Whole frames are handled in order, and a
    // rest stays in the reader until more bytes come.
    while (alive()) {
        GMPeerWire::FrameType type{};
        QByteArray payload;
        QString reason;
        const auto result = link->reader.next(&type, &payload, &reason);
        if (result == GMPeerWire::FrameReader::Result::NeedMore)
            return;
        if (result == GMPeerWire::FrameReader::Result::Fault || !handleFrame(link, type, payload, &reason)) {
            if (alive())
                refuse(link, reason);
            return;
        }
    }
}

// Decides by the link's state which frames are allowed. False makes readLink refuse the link with
// reason; cases that have already closed the link themselves return true.
bool GMDatabaseMultipeerManager::handleFrame(Link *link, GMPeerWire::FrameType type,
                                             const QByteArray &payload, QString *reason)
{
    using GMPeerWire::FrameType;
    if (link->inSession) {
        if (type == FrameType::NewData) {
            syncFilesWithPeer(multipeerHex(link->fingerprint));
            return true;
        }
        if (!m_fileSystem) {
            *reason = QStringLiteral("a file exchange without files");
            return false;
        }
        return m_fileSystem->receiveMessage(multipeerHex(link->fingerprint), type, payload, reason);
    }
    // The name is set only once Hello has been handled, so an incoming link cannot confirm a
    // pairing before its code has been shown.
    if (link->pairing && link->name.size() &&
        (type == FrameType::PairConfirm || type == FrameType::PairCancel)) {
        if (type == FrameType::PairCancel) {
            emit pairingEnded(link->fingerprint, false);
            // Cleared before refuse, which would otherwise report the end of the pairing a second
            // time.
            link->pairing = false;
            refuse(link, QStringLiteral("pairing cancelled by %1").arg(link->name));
            return true;
        }
        link->peerConfirmed = true;
        finishPairing(link);
        return true;
    }
    // Hello is taken once: handleHello leaves a name in each case, "?" if need be, so a second
    // Hello falls through to the refusal below.
    if (!link->outgoing && type == FrameType::Hello && link->name.isEmpty()) {
        handleHello(link, payload);
        return true;
    }
    // Only the inviting side may be welcomed. Its peer's certificate has passed the check in
    // linkEncrypted by now.
    if (link->outgoing && !link->pairing && type == FrameType::Welcome) {
        joinSession(link);
        return true;
    }
    if (link->outgoing && !link->pairing && type == FrameType::Decline) {
        refuse(link, QStringLiteral("invitation declined by %1").arg(link->name));
        return true;
    }
    *reason = QStringLiteral("a message out of turn from %1").arg(link->name);
    return false;
}

void GMDatabaseMultipeerManager::handleHello(Link *link, const QByteArray &payload)
{
    // Broken JSON gives an empty object: no pairing is wanted and the identifier is "", which is
    // greater than no other, so shouldAccept declines it.
    const QJsonObject hello = QJsonDocument::fromJson(payload).object();
    const QString identifier = hello.value(QStringLiteral("id")).toString();
    // The peer chooses this text, so its length is capped.
    link->name = hello.value(QStringLiteral("name")).toString().left(255);
    // The name the user sees in the list of computers nearby, where the peer is listed there.
    for (const GMPeerService &service : std::as_const(m_found))
        if (service.txtRecord.value(kDiscoveryInfoFingerprint).toString() == multipeerHex(link->fingerprint))
            link->name = service.name;
    if (link->name.isEmpty())
        link->name = QStringLiteral("?");
    if (hello.value(QStringLiteral("pair")).toBool()) {
        link->pairing = true;
        link->timeout->start(m_pairingTimeout);
        emit pairingCodeShown(link->fingerprint, link->name,
                              GMPeerIdentity::pairingCode(fingerprint(), link->fingerprint));
        return;
    }
    // Decided by the certificate's fingerprint; the identifier and name in the Hello are only the
    // peer's claims.
    if (!isPaired(link->fingerprint)) {
        refuse(link, QStringLiteral("Refused a peer that is not paired: %1").arg(link->name));
        return;
    }
    const bool connected = isConnected(link->fingerprint, link);
    if (!shouldAccept(m_uniqueIdentifier, identifier, connected)) {
        if (connected)
            GM_MULTIPEER_LOG(
                4,
                QStringLiteral("Rejecting invite from %1, because it is already in session").arg(link->name));
        link->socket->write(GMPeerWire::frame(GMPeerWire::FrameType::Decline, {}));
        // Closes after the buffered Decline has been sent. An abort, as in refuse, would throw
        // that frame away.
        link->socket->disconnectFromHost();
        return;
    }
    GM_MULTIPEER_LOG(4, QStringLiteral("Accepting invite from peer %1").arg(link->name));
    link->socket->write(GMPeerWire::frame(GMPeerWire::FrameType::Welcome, {}));
    joinSession(link);
}

// Reached on both sides, by the Welcome sent or received. From here the timeout no longer applies,
// and handleFrame passes frames on to the file system.
void GMDatabaseMultipeerManager::joinSession(Link *link)
{
    link->inSession = true;
    m_invitationRetries.remove(link->serviceKey);
    link->timeout->stop();
    emit connectedPeersChanged();
    QPointer<GMDatabaseMultipeerManager> self(this);
    // Put off to the next turn of the event loop, so that the current frame and its callers are
    // finished before files are asked for.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->syncFilesWithAllPeers();
    });
}

// Sends our consent and finishes if the peer's is already there. If ours was first, finishPairing
// runs again when PairConfirm arrives.
void GMDatabaseMultipeerManager::confirmPairing(const QByteArray &fingerprint)
{
    for (const auto &link : m_links) {
        if (link->pairing && link->fingerprint == fingerprint && !link->ownConfirmed) {
            link->ownConfirmed = true;
            link->socket->write(GMPeerWire::frame(GMPeerWire::FrameType::PairConfirm, {}));
            finishPairing(link.get());
            // Leaving at once is needed: finishPairing can end in invite, which adds to m_links
            // while this loop walks over it.
            return;
        }
    }
}

void GMDatabaseMultipeerManager::cancelPairing(const QByteArray &fingerprint)
{
    for (const auto &link : m_links) {
        if (link->pairing && link->fingerprint == fingerprint) {
            link->socket->write(GMPeerWire::frame(GMPeerWire::FrameType::PairCancel, {}));
            // Cleared before the disconnect, so that linkGone stays silent and the signal below is
            // the only one.
            link->pairing = false;
            link->socket->disconnectFromHost();
            emit pairingEnded(fingerprint, false);
            return;
        }
    }
}

void GMDatabaseMultipeerManager::finishPairing(Link *link)
{
    if (!link->ownConfirmed || !link->peerConfirmed)
        return;
    pin(link->fingerprint, link->name);
    link->pairing = false;
    // Copied because disconnectFromHost may close the socket at once, and the link would be gone
    // with it. A PairConfirm still in the buffer is sent before the connection closes.
    const QByteArray fp = link->fingerprint;
    // The pairing connection ends; the session is made by the ordinary invitation.
    link->socket->disconnectFromHost();
    emit pairingEnded(fp, true);
    // Iterates over a copy, since peerFound inserts into m_found. The fresh pairing now passes
    // isPaired; whether we invite or wait for the peer is again up to shouldInvite.
    const QList<GMPeerService> found = m_found.values();
    for (const GMPeerService &service : found)
        peerFound(service);
}

// Drops a link at once, with unsent data. The link is destroyed when this returns.
void GMDatabaseMultipeerManager::refuse(Link *link, const QString &why)
{
    GM_MULTIPEER_LOG(1, why);
    if (link->pairing)
        emit pairingEnded(link->fingerprint, false);
    link->pairing = false;
    // abort may already run linkGone through the disconnected signal, which destroys the link. The
    // call below is still valid, as linkGone only compares the pointer until it has found it.
    if (link->socket)
        link->socket->abort();
    linkGone(link);
}

// The single way out of m_links apart from stop. May be called repeatedly for the same link.
void GMDatabaseMultipeerManager::linkGone(Link *link)
{
    const auto it =
        std::find_if(m_links.begin(), m_links.end(), [link](const auto &l) { return l.get() == link; });
    if (it == m_links.end())
        return;
    // Taken out of the list before signals are emitted, so receivers see the state without this
    // link, while its fields stay readable to the end of the method.
    std::unique_ptr<Link> gone = std::move(*it);
    m_links.erase(it);
    // The timer goes with the socket, later: it must not reach the link before.
    if (gone->timeout)
        gone->timeout->disconnect(this);
    if (gone->socket) {
        gone->socket->disconnect(this);
        gone->socket->deleteLater();
    }
    if (gone->pairing)
        emit pairingEnded(gone->fingerprint, false);
    // Retries only our own invitations that never reached the session, a declined one included,
    // and only while the service is still listed. Incoming links and pairings have no
    // expectedFingerprint and stay out. The count per service starts again after a session.
    if (gone->outgoing && !gone->inSession && !gone->expectedFingerprint.isEmpty() &&
        m_found.contains(gone->serviceKey) &&
        m_invitationRetries.value(gone->serviceKey) < kInvitationRetries) {
        ++m_invitationRetries[gone->serviceKey];
        const QString key = gone->serviceKey;
        QPointer<GMDatabaseMultipeerManager> self(this);
        // Goes through peerFound and not straight to invite, because by then the peer may have
        // connected to us or been unpaired.
        QTimer::singleShot(kInvitationRetryDelay, this, [self, key] {
            if (self && self->m_found.contains(key))
                self->peerFound(self->m_found.value(key));
        });
    }
    if (gone->inSession) {
        m_invitationRetries.remove(gone->serviceKey);
        emit connectedPeersChanged();
        // A peer that dropped out: look and announce again.
        browseAndAdvertise();
    }
}

bool GMDatabaseMultipeerManager::isConnected(const QByteArray &fingerprint, const Link *except) const
{
    return std::any_of(m_links.begin(), m_links.end(), [&](const auto &link) {
        return link.get() != except && link->inSession && link->fingerprint == fingerprint;
    });
}

GMDatabaseMultipeerManager::Link *GMDatabaseMultipeerManager::linkFor(const QByteArray &fingerprint,
                                                                      bool connectedOnly) const
{
    for (const auto &link : m_links)
        if (link->fingerprint == fingerprint && (!connectedOnly || link->inSession))
            return link.get();
    return nullptr;
}

// Paired peers

QList<GMDatabaseMultipeerManager::PairedPeer> GMDatabaseMultipeerManager::pairedPeers()
{
    QList<PairedPeer> peers;
    const QVariantMap map = GMUserDefaults::standardUserDefaults().dictionaryForKey(kGMSyncPairedPeersKey);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        peers.append({QByteArray::fromHex(it.key().toLatin1()), it.value().toString()});
    return peers;
}

// Reads the stored pairings on each call, so a change by pin or forgetPairedPeer takes effect at
// the next check. An empty fingerprint, from a service that announced none, is never paired.
bool GMDatabaseMultipeerManager::isPaired(const QByteArray &fingerprint)
{
    return !fingerprint.isEmpty() && GMUserDefaults::standardUserDefaults()
                                         .dictionaryForKey(kGMSyncPairedPeersKey)
                                         .contains(multipeerHex(fingerprint));
}

// The dictionary is read, changed and stored whole. Pairing again with the same certificate just
// replaces the name.
void GMDatabaseMultipeerManager::pin(const QByteArray &fingerprint, const QString &name)
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    QVariantMap map = defaults.dictionaryForKey(kGMSyncPairedPeersKey);
    map.insert(multipeerHex(fingerprint), name);
    defaults.setObject(map, kGMSyncPairedPeersKey);
}

void GMDatabaseMultipeerManager::forgetPairedPeer(const QByteArray &fingerprint)
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    QVariantMap map = defaults.dictionaryForKey(kGMSyncPairedPeersKey);
    map.remove(multipeerHex(fingerprint));
    defaults.setObject(map, kGMSyncPairedPeersKey);
}

// The pairing is forgotten before the links are closed: a retry or new invitation set off by
// closing them then fails at isPaired.
void GMDatabaseMultipeerManager::removePairedPeer(const QByteArray &fingerprint)
{
    forgetPairedPeer(fingerprint);
    // Covers links outside the session too. Each refuse takes one link out of m_links, so the loop
    // comes to an end.
    while (Link *link = linkFor(fingerprint, false))
        refuse(link, QStringLiteral("a peer that is no longer paired"));
    emit foundPeersChanged();
}
