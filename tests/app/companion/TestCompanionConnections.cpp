#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "app/companion/CompanionTestClient.h"
#include "app/companion/LoopbackAvahi.h"
#include "companion/GMHTTPAccessPolicy.h"
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPResponse.h"
#include "companion/GMHTTPRoutes.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMServicePublisher.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <unistd.h>

namespace {

GMManagedObjectContext *library()
{
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

// A client on this thread, so that the server keeps running while the test waits: what it
// sent, what came back, and whether the server has closed.
class RawClient
{
public:
    // From a loopback address of its own: the server counts connections per peer.
    RawClient(quint16 port, const QString &from = QStringLiteral("127.0.0.1"))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this] { m_closed = true; });
        m_socket.bind(QHostAddress(from));
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isClosed() const { return m_closed; }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // Sends what is written now, without the event loop.
    void flush() { m_socket.flush(); }
    void abort() { m_socket.abort(); }
    QByteArray received() const { return m_received; }
    int status() const { return m_received.split(' ').value(1).toInt(); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

QByteArray head(const QByteArray &path, quint16 port, const QByteArray &more = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + more +
           "\r\n";
}

Reply request(quint16 port, const QByteArray &path, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray more;
    for (const auto &[key, value] : headers)
        more += key + ": " + value + "\r\n";
    return awaitReply(port, head(path, port, more));
}

GMHTTPResponsePtr text(const QString &body)
{
    return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/plain"), body);
}

// A server of its own routes on a free loopback port, not announced.
std::unique_ptr<GMHTTPServer> privateServer(GMRouteTable *table, const GMHTTPServer::ConnectionLimits &limits)
{
    auto server = std::make_unique<GMHTTPServer>(table);
    server->setListenAddress(QHostAddress::LocalHost);
    server->setPublishes(false);
    server->setPort(0);
    server->setConnectionLimits(limits);
    return server->start() ? std::move(server) : nullptr;
}

QStringList downloadFolders()
{
    return QDir(GMTemporaryDirectory()).entryList({QStringLiteral("file-*")}, QDir::AllEntries);
}

} // namespace

// The companion server's side of the wire beyond the routes: who may connect, how long a
// connection may take, what a web page in a browser on the network cannot do, and what a
// request leaves behind however it ends.
class TestCompanionConnections : public QObject
{
    Q_OBJECT

    GMRouteTable m_table;
    std::atomic<int> m_handled{0};

private slots:
    void initTestCase()
    {
        GMDatabaseAndSyncManager::registerStoreClasses();
        m_table.addRoute("GET", QStringLiteral("hello"), [this](const GMHTTPRequest &) {
            ++m_handled;
            return text(QStringLiteral("hello"));
        });
    }

    void cleanupTestCase() { GMWebServerManager::setPackageExporter({}); }

    // A browser marks a request a page of another site makes, even where it sends no Origin
    // (an image or a link); the companion and a typed address carry no such mark.
    void tellsWebPagesFromTheCompanion_data()
    {
        QTest::addColumn<QByteArray>("site");
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<bool>("crossSite");
        QTest::newRow("the companion") << QByteArray() << QByteArray() << false;
        QTest::newRow("typed in the address bar") << QByteArray("none") << QByteArray() << false;
        QTest::newRow("a page of this server")
            << QByteArray("same-origin") << QByteArray("http://127.0.0.1:8000/rest/files") << false;
        QTest::newRow("a page of this server, no fetch mark")
            << QByteArray() << QByteArray("http://127.0.0.1:8000/x?y=1") << false;
        QTest::newRow("another site") << QByteArray("cross-site") << QByteArray() << true;
        QTest::newRow("another port of this site") << QByteArray("same-site") << QByteArray() << true;
        QTest::newRow("a mark in capitals") << QByteArray("Cross-Site") << QByteArray() << true;
        QTest::newRow("a foreign page") << QByteArray() << QByteArray("http://evil.example/") << true;
        QTest::newRow("a local page on another port")
            << QByteArray() << QByteArray("http://127.0.0.1:3000/") << true;
        QTest::newRow("this host under https")
            << QByteArray() << QByteArray("https://127.0.0.1:8000/") << true;
        QTest::newRow("a page with a user") << QByteArray() << QByteArray("http://a@127.0.0.1:8000/") << true;
        QTest::newRow("no page at all") << QByteArray() << QByteArray("about:blank") << true;
    }
    void tellsWebPagesFromTheCompanion()
    {
        QFETCH(QByteArray, site);
        QFETCH(QByteArray, referer);
        QFETCH(bool, crossSite);
        QCOMPARE(GMHTTPAccessPolicy::isCrossSiteRequest(site, referer, "127.0.0.1:8000"), crossSite);
        QCOMPARE(GMHTTPAccessPolicy::refusal(QHostAddress::LocalHost, "127.0.0.1:8000", {}, site, referer)
                     .isEmpty(),
                 !crossSite);
    }

