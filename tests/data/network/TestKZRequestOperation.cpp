/*
 * Checks the requests KZRequestOperation sends, the answers it hands back and which of its two
 * blocks it calls. Tests that transfer something register a route, create the operation, usually
 * through Record, start it from a queue or another thread, and spin the event loop until it has
 * finished. What decides between the blocks is whether an answer was completed: any HTTP status
 * goes to the finish block, while broken, refused or cancelled transfers go to the fail block.
 * Request headers and JSON bodies are also tested without a server, by reading the GMURLRequest
 * directly.
 */
#include "GMTestMain.h"
#include "LoopbackHTTPServer.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMOperationQueue.h"
#include "network/GMURLConnection.h"
#include "network/KZRequestOperation.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QThread>
#include <thread>

namespace {

using Response = LoopbackHTTPServer::Response;

// Everything the blocks of one request saw.
struct Record
{
    int finishCalls = 0;
    int failCalls = 0;
    int startCalls = 0;
    int finishedHandlerCalls = 0;
    // Each block combines its own result into this flag, so a single call off the main thread
    // turns it false for good. It also stays true when no block runs at all, so it means something
    // only together with the counters.
    bool blocksOnMainThread = true;
    GMHTTPURLResponse response;
    qint64 statusCode = 0;
    QByteArray data;
    GMError failure;

    // The blocks and handlers capture this Record by pointer, so it must neither move nor go away
    // before the operation has finished. The tests declare the Record ahead of the operation for
    // that reason of lifetime.
    std::shared_ptr<KZRequestOperation> make(const QUrl &url)
    {
        auto operation = KZRequestOperation::create(
            url,
            [this](const GMHTTPURLResponse &r, qint64 status, const QByteArray &body) {
                ++finishCalls;
                response = r;
                statusCode = status;
                data = body;
                blocksOnMainThread =
                    blocksOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            [this](const GMError &error) {
                ++failCalls;
                failure = error;
                blocksOnMainThread =
                    blocksOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        // These two handlers are counted apart from the blocks, which lets a test check that the
        // finished handler runs once after success and after cancellation alike.
        operation->setStartHandler([this] { ++startCalls; });
        operation->setFinishedHandler([this](bool, const GMError &) { ++finishedHandlerCalls; });
        return operation;
    }
};

// Returns as soon as start() does. The transfer goes on after the starting thread has ended, so
// callers wait for isFinished.
void startFromWorker(const std::shared_ptr<KZOperation> &operation)
{
    std::thread([operation] { operation->start(); }).join();
}

// An unreadable fixture gives an empty array, so the problem appears later, as a wrong body in the
// test that uses it.
QByteArray fixture(const QString &name)
{
    QFile file(GMFixturePath(QStringLiteral("network/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKZRequestOperation : public QObject
{
    Q_OBJECT

private slots:
    void configuredRequest()
    {
        // Both blocks are empty and the operation is never started, so nothing has to listen at
        // this address.
        const auto operation =
            KZRequestOperation::create(QUrl(QStringLiteral("http://127.0.0.1/api")), {}, {});
        GMURLRequest request = operation->request();
        QCOMPARE(request.HTTPMethod(), QStringLiteral("GET"));
        QCOMPARE(request.cachePolicy(), 0);
        QCOMPARE(request.timeoutInterval(), 60.0);
        QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("accept-encoding")), QStringLiteral("gzip"));
        QVERIFY(operation->isConcurrent());
        operation->setConcurrent(false);
        QVERIFY(!operation->isConcurrent());

        operation->setHTTPBody("12345");
        operation->setHTTPBodyContentType(QStringLiteral("application/json"), QStringLiteral("utf-8"));
        // The request is fetched again after the setters, so the checks do not depend on whether
        // the earlier object follows later changes.
        request = operation->request();
        // Setting the body also sets the length header: "12345" has five bytes.
        QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("Content-Length")), QStringLiteral("5"));
        // The second argument is joined to the type with "; " exactly as given. Without it, as in
        // the next call, the type stands alone and replaces the earlier value.
        QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("Content-Type")),
                 QStringLiteral("application/json; utf-8"));
        operation->setHTTPBodyContentType(QStringLiteral("text/plain"));
        // The same header is looked up as "Content-Type" above and in lower case here, so the
        // lookup must ignore case.
        QCOMPARE(operation->request().valueForHTTPHeaderField(QStringLiteral("content-type")),
                 QStringLiteral("text/plain"));

        const auto custom =
            KZRequestOperation::create(QUrl(QStringLiteral("http://127.0.0.1/api")), 1, 2.5, {}, {});
        QCOMPARE(custom->request().cachePolicy(), 1);
        QCOMPARE(custom->request().timeoutInterval(), 2.5);
        // The interval is given in seconds while Qt's transfer timeout is in milliseconds: 2.5
        // becomes 2500.
        QCOMPARE(custom->request().networkRequest().transferTimeout(), 2500);
    }

    // Rows with an empty expected body stand for objects that cannot be written as JSON.
    void jsonBody_data()
    {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<QByteArray>("body");

        // QVariantMap orders its entries by key, so "count" comes before "name" although it was
        // inserted second.
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"name", QStringLiteral("Колода")}, {"count", 3}})
                                    << QByteArray(R"({"count":3,"name":"Колода"})");
        QTest::newRow("array") << QVariant(QVariantList{1, QStringLiteral("λέξη"), true,
                                                        QVariant::fromValue(nullptr)})
                               << QByteArray(R"([1,"λέξη",true,null])");
        const QDateTime date(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // The expected text is built with isoStringRepresentation, so this row ties the body to
        // that function's format without spelling the format out.
        QTest::newRow("dates as date text")
            << QVariant(QVariantMap{{"at", date}})
            << QByteArray(R"({"at":")" + isoStringRepresentation(date).toUtf8() + R"("})");
        // Only an object or an array is a JSON text.
        QTest::newRow("bare text cannot be written") << QVariant(QStringLiteral("単語")) << QByteArray();
        // One value that cannot be written empties the whole body; its key is not just left out.
        QTest::newRow("nested address cannot be written")
            << QVariant(QVariantMap{{"data", QVariant::fromValue(QUrl(QStringLiteral("http://x/")))}})
            << QByteArray();
        QTest::newRow("nothing cannot be written") << QVariant() << QByteArray();
    }

