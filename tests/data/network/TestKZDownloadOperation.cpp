/*
 * Runs KZDownloadOperation against a loopback HTTP server and checks both what it reports and what
 * it leaves on disk. Before each test, init empties one temporary folder and picks a destination
 * path inside it, so a folder listing afterwards shows the final file and also any partial file
 * left over. A typical test registers routes, creates the operation, attaches an Outcome and
 * starts it from a queue or a short-lived thread. It then spins the event loop until isFinished
 * turns true; a blocking wait would not do, because the handlers are expected on this same main
 * thread.
 */
#include "GMTestMain.h"
#include "LoopbackHTTPServer.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMOperationQueue.h"
#include "network/GMURLConnection.h"
#include "network/KZDownloadOperation.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

using Response = LoopbackHTTPServer::Response;

// The i / 251 term keeps the pattern from repeating every 256 bytes: offset 0 holds 0, while
// offset 256 holds (1792 + 1) & 0xff = 1. A block written twice or at the wrong offset therefore
// changes the comparison.
QByteArray sampleBody(qsizetype size)
{
    // Leaving the bytes uninitialised is fine only because the loop below writes every one of
    // them.
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xff);
    return body;
}

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// cannot pass for an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY here records the failure but returns only from this helper, so the calling test
// goes on. The data is flushed when the QFile goes out of scope, before the caller starts its
// download.
void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// What a finished handler saw: how often it ran, on which thread, with what.
struct Outcome
{
    // Atomic so that the count holds even if a handler runs on an unexpected thread. The fields
    // below are plain and are read only once the operation has finished.
    std::atomic<int> calls = 0;
    bool success = false;
    GMError error;
    bool onMainThread = false;

