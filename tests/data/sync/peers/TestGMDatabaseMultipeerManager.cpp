/*
 * Runs GMDatabaseMultipeerManager over real TLS sockets on loopback. The larger tests start two
 * Peer fixtures, which meet through SharedDiscovery, pair and then copy files between their mirror
 * folders. The hostile cases start one Peer and speak to its port through rawClient, with frames
 * the test builds by hand. Results arrive through the event loop, so most checks poll with the
 * QTRY macros. The paired peers live in the process-wide user defaults, shared by both sides of a
 * test, and init clears them between tests.
 */
#include "GMTestMain.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncMultipeerFileSystem.h"
#include "sync/peers/GMDatabaseMultipeerManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <mutex>

// Two nearby-peer connections in one process, on loopback, found through a discovery of the
// test's own: who invites whom, pairing by code, the file exchange both ways, and what a peer
// that is not paired or sends a bad file gets.

namespace {

// Every discovery of the process sees what the others announce.
class SharedDiscovery : public GMPeerDiscovery
{
public:
    // Not owned: the constructor adds and the destructor removes each pointer, so the list holds
    // only living objects.
    static inline QList<SharedDiscovery *> all;
    SharedDiscovery() { all.append(this); }
    ~SharedDiscovery() override
    {
        // Runs while this object is still in the list and m_service is intact, so the others hear
        // that the service is gone before the pointer disappears.
        stop();
        all.removeOne(this);
    }
    void advertise(const QString &name, const QString &, quint16 port, const QVariantMap &txt) override
    {
        // The port is part of the key, which keeps two peers of the same name apart: "alpha" on
        // port 50000 becomes "alpha-50000".
        m_service = {QStringLiteral("%1-%2").arg(name).arg(port), name, QHostAddress::LocalHost, port, txt};
        m_advertised = true;
        // Tells those already browsing, while browse() asks for those already announced. Between
        // them, two peers find each other whichever starts first. The callbacks run inside this
        // call, not through the event loop.
        for (SharedDiscovery *other : std::as_const(all))
            if (other != this && other->m_found)
                other->m_found(m_service);
    }
    void browse(const QString &, Found found, Lost lost) override
    {
        // Stored before the loop below, which calls m_found for each service announced earlier.
        m_found = std::move(found);
        m_lost = std::move(lost);
        for (SharedDiscovery *other : std::as_const(all))
            if (other != this && other->m_advertised)
                m_found(other->m_service);
    }
    void stop() override
    {
        // A second stop, such as the destructor's after an explicit one, returns here, so one
        // announcement is reported lost only once.
        if (!m_advertised)
            return;
        // Cleared before the others are told, so that a browse started from a lost callback no
        // longer finds this service.
        m_advertised = false;
        for (SharedDiscovery *other : std::as_const(all))
            if (other != this && other->m_lost)
                other->m_lost(m_service.key);
        // With the callbacks empty, later announcements and losses of other peers skip this
        // object.
        m_found = {};
        m_lost = {};
    }

private:
    GMPeerService m_service;
    bool m_advertised = false;
    Found m_found;
    Lost m_lost;
};

// Lines gathered from the engine's log callback. The callback and both methods hold the same
// mutex, so a line logged on another thread cannot collide with a read.
struct LogLines
{
    std::mutex mutex;
    QStringList lines;
    QStringList take()
    {
        std::lock_guard lock(mutex);
        // Reads and empties under one lock, so no line can slip in between and be lost. contains()
        // leaves the lines in place.
        return std::exchange(lines, {});
    }
    bool contains(const QString &text)
    {
        std::lock_guard lock(mutex);
        for (const QString &line : std::as_const(lines))
            if (line.contains(text))
                return true;
        return false;
    }
};

// One complete side of a connection: its own identity, temporary folder, manager and mirror.
// Nothing listens until the test calls start() or a sync on the manager.
struct Peer
{
    explicit Peer(const QString &name)
    {
        GMError error;
        identity = GMPeerIdentity::create(name, &error);
        manager = std::make_unique<GMDatabaseMultipeerManager>(identity);
        manager->setDisplayName(name);
        // The mirror sits one level below the temporary folder, which lets the bad-file test look
        // for anything written beside it.
        fileSystem = std::make_shared<GMSyncMultipeerFileSystem>(dir.filePath(QStringLiteral("Multipeer")),
                                                                 manager.get());
        manager->setMultipeerCloudFileSystem(fileSystem);
        // The callback captures this, so a Peer has to stay where it was built.
        fileSystem->setDidImportFiles([this] { ++imports; });
    }
    QString file(const QString &path) const
    {
        // A missing file reads as an empty string, so QTRY_COMPARE can poll this until the file
        // arrives. An empty file looks the same as a missing one.
        QFile f(QDir(fileSystem->rootPath()).filePath(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void write(const QString &path, const QByteArray &bytes) const
    {
        // QVERIFY returns from this helper only: a failed write marks the test as failed, but the
        // caller runs on.
        QVERIFY(QDir(fileSystem->rootPath()).mkpath(QFileInfo(path).path()));
        GMError error;
        QVERIFY(fileSystem->uploadData(bytes, path, &error));
    }
    // Members are destroyed in reverse order: the file system reference goes first, then the
    // manager, and the folder is deleted last.
    QTemporaryDir dir;
    GMPeerIdentity identity;
    std::unique_ptr<GMDatabaseMultipeerManager> manager;
    std::shared_ptr<GMSyncMultipeerFileSystem> fileSystem;
    int imports = 0;
};

// Pairs without the exchange of codes, by adding an entry from hex fingerprint to name under the
// defaults key. The map is read first so that other pairings survive.
void pinPeer(const QByteArray &fingerprint, const QString &name)
{
    QVariantMap map = GMUserDefaults::standardUserDefaults().dictionaryForKey(kGMSyncPairedPeersKey);
    map.insert(QString::fromLatin1(fingerprint.toHex()), name);
    GMUserDefaults::standardUserDefaults().setObject(map, kGMSyncPairedPeersKey);
}

} // namespace

class TestGMDatabaseMultipeerManager : public QObject
{
    Q_OBJECT

    std::shared_ptr<LogLines> m_log = std::make_shared<LogLines>();

    // A TLS client of a paired identity of its own, which says what the test wants.
    std::unique_ptr<QSslSocket> rawClient(const GMPeerIdentity &identity, quint16 port)
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(identity.certificate());
        configuration.setPrivateKey(identity.key());
        // QueryPeer asks for the manager's certificate without insisting that it can be verified.
        // Errors that are still reported are ignored by the handler below, which has to be
        // connected before the handshake starts.
        configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
        socket->setSslConfiguration(configuration);
        // The lambda captures the bare pointer because ownership moves to the caller. The socket
        // is also the context object, so the connection ends with it.
        QSslSocket *raw = socket.get();
        connect(raw, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), raw,
                [raw](const QList<QSslError> &) { raw->ignoreSslErrors(); });
        // Returns before the handshake is done; callers wait for isEncrypted() before they write.
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return socket;
    }