    void jsonBody()
    {
        QFETCH(QVariant, object);
        QFETCH(QByteArray, body);

        GMURLRequest request(QUrl(QStringLiteral("http://127.0.0.1/")));
        request.setJsonBodyWithParameters(object);
        QCOMPARE(request.HTTPBody(), body);
        // The length counts UTF-8 bytes, not characters: the dictionary row has 27 characters but
        // 33 bytes, since the six Cyrillic letters take two each. For a body that could not be
        // written the header is "0", and the content type is still set.
        QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("Content-Length")),
                 QString::number(body.size()));
        QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("Content-Type")),
                 QStringLiteral("application/json; utf-8"));
    }

    void getOnAQueue()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/words",
                     LoopbackHTTPServer::answer(200, "слово, λέξη, كلمة, 単語", {{"X-Count", "4"}}));

        Record record;
        // No start handler or thread check is needed here, as make() has already attached them
        // all.
        const auto operation = record.make(server.url(QStringLiteral("/words")));
        GMOperationQueue queue;
        queue.addOperation(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(record.startCalls, 1);
        QCOMPARE(record.finishCalls, 1);
        QCOMPARE(record.failCalls, 0);
        QCOMPARE(record.finishedHandlerCalls, 1);
        QVERIFY(record.blocksOnMainThread);
        QVERIFY(!operation->error().isValid());
        QCOMPARE(record.statusCode, qint64(200));
        QCOMPARE(record.data, QByteArray("слово, λέξη, كلمة, 単語"));
        // The server sends the header as "X-Count", so finding it in lower case shows that
        // response headers are matched without regard to case.
        QCOMPARE(record.response.valueForHTTPHeaderField("x-count"), QByteArray("4"));
        QCOMPARE(record.response.URL, server.url(QStringLiteral("/words")));
        // The answer can be read from the operation after it finishes, as well as from the
        // arguments of the finish block.
        QCOMPARE(operation->response().statusCode, 200);
        QCOMPARE(operation->receivedData(), record.data);
        QVERIFY(server.requests().first().header("Accept-Encoding").contains("gzip"));
    }

    // None of these statuses means success with content, yet each one is a complete answer.
    // Judging the status is left to the caller.
    void everyCompletedAnswerFinishes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("not found") << 404 << QByteArray("no such route");
        QTest::newRow("unauthorised") << 401 << QByteArray("who are you");
        QTest::newRow("conflict") << 409 << QByteArray("{\"error\":\"conflict\"}");
        QTest::newRow("server error") << 500 << QByteArray("oops");
        QTest::newRow("unavailable") << 503 << QByteArray("later");
        QTest::newRow("no content") << 204 << QByteArray();
    }

    void everyCompletedAnswerFinishes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/api", LoopbackHTTPServer::answer(status, body));
        Record record;
        const auto operation = record.make(server.url(QStringLiteral("/api")));
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(record.finishCalls, 1);
        QCOMPARE(record.failCalls, 0);
        QCOMPARE(record.statusCode, qint64(status));
        // A null and an empty QByteArray compare equal, so for the 204 row this check passes
        // either way and the next one tells the two apart.
        QCOMPARE(record.data, body);
        // No body at all is no data, not empty data.
        QCOMPARE(record.data.isNull(), body.isEmpty());
        // Even a 500 leaves the operation without an error. KZDownloadOperation differs here and
        // turns such statuses into errors.
        QVERIFY(!operation->error().isValid());
    }

    void postsJSON()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        server.route("/share", LoopbackHTTPServer::answer(201, R"({"code":"ABCD"})"));
        Record record;
        const auto operation = record.make(server.url(QStringLiteral("/share")));
        operation->setHTTPMethod(QStringLiteral("POST"));
        operation->setValue(QStringLiteral("Glossmere"), QStringLiteral("X-Client"));
        const QVariantMap parameters{{"title", QStringLiteral("Ελληνικά")}, {"words", QVariantList{1, 2}}};
        // The JSON body is set after the method and the custom header, and the checks on the
        // received request show that it overwrites neither.
        operation->setJsonBodyWithParameters(parameters);
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(record.statusCode, qint64(201));
        const LoopbackHTTPServer::Request &sent = server.requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; utf-8"));
        // The announced length is compared with the bytes the server really received, which
        // matters because the Greek title takes more bytes than characters.
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(sent.body.size()));
        QCOMPARE(sent.header("X-Client"), QByteArray("Glossmere"));
        // The body is parsed back and compared as a map, so key order and spacing in the text do
        // not matter.
        QCOMPARE(QJsonDocument::fromJson(sent.body).toVariant().toMap(), parameters);
    }

    void gzipBodyArrivesInflated()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        // This route answers 406 unless the request accepts gzip, so the status 200 checked below
        // also proves that the header was sent.
        server.route("/greeting", [](const LoopbackHTTPServer::Request &request) {
            if (!request.header("Accept-Encoding").contains("gzip"))
                return LoopbackHTTPServer::answer(406, "gzip expected");
            return LoopbackHTTPServer::answer(200, fixture(QStringLiteral("greeting.txt.gz")),
                                              {{"Content-Encoding", "gzip"}});
        });
        Record record;
        const auto operation = record.make(server.url(QStringLiteral("/greeting")));
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(record.statusCode, qint64(200));
        // The server sent the compressed fixture as it is. The block must receive the plain text,
        // already inflated.
        QCOMPARE(QString::fromUtf8(record.data), QStringLiteral("Hallo, Welt! Привет, мир! 你好，世界！\n"));
    }

    void redirectGivesTheFinalAnswer()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        // The redirect has an empty body and a Location without a host, which must be resolved
        // against the server's address.
        server.route("/v1/words", LoopbackHTTPServer::answer(301, {}, {{"Location", "/v2/words"}}));
        server.route("/v2/words", LoopbackHTTPServer::answer(200, "v2"));
        Record record;
        const auto operation = record.make(server.url(QStringLiteral("/v1/words")));
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        QCOMPARE(record.statusCode, qint64(200));
        QCOMPARE(record.data, QByteArray("v2"));
        // The response carries the address that gave the final answer, not the one that was asked
        // for.
        QCOMPARE(record.response.URL, server.url(QStringLiteral("/v2/words")));
    }

    // Scenarios with a leading slash are routes on the server; "refused", "tls" and "ftp" get
    // their address in the test body.
    void brokenTransfersFail_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("code");

        QTest::newRow("timeout") << "/silent" << -1001;
        QTest::newRow("body over the cap") << "/large" << -1103;
        QTest::newRow("connection closed early") << "/truncated" << -1005;
        QTest::newRow("connection refused") << "refused" << -1004;
        QTest::newRow("untrusted certificate") << "tls" << -1200;
        QTest::newRow("unsupported scheme") << "ftp" << -1002;
    }

    void brokenTransfersFail()
    {
        QFETCH(QString, scenario);
        QFETCH(int, code);

        LoopbackHTTPServer server(scenario == u"tls");
        QVERIFY(server.listen());
        Response silent = LoopbackHTTPServer::answer(200, "late");
        silent.mode = Response::StallAfterHeaders;
        server.route("/silent", silent);
        // 4096 bytes exceed the cap of 1024 set below, while the truncated body of 1000 bytes
        // stays under it. The latter can therefore fail only because the connection closes after
        // 10 bytes.
        server.route("/large", LoopbackHTTPServer::answer(200, QByteArray(4096, 'x')));
        Response truncated = LoopbackHTTPServer::answer(200, QByteArray(1000, 'x'));
        truncated.mode = Response::CloseAfterPart;
        truncated.partBytes = 10;
        server.route("/truncated", truncated);
        server.route("/", LoopbackHTTPServer::answer(200, "secret"));

        // Right for the scenarios that are routes. For the bare words this value is replaced in
        // the branches below.
        QUrl url = server.url(scenario);
        if (scenario == u"refused") {
            url = server.url(QStringLiteral("/"));
            // Closing comes after the address has been read, so the request goes to a port that no
            // longer accepts connections.
            server.close();
        } else if (scenario == u"tls") {
            url = server.url(QStringLiteral("/"));
        } else if (scenario == u"ftp") {
            url = QUrl(QStringLiteral("ftp://127.0.0.1/words"));
        }

        Record record;
        // Record::make takes no timeout, so the operation is created directly with half a second.
        // Only the two block counters and the failure are filled in; the other fields of the
        // record keep their defaults.
        const auto operation = KZRequestOperation::create(
            url, GMURLRequest::UseProtocolCachePolicy, 0.5,
            [&record](const GMHTTPURLResponse &, qint64, const QByteArray &) { ++record.finishCalls; },
            [&record](const GMError &error) {
                ++record.failCalls;
                record.failure = error;
            });
        operation->setMaximumContentLength(1024);
        startFromWorker(operation);
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);

        QCOMPARE(record.finishCalls, 0);
        QCOMPARE(record.failCalls, 1);
        QCOMPARE(record.failure.domain(), QStringLiteral("NSURLErrorDomain"));
        QCOMPARE(record.failure.code(), code);
        // The fail block gets the same error that the operation keeps.
        QCOMPARE(operation->error(), record.failure);
    }

    void cancelStopsTheTransfer()
    {
        LoopbackHTTPServer server;
        QVERIFY(server.listen());
        // Of 8192 bytes the server sends 100 and then stalls, so the operation cannot finish
        // before the test cancels it.
        Response slow = LoopbackHTTPServer::answer(200, QByteArray(8192, 'x'));
        slow.mode = Response::StallAfterPart;
        slow.partBytes = 100;
        server.route("/slow", slow);

        Record record;
        const auto operation = record.make(server.url(QStringLiteral("/slow")));
        qint64 received = 0;
        qint64 expected = 0;
        operation->setProgressHandler([&](qint64 bytes, qint64 total) {
            received = bytes;
            expected = total;
        });
        startFromWorker(operation);
        QTRY_COMPARE_WITH_TIMEOUT(received, qint64(100), 10000);
        // The full size is already known after the first 100 bytes, because the progress handler
        // is given the declared length as its total.
        QCOMPARE(expected, qint64(8192));
        QVERIFY(operation->isExecuting());

        // The call comes from a thread other than the main one. Once it has returned, the test
        // still waits for the operation to finish.
        std::thread([operation] { operation->cancel(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), 10000);
        // Cancelling is reported like any other failure: the fail block runs once, the finish
        // block stays silent, and the finished handler still runs.
        QCOMPARE(record.failCalls, 1);
        QCOMPARE(record.finishCalls, 0);
        QCOMPARE(record.failure.code(), int(GMURLErrorCancelled));
        QCOMPARE(operation->error().code(), int(GMURLErrorCancelled));
        QCOMPARE(record.finishedHandlerCalls, 1);
    }
};

GM_TEST_MAIN(TestKZRequestOperation)
#include "TestKZRequestOperation.moc"