    // The handler keeps a bare pointer to this Outcome, so the Outcome must stay in place until
    // the handler has run.
    void observe(KZOperation &operation)
    {
        operation.setFinishedHandler([this](bool ok, const GMError &e) {
            ++calls;
            success = ok;
            error = e;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
};

// Starts the operation the way a queue does, from a thread of its own.
void startFromWorker(const std::shared_ptr<KZOperation> &operation)
{
    // The join waits for start() to return, not for the transfer, so callers still have to poll
    // isFinished. Since the starting thread is gone by then, the transfer cannot lean on an event
    // loop of that thread. The lambda holds its own shared pointer, which keeps the operation
    // alive during the call.
    std::thread([operation] { operation->start(); }).join();
}

} // namespace

class TestKZDownloadOperation : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and removed with the test object, which is why init has to
    // clear it.
    QTemporaryDir m_folder;
    QString m_destination;

    // Hidden entries are included so that a temporary file with a leading dot would be noticed
    // too. Sorting by name gives the comparisons a fixed order.
    QStringList folderEntries() const
    {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // QDir::remove handles plain files and fails on a folder, in which case the recursive
        // removal takes over. The folder case is real: destinationThatCannotBeReplaced leaves one
        // behind.
        for (const QString &entry : folderEntries())
            QVERIFY(QDir(m_folder.path()).remove(entry) ||
                    QDir(m_folder.filePath(entry)).removeRecursively());
        // Only the path is set. Tests that need an existing file at the destination write it
        // themselves.
        m_destination = m_folder.filePath(QStringLiteral("Vokabeln.glosm3"));
    }

    void creationNeedsURLAndPath()
    {
        // The sink captures this local list by reference, so it has to be replaced before the
        // function returns.
        QStringList logged;
        GMLog::setSink([&logged](int, const QString &line) { logged << line; });
        // Bad arguments give a null pointer at creation rather than an operation that fails later,
        // plus one log line for each refusal.
        QVERIFY(!KZDownloadOperation::create(QUrl(), m_destination));
        QVERIFY(!KZDownloadOperation::create(QUrl(QStringLiteral("http://127.0.0.1/x")), QString()));
        // Flushing comes before the sink is taken away, so that lines still pending are in the
        // list when it is counted.
        GMLog::flush();
        GMLog::setSink({});
        QCOMPARE(logged.size(), 2);
        QVERIFY(logged.at(0).contains(QStringLiteral("no url provided!")));
        QVERIFY(logged.at(1).contains(QStringLiteral("no fileName provided! (url:http://127.0.0.1/x)")));

        const auto operation =
            KZDownloadOperation::create(QUrl(QStringLiteral("http://127.0.0.1/x")), m_destination);
        QVERIFY(operation);
        QVERIFY(operation->isConcurrent());
        QCOMPARE(operation->filePath(), m_destination);
    }

    void downloadOnAQueueReplacesTheDestination()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        const QByteArray body = sampleBody(300 * 1024);
        server.route("/shared/42", LoopbackHTTPServer::answer(200, body));
        write(m_destination, "the old file");

        const auto operation =
            KZDownloadOperation::create(server.url(QStringLiteral("/shared/42")), m_destination);
        Outcome outcome;
        outcome.observe(*operation);
        int started = 0;
        // Starts as true so that the later check fails unless the handler really ran and saw
        // false. The started handler is expected to run before the operation counts as executing.
        bool executingWhenStarted = true;
        operation->setDownloadStartedHandler([&] {
            ++started;
            executingWhenStarted = operation->isExecuting();
        });
        qint64 lastReceived = 0;
        qint64 lastExpected = 0;
        // Only the last report is kept. At the end both numbers must equal the body size, 300 *
        // 1024 = 307200 bytes.
        operation->setProgressHandler([&](qint64 received, qint64 expected) {
            lastReceived = received;
            lastExpected = expected;
        });

        GMOperationQueue queue;
        queue.addOperation(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(outcome.calls.load(), 1);
        QVERIFY(outcome.success);
        QVERIFY(!operation->error().isValid());
        QVERIFY(outcome.onMainThread);
        QCOMPARE(started, 1);
        QVERIFY(!executingWhenStarted);
        QVERIFY(!operation->isExecuting());
        QCOMPARE(lastReceived, body.size());
        QCOMPARE(lastExpected, body.size());
        QVERIFY(contents(m_destination) == body);
        // The destination as the sole entry shows that the temporary file is gone after success.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("Vokabeln.glosm3")});
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
    }

    void redirectIsFollowed()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        // The Location value is a bare path, so the operation has to resolve it against the
        // address of the first request.
        server.route("/old", LoopbackHTTPServer::answer(302, "moved", {{"Location", "/new"}}));
        server.route("/new", LoopbackHTTPServer::answer(200, "новый файл"));

        const auto operation = KZDownloadOperation::create(server.url(QStringLiteral("/old")), m_destination);
        Outcome outcome;
        outcome.observe(*operation);
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QVERIFY2(outcome.success, qPrintable(outcome.error.description()));
        QCOMPARE(contents(m_destination), QByteArray("новый файл"));
        // One request for /old and one for /new. The body "moved" of the first answer must not end
        // up in the file.
        QCOMPARE(server.requests().size(), 2);
    }

    void failuresLeaveTheDestinationAlone_data()
    {
        // A scenario that starts with a slash is a route on the server, while the bare words
        // "refused", "file" and "tls" select a special setup in the test body. Positive codes are
        // HTTP statuses, negative ones are transfer errors.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");

        QTest::newRow("not found") << "/missing"
                                   << "NSURLErrorDomain" << 404;
        QTest::newRow("server error") << "/broken"
                                      << "NSURLErrorDomain" << 500;
        // A 204 counts as a failure here because there is no content to store, although the
        // request itself went through.
        QTest::newRow("empty answer with 204") << "/empty"
                                               << "NSURLErrorDomain" << 204;
        QTest::newRow("declared length over the cap") << "/large"
                                                      << "NSURLErrorDomain" << -1103;
        QTest::newRow("streamed body over the cap") << "/large-unannounced"
                                                    << "NSURLErrorDomain" << -1103;
        QTest::newRow("connection closed early") << "/truncated"
                                                 << "NSURLErrorDomain" << -1005;
        QTest::newRow("timeout") << "/silent"
                                 << "NSURLErrorDomain" << -1001;
        QTest::newRow("connection refused") << "refused"
                                            << "NSURLErrorDomain" << -1004;
        QTest::newRow("unsupported scheme") << "file"
                                            << "NSURLErrorDomain" << -1002;
        QTest::newRow("untrusted certificate") << "tls"
                                               << "NSURLErrorDomain" << -1200;
    }

