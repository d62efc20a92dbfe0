#pragma once

#include "sync/GMSyncMultipeerFileSystem.h"
#include "sync/peers/GMPeerDiscovery.h"
#include "sync/peers/GMPeerIdentity.h"
#include "sync/peers/GMPeerWire.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <memory>
#include <vector>

class QSslServer;
class QSslSocket;

inline const QString kGMDatabaseSyncPeerService = QStringLiteral("GMDatabaseSync");
inline const QString kDiscoveryInfoUniqueIdentifer = QStringLiteral("DiscoveryInfoUniqueIdentifer");
// Beside the identifier: the certificate's fingerprint (hex), so that only paired peers are invited.
inline const QString kDiscoveryInfoFingerprint = QStringLiteral("DiscoveryInfoFingerprint");
// The pinned peers: fingerprint (hex) to the name the peer had when it was paired.
inline const QString kGMSyncPairedPeersKey = QStringLiteral("SyncPairedPeers");

// The nearby-peer connection of the peer back end: announces and looks for the service
// "_gmdatabasesync._tcp", and of two programs that find each other the one with the greater
// identifier invites the other over TLS. Peers pair once (both users confirm the same six
// digits, made from both certificates); afterwards only a peer whose certificate is pinned is
// let into the session, and anything else is closed at once. Messages and files are capped;
// a file's path is single components. Everything runs on the main thread.
class GMDatabaseMultipeerManager : public QObject, public GMSyncPeerConnection
{
    Q_OBJECT

public:
    struct FoundPeer
    {
        QString key;
        QString name;
        QByteArray fingerprint;
        bool paired = false;
    };
    struct PairedPeer
    {
        QByteArray fingerprint;
        QString name;
    };

    // The invitation's time limit (the connection and its first answer).
    static constexpr int kInvitationTimeout = 30000;
    static constexpr int kInvitationRetryDelay = 1000;
    static constexpr int kInvitationRetries = 5;
    static constexpr int kMaximumConnections = 32;
    // How long a shown pairing code waits for both users' confirmations.
    static constexpr int kPairingTimeout = 120000;

    explicit GMDatabaseMultipeerManager(const GMPeerIdentity &identity, QObject *parent = nullptr);
    ~GMDatabaseMultipeerManager() override;

    // How the program finds its peers; the application installs Avahi's.
    static void setDiscoveryFactory(GMPeerDiscoveryFactory factory);
    static QString serviceType() { return QStringLiteral("_gmdatabasesync._tcp"); }

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    QByteArray fingerprint() const { return m_identity.fingerprint(); }

    void start();
    void stop();
    void stopAndStart();
    bool isRunning() const;
    quint16 port() const;

    void syncFilesWithPeer(const QString &peer);
    void syncFilesWithAllPeers();
    void sendNotificationOfNewlyAvailableDataToAllPeers();

    std::shared_ptr<GMSyncMultipeerFileSystem> multipeerCloudFileSystem() const { return m_fileSystem; }
    void setMultipeerCloudFileSystem(const std::shared_ptr<GMSyncMultipeerFileSystem> &fileSystem);

    // The peers in the session, by fingerprint (hex).
    QStringList connectedPeers() const;

    // Who invites: the found peer's identifier does not compare greater than ours (missing
    // counts as not greater). Who accepts: the inviter's is greater, and it is not connected.
    static bool shouldInvite(const QString &ownIdentifier, const QVariant &theirIdentifier);
    static bool shouldAccept(const QString &ownIdentifier, const QString &theirIdentifier,
                             bool alreadyConnected);

    // Pairing.
    QList<FoundPeer> foundPeers() const;
    // Whether other computers can be found now: the network's discovery service answers.
    bool canFindPeers() const;
    void pairWithPeer(const QString &key);
    void confirmPairing(const QByteArray &fingerprint);
    void cancelPairing(const QByteArray &fingerprint);
    // Shorter in tests.
    void setPairingTimeout(int milliseconds) { m_pairingTimeout = milliseconds; }
    static QList<PairedPeer> pairedPeers();
    static bool isPaired(const QByteArray &fingerprint);
    static void forgetPairedPeer(const QByteArray &fingerprint);
    // Forgets the peer and ends its session.
    void removePairedPeer(const QByteArray &fingerprint);

    // The discovery's reports.
    void peerFound(const GMPeerService &service);
    void peerLost(const QString &key);

    bool sendToPeer(const QString &peer, GMPeerWire::FrameType type, const QByteArray &payload) override;

signals:
    void foundPeersChanged();
    void canFindPeersChanged();
    void connectedPeersChanged();
    // Both sides show the code; each user confirms it on their own computer.
    void pairingCodeShown(const QByteArray &fingerprint, const QString &name, const QString &code);
    void pairingEnded(const QByteArray &fingerprint, bool paired);

private:
    struct Link;

    Link *addLink(QSslSocket *socket, bool outgoing);
    void linkEncrypted(Link *link);
    void readLink(Link *link);
    bool handleFrame(Link *link, GMPeerWire::FrameType type, const QByteArray &payload, QString *reason);
    void handleHello(Link *link, const QByteArray &payload);
    void joinSession(Link *link);
    void finishPairing(Link *link);
    // Closes at once and says why at the failure level.
    void refuse(Link *link, const QString &why);
    void linkGone(Link *link);
    void invite(const GMPeerService &service);
    bool isConnected(const QByteArray &fingerprint, const Link *except = nullptr) const;
    Link *linkFor(const QByteArray &fingerprint, bool connectedOnly) const;
    void browseAndAdvertise();
    QSslConfiguration sslConfiguration() const;
    static void pin(const QByteArray &fingerprint, const QString &name);

    GMPeerIdentity m_identity;
    QString m_uniqueIdentifier;
    QString m_displayName;
    int m_pairingTimeout = kPairingTimeout;
    QSslServer *m_server = nullptr;
    std::unique_ptr<GMPeerDiscovery> m_discovery;
    std::vector<std::unique_ptr<Link>> m_links;
    QHash<QString, GMPeerService> m_found;
    // Invitations tried again per service: the other side may pin us a moment after we pinned it.
    QHash<QString, int> m_invitationRetries;
    std::shared_ptr<GMSyncMultipeerFileSystem> m_fileSystem;
};