    // The greeting a manager expects first, with an identifier of the test's choice. The fixed
    // name turns up again in the log line that unpairedPeerIsRefused looks for.
    static QByteArray hello(const QString &identifier)
    {
        return GMPeerWire::frame(GMPeerWire::FrameType::Hello,
                                 QJsonDocument(QJsonObject{{QStringLiteral("id"), identifier},
                                                           {QStringLiteral("name"), "intruder"}})
                                     .toJson(QJsonDocument::Compact));
    }

private slots:
    void initTestCase()
    {
        // Installed before the first Peer is built, so that managers meet through the shared list
        // and not through the network.
        GMDatabaseMultipeerManager::setDiscoveryFactory([] { return std::make_unique<SharedDiscovery>(); });
        GMSyncEngine::setLogLevel(4);
        // The callback is process-wide, so it holds the log weakly: once the test object is gone,
        // lines are dropped. While one is appended, lock() keeps the log alive.
        std::weak_ptr<LogLines> log = m_log;
        GMSyncEngine::setLogCallback([log](const QString &line) {
            if (auto lines = log.lock()) {
                std::lock_guard lock(lines->mutex);
                lines->lines << line;
            }
        });
    }
    void cleanupTestCase() { GMSyncEngine::setLogCallback({}); }
    // Qt Test calls this before each test function and each data row. Pins left by an earlier test
    // would break the checks that pairedPeers() is empty, and old log lines could satisfy
    // contains().
    void init()
    {
        GMUserDefaults::standardUserDefaults().removeObjectForKey(kGMSyncPairedPeersKey);
        m_log->take();
    }