    // What a page of another site tried through a browser on this computer: delete a word, write
    // a setting, open a dialog on the desktop. Refused with nothing changed; the same requests
    // without a browser's marks work.
    void aWebPageCannotDriveTheChangingRoutes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("image from another site") << QByteArray("Sec-Fetch-Site") << QByteArray("cross-site");
        QTest::newRow("link from a foreign page")
            << QByteArray("Referer") << QByteArray("http://evil.example/a");
    }
    void aWebPageCannotDriveTheChangingRoutes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("test.defaults")));
        GMRegisterDefaultSettings(defaults);
        LernixAppDelegate delegate(&defaults);
        int dialogs = 0;
        delegate.setSaveChooser([&](QWidget *, const QString &, std::function<void(const QString &)> done) {
            ++dialogs;
            done(QString());
        });
        delegate.setupHTTPServerRoutes();
        GMHTTPServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPublishes(false);
        server.setPort(0);
        QVERIFY(server.start());
        const quint16 port = server.listeningPort();

        GMWord *lost = GMWord::insertNewObjectInContext(library());
        lost->setSourceWord(QStringLiteral("lost"));
        QVERIFY(library()->save());
        const GMManagedObjectID lostID = lost->objectID();
        const QByteArray setting = "/debug/userdefaults/webPageTest/YES";
        const QList<std::pair<QByteArray, QByteArray>> marked{{name, value}};

        for (const QByteArray &path :
             {QByteArray("/debug/cleanup?delete=yes"), setting, QByteArray("/export/glosm3export")}) {
            const Reply refused = request(port, path, marked);
            QCOMPARE(refused.status, 403);
            QCOMPARE(refused.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("403"));
        }
        QCoreApplication::processEvents();
        QVERIFY(library()->existingObjectWithID(lostID));
        QVERIFY(!defaults.objectForKey(QStringLiteral("webPageTest")).isValid());
        QCOMPARE(dialogs, 0);

        QCOMPARE(request(port, "/debug/cleanup?delete=yes", {}).map().value(QStringLiteral("words")).toInt(),
                 1);
        QCoreApplication::processEvents();
        QVERIFY(!library()->existingObjectWithID(lostID));
        QCOMPARE(request(port, setting, {}).status, 200);
        QCOMPARE(defaults.objectForKey(QStringLiteral("webPageTest")), QVariant(true));
        QCOMPARE(request(port, "/export/glosm3export", {}).body, QByteArray("OK"));
        QTRY_COMPARE(dialogs, 1);
    }

    // A peer the policy refuses is closed as it connects, before it has sent anything, and
    // long before any request's time would run out.
    void aRefusedPeerIsClosedAtAccept()
    {
        GMHTTPServer::ConnectionLimits limits;
        limits.headMilliseconds = 60000;
        // 127.0.0.2 stands in for a peer beyond the local network: one machine has no other.
        const std::unique_ptr<GMHTTPServer> server = privateServer(&m_table, limits);
        QVERIFY(server);
        server->setPeerCheck([](const QHostAddress &peer) {
            return peer != QHostAddress(QStringLiteral("127.0.0.2")) &&
                   GMHTTPAccessPolicy::isLocalNetworkAddress(peer);
        });
        const quint16 port = server->listeningPort();
        const int handled = m_handled;
        RawClient outsider(port, QStringLiteral("127.0.0.2"));
        QTRY_VERIFY_WITH_TIMEOUT(outsider.isClosed(), 5000);
        QVERIFY(outsider.received().isEmpty());
        RawClient insider(port, QStringLiteral("127.0.0.3"));
        insider.send(head("/hello", port));
        QTRY_VERIFY(insider.received().endsWith("hello"));
        QCOMPARE(m_handled - handled, 1);
        QCOMPARE(server->openConnectionCount(), 1);

        // The policy the server asks by default: nothing outside the local network.
        for (const char *address : {"8.8.8.8", "100.64.0.1", "2001:db8::1", "::ffff:8.8.4.4"})
            QVERIFY2(!GMHTTPAccessPolicy::isLocalNetworkAddress(QHostAddress(QString::fromLatin1(address))),
                     address);
    }

    // Connections that never finish their request hold a place only for a few seconds, and no
    // peer holds more than its share, so another client is still answered.
    void halfOpenConnectionsDoNotKeepOthersOut()
    {
        GMHTTPServer::ConnectionLimits limits;
        limits.headMilliseconds = 3000;
        limits.perPeer = 3;
        limits.inAll = 5;
        const std::unique_ptr<GMHTTPServer> server = privateServer(&m_table, limits);
        QVERIFY(server);
        const quint16 port = server->listeningPort();

        std::vector<std::unique_ptr<RawClient>> holders;
        for (int i = 0; i < 4; ++i) {
            holders.push_back(std::make_unique<RawClient>(port, QStringLiteral("127.0.0.2")));
            QTRY_VERIFY(holders.back()->isConnected() || holders.back()->isClosed());
            holders.back()->send("GET /hello HTTP/1.1\r\nHo");
        }
        // One peer's share is full: its next connection is closed unanswered.
        QTRY_VERIFY(holders[3]->isClosed());
        QVERIFY(holders[3]->received().isEmpty());
        QTRY_COMPARE(server->openConnectionCount(), 3);
        RawClient other(port, QStringLiteral("127.0.0.3"));
        other.send(head("/hello", port));
        QTRY_VERIFY_WITH_TIMEOUT(other.received().endsWith("hello"), 1000);

        // With every place taken the next client waits for the slow ones' time to run out.
        RawClient filler(port, QStringLiteral("127.0.0.4"));
        QTRY_COMPARE(server->openConnectionCount(), 5);
        RawClient late(port, QStringLiteral("127.0.0.5"));
        QTRY_VERIFY(late.isClosed());
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(holders[i]->isClosed(), 8000);
            QCOMPARE(holders[i]->status(), 408);
        }
        QTRY_VERIFY_WITH_TIMEOUT(filler.isClosed(), 8000);
        RawClient again(port, QStringLiteral("127.0.0.5"));
        again.send(head("/hello", port));
        QTRY_VERIFY_WITH_TIMEOUT(again.received().endsWith("hello"), 1000);
    }

    // A kept-alive connection stays while it is used and closes after a while of nothing; one
    // that asks to close is closed after its reply, and what it sent after that is not run.
    void keptAliveConnectionsCloseWhenIdleOrAsked()
    {
        GMHTTPServer::ConnectionLimits limits;
        limits.idleMilliseconds = 700;
        const std::unique_ptr<GMHTTPServer> server = privateServer(&m_table, limits);
        QVERIFY(server);
        const quint16 port = server->listeningPort();

        RawClient kept(port);
        for (int i = 1; i <= 3; ++i) {
            kept.send(head("/hello", port));
            QTRY_COMPARE(kept.received().count("hello"), i);
            QTest::qWait(400);
            QVERIFY(!kept.isClosed());
        }
        QTRY_VERIFY_WITH_TIMEOUT(kept.isClosed(), 3000);

        const int handled = m_handled;
        RawClient closing(port);
        closing.send(head("/hello", port, "Connection: close\r\n") + head("/hello", port));
        QTRY_VERIFY_WITH_TIMEOUT(closing.isClosed(), 3000);
        QCOMPARE(closing.received().count("HTTP/1.1 200"), 1);
        QVERIFY(closing.received().contains("\r\nConnection: close\r\n"));
        QCOMPARE(m_handled - handled, 1);
    }

    // An answer larger than the connection takes at once still arrives whole while its reader
    // takes its time, and the answer asked for behind it comes after it.
    void aLargeAnswerReachesASlowReaderWholeAndInOrder()
    {
        QByteArray large;
        for (int i = 0; large.size() < 8 * 1024 * 1024; ++i)
            large += QByteArray::number(i) + ',';
        GMRouteTable table;
        table.addRoute("GET", QStringLiteral("large"), [large](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/plain"), large);
        });
        table.addRoute("GET", QStringLiteral("hello"),
                       [](const GMHTTPRequest &) { return text(QStringLiteral("hello")); });
        const std::unique_ptr<GMHTTPServer> server = privateServer(&table, {});
        QVERIFY(server);
        const quint16 port = server->listeningPort();

        RawClient reader(port);
        QTRY_VERIFY(reader.isConnected());
        reader.send(head("/large", port) + head("/hello", port));
        reader.flush();
        // Nothing is read meanwhile: the connection fills, and the rest waits on the server.
        QThread::msleep(500);
        QTRY_VERIFY_WITH_TIMEOUT(reader.received().endsWith("hello"), 20000);
        const QByteArray received = reader.received();
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        const qsizetype bodyStart = received.indexOf("\r\n\r\n") + 4;
        QVERIFY(received.left(bodyStart).contains("Content-Length: " + QByteArray::number(large.size()) +
                                                  "\r\n"));
        QVERIFY(received.mid(bodyStart, large.size()) == large);
        const QByteArray second = received.mid(bodyStart + large.size());
        QVERIFY2(second.startsWith("HTTP/1.1 200 OK\r\n"), second.left(80).constData());
        QVERIFY(!reader.isClosed());
    }

    // A download the client gives up while its package is made leaves no folder behind.
    void anAbortedDownloadLeavesNoFolder()
    {
        GMError error;
        GMData *document = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(document);
        document->setTitle(QStringLiteral("Aborted"));
        QVERIFY(library()->save(&error));
        GMRouteTable::sharedTable().clear();
        GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
        // The packages are held back until every client has given up.
        struct Exports
        {
            std::atomic<int> started{0};
            std::atomic<int> finished{0};
            std::atomic<bool> released{false};
        };
        auto exports = std::make_shared<Exports>();
        GMWebServerManager::setPackageExporter([exports](GMData *, const QString &zipPath, GMError *) {
            ++exports->started;
            while (!exports->released)
                QThread::msleep(5);
            QFile file(zipPath);
            const bool written =
                file.open(QIODevice::WriteOnly) && file.write(QByteArray(100000, 'z')) == 100000;
            ++exports->finished;
            return written;
        });
        const std::unique_ptr<GMHTTPServer> server =
            privateServer(&GMRouteTable::sharedTable(), GMHTTPServer::ConnectionLimits());
        QVERIFY(server);
        const quint16 port = server->listeningPort();
        const QByteArray path = "/file?fileId=" + document->objectID().referenceString().mid(1).toLatin1();
        // As many as the server works on at once.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<RawClient>(port));
            clients.back()->send(head(path, port));
        }
        QTRY_COMPARE(exports->started.load(), 4);
        QTRY_COMPARE(downloadFolders().size(), 4);
        for (const auto &client : clients)
            client->abort();
        QTRY_COMPARE(server->openConnectionCount(), 0);
        exports->released = true;
        QTRY_COMPARE(exports->finished.load(), 4);
        QTRY_COMPARE(downloadFolders(), QStringList());
        // One that is read to its end leaves nothing either.
        QCOMPARE(request(port, path, {}).body.size(), 100000);
        QTRY_COMPARE(downloadFolders(), QStringList());
    }

    // The disk-use page lists the program's own folders, never the rest of the home folder.
    void containerSizeListsOnlyTheProgramsFolders()
    {
        GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
        const QString own = manager->applicationDirectoryURL().toLocalFile();
        const QString home = QFileInfo(manager->applicationDocumentsDirectory()).absolutePath();
        QVERIFY(QDir().mkpath(own));
        for (const QString &path : {QDir(own).filePath(QStringLiteral("own-notes.txt")),
                                    QDir(home).filePath(QStringLiteral("private-notes.txt"))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("12345");
        }
        GMHTTPRequest asked;
        asked.method = "GET";
        asked.path = QStringLiteral("/debug/containerSize");
        asked.peerAddress = QHostAddress::LocalHost;
        const QString page = QString::fromUtf8(GMWebServerManager::containerSize(asked)->body());
        const QString ownRow = QDir(own).filePath(QStringLiteral("own-notes.txt")).mid(home.size());
        QVERIFY2(page.contains(QStringLiteral("<tr><td>%1</td><td>5</td><td>x</td></tr>\n").arg(ownRow)),
                 qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("private-notes")), qPrintable(page));
        QVERIFY(page.endsWith(QStringLiteral("</table></body></html>")));
    }

    // Started before the system bus is there, the server is announced once it and Avahi come.
    void isAnnouncedOnceAvahiAppears()
    {
        if (geteuid() != 0)
            QSKIP("starting a system bus and an Avahi daemon needs root");
        LoopbackAvahi avahi(LoopbackAvahi::Start::Later);
        QVERIFY2(avahi.isLocked(), "another test kept the Avahi daemons");
        if (LoopbackAvahi::systemBusRuns())
            QSKIP("a system bus runs on this machine already");
        LogCapture log;
        GMHTTPServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPort(0);
        server.setTypes({QStringLiteral("_glossmere._tcp.")});
        server.setServiceName(QStringLiteral("Glossmere-late-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(server.start());
        QVERIFY(!server.publisher()->hasClient());
        QVERIFY2(avahi.start(), "no system bus or Avahi daemon could be started");
        QTRY_VERIFY_WITH_TIMEOUT(server.publisher()->isPublished(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            LoopbackAvahi::browse(QStringLiteral("_glossmere._tcp")).contains(server.publishedName()), 20000);
        const auto service =
            LoopbackAvahi::browse(QStringLiteral("_glossmere._tcp")).value(server.publishedName());
        QCOMPARE(service.first, int(server.listeningPort()));
        server.stop();
    }
};

GM_TEST_MAIN(TestCompanionConnections)
#include "TestCompanionConnections.moc"
