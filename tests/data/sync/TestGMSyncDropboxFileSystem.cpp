/*
 * Drives the Dropbox file system through its public calls and checks the outcome from three sides:
 * what the calls return, the files the test server holds on disk, and the server's own count of
 * requests per route. init() starts a new server before each test function and each data row, and
 * cleanup() drops it, so counts, files and planned failures do not carry over. client() reads the
 * address of that server, so it can be used only after init() has run. Where an error code is
 * compared after an earlier failure, the GMError is reset first.
 */
#include "GMDropboxTestServer.h"
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "sync/GMDropboxClient.h"
#include "sync/GMSyncDropboxFileSystem.h"
#include "sync/GMSyncErrors.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The Dropbox file system against a server of the test that speaks the routes it uses.
class TestGMSyncDropboxFileSystem : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMDropboxTestServer> m_server;

    // One server stands in for all three endpoints, so its counts cover token requests as well as
    // file calls. Each call builds a new client, which has to fetch its own access token first.
    std::shared_ptr<GMDropboxClient> client() const
    {
        const QUrl base = m_server->baseURL();
        return std::make_shared<GMDropboxClient>(GMDropboxTestServer::kAppKey,
                                                 GMDropboxTestServer::kRefreshToken,
                                                 GMDropboxEndpoints{base, base, base});
    }
    // Reads the server's disk directly, past the code under test. An absent file gives
    // "(missing)", which keeps it apart from a file that is there but empty.
    QByteArray stored(const QString &path) const
    {
        QFile file(m_server->localPath(GMSyncDropboxFileSystem::kRootFolder + QLatin1Char('/') + path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

private slots:
    void init()
    {
        m_server = std::make_unique<GMDropboxTestServer>();
        // When a check fails in init(), Qt Test does not run the test function, so the tests can
        // assume a running server.
        QVERIFY2(m_server->start(), qPrintable(m_server->problem()));
        m_server->http().trustInThisProcess();
    }
    void cleanup() { m_server.reset(); }

    void everyCallKeepsItsFilesOnTheServer()
    {
        // Five names at two to a page make pages of 2, 2 and 1. That is one first listing and two
        // continuations, hence the count of at least 2 further down.
        m_server->setPageSize(2);
        GMSyncDropboxFileSystem fs(client());
        GMError error;
        QVERIFY2(fs.createDirectory(QStringLiteral("SyncedData"), &error), qPrintable(error.description()));
        // A folder that is there already is success.
        QVERIFY(fs.createDirectory(QStringLiteral("SyncedData"), &error));
        QVERIFY(fs.createDirectory(QStringLiteral("SyncedData/events"), &error));
        // The name mixes spaces, characters of two and three UTF-8 bytes, and an emoji beyond
        // U+FFFF that takes two UTF-16 units.
        const QString odd = QStringLiteral("SyncedData/events/Größe und Maß € 😀.bin");
        const QStringList names{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d"),
                                QStringLiteral("Größe und Maß € 😀.bin"), QStringLiteral("z")};
        for (const QString &name : names)
            QVERIFY2(fs.uploadData(name.toUtf8(), QStringLiteral("SyncedData/events/") + name, &error),
                     qPrintable(error.description()));
        // The file is stored whole under its own name; a second upload replaces it.
        QVERIFY(fs.uploadData("second", odd, &error));
        // The first upload stored the name's own bytes as content, so "second" can only come from
        // the replacing upload.
        QCOMPARE(stored(QStringLiteral("SyncedData/events/Größe und Maß € 😀.bin")), QByteArray("second"));
        // The header carries the name as escaped ASCII, which the server reads back as it was.
        for (const QByteArray &header : m_server->argumentHeaders())
            for (const char byte : header)
                QVERIFY(uchar(byte) < 0x80);
        QVERIFY(m_server->argumentHeaders().last().contains("\\u00f6"));
        // U+1F600 less 0x10000 is 0xF600. Its upper ten bits are 0x3D and its lower ten 0x200,
        // which gives the pair d83d and de00. The search is case-sensitive, so the escapes must
        // use lowercase hex digits.
        QVERIFY(m_server->argumentHeaders().last().contains("\\ud83d\\ude00"));

        // Listed across pages of two.
        QStringList listed;
        QVERIFY(fs.contentsOfDirectory(QStringLiteral("SyncedData/events"), &listed, &error));
        QStringList expected = names;
        // Sorting goes by code unit, so the name with the capital G comes before "a". The listing
        // must arrive in this same order, because the lists are compared element by element.
        expected.sort();
        QCOMPARE(listed, expected);
        QVERIFY(m_server->count(QStringLiteral("/2/files/list_folder/continue")) >= 2);

        QByteArray data;
        QVERIFY(fs.downloadData(odd, &data, &error));
        QCOMPARE(data, QByteArray("second"));
        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails
        // the next check.
        bool isDirectory = true;
        QVERIFY(fs.fileExists(odd, &isDirectory, &error));
        QVERIFY(!isDirectory);
        QVERIFY(fs.fileExists(QStringLiteral("SyncedData/events"), &isDirectory, &error));
        QVERIFY(isDirectory);

        QVERIFY(fs.removeItem(odd, &error));
        QCOMPARE(stored(QStringLiteral("SyncedData/events/Größe und Maß € 😀.bin")), QByteArray("(missing)"));
        // Gone, or never there: success, and missing is no error.
        QVERIFY(fs.removeItem(odd, &error));
        // A fresh error, since fileExists() returns false both for an absent file and for a failed
        // lookup. Only the error tells the two apart.
        GMError missing;
        QVERIFY(!fs.fileExists(odd, &isDirectory, &missing));
        QVERIFY(!missing.isValid());
        // The folder still holds four files and a subfolder, so this also shows that removal takes
        // the contents along.
        QVERIFY(fs.removeItem(QStringLiteral("SyncedData"), &error));
        QVERIFY(!QDir(m_server->localPath(QStringLiteral("/Glossmere/SyncedData"))).exists());
        QCOMPARE(m_server->tokenLeaks(), 0);
    }

    void missingFilesAndConflicts()
    {
        GMSyncDropboxFileSystem fs(client());
        GMError error;
        QByteArray data;
        QVERIFY(!fs.downloadData(QStringLiteral("nothing"), &data, &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::FileAccessFailed));
        QStringList names;
        // The previous call left this very code behind. Without the reset, a call that fails
        // without setting an error would still pass.
        error = GMError();
        QVERIFY(!fs.contentsOfDirectory(QStringLiteral("nothing"), &names, &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::FileAccessFailed));
        // A file where a folder is asked for is a conflict the caller must hear of.
        QVERIFY(fs.uploadData("x", QStringLiteral("taken"), &error));
        error = GMError();
        QVERIFY(!fs.createDirectory(QStringLiteral("taken"), &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::FileAccessFailed));
        // A path the engine never makes is refused before it reaches the server.
        const int before = m_server->count(QStringLiteral("/2/files/download"));
        QVERIFY(!fs.downloadData(QStringLiteral("../elsewhere"), &data, &error));
        // Compared with the earlier count and not with zero, because the download of "nothing"
        // above used the same route.
        QCOMPARE(m_server->count(QStringLiteral("/2/files/download")), before);
    }

    void busyAndFailingService_data()
    {
        // Each row makes the next "times" downloads fail with "status". A code of 0 means the
        // download must succeed in the end, and rows without a Retry-After pass -1.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("retryAfter");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("code");
        QTest::newRow("429 once, Retry-After 1") << 429 << 1 << 1 << 0;
        QTest::newRow("500 once") << 500 << -1 << 1 << 0;
        // A sixth attempt would succeed, so this row also requires the client to give up before
        // making one.
        QTest::newRow("503 every time") << 503 << -1 << 5 << int(GMSyncErrorCode::NetworkError);
        // Only one failure is planned, so a second attempt would succeed. The expected error shows
        // that the client gives up instead of waiting 3600 seconds. The 409 and 400 rows show in
        // the same way that those answers are not retried.
        QTest::newRow("429 asking for too long") << 429 << 3600 << 1 << int(GMSyncErrorCode::NetworkError);
        QTest::newRow("409 other than missing") << 409 << -1 << 1 << int(GMSyncErrorCode::FileAccessFailed);
        QTest::newRow("400 bad call") << 400 << -1 << 1 << int(GMSyncErrorCode::ServerError);
    }
    void busyAndFailingService()
    {
        QFETCH(int, status);
        QFETCH(int, retryAfter);
        QFETCH(int, times);
        QFETCH(int, code);
        GMSyncDropboxFileSystem fs(client());
        GMError error;
        QVERIFY(fs.uploadData("kept", QStringLiteral("file"), &error));
        // Set after the upload and for the download route alone, so the file is in place before
        // anything fails.
        m_server->failNext(QStringLiteral("/2/files/download"), status, retryAfter, times);
        QByteArray data;
        const bool ok = fs.downloadData(QStringLiteral("file"), &data, &error);
        QCOMPARE(ok, code == 0);
        // A download that succeeds on a later attempt must leave the code at 0, with no trace of
        // the failed one.
        QCOMPARE(error.code(), code == 0 ? 0 : code);
        if (ok)
            QCOMPARE(data, QByteArray("kept"));
    }

    void expiredTokenIsRefreshedOnce()
    {
        GMSyncDropboxFileSystem fs(client());
        GMError error;
        // The first call gets a token; the next ones use it.
        QVERIFY(fs.createDirectory(QStringLiteral("a"), &error));
        QVERIFY(fs.createDirectory(QStringLiteral("b"), &error));
        QCOMPARE(m_server->count(QStringLiteral("/oauth2/token")), 1);
        // The token expires on the server only, so the client learns of it when the upload is
        // refused. It must then fetch a second token and send the whole body again.
        m_server->expireAccessToken();
        QVERIFY2(fs.uploadData("after", QStringLiteral("a/file"), &error), qPrintable(error.description()));
        QCOMPARE(m_server->count(QStringLiteral("/oauth2/token")), 2);
        QCOMPARE(stored(QStringLiteral("a/file")), QByteArray("after"));
    }

    void refusedRefreshIsAnAuthenticationFailure()
    {
        // Declared before the client so that it also catches whatever is logged while the client
        // is made and used.
        LogCapture log;
        GMSyncDropboxFileSystem fs(client());
        GMError error;
        // Gets a working token first, so the later failure comes from the refresh and not from the
        // first sign-in.
        QVERIFY(fs.createDirectory(QStringLiteral("a"), &error));
        m_server->expireAccessToken();
        m_server->setRefusesRefresh(true);
        QVERIFY(!fs.uploadData("after", QStringLiteral("a/file"), &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::AuthenticationFailure));
        QCOMPARE(error.domain(), GMSyncEngineErrorDomain);
        // Neither token shows in the error or the log.
        const QString everything = log.lines().join(QLatin1Char('\n')) + error.description() +
                                   error.userInfo().value(GMError::FailureReasonKey).toString();
        QVERIFY(!everything.contains(GMDropboxTestServer::kRefreshToken));
        QVERIFY(!everything.contains(QStringLiteral("access-")));
        // Without a client there is no account to ask.
        GMSyncDropboxFileSystem unlinked;
        error = GMError();
        QVERIFY(!unlinked.createDirectory(QStringLiteral("a"), &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::AuthenticationFailure));
    }

    void addressesOutsideTLSAreRefused_data()
    {
        // HTTPS passes for a remote host, plain HTTP only for a loopback address. A user name and
        // password in the address rule it out even with HTTPS.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.dropboxapi.com" << true;
        QTest::newRow("http elsewhere") << "http://api.dropboxapi.com" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("credentials in the address") << "https://user:pw@api.dropboxapi.com" << false;
        QTest::newRow("other scheme") << "ftp://api.dropboxapi.com" << false;
    }
    void addressesOutsideTLSAreRefused()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(GMDropboxEndpoints::isAllowed(QUrl(address)), allowed);
        // Allowed rows end here, since going on would send a request to the address itself.
        if (allowed)
            return;
        // Refused rows go on to show that the client applies the rule too, and that it surfaces as
        // a connection error from an ordinary call.
        const QUrl url(address);
        GMSyncDropboxFileSystem fs(std::make_shared<GMDropboxClient>(
            GMDropboxTestServer::kAppKey, QStringLiteral("r"), GMDropboxEndpoints{url, url, url}));
        GMError error;
        QVERIFY(!fs.createDirectory(QStringLiteral("a"), &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::ConnectionError));
    }

    void cancelledCallsFail()
    {
        GMSyncDropboxFileSystem fs(client());
        // Set before the call, so no request may go out at all, as the count of 0 confirms.
        // Cancellation is reported under the network error code.
        fs.setCancelRequested(true);
        GMError error;
        QVERIFY(!fs.createDirectory(QStringLiteral("a"), &error));
        QCOMPARE(error.code(), int(GMSyncErrorCode::NetworkError));
        QCOMPARE(m_server->count(QStringLiteral("/2/files/create_folder_v2")), 0);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
GM_TEST_MAIN(TestGMSyncDropboxFileSystem)
#include "TestGMSyncDropboxFileSystem.moc"