    void whoInvites_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QVariant>("theirs");
        QTest::addColumn<bool>("invites");
        QTest::newRow("the greater invites") << "B" << QVariant(QStringLiteral("A")) << true;
        QTest::newRow("the lesser waits") << "A" << QVariant(QStringLiteral("B")) << false;
        // The invalid QVariant stands for a peer that gives no identifier to compare with.
        QTest::newRow("no identifier is invited") << "A" << QVariant() << true;
        // A tie is decided differently on the two sides: here it invites, while shouldAccept
        // refuses an equal identifier.
        QTest::newRow("equal invites") << "A" << QVariant(QStringLiteral("A")) << true;
        // Compared by character code: 'a' is 0x61 and 'B' is 0x42, so "a" is the greater. Ignoring
        // case would turn the result round.
        QTest::newRow("case counts") << "a" << QVariant(QStringLiteral("B")) << true;
    }
    void whoInvites()
    {
        QFETCH(QString, own);
        QFETCH(QVariant, theirs);
        QFETCH(bool, invites);
        QCOMPARE(GMDatabaseMultipeerManager::shouldInvite(own, theirs), invites);
    }

    // The counterpart of whoInvites: an invitation is taken only from a strictly greater
    // identifier. For A and B, B invites and A accepts, while an invitation from A to B is
    // refused, so the pair ends up with one session and not two.
    void whoAccepts_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("from the greater") << "A"
                                          << "B" << false << true;
        QTest::newRow("from the lesser") << "B"
                                         << "A" << false << false;
        QTest::newRow("from an equal") << "A"
                                       << "A" << false << false;
        // The same identifiers as in the first row, so only the existing connection makes the
        // difference.
        QTest::newRow("already connected") << "A"
                                           << "B" << true << false;
        QTest::newRow("no identifier") << "A"
                                       << "" << false << false;
    }
    void whoAccepts()
    {
        QFETCH(QString, own);
        QFETCH(QString, theirs);
        QFETCH(bool, connected);
        QFETCH(bool, accepts);
        QCOMPARE(GMDatabaseMultipeerManager::shouldAccept(own, theirs, connected), accepts);
    }

    void pairingCodeIsTheSameOnBothSidesOnly()
    {
        GMError error;
        const GMPeerIdentity a = GMPeerIdentity::create(QStringLiteral("a"), &error);
        const GMPeerIdentity b = GMPeerIdentity::create(QStringLiteral("b"), &error);
        const GMPeerIdentity middle = GMPeerIdentity::create(QStringLiteral("m"), &error);
        QVERIFY(a.isValid() && b.isValid() && middle.isValid());
        const QString code = GMPeerIdentity::pairingCode(a.fingerprint(), b.fingerprint());
        QCOMPARE(code.size(), 6);
        // Swapping the fingerprints gives the same code, so the two sides need not agree on whose
        // comes first.
        QCOMPARE(GMPeerIdentity::pairingCode(b.fingerprint(), a.fingerprint()), code);
        // Someone in the middle shows each side its own certificate: the codes differ.
        QVERIFY(GMPeerIdentity::pairingCode(a.fingerprint(), middle.fingerprint()) != code);
        QVERIFY(GMPeerIdentity::pairingCode(middle.fingerprint(), b.fingerprint()) != code);
    }

    void identityIsKeptPrivately()
    {
        QTemporaryDir dir;
        GMError error;
        const GMPeerIdentity made = GMPeerIdentity::loadOrCreate(dir.path(), &error);
        QVERIFY2(made.isValid(), qPrintable(error.description()));
        const QFileInfo key(dir.filePath(QString::fromLatin1(GMPeerIdentity::kKeyFileName)));
        // Masks out the owner's bits: a single permission for group or others leaves a value that
        // is not empty.
        QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The second call has to load the saved key. A newly made one would have another
        // fingerprint, and computers that pinned the old one would no longer know this device.
        QCOMPARE(GMPeerIdentity::loadOrCreate(dir.path(), &error).fingerprint(), made.fingerprint());
    }

    void startTwiceChangesNothingAndAStoppedManagerStartsFirst()
    {
        Peer a(QStringLiteral("alpha"));
        QVERIFY(!a.manager->isRunning());
        // While stopped: it starts, and nothing is retrieved.
        a.manager->syncFilesWithAllPeers();
        QVERIFY(a.manager->isRunning());
        // A second start() that listened anew could end up on another port, so the unchanged
        // number shows that the first listener was kept.
        const quint16 port = a.manager->port();
        a.manager->start();
        QCOMPARE(a.manager->port(), port);
        a.manager->stop();
        QVERIFY(!a.manager->isRunning());
    }

    void pairedComputersExchangeFilesBothWays()
    {
        Peer a(QStringLiteral("alpha"));
        Peer b(QStringLiteral("beta"));
        a.write(QStringLiteral("SyncedData/events/A/1-1.json"), "from a");
        b.write(QStringLiteral("SyncedData/events/B/1-1.json"), "from b");
        // The spies are attached before start() so that no signal is missed. As read below,
        // pairingCodeShown carries the handle for confirmPairing or cancelPairing, the other
        // side's name and the code; the second argument of pairingEnded tells whether pairing
        // succeeded.
        QSignalSpy codesA(a.manager.get(), &GMDatabaseMultipeerManager::pairingCodeShown);
        QSignalSpy codesB(b.manager.get(), &GMDatabaseMultipeerManager::pairingCodeShown);
        QSignalSpy endedA(a.manager.get(), &GMDatabaseMultipeerManager::pairingEnded);
        QSignalSpy endedB(b.manager.get(), &GMDatabaseMultipeerManager::pairingEnded);
        a.manager->start();
        b.manager->start();
        // Unpaired: each offers the other for pairing, and nothing is exchanged.
        QTRY_COMPARE(a.manager->foundPeers().size(), 1);
        // Needs no polling of its own, because SharedDiscovery calls back directly from advertise
        // and browse.
        QCOMPARE(b.manager->foundPeers().size(), 1);
        QVERIFY(!a.manager->foundPeers().first().paired);
        QVERIFY(a.manager->connectedPeers().isEmpty());

        // Only a asks, yet both sides have to show a code.
        a.manager->pairWithPeer(a.manager->foundPeers().first().key);
        QTRY_COMPARE(codesA.size(), 1);
        QTRY_COMPARE(codesB.size(), 1);
        QCOMPARE(codesA.first().at(2).toString(), codesB.first().at(2).toString());
        QCOMPARE(codesB.first().at(1).toString(), QStringLiteral("alpha"));
        // One confirmation is not enough.
        b.manager->confirmPairing(codesB.first().at(0).toByteArray());
        // That something does not happen cannot be polled for, so a premature end gets 50 ms to
        // show itself.
        QTest::qWait(50);
        QVERIFY(endedA.isEmpty());
        a.manager->confirmPairing(codesA.first().at(0).toByteArray());
        QTRY_COMPARE(endedA.size(), 1);
        QTRY_COMPARE(endedB.size(), 1);
        QVERIFY(endedA.first().at(1).toBool());
        QVERIFY(endedB.first().at(1).toBool());
        QVERIFY(GMDatabaseMultipeerManager::isPaired(b.identity.fingerprint()));

        // Paired: the greater identifier invites, and the files go both ways.
        QTRY_COMPARE(a.manager->connectedPeers().size(), 1);
        QTRY_COMPARE(b.manager->connectedPeers().size(), 1);
        QTRY_COMPARE(a.file(QStringLiteral("SyncedData/events/B/1-1.json")), QStringLiteral("from b"));
        QTRY_COMPARE(b.file(QStringLiteral("SyncedData/events/A/1-1.json")), QStringLiteral("from a"));
        // The counter goes up in the import callback set by Peer, so the file system also reported
        // the arrival and did not merely store the file.
        QTRY_VERIFY(a.imports > 0);
        // Both managers log into the same list, so these two checks do not tell which side
        // invited.
        QVERIFY(m_log->contains(QStringLiteral("Inviting ")));
        QVERIFY(m_log->contains(QStringLiteral("Accepting invite from peer ")));

        // New data is announced, and the peer fetches it.
        a.write(QStringLiteral("SyncedData/events/A/2-2.json"), "more from a");
        // write() only fills a's own mirror; this call is the test's way of telling b to look
        // again.
        a.manager->sendNotificationOfNewlyAvailableDataToAllPeers();
        QTRY_COMPARE(b.file(QStringLiteral("SyncedData/events/A/2-2.json")), QStringLiteral("more from a"));

        // Removed from the paired computers: the session ends.
        a.manager->removePairedPeer(b.identity.fingerprint());
        QTRY_VERIFY(a.manager->connectedPeers().isEmpty());
        // The pairing was removed through a alone, but b has to drop its session too.
        QTRY_VERIFY(b.manager->connectedPeers().isEmpty());
    }

    void cancelledPairingPinsNothing()
    {
        Peer a(QStringLiteral("alpha"));
        Peer b(QStringLiteral("beta"));
        QSignalSpy codesB(b.manager.get(), &GMDatabaseMultipeerManager::pairingCodeShown);
        QSignalSpy endedA(a.manager.get(), &GMDatabaseMultipeerManager::pairingEnded);
        a.manager->start();
        b.manager->start();
        QTRY_COMPARE(a.manager->foundPeers().size(), 1);
        a.manager->pairWithPeer(a.manager->foundPeers().first().key);
        QTRY_COMPARE(codesB.size(), 1);
        // The side that was asked cancels, and the side that asked has to learn of it with a
        // result of false.
        b.manager->cancelPairing(codesB.first().at(0).toByteArray());
        QTRY_COMPARE(endedA.size(), 1);
        QVERIFY(!endedA.first().at(1).toBool());
        // One check covers both sides, since they keep their pins in the same user defaults.
        QVERIFY(GMDatabaseMultipeerManager::pairedPeers().isEmpty());
    }

    // A code nobody confirms ends the pairing on both sides in time, with nothing pinned, so an
    // unanswered pairing holds no connection for good.
    void unconfirmedPairingEndsInTime()
    {
        Peer a(QStringLiteral("alpha"));
        Peer b(QStringLiteral("beta"));
        // 300 ms is well inside the five seconds for which the QTRY macros poll by default.
        a.manager->setPairingTimeout(300);
        b.manager->setPairingTimeout(300);
        QSignalSpy codesB(b.manager.get(), &GMDatabaseMultipeerManager::pairingCodeShown);
        QSignalSpy endedA(a.manager.get(), &GMDatabaseMultipeerManager::pairingEnded);
        QSignalSpy endedB(b.manager.get(), &GMDatabaseMultipeerManager::pairingEnded);
        a.manager->start();
        b.manager->start();
        QTRY_COMPARE(a.manager->foundPeers().size(), 1);
        a.manager->pairWithPeer(a.manager->foundPeers().first().key);
        // Seeing the code first shows that the pairing got as far as waiting for an answer, and
        // did not end because the connection failed.
        QTRY_COMPARE(codesB.size(), 1);
        QTRY_COMPARE(endedA.size(), 1);
        QTRY_COMPARE(endedB.size(), 1);
        QVERIFY(!endedA.first().at(1).toBool());
        QVERIFY(!endedB.first().at(1).toBool());
        QVERIFY(GMDatabaseMultipeerManager::pairedPeers().isEmpty());
        QVERIFY(m_log->contains(QStringLiteral("not confirmed in time")));
    }

    // What this device wrote is its own: a peer's copy neither replaces it nor brings it back
    // once removed; another device's file is taken, and a newer copy replaces an older one.
    void aPeersCopyOfOwnFilesIsNotTaken()
    {
        Peer a(QStringLiteral("alpha"));
        a.write(QStringLiteral("SyncedData/events/A/1-1.json"), "mine");
        a.write(QStringLiteral("SyncedData/baselines/A.json"), "my baseline");
        // Hands a file message straight to the file system, so the manager is never started.
        // receiveMessage has to return true even for a file that is not taken: a copy of an own
        // file is ignored and is not a fault of the peer.
        const auto receive = [&](const QString &path, const QByteArray &bytes, qint64 modified) {
            GMPeerWire::File file;
            file.path = path.split(u'/');
            file.modified = modified;
            file.bytes = bytes;
            QString reason;
            QVERIFY(a.fileSystem->receiveMessage(QStringLiteral("peer"), GMPeerWire::FrameType::File,
                                                 GMPeerWire::filePayload(file), &reason));
        };
        // One hour ahead, so by time alone the peer's copy would win. Only the rule about own
        // files can keep "mine".
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600000;
        receive(QStringLiteral("SyncedData/events/A/1-1.json"), "theirs", later);
        // This path does not exist locally, as after a removal, and must still not appear.
        receive(QStringLiteral("SyncedData/events/A/2-2.json"), "theirs", later);
        receive(QStringLiteral("SyncedData/baselines/A.json"), "their baseline", later);
        QCOMPARE(a.file(QStringLiteral("SyncedData/events/A/1-1.json")), QStringLiteral("mine"));
        QCOMPARE(a.file(QStringLiteral("SyncedData/baselines/A.json")), QStringLiteral("my baseline"));
        QVERIFY(!QFile::exists(a.fileSystem->localPath(QStringLiteral("SyncedData/events/A/2-2.json"))));

        // The modification time decides, not the order of arrival: 2000 replaces 1000, and 1500,
        // though it comes last, does not replace 2000.
        receive(QStringLiteral("SyncedData/events/B/1-1.json"), "old", 1000);
        receive(QStringLiteral("SyncedData/events/B/1-1.json"), "new", 2000);
        receive(QStringLiteral("SyncedData/events/B/1-1.json"), "older", 1500);
        QCOMPARE(a.file(QStringLiteral("SyncedData/events/B/1-1.json")), QStringLiteral("new"));
    }

    void unpairedPeerIsRefused()
    {
        Peer a(QStringLiteral("alpha"));
        a.manager->start();
        GMError error;
        const GMPeerIdentity stranger = GMPeerIdentity::create(QStringLiteral("stranger"), &error);
        auto socket = rawClient(stranger, a.manager->port());
        // The handshake succeeds even for a stranger; the refusal comes only after the greeting.
        QTRY_VERIFY(socket->isEncrypted());
        // Its greeting would be accepted by the rule of identifiers, but it is not paired.
        socket->write(hello(QStringLiteral("~") + a.manager->uniqueIdentifier()));
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(a.manager->connectedPeers().isEmpty());
        // The name in the log is the one from the greeting, not "stranger" from the identity.
        QVERIFY(m_log->contains(QStringLiteral("Refused a peer that is not paired: intruder")));
    }

    void pairedPeerSendingABadFileIsCutOff_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // One File is reused for several rows. Each frame is built at once, so changing the path
        // afterwards does not affect the earlier rows.
        GMPeerWire::File file;
        file.modified = 1;
        file.bytes = "evil";
        file.path = {QStringLiteral(".."), QStringLiteral("outside.json")};
        QTest::newRow("parent folder")
            << GMPeerWire::frame(GMPeerWire::FrameType::File, GMPeerWire::filePayload(file));
        // A single component that contains slashes: a check that only looks for components equal
        // to ".." would let it through.
        file.path = {QStringLiteral("SyncedData/../../outside.json")};
        QTest::newRow("slashes in a name")
            << GMPeerWire::frame(GMPeerWire::FrameType::File, GMPeerWire::filePayload(file));
        file.path = {QStringLiteral("/tmp/outside.json")};
        QTest::newRow("absolute") << GMPeerWire::frame(GMPeerWire::FrameType::File,
                                                       GMPeerWire::filePayload(file));
        QByteArray oversized(5, Qt::Uninitialized);
        // The head is a four-byte big-endian length and a type byte. It announces more than a file
        // may have, but only 1024 bytes follow, so the peer must be cut off by the head alone and
        // not after waiting for the rest.
        qToBigEndian(quint32(GMPeerWire::kMaximumFileSize + GMPeerWire::kMaximumFileHeaderSize + 64),
                     oversized.data());
        oversized[4] = char(GMPeerWire::FrameType::File);
        QTest::newRow("oversized file") << oversized + QByteArray(1024, 'x');
        // Well formed and of a known type, but it belongs to pairing and not to a session that is
        // already connected.
        QTest::newRow("out of turn") << GMPeerWire::frame(GMPeerWire::FrameType::PairConfirm, {});
    }
    void pairedPeerSendingABadFileIsCutOff()
    {
        QFETCH(QByteArray, frame);
        Peer a(QStringLiteral("alpha"));
        a.manager->start();
        GMError error;
        const GMPeerIdentity friendly = GMPeerIdentity::create(QStringLiteral("friend"), &error);
        // Has to be in place before the greeting, or the client would be refused as unpaired and
        // the bad frame never judged.
        pinPeer(friendly.fingerprint(), QStringLiteral("friend"));
        auto socket = rawClient(friendly, a.manager->port());
        QTRY_VERIFY(socket->isEncrypted());
        // '~' is 0x7E and sorts after ASCII letters, digits and the hyphen. That makes the
        // client's identifier the greater one, as shouldAccept requires.
        socket->write(hello(QStringLiteral("~") + a.manager->uniqueIdentifier()));
        QTRY_COMPARE(a.manager->connectedPeers().size(), 1);
        socket->write(frame);
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(a.manager->connectedPeers().isEmpty());
        // Nothing was written anywhere: not in the mirror, not beside it.
        QCOMPARE(QDir(a.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
        const QStringList mirrored =
            QDir(a.fileSystem->rootPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(!mirrored.contains(QStringLiteral("outside.json")), qPrintable(mirrored.join(u',')));
        // Other programs may have a file of this name in /tmp, so it counts as a failure only if
        // it has the four bytes of "evil".
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/outside.json")) ||
                QFile(QStringLiteral("/tmp/outside.json")).size() != 4);
    }
};

GM_TEST_MAIN(TestGMDatabaseMultipeerManager)
#include "TestGMDatabaseMultipeerManager.moc"
