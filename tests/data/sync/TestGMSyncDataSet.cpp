/*
 * Runs the sync data set end to end: several Library objects, each with a store of its own, share
 * one storage and merge until their dumps agree. The storage is a Backend, either a plain folder,
 * a WebDAV server run by rclone or a Dropbox test server, and many tests take the kind from a data
 * row. Wrapped file systems and a scripted HTTP server add slowness, dropped connections,
 * redirects and silence at chosen moments. A library is filled, saved and attached before it
 * merges, since only saved changes are expected to travel. The program also serves as its own
 * child process, which the killed-sync test starts and stops midway.
 */
#include "GMDropboxTestServer.h"
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "data/store/StoreTestModel.h"
#include "data/sync/SyncTestLibrary.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/media/GMFile.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMDropboxClient.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncDropboxFileSystem.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"
#include "sync/GMSyncState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

// Shared by the WebDAV backend and runChild(). The child gets only the store path and the address
// on its command line and has to log in with the same user and password.
const GMSyncCredentials kTestCredentials{QStringLiteral("learner"), QStringLiteral("s3cret words")};

// rclone's WebDAV server on a free loopback port, for the life of the backend.
struct WebDAVBackend : Backend
{
    // The root that rclone serves. The sync folder "library" lies one level below it, which is why
    // url() and storagePath() both end in that name.
    QTemporaryDir dir;
    // rclone's own settings, apart from what it serves.
    QTemporaryDir configDir;
    QProcess server;
    quint16 port = 0;
    const GMSyncCredentials credentials = kTestCredentials;

    // Returns true only once the server accepts connections, so that a test's first request cannot
    // fail merely because rclone is still starting.
    bool start()
    {
        {
            // Listening on port 0 lets the system choose a free port. The block closes the probe
            // again, since rclone could not bind the port while it is held.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port = probe.serverPort();
        }
        server.setProgram(QStringLiteral("rclone"));
        server.setArguments({QStringLiteral("serve"), QStringLiteral("webdav"), dir.path(),
                             QStringLiteral("--addr"), QStringLiteral("127.0.0.1:%1").arg(port),
                             QStringLiteral("--user"), credentials.user, QStringLiteral("--pass"),
                             credentials.password, QStringLiteral("--config"),
                             configDir.filePath(QStringLiteral("rclone.conf"))});
        // Passes rclone's error output on to the test's own, where its messages can be read when a
        // test fails.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        if (!server.waitForStarted(10000))
            return false;
        // A started process is not yet a listening one, so the port is tried up to 100 times. A
        // try waits at most 200 ms and a failed one pauses 100 ms, so this gives up after about 30
        // s at the latest, or about 10 s when connections are refused at once.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Stops the server before the members go, as the served folder is deleted with them. It is
    // asked to end first and gets 5 s for that; only then is it killed.
    ~WebDAVBackend() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/library").arg(port)); }
    std::shared_ptr<GMCloudFileSystem> fileSystem() override
    {
        return GMSyncFileSystems::makeWebDAVFileSystem(url(), credentials);
    }
    QString storagePath() const override { return dir.filePath(QStringLiteral("library")); }
    QString location() const override { return url().toString(); }
};

// The test's own Dropbox service over HTTPS, answered on the main thread while the test waits.
struct DropboxBackend : Backend
{
    GMDropboxTestServer server;
    bool start()
    {
        if (!server.start())
            return false;
        server.http().trustInThisProcess();
        return true;
    }
    std::shared_ptr<GMCloudFileSystem> fileSystem() override
    {
        // One server plays all three Dropbox endpoints, so the same address is passed three times.
        const QUrl base = server.baseURL();
        return std::make_shared<GMSyncDropboxFileSystem>(std::make_shared<GMDropboxClient>(
            GMDropboxTestServer::kAppKey, GMDropboxTestServer::kRefreshToken,
            GMDropboxEndpoints{base, base, base}));
    }
    // The storage as files on disk, so that tests can look at what was stored without going
    // through the client.
    QString storagePath() const override { return server.localPath(GMSyncDropboxFileSystem::kRootFolder); }
    QString location() const override { return server.baseURL().toString(); }
};

// Slows every upload down and says so, so that a test can stop the process in the middle.
class SlowFileSystem : public ForwardingFileSystem
{
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool uploadData(const QByteArray &data, const QString &p, GMError *e) override
    {
        // The number is printed before the pause. When the parent reads "upload 3", the third
        // upload has normally not yet reached the inner file system, and the 400 ms leave time to
        // kill the process there.
        std::printf("upload %d\n", ++m_uploads);
        // Standard output is a pipe here and would be buffered. Without the flush the parent would
        // not see the line in time.
        std::fflush(stdout);
        QThread::msleep(400);
        return ForwardingFileSystem::uploadData(data, p, e);
    }

private:
    int m_uploads = 0;
};

// Copies the files below one folder to the same relative places below another, making the folders
// on the way. Empty folders are not carried over, and QFile::copy() leaves a file that already
// exists at the target as it is.
void copyFolder(const QString &from, const QString &to)
{
    for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // A file from/SyncedData/x.json has the relative path SyncedData/x.json and so lands at
        // to/SyncedData/x.json.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

// Fails the device's registration on request, as a connection dropped while attaching does.
class FlakyFileSystem : public ForwardingFileSystem
{
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Atomic, so that the test can switch it while an upload reads it on another thread.
    std::atomic<bool> failRegistration = false;
    bool uploadData(const QByteArray &data, const QString &p, GMError *e) override
    {
        // Only paths with "/devices/" in them fail; other uploads still go through, so the
        // attaching gets as far as the registration. The comma expression fills in the error first
        // and then returns false.
        if (failRegistration && p.contains(QStringLiteral("/devices/")))
            return GMSetSyncError(e, GMSyncErrorCode::NetworkError, QStringLiteral("connection dropped")),
                   false;
        return ForwardingFileSystem::uploadData(data, p, e);
    }
};

// An HTTP server on a thread of its own that answers as the test scripts it and keeps every
// request it was sent, for what the WebDAV client does with redirects and silent servers.
class ScriptedServer : public QThread
{
public:
    struct Request
    {
        quint16 port = 0;
        QByteArray method;
        QByteArray path;
        QByteArray authorization;
    };
    // The whole reply; an empty one keeps the connection open without a word.
    using Script = std::function<QByteArray(const Request &)>;

    // Waits until run() has bound the port, so port() is valid as soon as the object exists. The
    // thread may start here because all members, the script included, are initialised before the
    // constructor's body runs.
    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        start();
        m_ready.acquire();
    }
    // Ends the event loop and waits for run() to return before the members are destroyed, as the
    // server's thread uses the script, the mutex and the request list until then.
    ~ScriptedServer() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }
    // Returns a copy made under the lock, so the caller can walk through it while further requests
    // arrive.
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    // Builds a complete reply with a Content-Length that fits the body. Extra headers have to
    // bring their own line ends, as in "Location: ...\r\n". "Connection: close" matches serve(),
    // which closes the socket after each answer.
    static QByteArray reply(int status, const QByteArray &headers = {}, const QByteArray &body = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

protected:
    // The server is made here and not as a member, so that it and its sockets belong to this
    // thread and are handled by its event loop. They are destroyed here too when exec() returns,
    // which closes connections still held open.
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
        // Released only after the port is stored and the signal connected, because the constructor
        // returns on this and the test may connect at once.
        m_ready.release();
        exec();
    }

private:
    // Called whenever bytes arrive, which may be in the middle of a request. It collects them
    // until headers and body are complete, and only then records and answers the request.
    void serve(QTcpSocket *socket)
    {
        // The bytes read so far are kept in a property of the socket, so that each connection has
        // its own buffer without a table here.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        request.port = m_port;
        qsizetype length = 0;
        // Splitting at the line feed leaves a carriage return at the end of each line; trimmed()
        // takes it off. "PUT /library/x HTTP/1.1" then gives the method "PUT" and the path
        // "/library/x".
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // Header names are matched in lower case, because HTTP does not distinguish case in
            // them.
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "authorization")
                request.authorization = line.mid(colon + 1).trimmed();
            else if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The four bytes are the blank line after the headers. With headers ending at index 100
        // and a Content-Length of 7, the request is complete at 111 bytes; with fewer the next
        // readyRead goes on from here.
        if (buffer.size() < end + 4 + length)
            return;
        socket->setProperty("buffer", QByteArray());
        {
            QMutexLocker lock(&m_mutex);
            // Recorded before the script is asked, so a request that gets no answer is in the list
            // too. The test with the silent server waits for just that.
            m_requests.append(request);
        }
        const QByteArray answer = m_script(request);
        if (answer.isEmpty())
            return;
        socket->write(answer);
        // Closes only after the bytes just written have gone out, so the answer is not cut off.
        socket->disconnectFromHost();
    }

    Script m_script;
    QSemaphore m_ready;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

} // namespace