    void failuresLeaveTheDestinationAlone()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, domain);
        QFETCH(int, code);

        LoopbackHTTPServer server(scenario == u"tls");
        QVERIFY(server.listen());
        server.route("/missing", LoopbackHTTPServer::answer(404, "no such vocabulary"));
        server.route("/broken", LoopbackHTTPServer::answer(500, "oops"));
        server.route("/empty", LoopbackHTTPServer::answer(204, {}));
        server.route("/large", LoopbackHTTPServer::answer(200, sampleBody(64 * 1024)));
        // This body is as large as the one under /large, but its length is not declared. The cap
        // can therefore only take effect while bytes are arriving.
        Response unannounced = LoopbackHTTPServer::answer(200, sampleBody(64 * 1024));
        unannounced.mode = Response::WithoutLength;
        server.route("/large-unannounced", unannounced);
        // At 8192 bytes the body stays below the cap of 16384, so this case can fail only because
        // the connection closes after 1000 bytes.
        Response truncated = LoopbackHTTPServer::answer(200, sampleBody(8 * 1024));
        truncated.mode = Response::CloseAfterPart;
        truncated.partBytes = 1000;
        server.route("/truncated", truncated);
        // The headers arrive but the body never does, so the operation's own timeout has to end
        // the transfer.
        Response silent = LoopbackHTTPServer::answer(200, sampleBody(1024));
        silent.mode = Response::StallAfterHeaders;
        server.route("/silent", silent);
        server.route("/", LoopbackHTTPServer::answer(200, "a body that must not arrive"));

        QUrl url = server.url(scenario);
        if (scenario == u"refused") {
            // The address is taken while the server is still listening. Closing it afterwards
            // leaves a port where nothing answers.
            url = server.url(QStringLiteral("/"));
            server.close();
        } else if (scenario == u"file") {
            // The address names a fixture file on disk, so the expected refusal is about the
            // scheme and not about the host or a status.
            url = QUrl::fromLocalFile(GMFixturePath(QStringLiteral("network/greeting.txt.gz")));
        } else if (scenario == u"tls") {
            url = server.url(QStringLiteral("/"));
        }

        write(m_destination, "the old file");
        const auto operation = KZDownloadOperation::create(url, m_destination);
        // 16384 bytes lies between the 8192 of the truncated body and the 65536 of the two large
        // ones. Changing it can move a row to a different error.
        operation->setMaximumContentLength(16 * 1024);
        // Half a second is far below the ten seconds the test waits, so the timeout row ends
        // through the operation and not through the test's limit.
        operation->setTimeoutInterval(0.5);
        Outcome outcome;
        outcome.observe(*operation);
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(outcome.calls.load(), 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.onMainThread);
        QCOMPARE(operation->error().domain(), domain);
        QCOMPARE(operation->error().code(), code);
        // The handler and the error() accessor must tell the same story.
        QCOMPARE(outcome.error, operation->error());
        // In this table codes from 100 upwards are HTTP statuses, and those errors carry no extra
        // details. For the negative codes userInfo is left unchecked.
        if (code >= 100)
            QVERIFY(operation->error().userInfo().isEmpty());
        QCOMPARE(contents(m_destination), QByteArray("the old file"));
        // No partial file is left behind.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("Vokabeln.glosm3")});
    }

    // The transfer succeeds and the last step fails: a folder already has the destination's name.
    // The error must come from the file domain, the folder must keep its content, and no partial
    // file may stay.
    void destinationThatCannotBeReplaced()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/file", LoopbackHTTPServer::answer(200, "content"));
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("Vokabeln.glosm3")));
        // The file inside makes the folder non-empty, so neither a rename over it nor a plain
        // folder removal can clear the way.
        write(m_folder.filePath(QStringLiteral("Vokabeln.glosm3/inside")), "kept");

        const auto operation =
            KZDownloadOperation::create(server.url(QStringLiteral("/file")), m_destination);
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(operation->error().domain(), QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(contents(m_folder.filePath(QStringLiteral("Vokabeln.glosm3/inside"))), QByteArray("kept"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("Vokabeln.glosm3")});
    }

    void destinationFolderMissing()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/file", LoopbackHTTPServer::answer(200, "content"));
        const auto operation = KZDownloadOperation::create(
            server.url(QStringLiteral("/file")), m_folder.filePath(QStringLiteral("no-such-folder/file")));
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(operation->error().code(), int(GMURLErrorCannotCreateFile));
        // No request was sent, which shows that the file is created before the network is used.
        QVERIFY(server.requests().isEmpty());
        QVERIFY(folderEntries().isEmpty());
    }

    void cancelStopsTheTransfer()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        // The server sends 4096 of 65536 bytes and then stalls, which holds the transfer open at a
        // known point until it is cancelled.
        Response slow = LoopbackHTTPServer::answer(200, sampleBody(64 * 1024));
        slow.mode = Response::StallAfterPart;
        slow.partBytes = 4096;
        server.route("/slow", slow);
        write(m_destination, "the old file");

        const auto operation =
            KZDownloadOperation::create(server.url(QStringLiteral("/slow")), m_destination);
        Outcome outcome;
        outcome.observe(*operation);
        qint64 received = 0;
        operation->setProgressHandler([&received](qint64 bytes, qint64) { received = bytes; });
        startFromWorker(operation);
        QTRY_COMPARE_WITH_TIMEOUT(received, qint64(4096), 10000);
        QVERIFY(operation->isExecuting());
        QVERIFY(!operation->tempFilePath().isEmpty());
        // Because the partial file lies beside the destination, folderEntries at the end would
        // show it if cancelling left it behind.
        QCOMPARE(QFileInfo(operation->tempFilePath()).absolutePath(), m_folder.path());

        // Cancelling from another thread checks that the call need not come from the main one. The
        // join only means that cancel() has returned; finishing is awaited separately.
        std::thread([operation] { operation->cancel(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(outcome.calls.load(), 1);
        QCOMPARE(operation->error().code(), int(GMURLErrorCancelled));
        QCOMPARE(contents(m_destination), QByteArray("the old file"));
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("Vokabeln.glosm3")});
    }

    void cancelBeforeStart()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/file", LoopbackHTTPServer::answer(200, "content"));
        const auto operation =
            KZDownloadOperation::create(server.url(QStringLiteral("/file")), m_destination);
        Outcome outcome;
        outcome.observe(*operation);
        // The operation is cancelled first and started afterwards. It must still reach the
        // finished state, with the cancelled error, no request on the server and no file at the
        // destination.
        operation->cancel();
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(operation->error().code(), int(GMURLErrorCancelled));
        QVERIFY(!outcome.success);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFile::exists(m_destination));
    }

    void simultaneousDownloadsGetTheirOwnTemporaryFiles()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        Response slow = LoopbackHTTPServer::answer(200, sampleBody(8192));
        slow.mode = Response::StallAfterPart;
        slow.partBytes = 100;
        server.route("/slow", slow);

        // With the clock set to one instant, temporary names built from the time alone would be
        // the same for both operations.
        GMScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
        const auto first = KZDownloadOperation::create(server.url(QStringLiteral("/slow")), m_destination);
        const auto second = KZDownloadOperation::create(server.url(QStringLiteral("/slow")), m_destination);
        startFromWorker(first);
        startFromWorker(second);
        // Both have to be in progress at once. The server stalls after 100 of 8192 bytes, so
        // neither can complete before it is cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(first->isExecuting() && second->isExecuting(), 10000);
        QVERIFY(first->tempFilePath() != second->tempFilePath());
        // Nothing was written to the destination in this test, so the two entries are the two
        // partial files.
        QCOMPARE(folderEntries().size(), 2);

        first->cancel();
        second->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 10000);
        QVERIFY(folderEntries().isEmpty());
    }
};

// The generated moc source is included below because a class with Q_OBJECT is declared in this
// .cpp file instead of a header.
GM_TEST_MAIN(TestKZDownloadOperation)
#include "TestKZDownloadOperation.moc"