// Each test makes its backend first and its libraries after it. Locals are destroyed in reverse
// order, so the libraries are gone before the storage they use.
class TestGMSyncDataSet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted over the whole run and not per test, so no two stores in the shared directory get
    // the same name.
    int m_libraries = 0;

    // Gives a running backend, or null when its server did not start, which the callers turn into
    // a failure with QVERIFY. Any kind other than "folder" and "dropbox" means WebDAV.
    std::unique_ptr<Backend> makeBackend(const QString &kind)
    {
        if (kind == QStringLiteral("folder"))
            return std::make_unique<FolderBackend>();
        if (kind == QStringLiteral("dropbox")) {
            auto dropbox = std::make_unique<DropboxBackend>();
            if (!dropbox->start())
                return {};
            return dropbox;
        }
        auto webdav = std::make_unique<WebDAVBackend>();
        if (!webdav->start())
            return {};
        return webdav;
    }
    QString newStorePath() { return m_dir.filePath(QStringLiteral("library%1.sqlite").arg(++m_libraries)); }

    // Each library merges in turn, twice round, so that every change reaches every library.
    static bool syncAll(const QList<Library *> &libraries)
    {
        // One round is not enough. With a, b and c in that order, a merges before b and c have
        // sent anything and meets their changes only in the second round.
        for (int round = 0; round < 2; ++round) {
            for (Library *library : libraries) {
                const GMError error = library->merge();
                if (error.isValid()) {
                    // Callers only see false from QVERIFY, so the reason is printed here.
                    qWarning("merge failed: %s", qPrintable(error.description()));
                    return false;
                }
            }
        }
        return true;
    }

    // The killed child reaches its storage by a folder or an address alone: no Dropbox there.
    void backends(bool withDropbox = true)
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("WebDAV") << "webdav";
        if (withDropbox)
            QTest::newRow("Dropbox") << "dropbox";
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Runs after every data row, also after a failed one, so that a fixed clock cannot leak into
    // the next test.
    void cleanup() { GMClock::reset(); }

    void editsDeletesMovesAndMediaConverge_data() { backends(); }
    void editsDeletesMovesAndMediaConverge()
    {
        QFETCH(QString, kind);
        const std::unique_ptr<Backend> backend = makeBackend(kind);
        QVERIFY(backend);
        // Only this library starts with content. The other two join empty and have to get all of
        // it through the storage.
        Library a(newStorePath(), backend->fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend->fileSystem());
        Library c(newStorePath(), backend->fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY_ATTACHED(c);
        QVERIFY(syncAll({&a, &b, &c}));
        const QString first = a.dump();
        // The dump names a picture by the first eight hex digits of the SHA-1 of its bytes, so an
        // equal dump also means that the picture arrived unchanged.
        QCOMPARE(first, QStringLiteral("page Food: 2 words\n"
                                       "page Travel: 1 words\n"
                                       "word pane = bread #1 on Food image %1\n"
                                       "word treno = train #3 on Travel image -\n"
                                       "word vino = wine #2 on Food image -")
                            .arg(QString::fromLatin1(
                                QCryptographicHash::hash(imageBytes('p', 70000), QCryptographicHash::Sha1)
                                    .toHex()
                                    .left(8))));
        QCOMPARE(b.dump(), first);
        QCOMPARE(c.dump(), first);

        // An edit on b, a move and a new picture on c, a deletion on a.
        b.word(QStringLiteral("vino"))->setValue(QStringLiteral("red wine"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // Only the page is set on the word, yet both pages' counts change in the expected text:
        // Food loses vino here and pane by the deletion, going from 2 to 0, while Travel goes from
        // 1 to 2.
        c.word(QStringLiteral("vino"))->setObject(c.page(QStringLiteral("Travel")), QStringLiteral("page"));
        KZManagedObject *picture = insert(c.context(), "ImageFile", {{"data", imageBytes('t', 90000)}});
        c.word(QStringLiteral("treno"))->setObject(picture, QStringLiteral("imageFile"));
        QVERIFY(c.save());
        a.context()->deleteObject(a.word(QStringLiteral("pane")));
        QVERIFY(a.save());
        // Three different changes are under way at once, one from each library, and none of them
        // touches what another one changes.
        QVERIFY(syncAll({&a, &b, &c}));
        const QString expected =
            QStringLiteral("page Food: 0 words\n"
                           "page Travel: 2 words\n"
                           "word treno = train #3 on Travel image %1\n"
                           "word vino = red wine #2 on Travel image -")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(imageBytes('t', 90000), QCryptographicHash::Sha1)
                        .toHex()
                        .left(8)));
        QCOMPARE(a.dump(), expected);
        QCOMPARE(b.dump(), expected);
        QCOMPARE(c.dump(), expected);
        // The main context of each library shows it too, not only its file.
        QCOMPARE(a.word(QStringLiteral("vino"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("red wine"));

        // Every change file in the shared storage is compressed, and media lie under their hash.
        int changeFiles = 0;
        // Looks at the files on disk and not through the file system object, which would show the
        // content already unpacked.
        for (QDirIterator it(backend->storagePath(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.read(5) == "GMSZ1", qPrintable(path));
            // The storage also holds media and other files, so only those below "/events/" count
            // as change files.
            changeFiles += path.contains(QStringLiteral("/events/")) ? 1 : 0;
        }
        QVERIFY(changeFiles >= 4);
        // The name is the SHA-256 of the picture's own bytes, not of the compressed file that lies
        // under it. The dumps above use SHA-1, so the two hashes are not interchangeable.
        QVERIFY(QFile::exists(
            QDir(backend->storagePath())
                .filePath(QStringLiteral("SyncedData/data/") +
                          QString::fromLatin1(
                              QCryptographicHash::hash(imageBytes('t', 90000), QCryptographicHash::Sha256)
                                  .toHex()))));
    }

    void concurrentEditsResolveTheSameWayEverywhere_data()
    {
        // The two numbers are seconds after a common start, at which a and b make their edits.
        // Equal numbers make the clock useless as a judge, and the device identifier has to
        // decide.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("secondsA");
        QTest::addColumn<int>("secondsB");
        QTest::newRow("folder, b later") << "folder" << 10 << 20;
        QTest::newRow("folder, a later") << "folder" << 20 << 10;
        QTest::newRow("folder, same moment") << "folder" << 10 << 10;
        QTest::newRow("WebDAV, b later") << "webdav" << 10 << 20;
    }
    void concurrentEditsResolveTheSameWayEverywhere()
    {
        QFETCH(QString, kind);
        QFETCH(int, secondsA);
        QFETCH(int, secondsB);
        const std::unique_ptr<Backend> backend = makeBackend(kind);
        QVERIFY(backend);
        const QDateTime base(QDate(2030, 1, 1), QTime(8, 0), Qt::UTC);
        // A fixed clock gives the edits exact times. With the real one the row "same moment" could
        // not be made at all.
        GMClock::setFixed(base);
        Library a(newStorePath(), backend->fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend->fileSystem());
        QVERIFY_ATTACHED(b);
        Library c(newStorePath(), backend->fileSystem());
        QVERIFY_ATTACHED(c);
        QVERIFY(syncAll({&a, &b, &c}));

        // Both change the same word's translation; a also its number, which b leaves alone.
        GMClock::setFixed(base.addSecs(secondsA));
        a.word(QStringLiteral("vino"))->setValue(QStringLiteral("wine (a)"), QStringLiteral("targetWord"));
        // Only a changes the number. It has to survive even where b's translation wins, which
        // shows that the attributes of a word are settled one by one and not the word as a whole.
        a.word(QStringLiteral("vino"))->setValue(7, QStringLiteral("number"));
        QVERIFY(a.save());
        GMClock::setFixed(base.addSecs(secondsB));
        b.word(QStringLiteral("vino"))->setValue(QStringLiteral("wine (b)"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // c merges first although it changed nothing, and b before a. The outcome asked for below
        // depends on the times alone and not on this order.
        QVERIFY(syncAll({&c, &b, &a}));

        QString winner;
        // With 10 and 20 seconds b wins and every library must show "wine (b)"; with 20 and 10 it
        // is "wine (a)". At 10 and 10 the greater device identifier wins, which is made anew for
        // each library, so the test compares instead of expecting a fixed letter.
        if (secondsA != secondsB)
            winner = secondsA > secondsB ? QStringLiteral("a") : QStringLiteral("b");
        else
            winner = a.dataSet->deviceIdentifier() > b.dataSet->deviceIdentifier() ? QStringLiteral("a")
                                                                                   : QStringLiteral("b");
        for (Library *library : {&a, &b, &c}) {
            KZManagedObject *word = library->word(QStringLiteral("vino"));
            QCOMPARE(word->stringValue(QStringLiteral("targetWord")),
                     QStringLiteral("wine (%1)").arg(winner));
            QCOMPARE(word->integerValue(QStringLiteral("number")), 7);
        }
        QCOMPARE(b.dump(), a.dump());
        QCOMPARE(c.dump(), a.dump());
    }

    // One picture moved to two different words at once: setting one side of the link also
    // changes the other side and the word it leaves, which every library must send on too.
    void aPictureMovedOnTwoLibrariesEndsOnOneWordEverywhere_data()
    {
        // Decides who merges first, not who edits first: in both rows the move on a is made 10
        // seconds after the one on b.
        QTest::addColumn<bool>("laterMergesFirst");
        QTest::newRow("the later move merges first") << true;
        QTest::newRow("the earlier move merges first") << false;
    }
    void aPictureMovedOnTwoLibrariesEndsOnOneWordEverywhere()
    {
        QFETCH(bool, laterMergesFirst);
        FolderBackend backend;
        const QDateTime base(QDate(2030, 1, 1), QTime(8, 0), Qt::UTC);
        GMClock::setFixed(base);
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        const QString picture =
            QStringLiteral("image %1")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(imageBytes('p', 70000), QCryptographicHash::Sha1)
                        .toHex()
                        .left(8)));
        // Makes sure that the picture shows in the dump under this very text. Otherwise the count
        // further down would be looking for something that never appears.
        QVERIFY(a.dump().contains(picture));

        // a moves the picture to vino at 20 seconds, while b below moves the same one to treno at
        // 10. The clock is set backwards between the two on purpose, to make the edit written
        // first the later one.
        GMClock::setFixed(base.addSecs(20));
        a.word(QStringLiteral("vino"))
            ->setObject(a.word(QStringLiteral("pane"))->object(QStringLiteral("imageFile")),
                        QStringLiteral("imageFile"));
        QVERIFY(a.save());
        GMClock::setFixed(base.addSecs(10));
        b.word(QStringLiteral("treno"))
            ->setObject(b.word(QStringLiteral("pane"))->object(QStringLiteral("imageFile")),
                        QStringLiteral("imageFile"));
        QVERIFY(b.save());
        // Merging happens at 30 seconds, after both moves, so nothing written during a merge
        // carries a time before or between them.
        GMClock::setFixed(base.addSecs(30));
        // syncAll() goes through its list twice, so each library merges four times here. That
        // leaves room for changes which a merge itself brings about and has to send on.
        QVERIFY(laterMergesFirst ? syncAll({&a, &b, &a, &b}) : syncAll({&b, &a, &b, &a}));

        const QString dump = a.dump();
        QCOMPARE(b.dump(), dump);
        // Once in the whole dump means that exactly one word holds the picture. Which of the two
        // words it is does not matter here, only that both libraries agree.
        QCOMPARE(dump.count(picture), 1);
        QVERIFY2(!dump.contains(QStringLiteral("word pane = bread #1 on Food ") + picture), qPrintable(dump));
        // Neither a second copy nor a lost object may come out of the two moves.
        QCOMPARE(a.context()->countForFetchRequest(request("ImageFile")), 1);
        QCOMPARE(b.context()->countForFetchRequest(request("ImageFile")), 1);
    }

    void aDeletionWinsOverAConcurrentEdit()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        a.context()->deleteObject(a.word(QStringLiteral("treno")));
        QVERIFY(a.save());
        // The edit is made after the deletion and would win by its time. The deletion has to win
        // all the same.
        b.word(QStringLiteral("treno"))->setValue(QStringLiteral("the train"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // b goes first, so its edit is already in the storage when a, which has deleted the word,
        // merges.
        QVERIFY(syncAll({&b, &a}));
        QVERIFY(!a.word(QStringLiteral("treno")));
        QVERIFY(!b.word(QStringLiteral("treno")));
        QCOMPARE(b.dump(), a.dump());
    }

    // A word added on b to a page that a deletes meanwhile: whoever merges first, both end
    // with the same words and no orphan row left behind.
    void aWordAddedToAPageDeletedElsewhereEndsTheSameEverywhere_data()
    {
        // The third row also merges the deleter first; its second flag adds an unsaved edit on b
        // at the moment the deletion comes in.
        QTest::addColumn<bool>("deleterMergesFirst");
        QTest::addColumn<bool>("editedDuringTheMerge");
        QTest::newRow("deleter merges first") << true << false;
        QTest::newRow("adder merges first") << false << false;
        QTest::newRow("the new word edited while the deletion comes in") << true << true;
    }
    void aWordAddedToAPageDeletedElsewhereEndsTheSameEverywhere()
    {
        QFETCH(bool, deleterMergesFirst);
        QFETCH(bool, editedDuringTheMerge);
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // The word exists on b alone, so a cannot know of it when it deletes the page.
        KZManagedObject *gatto =
            insert(b.context(), "Word", {{"sourceWord", "gatto"}, {"targetWord", "cat"}, {"number", 4}});
        gatto->setObject(b.page(QStringLiteral("Food")), QStringLiteral("page"));
        QVERIFY(b.save());
        a.context()->deleteObject(a.page(QStringLiteral("Food")));
        QVERIFY(a.save());
        if (editedDuringTheMerge) {
            // The deletion reaches the store while the library's context still edits the word.
            QVERIFY(!a.merge().isValid());
            // While this is set, b's delegate holds back its part in the merge until letGo(), and
            // the context goes on with a word whose page the store no longer has.
            b.delegate.holding = true;
            gatto->setValue(QStringLiteral("a cat"), QStringLiteral("targetWord"));
            QVERIFY(!b.merge().isValid());
            // The result is left open here. What counts is that the merges below bring both
            // libraries to the same state.
            b.save();
            b.delegate.letGo();
        }
        QVERIFY(deleterMergesFirst ? syncAll({&a, &b}) : syncAll({&b, &a}));
        QCOMPARE(b.dump(), a.dump());
        QVERIFY(!a.dump().contains(QStringLiteral("Food")));
        // The first library has three words and gatto makes four. The three on Food go with their
        // page, so only treno on Travel is left.
        QCOMPARE(a.context()->countForFetchRequest(request("Word")), 1);
        QCOMPARE(b.context()->countForFetchRequest(request("Word")), 1);
    }

    // A deleted word made again under its old identifier (an undone deletion) is neither kept
    // here alone nor deleted once more: it goes out as a new word.
    void aDeletedWordMadeAgainReachesTheOthers()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // The identifier has to be read now, while the word still exists.
        const QString gid = a.word(QStringLiteral("treno"))->stringValue("syncGlobalID");
        a.context()->deleteObject(a.word(QStringLiteral("treno")));
        QVERIFY(a.save());
        QVERIFY(syncAll({&a, &b}));
        QVERIFY(!b.word(QStringLiteral("treno")));
        KZManagedObject *again =
            insert(b.context(), "Word", {{"sourceWord", "treno"}, {"targetWord", "train"}});
        // Puts the old identifier in place of the new object's own, as undoing the deletion would.
        // The other library has already recorded this identifier as deleted.
        again->setValue(gid, QStringLiteral("syncGlobalID"));
        QVERIFY(b.save());
        QVERIFY(syncAll({&b, &a}));
        QVERIFY(a.word(QStringLiteral("treno")));
        QVERIFY(b.word(QStringLiteral("treno")));
        // Under the old identifier the word would stay deleted for the others, so it must have
        // been given another one on its way out.
        QVERIFY(b.word(QStringLiteral("treno"))->stringValue("syncGlobalID") != gid);
        QCOMPARE(b.dump(), a.dump());
    }

    // A merge that waits on a slow download holds the change log; a save of the library made
    // meanwhile comes back while the merge still waits, and its change goes out afterwards.
    void aSaveDuringALongMergeReturnsAtOnce()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        // Puts a's content into the storage, so that b's merge has something to download and
        // therefore something to wait on.
        QVERIFY(!a.merge().isValid());
        auto held = std::make_shared<HeldFileSystem>(backend.fileSystem());
        Library b(newStorePath(), held);
        QVERIFY_ATTACHED(b);
        KZManagedObject *own = insert(b.context(), "Word", {{"sourceWord", "gatto"}, {"targetWord", "cat"}});
        QVERIFY(b.save());
        // Set only now, so that the attaching above could use the file system without being held.
        held->hold = true;
        bool merged = false;
        GMError mergeError;
        // Called directly and not through the merge() helper of the library, which returns only
        // when the merge is over. The test has to act in between.
        b.dataSet->merge([&](const GMError &error) {
            mergeError = error;
            merged = true;
        });
        // Blocks this thread until the merge has reached the held call, or for 30 s at most. That
        // it can be reached while this thread stands still shows that the merge works on another
        // one.
        QVERIFY(held->waiting.tryAcquire(1, 30000));
        own->setValue(QStringLiteral("the cat"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // Still false after the save has returned, so the save did not have to wait for the
        // download to go on.
        QVERIFY(!held->goneOn);
        held->release.release();
        // The callback's result is awaited with the event loop running, unlike the semaphore
        // above, which blocked it.
        QTRY_VERIFY_WITH_TIMEOUT(merged, 30000);
        QVERIFY2(!mergeError.isValid(), qPrintable(mergeError.description()));
        QVERIFY(syncAll({&b, &a}));
        QVERIFY(a.dump().contains(QStringLiteral("word gatto = the cat")));
        QCOMPARE(b.dump(), a.dump());
    }

    // Another library's change arrives without a save here: the data set sees the new files
    // (a watched folder at once, a server at its pace) and says so.
    void anotherLibrarysChangeIsNoticedWithoutASave_data() { backends(); }
    void anotherLibrarysChangeIsNoticedWithoutASave()
    {
        QFETCH(QString, kind);
        const std::unique_ptr<Backend> backend = makeBackend(kind);
        QVERIFY(backend);
        Library a(newStorePath(), backend->fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend->fileSystem());
        // Ten minutes for the folder, far longer than the test waits, so a notice there must come
        // from watching and not from the timer. The servers cannot be watched and are asked every
        // 300 ms.
        b.dataSet->setRemoteCheckInterval(kind == QStringLiteral("folder") ? 600000 : 300);
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        int noticed = 0;
        GMNotificationCenter::defaultCenter().addObserver(
            this, GMSyncCloudFileSystemDidDownloadFilesNotification, b.dataSet.get(),
            [&](const GMNotification &) { ++noticed; });
        // First the opposite case: with nothing new from others there may be no notice. One second
        // covers about three checks of a server, and b's own files must not count as news either.
        b.dataSet->checkForRemoteChanges();
        QTest::qWait(1000);
        QCOMPARE(noticed, 0);
        a.word(QStringLiteral("vino"))->setValue(QStringLiteral("red wine"), QStringLiteral("targetWord"));
        QVERIFY(a.save());
        QVERIFY(!a.merge().isValid());
        QTRY_VERIFY_WITH_TIMEOUT(noticed > 0, 15000);
        // The observer holds a reference to the local counter and has to go before this function
        // returns.
        GMNotificationCenter::defaultCenter().removeObserver(this);
        QVERIFY(!b.merge().isValid());
        QVERIFY(b.dump().contains(QStringLiteral("word vino = red wine")));
    }

    // Switched off and on again, a library keeps what it deleted meanwhile deleted, and what
    // another library deleted while it was off goes here too.
    void deletionsStayDeletedAcrossSwitchingOffAndOn()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // detach() reports through a callback; await() turns that into a result which can be
        // checked here.
        QVERIFY(!a.await([&](const auto &done) { a.dataSet->detach(done); }).isValid());
        a.context()->deleteObject(a.word(QStringLiteral("treno")));
        QVERIFY(a.save());
        // The other half of the test: b, still attached, deletes a different word and sends that
        // while a is away.
        b.context()->deleteObject(b.word(QStringLiteral("vino")));
        QVERIFY(b.save());
        QVERIFY(!b.merge().isValid());
        // Attaching again must neither bring treno back from the storage nor send a's old copy of
        // vino out as if it were new.
        QVERIFY_ATTACHED(a);
        QVERIFY(syncAll({&a, &b}));
        QVERIFY(!a.word(QStringLiteral("treno")));
        QVERIFY(!a.word(QStringLiteral("vino")));
        QVERIFY(!b.word(QStringLiteral("treno")));
        QCOMPARE(b.dump(), a.dump());
    }

    void aLateLibraryReadsTheBaselineOfFoldedChangeFiles()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        // A low threshold makes folding start after a few files, and it has to be set before the
        // attaching and the merges that follow.
        a.dataSet->setBaselineThreshold(2);
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        // The number goes through 10, 11, 12 and 13, and treno is deleted in the third pass. b
        // merges in each pass and so has read the changes before they are folded.
        for (int i = 0; i < 4; ++i) {
            a.word(QStringLiteral("vino"))->setValue(10 + i, QStringLiteral("number"));
            if (i == 2)
                a.context()->deleteObject(a.word(QStringLiteral("treno")));
            QVERIFY(a.save());
            const GMError error = a.merge();
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
            QVERIFY(!b.merge().isValid());
        }
        const QDir events(
            backend.dir.filePath(QStringLiteral("SyncedData/events/") + a.dataSet->deviceIdentifier()));
        // Four passes made four changes. At most three files left means that older ones were
        // folded into the baseline and removed.
        QVERIFY(events.entryList(QDir::Files).size() <= 3);
        QVERIFY(!events.exists(QStringLiteral("1-1.json")) || events.entryList(QDir::Files).size() <= 3);
        QVERIFY(QFile::exists(backend.dir.filePath(
            QStringLiteral("SyncedData/baselines/%1.json").arg(a.dataSet->deviceIdentifier()))));

        Library c(newStorePath(), backend.fileSystem());
        // c joins after the folding and finds the early change files gone. It has to get the
        // content from the baseline and only the rest from the files.
        QVERIFY_ATTACHED(c);
        QVERIFY(syncAll({&c, &b, &a}));
        // 13 is the value of the last pass, so folding has not let an older number come back.
        QVERIFY(a.dump().contains(QStringLiteral("word vino = wine #13 on Food")));
        QVERIFY(!a.dump().contains(QStringLiteral("treno")));
        QCOMPARE(b.dump(), a.dump());
        QCOMPARE(c.dump(), a.dump());
    }

    void mediaKeptOutsideTheLibraryTravelAsBytes()
    {
        FolderBackend backend;
        QTemporaryDir media;
        const QByteArray bytes = imageBytes('o', 5000);
        QFile outside(media.filePath(QStringLiteral("outside.png")));
        QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write(bytes) == bytes.size());
        outside.close();
        Library a(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        // Tells GMFile where files named by ghostData lie for a's store. The setting is static and
        // so holds for the whole process.
        GMFile::setLibraryMedia({QUrl::fromLocalFile(media.path()), nullptr, a.stack->coordinator.get()});
        // Has no data of its own, only the name of a file in the media folder.
        insert(a.context(), "ImageFile", {{"ghostData", "outside.png"}, {"width", 64}});
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // Taken back before b is examined, so that its copy cannot find the bytes through a's
        // folder. The setting also points into locals that end with this function.
        GMFile::setLibraryMedia({});
        KZManagedObject *copy = b.context()->executeFetchRequest(request("ImageFile")).value(0);
        QVERIFY(copy);
        QCOMPARE(copy->dataValue(QStringLiteral("data")), bytes);
        // The file name would mean nothing on another computer, so the copy carries the bytes
        // instead of the name.
        QVERIFY(copy->stringValue(QStringLiteral("ghostData")).isEmpty());
        QCOMPARE(copy->integerValue(QStringLiteral("width")), 64);
    }

    void aDocumentOfTheVocabularyModelArrivesWhole()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        auto *document = static_cast<GMData *>(insert(a.context(), "Document", {{"title", "Español"}}));
        document->addDefaultData();
        // Set once more after the default data, so that the title compared below holds whatever
        // addDefaultData() put there.
        document->setValue(QStringLiteral("Español"), QStringLiteral("title"));
        QVERIFY(a.save());
        const QList<KZManagedObject *> words = a.context()->executeFetchRequest(request("Word"));
        QVERIFY(!words.isEmpty());
        KZManagedObject *history = insert(a.context(), "History", {{"trainingParameter", "p"}});
        history->setObject(document, QStringLiteral("document"));
        KZManagedObject *repetition = insert(a.context(), "HistoryRepetition", {{"repetitionCount", 3}});
        repetition->setObject(history, QStringLiteral("history"));
        // A link to many objects, which has to arrive with all its members and not only with one.
        repetition->setObjects(words, QStringLiteral("words"));
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // Every kind of object arrives as often as it was made, with its values.
        QStringList counts;
        for (GMEntityDescription *entity : GMDataModel::sharedModel()->entities()) {
            // A document that a context reads makes its language objects there by itself, unsaved.
            if (entity->isAbstract() || !entity->attributeNamed(QStringLiteral("syncGlobalID")) ||
                entity->name() == QStringLiteral("Language"))
                continue;
            GMFetchRequest fetch(entity->name());
            // Without this an object would be counted again under each parent entity, and a
            // difference could not be pinned to one kind.
            fetch.setIncludesSubentities(false);
            const qint64 inA = a.context()->countForFetchRequest(fetch);
            const qint64 inB = b.context()->countForFetchRequest(fetch);
            QVERIFY2(inA == inB,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(entity->name()).arg(inA).arg(inB)));
            counts << QStringLiteral("%1 %2").arg(entity->name()).arg(inB);
        }
        KZManagedObject *copy = b.context()->executeFetchRequest(request("HistoryRepetition")).value(0);
        QVERIFY(copy);
        QCOMPARE(copy->objects(QStringLiteral("words")).size(), words.size());
        QCOMPARE(copy->object(QStringLiteral("history"))
                     ->object(QStringLiteral("document"))
                     ->stringValue(QStringLiteral("title")),
                 QStringLiteral("Español"));
        const QList<KZManagedObject *> presetsA = a.context()->executeFetchRequest(request("Preset"));
        for (KZManagedObject *preset : presetsA) {
            // The two stores number their rows independently, so a preset is found on the other
            // side by its sync identifier.
            KZManagedObject *other =
                b.context()
                    ->executeFetchRequest(request("Preset", QStringLiteral("syncGlobalID == %@"),
                                                  {preset->stringValue("syncGlobalID")}))
                    .value(0);
            QVERIFY(other);
            // Compared as a whole value, because this attribute is not plain text or a number that
            // a dump line would show.
            QCOMPARE(other->value(QStringLiteral("labelsToTest")),
                     preset->value(QStringLiteral("labelsToTest")));
        }
    }

    // A first merge into a new library looks nothing up; one into a library that holds objects
    // of its own looks up every object named. Both end with the same objects, links, media,
    // names and change log.
    void aFirstMergeIntoANewLibraryEndsAsOneIntoALibraryWithObjects()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        auto *document = static_cast<GMData *>(insert(a.context(), "Document", {{"title", "Deutsch"}}));
        document->addDefaultData();
        KZManagedObject *chapter = insert(a.context(), "Chapter", {{"title", "Kapitel"}});
        chapter->setObject(document->object(QStringLiteral("rootChapter")), QStringLiteral("parent"));
        // Three pages with four words each give twelve words. The second word of each page has a
        // picture and the third a sound, each with other bytes, so that no two media files are the
        // same.
        for (int p = 0; p < 3; ++p) {
            KZManagedObject *page =
                insert(a.context(), "Page", {{"title", QStringLiteral("Seite %1").arg(p)}});
            page->setObject(chapter, QStringLiteral("parent"));
            for (int w = 0; w < 4; ++w) {
                KZManagedObject *word =
                    insert(a.context(), "Word",
                           {{"sourceWord", QStringLiteral("Wort %1.%2").arg(p).arg(w)},
                            {"targetWord", QStringLiteral("слово %1").arg(w)},
                            {"number", p * 10 + w},
                            {"persistentDifficulty", 0.25 * w},
                            {"lastAnswered", QDateTime::fromMSecsSinceEpoch(1700000000000 + w, Qt::UTC)}});
                word->setObject(page, QStringLiteral("page"));
                if (w == 1)
                    word->setObject(
                        insert(a.context(), "ImageFile", {{"data", imageBytes(char('a' + p), 3000)}}),
                        QStringLiteral("imageFile"));
                if (w == 2)
                    word->setObject(
                        insert(a.context(), "AudioFile", {{"data", imageBytes(char('k' + p), 2000)}}),
                        QStringLiteral("sourceAudioFile"));
            }
        }
        KZManagedObject *language =
            insert(a.context(), "Language", {{"name", "Deutsch"}, {"languageCode", "de"}});
        insert(a.context(), "Synonym", {{"name", "Haus"}, {"languageCode", "de"}})
            ->setObject(language, QStringLiteral("language"));
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        QVERIFY(!a.merge().isValid());
        const QString sent = storeDump(a);
        const qint64 words = a.context()->countForFetchRequest(request("Word"));
        // Guards against comparing two nearly empty dumps, which would be equal without proving
        // anything.
        QVERIFY(sent.count(QLatin1Char('\n')) >= 30);
        a.close();
        // The same files for each of the two, so that neither sees what the other sends.
        FolderBackend copy;
        copyFolder(backend.dir.path(), copy.dir.path());

        Library fresh(newStorePath(), backend.fileSystem(), GMDataModel::sharedModel());
        Library filled(newStorePath(), copy.fileSystem(), GMDataModel::sharedModel());
        // This one object makes the library no longer new, so its first merge has to take the path
        // that looks objects up.
        KZManagedObject *own =
            insert(filled.context(), "Language", {{"name", "Latina"}, {"languageCode", "la"}});
        QVERIFY(filled.save());
        // The object belongs to this library alone, so its identifier is left out of the dump and
        // the log before they are compared.
        const QSet<QString> ownGids{own->stringValue(QStringLiteral("syncGlobalID"))};
        QVERIFY_ATTACHED(fresh);
        QVERIFY_ATTACHED(filled);
        QVERIFY(!fresh.merge().isValid());
        QVERIFY(!filled.merge().isValid());
        // Both are compared with what a had before it was closed and not just with each other, so
        // a mistake common to both paths shows too.
        QCOMPARE(storeDump(fresh), sent);
        QCOMPARE(storeDump(filled, ownGids), sent);
        // The main context has the merged objects too, not only the file.
        QCOMPARE(fresh.context()->countForFetchRequest(request("Word")), words);
        KZManagedObject *pictured = fresh.word(QStringLiteral("Wort 2.1"));
        QVERIFY(pictured && pictured->object(QStringLiteral("imageFile")));
        // Copied before close(), because the change logs are read from the store files after the
        // libraries have let go of them.
        const QString freshPath = fresh.path;
        const QString filledPath = filled.path;
        fresh.close();
        filled.close();
        const QString freshLog = logDump(freshPath);
        QVERIFY(freshLog.count(QLatin1Char('\n')) >= 30);
        // Equal content alone would not show a wrong log entry, which would only tell later, when
        // the library sends or skips a change.
        QCOMPARE(logDump(filledPath, ownGids), freshLog);
    }

    void aResetOfTheDataSetDetachesTheOthers()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        bool removed = false;
        GMSyncEngine::removeDataSet(QStringLiteral("SyncedData"),
                                    GMSyncEngine::makeZipFileSystem(backend.fileSystem()),
                                    [&](const GMError &error) { removed = !error.isValid(); });
        // The removal reports through a callback, so the event loop has to run until it has come.
        QTRY_VERIFY(removed);
        // b learns of the reset only when it merges. It then reports it, tells its delegate once
        // and is no longer attached, instead of filling the emptied storage again.
        QCOMPARE(b.merge().code(), int(GMSyncErrorCode::SyncDataWasReset));
        QCOMPARE(b.delegate.detachments.size(), 1);
        QVERIFY(!b.dataSet->isAttached());
    }

    // Others can write in a shared folder. A link put in place of this device's folder must not
    // lead the merge's writes and clean-up out of the sync folder.
    void aLinkInTheSyncFolderLeadsNowhere()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        QVERIFY(!a.merge().isValid());
        // Stands for the user's other files: one document and a folder tree that a recursive
        // clean-up would destroy.
        QTemporaryDir outside;
        QFile kept(outside.filePath(QStringLiteral("thesis.odt")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("years of work");
        kept.close();
        QVERIFY(QDir(outside.path()).mkpath(QStringLiteral("photos/2025")));
        const QString own =
            backend.dir.filePath(QStringLiteral("SyncedData/events/") + a.dataSet->deviceIdentifier());
        // The real folder has to go first, as a link cannot be made where something already
        // exists.
        QVERIFY(QDir(own).removeRecursively());
        QVERIFY(QFile::link(outside.path(), own));
        a.word(QStringLiteral("vino"))->setValue(QStringLiteral("red wine"), QStringLiteral("targetWord"));
        QVERIFY(a.save());
        // A valid GMError is an error, so unlike the other merges in this file this one is
        // required to fail.
        QVERIFY(a.merge().isValid());
        // Lists every entry, so it would show a change file written here by mistake as well as a
        // deleted one.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("photos"), QStringLiteral("thesis.odt")}));
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("photos/2025"))));
        // A link as a file of its own is removed as the link, and what it points to stays.
        GMError error;
        // The bare folder file system without compression, as its own handling of links is what is
        // tested.
        const auto fs = backend.fileSystem();
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("thesis.odt")),
                            backend.dir.filePath(QStringLiteral("SyncedData/stray"))));
        QByteArray read;
        // Reading and writing through the link are both refused. Only removeItem() accepts it, and
        // takes away the link alone.
        QVERIFY(!fs->downloadData(QStringLiteral("SyncedData/stray"), &read, &error));
        QVERIFY(!fs->uploadData("overwritten", QStringLiteral("SyncedData/stray"), &error));
        QVERIFY(fs->removeItem(QStringLiteral("SyncedData/stray"), &error));
        // Asks for the link itself. A plain test for existence would follow it and answer for the
        // document.
        QVERIFY(!QFileInfo(backend.dir.filePath(QStringLiteral("SyncedData/stray"))).isSymLink());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("years of work"));
    }

    // The user's credentials go to the server the user named, and a write that a redirect turns
    // into something else is not reported as stored.
    void webDAVRedirects_data()
    {
        // The columns are the redirect's status, whether it leads to another port, and whether
        // only writes are redirected.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("toOtherServer");
        QTest::addColumn<bool>("writesOnly");
        QTest::newRow("307 elsewhere") << 307 << true << false;
        QTest::newRow("301 elsewhere") << 301 << true << false;
        QTest::newRow("302 elsewhere") << 302 << true << false;
        QTest::newRow("303 for a write, same server") << 303 << false << true;
    }
    void webDAVRedirects()
    {
        QFETCH(int, status);
        QFETCH(bool, toOtherServer);
        QFETCH(bool, writesOnly);
        // What a server without redirects would say: bytes for GET, not found for PROPFIND,
        // created for anything else. Both servers use it, so a write that is wrongly followed
        // would look like a success.
        const auto answer = [](const ScriptedServer::Request &request) {
            if (request.method == "GET")
                return ScriptedServer::reply(200, {}, "stored bytes");
            return ScriptedServer::reply(request.method == "PROPFIND" ? 404 : 201);
        };
        ScriptedServer other(answer);
        // Declared before the server whose script reads it by reference, and filled in right after
        // it is made. The script runs only when a request comes, and the first one is sent later.
        quint16 ownPort = 0;
        ScriptedServer own([&](const ScriptedServer::Request &request) {
            // Paths that already start with "/elsewhere" are answered normally. Without that a
            // redirect to the same server would go round without end.
            const bool redirected = !request.path.startsWith("/elsewhere") &&
                                    (!writesOnly || request.method == "PUT" || request.method == "MOVE");
            if (!redirected)
                return answer(request);
            // A request for /library/SyncedData/x.json is sent on to
            // /elsewhere/library/SyncedData/x.json on the chosen port.
            const QByteArray location =
                "http://127.0.0.1:" + QByteArray::number(toOtherServer ? other.port() : ownPort) +
                "/elsewhere" + request.path;
            return ScriptedServer::reply(status, "Location: " + location + "\r\n");
        });
        ownPort = own.port();
        const auto fs = GMSyncFileSystems::makeWebDAVFileSystem(
            QUrl(QStringLiteral("http://127.0.0.1:%1/library").arg(own.port())),
            {QStringLiteral("learner"), QStringLiteral("s3cret words")});
        GMError error;
        // Has to fail in every row. After a 303 a client goes on with GET, which is answered here
        // with 200, yet nothing was stored, so that final status must not count.
        QVERIFY(!fs->uploadData("payload", QStringLiteral("SyncedData/x.json"), &error));
        QVERIFY(error.isValid());
        QByteArray data;
        const bool read = fs->downloadData(QStringLiteral("SyncedData/x.json"), &data, &error);
        // The first three rows redirect the GET to another server, where it must not succeed. In
        // the last row only writes are redirected, so the read gets its bytes directly.
        QCOMPARE(read, !toOtherServer);
        // The result does not matter. The call adds requests of another kind to the lists checked
        // below.
        fs->createDirectory(QStringLiteral("SyncedData"), &error);
        QVERIFY(!own.requests().isEmpty());
        // The server the user named gets the credentials with every request, also with those that
        // a redirect on the same server brings back to it.
        for (const ScriptedServer::Request &request : own.requests())
            QVERIFY(!request.authorization.isEmpty());
        // Passes as well when the client never turns to the other server at all; what is ruled out
        // is a request there that carries the credentials.
        for (const ScriptedServer::Request &request : other.requests())
            QVERIFY2(request.authorization.isEmpty(), request.method + " " + request.path);
    }

    // Quitting or switching off while a server holds a request open without answering.
    void dismantlingDoesNotWaitForASilentServer()
    {
        ScriptedServer silent([](const ScriptedServer::Request &) { return QByteArray(); });
        Library a(newStorePath(),
                  GMSyncFileSystems::makeWebDAVFileSystem(
                      QUrl(QStringLiteral("http://127.0.0.1:%1/library").arg(silent.port())), {}));
        // Not the attach() helper, which would wait for a result that never comes from this
        // server.
        a.dataSet->attach([](const GMError &) {});
        // Waits until a request is really open at the server. Dismantling before that would not
        // test what happens to a pending one.
        QTRY_VERIFY(!silent.requests().isEmpty());
        QVERIFY(a.dataSet->isAttaching());
        QElapsedTimer timer;
        timer.start();
        // Returns only when the data set is taken down, so the time measured here is what a user
        // would wait when quitting.
        a.dataSet->dismantle();
        // The server would keep it for the client's two-minute timeout.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    // A deletion saved after an attaching failed, before it is tried again, must not come back.
    void anAttachingTriedAgainSendsTheStoreAsItIsThen()
    {
        FolderBackend backend;
        auto flaky = std::make_shared<FlakyFileSystem>(backend.fileSystem());
        Library a(newStorePath(), flaky);
        fillFirstLibrary(a);
        QVERIFY(a.save());
        flaky->failRegistration = true;
        // The first attempt fails at the registration, after the store may already have been read
        // for sending.
        QCOMPARE(a.attach().code(), int(GMSyncErrorCode::NetworkError));
        // Falls between the two attempts. A second attempt that reused what the first had prepared
        // would send treno out again.
        a.context()->deleteObject(a.word(QStringLiteral("treno")));
        QVERIFY(a.save());
        flaky->failRegistration = false;
        QVERIFY_ATTACHED(a);
        // Reads through the plain file system, so the only thing it depends on is what a stored.
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        QVERIFY(!b.word(QStringLiteral("treno")));
        QCOMPARE(b.dump(), a.dump());
    }

    // Reset on another machine, then switched on again here: this library is what the fresh
    // data set starts from, and a machine that joins then gets all of it.
    void switchedOnAgainAfterAResetElsewhereTheLibraryGoesOut()
    {
        FolderBackend backend;
        // Kept apart, because the data set made later has to open the very same store.
        const QString pathB = newStorePath();
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        auto b = std::make_unique<Library>(pathB, backend.fileSystem());
        QVERIFY_ATTACHED((*b));
        QVERIFY(syncAll({&a, b.get()}));
        // Taken before the reset, as the state that has to be there again at the end, on b and on
        // the newcomer.
        const QString before = b->dump();
        bool removed = false;
        GMSyncEngine::removeDataSet(QStringLiteral("SyncedData"),
                                    GMSyncEngine::makeZipFileSystem(backend.fileSystem()),
                                    [&](const GMError &error) { removed = !error.isValid(); });
        QTRY_VERIFY(removed);
        // a leaves before the rest of the test, so that the content can only come back from b.
        QVERIFY(!a.await([&](const auto &done) { a.dataSet->detach(done); }).isValid());
        QCOMPARE(b->merge().code(), int(GMSyncErrorCode::SyncDataWasReset));
        // The manager drops the data set; switched on again, a new one is made on the same store.
        b->dataSet.reset();
        b->dataSet = std::make_unique<GMSyncDataSet>(QStringLiteral("SyncedData"), QUrl::fromLocalFile(pathB),
                                                     GMSyncEngine::makeZipFileSystem(backend.fileSystem()),
                                                     b->stack->coordinator.get());
        // The delegate belongs to the data set and not to the store, so the new one has to be
        // given it again.
        b->dataSet->setDelegate(&b->delegate);
        QVERIFY_ATTACHED((*b));
        QVERIFY(!b->merge().isValid());
        Library c(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(c);
        // c joins with an empty store and has b as its only source.
        QVERIFY(syncAll({b.get(), &c}));
        QCOMPARE(b->dump(), before);
        QCOMPARE(c.dump(), before);
    }

    // One device's change file cut short in the storage: the others' changes still travel, and
    // the file is read once it is whole again.
    // A damaged change file is reported and left for later; the same device's later files, the
    // other devices' and the reader's own changes all go on.
    void aDamagedFileIsReportedAndHoldsBackNothingElse()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        Library c(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(c);
        // All three are level before the damage, so the three words examined later differ only by
        // the changes made from here on.
        QVERIFY(syncAll({&a, &b, &c}));
        c.word(QStringLiteral("pane"))->setValue(QStringLiteral("loaf"), QStringLiteral("targetWord"));
        QVERIFY(c.save());
        QVERIFY(!c.merge().isValid());
        const QDir events(
            backend.dir.filePath(QStringLiteral("SyncedData/events/") + c.dataSet->deviceIdentifier()));
        QString newest;
        // File names begin with a number and a dash. The numbers are compared as numbers, since as
        // text "10-10.json" would come before "9-9.json" and an older file would be damaged
        // instead.
        for (const QString &name : events.entryList(QDir::Files))
            if (newest.isEmpty() || name.section(QLatin1Char('-'), 0, 0).toLongLong() >
                                        newest.section(QLatin1Char('-'), 0, 0).toLongLong())
                newest = name;
        QFile file(events.filePath(newest));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Kept in memory, so that the same file can be made whole again at the end.
        const QByteArray whole = file.readAll();
        QVERIFY(file.resize(whole.size() / 2));
        file.close();
        // A later change of the same device, in a file of its own.
        c.word(QStringLiteral("treno"))->setValue(QStringLiteral("locomotive"), QStringLiteral("targetWord"));
        QVERIFY(c.save());
        QVERIFY(!c.merge().isValid());
        // The two devices that read the cut file each hear from zlib that it ends too soon.
        const QRegularExpression cut(QStringLiteral("^qUncompress unexpected zlib error"));
        QTest::ignoreMessage(QtWarningMsg, cut);
        QTest::ignoreMessage(QtWarningMsg, cut);
        b.word(QStringLiteral("vino"))->setValue(QStringLiteral("red wine"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // The merge reports the damage but still does its work: b's own change to vino goes out
        // here, which a shows below.
        QCOMPARE(b.merge().code(), int(GMSyncErrorCode::DataCorruptionDetected));
        const GMError reported = a.merge();
        QCOMPARE(reported.code(), int(GMSyncErrorCode::DataCorruptionDetected));
        // The message has to name the file, so that the user can tell which one is damaged.
        QVERIFY2(reported.localizedFailureReason().contains(newest), qPrintable(reported.description()));
        // Three words tell three things apart: vino comes from another device, treno from a later
        // file of the same device, and pane, whose change is in the cut file, keeps its old value.
        QCOMPARE(a.word(QStringLiteral("vino"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("red wine"));
        QCOMPARE(a.word(QStringLiteral("treno"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("locomotive"));
        QCOMPARE(a.word(QStringLiteral("pane"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("bread"));
        // Opening for writing only empties the file first, so no cut remains stay behind the
        // restored bytes.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(whole);
        file.close();
        // The same library that had gone past the file now reads it after all, although it has
        // already taken in a later one from that device.
        QVERIFY(!a.merge().isValid());
        QCOMPARE(a.word(QStringLiteral("pane"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("loaf"));
    }

    // Change files another computer could not have meant for this one: each is reported with
    // its code and skipped, while everything else of the merge happens.
    void anUnreadableChangeFileIsReportedAndTheRestGoesOn_data()
    {
        // The bytes of the file, whether they go through the compressing file system, and the
        // error a merge has to report for them.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<int>("code");
        QTest::newRow("newer format") << QByteArray("{\"format\":2,\"device\":\"0a1b-other\",\"records\":[]}")
                                      << true << int(GMSyncErrorCode::UnknownModelVersion);
        // Stored raw, because the compressing file system would put a correct header of its own in
        // front and hide the bad one.
        QTest::newRow("impossible size header")
            << (QByteArray("GMSZ1") + QByteArray("\xff\xff\xff\xf0", 4) + QByteArray(64, 'x')) << false
            << int(GMSyncErrorCode::DataCorruptionDetected);
        QTest::newRow("not a change file")
            << QByteArray("[1, 2") << true << int(GMSyncErrorCode::DataCorruptionDetected);
    }
    void anUnreadableChangeFileIsReportedAndTheRestGoesOn()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, compress);
        QFETCH(int, code);
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        fillFirstLibrary(a);
        QVERIFY(a.save());
        QVERIFY_ATTACHED(a);
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({&a, &b}));
        // The folder of a device that exists only as this file, so neither library can mistake it
        // for its own.
        const QString path = QStringLiteral("SyncedData/events/0a1b-other/1-1.json");
        GMError error;
        if (compress) {
            QVERIFY(GMSyncEngine::makeZipFileSystem(backend.fileSystem())
                        ->createDirectory(QStringLiteral("SyncedData/events/0a1b-other"), &error));
            QVERIFY(GMSyncEngine::makeZipFileSystem(backend.fileSystem())->uploadData(stored, path, &error));
        } else {
            QVERIFY(QDir().mkpath(backend.dir.filePath(QStringLiteral("SyncedData/events/0a1b-other"))));
            QFile file(backend.dir.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        a.word(QStringLiteral("vino"))->setValue(QStringLiteral("red wine"), QStringLiteral("targetWord"));
        QVERIFY(a.save());
        b.word(QStringLiteral("treno"))->setValue(QStringLiteral("locomotive"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // Each library reads the file, says so, and still sends and receives.
        QCOMPARE(a.merge().code(), code);
        QCOMPARE(b.merge().code(), code);
        QCOMPARE(a.merge().code(), code);
        QCOMPARE(a.word(QStringLiteral("treno"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("locomotive"));
        QCOMPARE(b.word(QStringLiteral("vino"))->stringValue(QStringLiteral("targetWord")),
                 QStringLiteral("red wine"));
        QCOMPARE(a.dump(), b.dump());
    }

    // Another device's files name one object first as a word, then as a page: the merge keeps
    // what the page has of it and goes on.
    void anObjectNamedUnderTwoEntitiesKeepsWhatTheLastHas()
    {
        FolderBackend backend;
        Library a(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(a);
        // Writes a change file as the other device would, through the same compressing file
        // system. It is called twice, so making the folder again has to succeed when it is already
        // there.
        const auto upload = [&](const QString &name, const QByteArray &records) {
            GMError error;
            const auto fs = GMSyncEngine::makeZipFileSystem(backend.fileSystem());
            return fs->createDirectory(QStringLiteral("SyncedData/events/0a1b-other"), &error) &&
                   fs->uploadData("{\"format\":1,\"device\":\"0a1b-other\",\"records\":[" + records + "]}",
                                  QStringLiteral("SyncedData/events/0a1b-other/") + name, &error);
        };
        // "title" is no attribute of a word and must be passed over without stopping the merge.
        QVERIFY(upload(QStringLiteral("1-1.json"),
                       "{\"g\":\"TWICE\",\"e\":\"Word\",\"t\":\"100\",\"v\":{\"sourceWord\":\"casa\","
                       "\"title\":\"ignored\"}}"));
        // The same identifier again, now as a page and with the later time, 200 against 100.
        QVERIFY(upload(QStringLiteral("2-2.json"),
                       "{\"g\":\"TWICE\",\"e\":\"Page\",\"t\":\"200\",\"v\":{\"title\":\"Casa\"}}"));
        const GMError error = a.merge();
        QVERIFY2(!error.isValid(), qPrintable(error.description()));
        // The whole dump is this one line, so no word is left over from the first file.
        QCOMPARE(a.dump(), QStringLiteral("page Casa: 0 words"));
    }

    void aWrongPasswordIsAnAuthenticationFailure()
    {
        WebDAVBackend server;
        QVERIFY(server.start());
        const QString password = QStringLiteral("not-the-s3cret");
        LogCapture log;
        // Logging is turned up as far as it goes, so that the password would show if any message
        // contained it.
        GMDataSetLogLevel(GMLogLevelVerbose);
        GMSyncEngine::setLogLevel(4);
        GMSyncEngine::setLogCallback(GMSyncEngineLogCallbackFunction);
        Library a(newStorePath(), GMSyncFileSystems::makeWebDAVFileSystem(
                                      server.url(), {QStringLiteral("learner"), password}));
        const GMError error = a.attach();
        QCOMPARE(error.code(), int(GMSyncErrorCode::AuthenticationFailure));
        QVERIFY(!a.dataSet->isAttached());
        QVERIFY(!error.description().contains(password));
        const QStringList lines = log.lines();
        // With no line captured the loop below would pass without having looked at anything.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines)
            QVERIFY2(!line.contains(password), qPrintable(line));
        // The log levels hold for the whole process and would otherwise stay on for the tests that
        // follow.
        GMSyncEngine::setLogLevel(0);
        GMDataSetLogLevel(GMLogLevelOff);
    }

    void aSyncKilledMidwayLosesNothing_data() { backends(false); }
    void aSyncKilledMidwayLosesNothing()
    {
        QFETCH(QString, kind);
        const std::unique_ptr<Backend> backendOwner = makeBackend(kind);
        QVERIFY(backendOwner);
        Backend &backend = *backendOwner;
        const QString pathA = newStorePath();
        auto a = std::make_unique<Library>(pathA, backend.fileSystem());
        fillFirstLibrary(*a);
        QVERIFY(a->save());
        QVERIFY_ATTACHED((*a));
        Library b(newStorePath(), backend.fileSystem());
        QVERIFY_ATTACHED(b);
        QVERIFY(syncAll({a.get(), &b}));
        // Changes on both sides, several pictures on a so that sending them takes a while.
        b.word(QStringLiteral("pane"))->setValue(QStringLiteral("loaf"), QStringLiteral("targetWord"));
        QVERIFY(b.save());
        // b's change waits in the storage while a is cut off, so the test also covers what a still
        // had to receive.
        QVERIFY(!b.merge().isValid());
        for (int i = 0; i < 5; ++i) {
            KZManagedObject *word =
                insert(a->context(), "Word",
                       {{"sourceWord", QStringLiteral("nuovo%1").arg(i)}, {"targetWord", "new"}});
            // Each picture has its own fill byte and size, from 30000 to 30004, so five different
            // media files have to be sent.
            word->setObject(
                insert(a->context(), "ImageFile", {{"data", imageBytes(char('a' + i), 30000 + i)}}),
                QStringLiteral("imageFile"));
            word->setObject(a->page(QStringLiteral("Food")), QStringLiteral("page"));
        }
        a->word(QStringLiteral("vino"))->setValue(QStringLiteral("vino rosso"), QStringLiteral("sourceWord"));
        QVERIFY(a->save());
        // The child opens the same store, so this process has to let go of it first.
        a->close();

        // Another process syncs library a and is killed while it sends.
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // Makes four arguments with the program's name, which is how main() recognises the child.
        child.setArguments({QString::fromLatin1(kChildArgument), pathA, backend.location()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        // Ends when the third upload is announced, when the child stops by itself or after 60 s.
        // Output can arrive in pieces, so the text is searched in all that was collected so far.
        while (!output.contains("upload 3") && timer.elapsed() < 60000 &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("upload 3"), output.constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        // A child that had finished in time would have exited normally, and the test would then
        // not have cut anything off.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        a = std::make_unique<Library>(pathA, backend.fileSystem());
        // No attach() here: the store itself remembers that it is attached, also after the process
        // using it was killed.
        QVERIFY(a->dataSet->isAttached());
        QVERIFY(syncAll({a.get(), &b}));
        QCOMPARE(b.dump(), a->dump());
        const QString all = b.dump();
        for (int i = 0; i < 5; ++i)
            QVERIFY2(all.contains(QStringLiteral("word nuovo%1 = new #0 on Food image %2")
                                      .arg(i)
                                      .arg(QString::fromLatin1(
                                          QCryptographicHash::hash(imageBytes(char('a' + i), 30000 + i),
                                                                   QCryptographicHash::Sha1)
                                              .toHex()
                                              .left(8)))),
                     qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("word vino rosso = wine")));
        // What the cut-off upload left behind is gone from the storage.
        const QDir own(QDir(backend.storagePath())
                           .filePath(QStringLiteral("SyncedData/events/") + a->dataSet->deviceIdentifier()));
        const QRegularExpression changeFile(QStringLiteral("^[0-9]+-[0-9]+\\.json$"));
        // Hidden files are listed too, since a half-written temporary file may have a name that
        // starts with a dot. Only names such as "3-3.json" may remain.
        for (const QString &name : own.entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(changeFile.match(name).hasMatch(), qPrintable(name));
        QVERIFY(a->dump().contains(QStringLiteral("word pane = loaf")));
    }
};

// The child of the killed-sync test: syncs one library, slowly, until it is stopped.
static int runChild(const QString &storePath, const QString &location)
{
    // The form of the location tells the kind of storage: an address with "http:" is the WebDAV
    // server, anything else is the path of a folder.
    const std::shared_ptr<GMCloudFileSystem> inner =
        location.startsWith(QStringLiteral("http:"))
            ? GMSyncFileSystems::makeWebDAVFileSystem(QUrl(location), kTestCredentials)
            : GMSyncFileSystems::makeFolderFileSystem(location);
    Library library(storePath, std::make_shared<SlowFileSystem>(inner));
    // Merges without attaching first, as the parent has already attached this store.
    const GMError error = library.merge();
    // Seen in the parent's output only if the child was not stopped in time, and then shown there
    // by the failed check for "upload 3".
    std::printf("finished %s\n", qPrintable(error.description()));
    return 0;
}

// Written out instead of using GM_TEST_MAIN, because the same program has to act as the child
// before any test is set up.
int main(int argc, char *argv[])
{
    GMPrepareTestEnvironment();
    GMTestApplication app(argc, argv);
    // Set before the child branches off, so that parent and child run under the same names.
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    // Only exactly three arguments with the marker first mean the child; any other command line
    // goes on to the test runner.
    if (argc == 4 && qstrcmp(argv[1], kChildArgument) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTEST_SET_MAIN_SOURCE_PATH
    TestGMSyncDataSet test;
    return GMExecTest(&test, argc, argv);
}

#include "TestGMSyncDataSet.moc"
