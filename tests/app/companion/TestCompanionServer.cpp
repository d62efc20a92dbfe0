/*
 * Tests the companion's HTTP server over real sockets, and the responses, route table and access
 * policy below it by direct calls. initTestCase() fills the library with two documents of one
 * title and starts a server on the shared routes at m_port; the tests of time limits, reply order,
 * exact bytes and body sizes build a private server over a route table of their own. Qt Test runs
 * the slots in the order they are declared, and they share the library, the shared routes and the
 * package exporter, so what one test changes there is what the next one finds.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "app/companion/CompanionTestClient.h"
#include "app/companion/LoopbackAvahi.h"
#include "companion/GMHTTPAccessPolicy.h"
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPFileResponse.h"
#include "companion/GMHTTPResponse.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMHTTPRoutes.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMServicePublisher.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/GMApplicationActions.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMManagedObjectContext.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <future>
#include <unistd.h>

namespace {

// Builds a request without a body and hands it to awaitReply(). A test that brings its own Host
// line in headers passes false for hostHeader, or the head would carry two of them.
Reply request(quint16 port, const QByteArray &method, const QByteArray &path,
              const QList<std::pair<QByteArray, QByteArray>> &headers = {}, bool hostHeader = true)
{
    QByteArray raw = method + ' ' + path + " HTTP/1.1\r\n";
    if (hostHeader)
        raw += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto &[key, value] : headers)
        raw += key + ": " + value + "\r\n";
    // The empty line ends the head. Nothing follows it, whatever Content-Length the headers name,
    // so a request can announce a body that never comes.
    raw += "\r\n";
    return awaitReply(port, raw);
}

// A free loopback port with ten free ones above it.
quint16 freePortRange()
{
    // Below the ephemeral ports, where the closed connections of a test beside it wait by thousands.
    for (quint16 base = 21000; base < 32000; base += 37) {
        // Candidates are 21000, 21037, 21074 and so on up to 31989, so the highest port probed is
        // 31999. A candidate passes when all eleven ports from base to base + 10 can be listened
        // on.
        bool free = true;
        for (quint16 port = base; port <= base + 10 && free; ++port) {
            // The probe closes at the end of each pass, so the range is free again when it is
            // returned; it is found, not reserved.
            QTcpServer probe;
            free = probe.listen(QHostAddress::Any, port);
        }
        if (free)
            return base;
    }
    // No range was free. Given to setPort(), 0 asks for any free port, as the private servers do;
    // startsOnTheNextFreePort() needs a real range and checks for 0.
    return 0;
}

// The context the tests change directly is also the library the server answers from, which is why
// even an unsaved change can show in a reply.
GMManagedObjectContext *library()
{
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

// Takes the last part of the object's URI path and drops its first letter: a path that ends in
// /p12 gives 12. The list of files gives ids in this form, while /file takes them with the p in
// front as well.
QString fileIdOf(const KZManagedObject *object)
{
    return object->objectID().URIRepresentation().path().section(u'/', -1).mid(1);
}

// A library document (with the sample page every new document has) and one page of words.
GMData *addDocument(const QString &title, const QList<QStringList> &words)
{
    GMError error;
    GMData *document = GMInsertNewLibraryDocument(library(), &error);
    document->setTitle(title);
    document->setAuthor(QStringLiteral("Ann"));
    GMPage *page = GMPage::insertNewObjectInContext(library());
    page->setTitle(QStringLiteral("Lesson ") + title);
    document->rootChapter()->addChild(page);
    page->setDocumentRecursive(document);
    // A word is source, target and, if there is a third text, a comment. value() gives an empty
    // string where the list is too short, so a word may also have no target.
    for (const QStringList &word : words) {
        GMWord *node = GMWord::insertNewObjectInContext(library());
        node->setSourceWord(word.value(0));
        node->setTargetWord(word.value(1));
        if (word.size() > 2)
            node->setComment(word[2]);
        page->addWord(node);
    }
    // QVERIFY leaves a test with a plain return and cannot be used in a function that returns a
    // value, so a failed save ends the whole run here.
    if (!library()->save(&error))
        qFatal("save: %s", qPrintable(error.description()));
    return document;
}

// Part of a line is enough to match, so a test need not know what else the log writes around a
// message.
bool logged(LogCapture &log, const QString &text)
{
    for (const QString &line : log.lines())
        if (line.contains(text))
            return true;
    return false;
}

// A request for GMRouteTable::handle() alone: it has no peer, no Host and no headers, because the
// table is asked directly and no socket or access policy comes into it.
GMHTTPRequest get(const QString &path, const QByteArray &method = "GET")
{
    GMHTTPRequest request;
    request.method = method;
    request.path = path;
    return request;
}

// A server of the given routes alone, on a free loopback port and not announced; 0 keeps
// the server's own time limit and body size.
std::unique_ptr<GMHTTPServer> privateServer(GMRouteTable *table, int timeLimit = 0,
                                            qint64 maximumBodySize = 0)
{
    // The table is passed by pointer, so it has to live as long as the server. The tests declare
    // the table first and the server after it, and locals are destroyed in reverse order.
    auto server = std::make_unique<GMHTTPServer>(table);
    server->setListenAddress(QHostAddress::LocalHost);
    server->setPublishes(false);
    server->setPort(0);
    if (timeLimit > 0)
        server->setRequestTimeLimit(timeLimit);
    if (maximumBodySize > 0)
        server->setMaximumBodySize(maximumBodySize);
    // A null result means the server could not start; the tests check it with QVERIFY before they
    // ask for listeningPort(), which is where the port chosen for 0 is read.
    return server->start() ? std::move(server) : nullptr;
}

} // namespace

// The companion's HTTP server over real sockets on 127.0.0.1: routes, bodies and headers as a
// companion reads them, the ports it falls back to, and the requests it refuses.
class TestCompanionServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMHTTPServer> m_server;
    // Read from the server after its start rather than kept from the port asked for, so it holds
    // in either case, also when freePortRange() gave 0.
    quint16 m_port = 0;
    // The two begin with the same title and author and differ in id and words, so an answer that
    // mixes them up shows. answersFollowTheLibrary() renames the second one, and later tests find
    // it by id.
    GMData *m_spanish = nullptr;
    GMData *m_spanishToo = nullptr;

private slots:
    void initTestCase()
    {
        // Comes before the first use of library(), which is just below.
        GMDatabaseAndSyncManager::registerStoreClasses();
        // Documents already in the library go first, since listsTheLibrarysDocuments() counts
        // exactly two. A fetch that fails gives an empty list here and deletes nothing.
        for (const auto &document :
             GMData::allObjectsInContext(library(), GMPredicate(), QList<GMSortDescriptor>())
                 .value_or(QList<GMData *>()))
            library()->deleteObject(document);
        // The second word has a comma, quotes and a backslash, the characters that
        // givesADocumentAsCSV() expects to be escaped in one format and left alone in the other.
        m_spanish = addDocument(QStringLiteral("Spanish"),
                                {{QStringLiteral("casa"), QStringLiteral("house"), QStringLiteral("f.")},
                                 {QStringLiteral("a, \"b\""), QStringLiteral("c\\d")}});
        // One word outside ASCII, so that a download shows whether its text went through as UTF-8.
        m_spanishToo =
            addDocument(QStringLiteral("Spanish"), {{QStringLiteral("\u00e1rbol"), QStringLiteral("tree")}});

        // The shared table outlives a single test and the first matching route wins, so it is
        // emptied before the handlers are registered.
        GMRouteTable::sharedTable().clear();
        GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
        m_server = std::make_unique<GMHTTPServer>();
        m_server->setListenAddress(QHostAddress::LocalHost);
        m_server->setPublishes(false);
        m_server->setPort(freePortRange());
        GMError error;
        QVERIFY2(m_server->start(&error), qPrintable(error.description()));
        m_port = m_server->listeningPort();
    }

    void cleanupTestCase()
    {
        // The server goes before the exporter is emptied, so no new request can ask for a package
        // in between.
        m_server.reset();
        GMWebServerManager::setPackageExporter({});
    }

    void responsesCarryTheirStatusAndHeaders()
    {
        // A null value gives no body at all, not the text null, but the response still says that
        // it is JSON.
        auto empty = GMHTTPRestResponse::resultWithJSON(QVariant());
        QCOMPARE(empty->status(), 200);
        QVERIFY(empty->body().isEmpty());
        QCOMPARE(empty->headers(),
                 (GMHTTPResponse::Headers{{"Content-Type", "application/json; charset=utf-8"}}));
        auto missing = GMHTTPRestResponse::resultWithStatus(404, QVariantMap{{QStringLiteral("a"), 1}});
        QCOMPARE(missing->status(), 404);
        QCOMPARE(missing->body(), QByteArray("{\"a\":1}"));
        // The header was set as Content-Type and is asked for in small letters: the lookup does
        // not depend on case.
        QCOMPARE(missing->headerValue("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(missing->description().endsWith(QStringLiteral(", status:404, body:{\"a\":1}")));
        // A string given as JSON goes out as it is. This one is cut off in the middle of a list,
        // and nothing checks or repairs it.
        QCOMPARE(GMHTTPRestResponse::resultWithJSONString(QStringLiteral("[1,"))->body(), QByteArray("[1,"));
        // JSON cannot carry bytes: an empty body, the status and type kept.
        LogCapture log;
        auto bytes =
            GMHTTPRestResponse::resultWithStatus(201, QVariantMap{{QStringLiteral("x"), QByteArray("\x01")}});
        QCOMPARE(bytes->status(), 201);
        QVERIFY(bytes->body().isEmpty());

        auto data =
            GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"), QStringLiteral("OK"));
        // The value comes first and the name second. Setting a name again replaces its value, so
        // X-Test is there once, as "two", and keeps its place after Content-Type.
        data->setHeaderValue("one", "X-Test");
        data->setHeaderValue("two", "X-Test");
        QCOMPARE(data->headers(),
                 (GMHTTPResponse::Headers{{"Content-Type", "text/html"}, {"X-Test", "two"}}));
        // An empty type leaves the Content-Type header out instead of sending it with no value.
        QVERIFY(GMHTTPDataResponse::resultWithStatus(204, QString(), QByteArray())->headers().isEmpty());

        // Pins the exact result for each extension: j and sj are treated as js, plist goes out as
        // JSON, and both HTML in capitals and zip get no type, so case matters here although it
        // does not in header names.
        const QList<std::pair<QString, QByteArray>> types{{"js", "text/javascript"},
                                                          {"j", "text/javascript"},
                                                          {"sj", "text/javascript"},
                                                          {"txt", "text/plain"},
                                                          {"plist", "application/json"},
                                                          {"html", "text/html; charset=UTF-8"},
                                                          {"HTML", {}},
                                                          {"zip", {}}};
        for (const auto &[extension, type] : types) {
            auto file = GMHTTPFileResponse::responseWithFilePath(QStringLiteral("/tmp/x"));
            file->setMimeTypeForExtension(extension);
            QCOMPARE(file->headerValue("Content-Type"), type);
        }
    }

    void routesMatchFirstRegisteredFirst()
    {
        // The order of the addRoute() calls is part of the test. "rest/files" is registered before
        // "/rest/:entityName", which would match the same path and take "files" for the name of an
        // entity.
        GMRouteTable table;
        QStringList seen;
        auto handler = [&seen](const QString &name) {
            return [&seen, name](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
                seen << name + u' ' + QStringList(request.pathParameters.values()).join(u',');
                return GMHTTPDataResponse::resultWithStatus(200, QString(), QByteArray());
            };
        };
        table.addRoute("GET", QStringLiteral("rest/files"), handler(QStringLiteral("files")));
        table.addRoute("GET", QStringLiteral("/rest/:entityName"), handler(QStringLiteral("entity")));
        table.addRoute("GET", QStringLiteral("/rest/:entityName/:entityID"),
                       handler(QStringLiteral("object")));
        table.addRoute("GET", QStringLiteral("file/:fileName"), handler(QStringLiteral("file")));
        for (const char *path :
             {"/rest/files", "rest/files/", "/rest/Word", "/rest/Word/p4", "/file/a%20b%2Fc.csv"})
            QVERIFY(table.handle(get(QString::fromLatin1(path))));
        // A slash at the start or end of a path makes no difference. The parameters come out in
        // the order of their keys, entityID before entityName, hence "p4,Word" for /rest/Word/p4.
        // In the last path %2F is decoded after the path is split, so "a b/c.csv" stays one
        // parameter.
        QCOMPARE(seen, (QStringList{"files ", "files ", "entity Word", "object p4,Word", "file a b/c.csv"}));
        // A null result means that no route matched: here the path is known but not for POST, and
        // below /rest has one part too few for the entity route.
        QVERIFY(!table.handle(get(QStringLiteral("/rest/files"), "POST")));
        QVERIFY(!table.handle(get(QStringLiteral("/rest"))));

        // The expected values fit one rule: blanks, a sign and zeros at the start are passed over,
        // and the next character decides. "  +007" comes down to 7 and is true, "000" leaves
        // nothing and is false, and "x1" stops at the x and is false.
        const QList<std::pair<QString, bool>> booleans{
            {"1", true},   {"YES", true},    {"true", true}, {"  +007", true}, {"t", true},
            {"0", false},  {"no", false},    {"", false},    {"-0", false},    {"000", false},
            {"  y", true}, {"false", false}, {"TRUE", true}, {"x1", false}};
        for (const auto &[text, expected] : booleans)
            QVERIFY2(GMQueryBoolValue(text) == expected, qPrintable(text));
        // The first value of a repeated key is kept, so fileId stays 42 and not 9. The plus
        // becomes a space, and %26 is decoded after the split at &, so it ends up inside the name
        // and does not begin a new parameter.
        QCOMPARE(GMHTTPRequest::parseQuery(QStringLiteral("fileId=42&format=1&name=a+b%26c&fileId=9")),
                 (QMap<QString, QString>{{"fileId", "42"}, {"format", "1"}, {"name", "a b&c"}}));
    }

    void refusesWhatIsNotTheLocalNetwork_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("local");
        const QList<std::pair<const char *, bool>> rows{
            {"127.0.0.1", true},      {"10.1.2.3", true},
            {"172.16.5.4", true},     {"172.31.255.1", true},
            {"172.32.0.1", false},    {"192.168.1.20", true},
            {"169.254.7.7", true},    {"8.8.8.8", false},
            {"100.64.0.1", false},    {"::1", true},
            {"fe80::1", true},        {"fd12:3456::1", true},
            {"2001:db8::1", false},   {"::ffff:192.168.1.2", true},
            {"::ffff:8.8.4.4", false}};
        for (const auto &[peer, local] : rows)
            QTest::newRow(peer) << QString::fromLatin1(peer) << local;
    }
    void refusesWhatIsNotTheLocalNetwork()
    {
        QFETCH(QString, peer);
        QFETCH(bool, local);
        QCOMPARE(GMHTTPAccessPolicy::isLocalNetworkAddress(QHostAddress(peer)), local);
        QCOMPARE(GMHTTPAccessPolicy::refusal(QHostAddress(peer), "127.0.0.1", {}).isEmpty(), local);
    }

    // A network of this machine counts as local whatever its addresses; the rest stays out.
    void acceptsThePeersOfThisMachinesNetworks_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("local");
        const QList<std::pair<const char *, bool>> rows{
            {"192.0.2.77", true},       {"192.0.2.2", true},      {"192.0.3.1", false},
            {"::ffff:192.0.2.9", true}, {"203.0.113.7", true},    {"203.0.113.8", false},
            {"2001:db8:1::99", true},   {"2001:db8:2::1", false}, {"8.8.8.8", false},
            {"100.64.0.1", false},      {"10.9.8.7", true},       {"198.51.100.9", false}};
        for (const auto &[peer, local] : rows)
            QTest::newRow(peer) << QString::fromLatin1(peer) << local;
    }
    void acceptsThePeersOfThisMachinesNetworks()
    {
        QFETCH(QString, peer);
        QFETCH(bool, local);
        const QList<GMHTTPAccessPolicy::InterfaceAddress> interfaces{
            {QHostAddress(QStringLiteral("192.0.2.2")), 24},
            {QHostAddress(QStringLiteral("2001:db8:1::5")), 64},
            // An own address whose network is not known, and an entry that names no network.
            {QHostAddress(QStringLiteral("203.0.113.7")), -1},
            {QHostAddress(QStringLiteral("198.51.100.1")), 0}};
        QCOMPARE(GMHTTPAccessPolicy::isLocalNetworkAddress(QHostAddress(peer), interfaces), local);
    }

    void answersOnlyItsOwnNames()
    {
        const QList<QHostAddress> own{QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress::LocalHost,
                                      QHostAddress(QStringLiteral("fe80::2%eth0"))};
        // Own addresses pass with or without a port, localhost in any case, the machine's name
        // alone or with .local, and so does an empty Host. A neighbour's address, a longer name
        // that merely begins with "desk", and a Host with a user or a path in it do not.
        const QList<std::pair<QByteArray, bool>> hosts{{"192.168.1.20:8000", true},
                                                       {"127.0.0.1", true},
                                                       {"localhost:8001", true},
                                                       {"LOCALHOST", true},
                                                       {"desk", true},
                                                       {"desk.local:8000", true},
                                                       {"[::1]:8000", true},
                                                       {"", true},
                                                       {"evil.example", false},
                                                       {"192.168.1.21:8000", false},
                                                       {"desk.evil.example", false},
                                                       {"a@192.168.1.20", false},
                                                       {"192.168.1.20/x", false}};
        for (const auto &[host, expected] : hosts)
            QVERIFY2(GMHTTPAccessPolicy::isOwnHost(host, own, QStringLiteral("desk")) == expected,
                     host.constData());
        // A request without an Origin passes. One that has it must name the same host and port as
        // the Host header; the word "null", which browsers send for a page without an origin of
        // its own, names neither and is refused.
        QVERIFY(GMHTTPAccessPolicy::isAcceptableOrigin({}, "127.0.0.1:8000"));
        QVERIFY(GMHTTPAccessPolicy::isAcceptableOrigin("http://127.0.0.1:8000", "127.0.0.1:8000"));
        QVERIFY(!GMHTTPAccessPolicy::isAcceptableOrigin("http://evil.example", "127.0.0.1:8000"));
        QVERIFY(!GMHTTPAccessPolicy::isAcceptableOrigin("null", "127.0.0.1:8000"));
    }

    void refusesForeignHostsAndOriginsOverTheWire()
    {
        // The connection comes from loopback, but the Host is a foreign name, as when such a name
        // resolves to this machine. The peer check lets this through, so the refusal has to come
        // from the name.
        const Reply rebound = request(m_port, "GET", "/rest/files", {{"Host", "evil.example:8000"}}, false);
        QCOMPARE(rebound.status, 403);
        QCOMPARE(rebound.json().toMap().value(QStringLiteral("statusCode")).toString(),
                 QStringLiteral("403"));
        // The refusal must not carry the answer along: the title of a document would show that the
        // handler's reply got out.
        QVERIFY(!rebound.body.contains("Spanish"));
        const Reply page = request(m_port, "GET", "/rest/files", {{"Origin", "http://evil.example"}});
        QCOMPARE(page.status, 403);
        QVERIFY(!page.body.contains("Spanish"));
        // The counterpart to the two refusals: an own name is served, and it need not carry the
        // port.
        QCOMPARE(request(m_port, "GET", "/rest/files", {{"Host", "localhost"}}, false).status, 200);
    }

    void unmatchedRequestsServeNoFile()
    {
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QFile secret(
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("secret.txt"));
        // Puts a readable file into the documents folder, so that a server which fell back to
        // serving files from there would give itself away with the word "private".
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private");
        secret.close();
        for (const char *path : {"/secret.txt", "/../../etc/passwd", "/rest", "/", "/file/../secret.txt"}) {
            const Reply reply = request(m_port, "GET", path);
            // Either status will do, since a path with ".." may be refused as malformed or simply
            // match no route. What counts is the check below that no content of the file comes
            // back.
            QVERIFY2(reply.status == 404 || reply.status == 400, path);
            QVERIFY(!reply.body.contains("private"));
        }
        // /file is a route for GET alone, so a POST to it finds nothing, although the path is
        // known.
        QCOMPARE(request(m_port, "POST", "/file").status, 404);
        // A POST under /rest names an entity to create: there is none called "files".
        const Reply create = request(m_port, "POST", "/rest/files");
        QCOMPARE(create.status, 501);
        QVERIFY(!create.body.contains("private"));
    }

    void listsTheLibrarysDocuments()
    {
        const Reply reply = request(m_port, "GET", "/rest/files");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(reply.header("Content-Length").toInt(), reply.body.size());
        const QVariantList files = reply.json().toMap().value(QStringLiteral("files")).toList();
        QCOMPARE(files.size(), 2);
        QStringList ids;
        for (const QVariant &file : files) {
            const QVariantMap entry = file.toMap();
            ids << entry.value(QStringLiteral("fileId")).toString();
            const QVariantMap info = entry.value(QStringLiteral("info")).toMap();
            QCOMPARE(info.value(QStringLiteral("title")).toString(), QStringLiteral("Spanish"));
            QCOMPARE(info.value(QStringLiteral("author")).toString(), QStringLiteral("Ann"));
            QVERIFY(info.contains(QStringLiteral("comments")));
            // The count of words is sent as a string and not as a number, and a companion relies
            // on the type it reads.
            QVERIFY(info.value(QStringLiteral("words")).typeId() == QMetaType::QString);
            QVERIFY(info.contains(QStringLiteral("date")));
        }
        // The order of the list is not part of what is tested, so both lists of ids are sorted
        // before they are compared.
        ids.sort();
        QStringList expected{fileIdOf(m_spanish), fileIdOf(m_spanishToo)};
        expected.sort();
        QCOMPARE(ids, expected);
        // Ids in the list come without the letter p, the same form as fileIdOf() gives.
        QVERIFY(!ids.first().startsWith(u'p'));
        // Counts are worked out for the answer, never saved by it.
        QVERIFY(!library()->hasChanges());
    }

    void givesADocumentAsCSV_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        // Can be read here because initTestCase() has made the documents before Qt Test asks for
        // the rows of the table.
        const QByteArray id = fileIdOf(m_spanish).toLatin1();
        // With format=1 the fields are quoted and separated by commas, and a quote or a backslash
        // gets a backslash in front: c\\d in the file stands for c\d in the word. The first line
        // is the sample page's word, whose comment is empty and still has its column.
        QTest::newRow("csv comments, no pages")
            << "/file/list.CSV?fileId=" + id + "&format=1&comments=1&pageNames=0"
            << QByteArray("\"Example Source\",\"Example Target\",\"\"\n\"casa\",\"house\",\"f.\"\n\"a, "
                          "\\\"b\\\"\",\"c\\\\d\",\"\"\n");
        // The id has its p here. Without a format the fields are separated by tabs and nothing is
        // quoted, and pageNames adds the title of the page as the last column: "New Page" for the
        // sample, "Lesson Spanish" for the page addDocument() made.
        QTest::newRow("tab with pages")
            << "/file/x.csv?fileId=p" + id + "&pageNames=YES"
            << QByteArray("Example Source\tExample Target\tNew Page\ncasa\thouse\tLesson Spanish\na, "
                          "\"b\"\tc\\d\tLesson Spanish\n");
        // With no options there is neither a comment nor a page column, although casa has a
        // comment. The file name in the path differs from the document's title in all three rows;
        // the id alone picks the document.
        QTest::newRow("plain tab") << "/file/x.csv?fileId=" + id
                                   << QByteArray(
                                          "Example Source\tExample Target\ncasa\thouse\na, \"b\"\tc\\d\n");
    }
    void givesADocumentAsCSV()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        const Reply reply = request(m_port, "GET", path);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QByteArray("text/csv"));
        QCOMPARE(reply.header("Content-Disposition"), QByteArray("attachment"));
        QCOMPARE(reply.body, body);
    }

    void refusesMissingAndUnknownDocuments_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("no id") << QByteArray("/file") << QByteArray("fileId missing");
        QTest::newRow("empty id") << QByteArray("/file/a.csv?fileId=") << QByteArray("fileId missing");
        // An id of "nan" is answered like an absent one, not like an unknown document.
        QTest::newRow("nan") << QByteArray("/file?fileId=nan") << QByteArray("fileId missing");
        QTest::newRow("unknown") << QByteArray("/file?fileId=999999") << QByteArray("document not found");
        // Decoded, this id reads p' OR 1. It must be treated as an id that matches no document,
        // and so gets the same answer as a number nobody has.
        QTest::newRow("not a number")
            << QByteArray("/file/a.csv?fileId=p%27%20OR%201") << QByteArray("document not found");
    }
    void refusesMissingAndUnknownDocuments()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, status);
        LogCapture log;
        const Reply reply = request(m_port, "GET", path);
        QCOMPARE(reply.status, 404);
        // Both cases have status 404, so the text of the body is what tells an absent id from an
        // unknown one.
        QCOMPARE(reply.body, "{\"status\":\"" + status + "\"}");
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }

    void aDeletedDocumentIsNotFound()
    {
        GMData *gone = addDocument(QStringLiteral("Gone"), {});
        const QByteArray id = fileIdOf(gone).toLatin1();
        library()->deleteObject(gone);
        // The deletion is saved before the request, so this is about a document that is gone from
        // the store and whose id was once valid.
        QVERIFY(library()->save());
        LogCapture log;
        QCOMPARE(request(m_port, "GET", "/file/x.csv?fileId=" + id).body,
                 QByteArray("{\"status\":\"document not found\"}"));
    }

    // Two documents of one title at once: each request its own file, both downloads whole, and
    // nothing left behind.
    void sameTitledDownloadsDoNotMeet()
    {
        const QString temporary = GMTemporaryDirectory();
        // Writes the title and the words of the document it is given. The title is the same for
        // both, so the words are what shows which document ended up in which file.
        GMWebServerManager::setPackageExporter([](GMData *document, const QString &zipPath, GMError *) {
            QThread::msleep(150); // both exports run at once
            QFile file(zipPath);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            QByteArray content = "PK zip of " + document->title().toUtf8() + ' ';
            // Sorted by source word, which fixes the order the expected bodies rely on: "Example
            // Source" of the sample page, then the document's own words.
            for (GMWord *word : document->allWordsOrderedBy(QStringLiteral("sourceWord"), true))
                content += word->sourceWord().toUtf8() + ',';
            // Repeated to a size worth cutting: the text for the first document has 45 bytes,
            // which makes a body of 90000. Bytes lost or mixed in anywhere along the way make the
            // comparison fail.
            file.write(content.repeated(2000));
            return true;
        });
        const QByteArray first = "/file?fileId=" + fileIdOf(m_spanish).toLatin1();
        const QByteArray second = "/file/Spanish.lrnx.zip?fileId=p" + fileIdOf(m_spanishToo).toLatin1();
        // Each client blocks a thread of its own, because this thread has to run the event loop
        // for the server meanwhile.
        auto a = std::async(std::launch::async, [this, first] {
            return blockingRequest(m_port, "GET " + first + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
        auto b = std::async(std::launch::async, [this, second] {
            return blockingRequest(m_port, "GET " + second + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
        // Goes on until both futures are ready. Waiting on them with get() at once would stop the
        // events of the server that was made on this thread, and neither reply would come.
        while (a.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready ||
               b.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const Reply one = a.get();
        const Reply two = b.get();
        QCOMPARE(one.status, 200);
        QCOMPARE(two.status, 200);
        // No type is sent for a package, in line with the empty type for zip in
        // responsesCarryTheirStatusAndHeaders().
        QVERIFY(one.header("Content-Type").isEmpty());
        QCOMPARE(one.body, QByteArray("PK zip of Spanish Example Source,a, \"b\",casa,").repeated(2000));
        QCOMPARE(two.body, QByteArray("PK zip of Spanish Example Source,\xc3\xa1rbol,").repeated(2000));
        // The folder of a download may be removed a little after the client has read the last
        // byte, so this waits for it instead of checking once.
        QTRY_VERIFY(QDir(temporary).entryList({QStringLiteral("file-*")}, QDir::AllEntries).isEmpty());

        // An exporter that reports failure: the request ends with 501 and a JSON body, and the
        // folder made for the package is gone as well.
        GMWebServerManager::setPackageExporter([](GMData *, const QString &, GMError *) { return false; });
        LogCapture log;
        const Reply failed = request(m_port, "GET", first);
        QCOMPARE(failed.status, 501);
        QCOMPARE(failed.body, QByteArray("{\"status\":\"error\"}"));
        QVERIFY(QDir(temporary).entryList({QStringLiteral("file-*")}, QDir::AllEntries).isEmpty());
    }

    // The companion's download: the document as a zipped older package, as any unzip reads it.
    void givesADocumentAsAZippedPackage()
    {
        // Replaces the failing exporter that the test before this one left in place.
        GMWebServerManager::setPackageExporter(GMWebServerManager::olderPackageExporter());
        const Reply plain = request(m_port, "GET", "/file?fileId=" + fileIdOf(m_spanish).toLatin1());
        const Reply named =
            request(m_port, "GET", "/file/anything.zip?fileId=p" + fileIdOf(m_spanish).toLatin1());
        QCOMPARE(plain.status, 200);
        // The four bytes with which the first entry of a zip file begins, so the body is an
        // archive and not an error text.
        QVERIFY(plain.body.startsWith("PK\x03\x04"));
        QCOMPARE(named.status, 200);
        QCOMPARE(named.body.size(), plain.body.size());
        QTemporaryDir folder;
        QFile zip(folder.filePath(QStringLiteral("download.zip")));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.write(plain.body);
        zip.close();
        const auto entries = GMReadZipArchive(zip.fileName());
        QVERIFY(entries);
        QStringList names;
        for (const GMZipEntry &entry : *entries)
            names << entry.name;
        // The package lies in the archive as a folder named after the title of the document, with
        // Data inside it.
        QVERIFY2(names.contains(QStringLiteral("Spanish.lrnx/Data")), qPrintable(names.join(u',')));
        QVERIFY(
            QDir(GMTemporaryDirectory()).entryList({QStringLiteral("file-*")}, QDir::AllEntries).isEmpty());
    }

    // Answers may be kept between requests, but never past a change of the library, saved or not.
    void answersFollowTheLibrary()
    {
        const QByteArray csv = "/file/x.csv?fileId=" + fileIdOf(m_spanishToo).toLatin1();
        QVERIFY(request(m_port, "GET", "/rest/files").body.contains("\"title\":\"Spanish\""));
        const QByteArray before = request(m_port, "GET", csv).body;
        // Nothing has changed since the request above, so this answer may be a kept one and has to
        // be the same text.
        QCOMPARE(request(m_port, "GET", csv).body, before);

        // Changed but not saved, and the list must show it at once. The document keeps this title
        // for the tests that follow.
        m_spanishToo->setTitle(QStringLiteral("Espa\u00f1ol"));
        QVERIFY(request(m_port, "GET", "/rest/files").body.contains("\"title\":\"Espa\xc3\xb1ol\""));
        GMWord *word = GMWord::insertNewObjectInContext(library());
        word->setSourceWord(QStringLiteral("nuevo"));
        word->setTargetWord(QStringLiteral("new"));
        // The last page is the one addDocument() added after the sample page, so the new word
        // becomes the last line of the file and the expected text is the old one with a line
        // added.
        m_spanishToo->allPages().last()->addWord(word);
        QCOMPARE(request(m_port, "GET", csv).body, before + "nuevo\tnew\n");
        QVERIFY(library()->save());
        // After the word is deleted and the deletion saved, the file must match the first answer
        // again, so neither an old answer nor a trace of the word may remain.
        library()->deleteObject(word);
        QVERIFY(library()->save());
        QCOMPARE(request(m_port, "GET", csv).body, before);
    }

    // A document's counts in the list follow the library also while whole answers are not kept.
    void documentCountsFollowTheLibrary()
    {
        // With whole answers kept, a stale count could hide behind a fresh answer or the other way
        // round. Switched off, the list is put together for each request and the counts are tested
        // alone; the last line of the test switches it on again.
        GMWebServerManager::setKeepsAnswers(false);
        const auto wordsOf = [this](GMData *document) {
            const QVariantList files = QJsonDocument::fromJson(request(m_port, "GET", "/rest/files").body)
                                           .toVariant()
                                           .toMap()
                                           .value(QStringLiteral("files"))
                                           .toList();
            for (const QVariant &file : files)
                if (file.toMap().value(QStringLiteral("fileId")).toString() == fileIdOf(document))
                    return file.toMap()
                        .value(QStringLiteral("info"))
                        .toMap()
                        .value(QStringLiteral("words"))
                        .toInt();
            // The document is not in the list. No count is negative, so the check of before tells
            // this from a document with no words.
            return -1;
        };
        const int before = wordsOf(m_spanishToo);
        QVERIFY(before >= 0);
        // Asked twice with no change in between, so a count that was kept after the first request
        // is read here.
        QCOMPARE(wordsOf(m_spanishToo), before);
        GMWord *word = GMWord::insertNewObjectInContext(library());
        word->setSourceWord(QStringLiteral("otro"));
        m_spanishToo->allPages().last()->addWord(word);
        // The new word has no target and is not saved yet, and it counts all the same. Saving it
        // must not count it a second time, which the comparison after save() shows.
        QCOMPARE(wordsOf(m_spanishToo), before + 1);
        QVERIFY(library()->save());
        QCOMPARE(wordsOf(m_spanishToo), before + 1);
        library()->deleteObject(word);
        QVERIFY(library()->save());
        QCOMPARE(wordsOf(m_spanishToo), before);
        GMWebServerManager::setKeepsAnswers(true);
    }

    // Requests for one answer that arrive while it is being made take it rather than make it
    // again each; another answer is made on its own.
    void oneAnswerIsMadeOnceForRequestsAtOnce()
    {
        std::atomic<int> made{0};
        const auto slowly = [&made](const QString &text) {
            return [&made, text] {
                ++made;
                QThread::msleep(300);
                return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/plain"), text);
            };
        };
        // The time in the key makes it new for this run, so no answer kept earlier can be taken
        // for it and made starts from nothing.
        const QString key = QStringLiteral("test once %1").arg(QDateTime::currentMSecsSinceEpoch());
        std::vector<std::future<GMHTTPResponsePtr>> asked;
        for (int i = 0; i < 4; ++i) {
            asked.push_back(std::async(std::launch::async, [&] {
                return GMWebServerManager::keptAnswer(key, slowly(QStringLiteral("shared")));
            }));
            // The four requests start about 20 ms apart, the last one some 60 ms after the first,
            // while the first is still busy for 300 ms. They therefore meet an answer in the
            // making and not a finished one.
            QThread::msleep(20);
        }
        const GMHTTPResponsePtr other =
            GMWebServerManager::keptAnswer(key + QStringLiteral(" other"), slowly(QStringLiteral("other")));
        QCOMPARE(other->body(), QByteArray("other"));
        for (auto &answer : asked)
            QCOMPARE(answer.get()->body(), QByteArray("shared"));
        // One for the four that share a key and one for the other key. A count of 5 would mean
        // that each request made its own answer.
        QCOMPARE(made.load(), 2);
    }

    void aSlowHandlerIsCutOffAndTheServerGoesOn()
    {
        GMRouteTable table;
        table.addRoute("GET", QStringLiteral("slow"), [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            QThread::msleep(600);
            return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                        QStringLiteral("late"));
        });
        table.addRoute("GET", QStringLiteral("fast"), [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                        QStringLiteral("OK"));
        });
        // The limit is 200 ms and the handler takes 600, so the client gets 503 long before the
        // handler returns.
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table, 200);
        QVERIFY(served);
        GMHTTPServer &server = *served;
        const Reply slow = request(server.listeningPort(), "GET", "/slow");
        QCOMPARE(slow.status, 503);
        // Asked while the slow handler still sleeps: a request that was cut off must not hold up
        // the ones after it.
        QCOMPARE(request(server.listeningPort(), "GET", "/fast").body, QByteArray("OK"));
    }

    // A request still working when an earlier one's limit ends is answered within its own.
    void eachRequestHasATimeLimitOfItsOwn()
    {
        GMRouteTable table;
        const auto working = [](unsigned long milliseconds, const QString &text) {
            return [milliseconds, text](const GMHTTPRequest &) -> GMHTTPResponsePtr {
                QThread::msleep(milliseconds);
                return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"), text);
            };
        };
        table.addRoute("GET", QStringLiteral("slow"), working(1500, QStringLiteral("late")));
        table.addRoute("GET", QStringLiteral("steady"), working(300, QStringLiteral("done")));
        // With a limit of 500 ms, /slow is cut off at 500. /steady begins at about 300 and ends at
        // about 600, within its own limit, which runs to about 800. A single timer for all
        // requests would cut it off at 500 too.
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table, 500);
        QVERIFY(served);
        const quint16 port = served->listeningPort();
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        const auto [slow, steady] = whileServing([port, host] {
            auto first = std::async(std::launch::async, [port, host] {
                return blockingRequest(port, "GET /slow HTTP/1.1\r\n" + host);
            });
            // Begun before the first one's limit, ending after it.
            QThread::msleep(300);
            const Reply second = blockingRequest(port, "GET /steady HTTP/1.1\r\n" + host);
            return std::pair{first.get(), second};
        });
        QCOMPARE(slow.status, 503);
        QCOMPARE(steady.status, 200);
        QCOMPARE(steady.body, QByteArray("done"));
    }

    // An export is waited for however long it takes; the time limit is for the other routes.
    void aRouteWithoutTheTimeLimitIsWaitedFor()
    {
        GMRouteTable table;
        table.addRoute(
            "GET", QStringLiteral("export"),
            [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
                QThread::msleep(500);
                return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/csv"),
                                                            QStringLiteral("a;b"));
            },
            GMRouteTable::TimeLimit::None);
        // The handler works five times as long as the server's limit of 100 ms and is still
        // answered with 200, because its route was added with TimeLimit::None.
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table, 100);
        QVERIFY(served);
        const Reply reply = request(served->listeningPort(), "GET", "/export");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("a;b"));
    }

    // A companion may send several requests before reading: each reply answers its request,
    // however long the ones before it take, refusals and unknown paths included.
    void answersPipelinedRequestsInOrder()
    {
        GMRouteTable table;
        const auto answer = [](const QString &text, unsigned long wait) {
            return [text, wait](const GMHTTPRequest &) -> GMHTTPResponsePtr {
                QThread::msleep(wait);
                return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"), text);
            };
        };
        // The waits grow shorter from one request to the next, 400, 150 and 0 ms. If replies went
        // out as they became ready, the last would come first.
        table.addRoute("GET", QStringLiteral("slow"), answer(QStringLiteral("first"), 400));
        table.addRoute("GET", QStringLiteral("middle"), answer(QStringLiteral("second"), 150));
        table.addRoute("GET", QStringLiteral("fast"), answer(QStringLiteral("fifth"), 0));
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table);
        QVERIFY(served);
        GMHTTPServer &server = *served;
        const quint16 port = server.listeningPort();
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        // Five requests in one piece: two slow ones, a path without a route, one with a foreign
        // Origin, and a fast one. The third and fourth need no handler, so their replies are ready
        // early and have to wait for their turn.
        const QByteArray raw = "GET /slow HTTP/1.1\r\n" + host + "\r\n" + "GET /middle HTTP/1.1\r\n" + host +
                               "\r\n" + "GET /nothing HTTP/1.1\r\n" + host + "\r\n" +
                               "GET /fast HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n" +
                               "GET /fast HTTP/1.1\r\n" + host + "\r\n";
        const QList<Reply> replies = whileServing([port, raw] { return blockingPipeline(port, raw, 5); });
        QCOMPARE(replies.size(), 5);
        QCOMPARE(replies[0].body, QByteArray("first"));
        QCOMPARE(replies[1].body, QByteArray("second"));
        QCOMPARE(replies[2].status, 404);
        QCOMPARE(replies[3].status, 403);
        // The refusal before it concerns a single request: the connection stays open and the next
        // request on it is served as usual.
        QCOMPARE(replies[4].body, QByteArray("fifth"));
    }

    // What a companion reads off the wire, byte for byte: status lines with their reasons,
    // headers in the order set, the length, and the close that was asked for last.
    void repliesLeaveByteForByte()
    {
        GMRouteTable table;
        // Answers with whatever status the path names, which lets the test walk through the status
        // lines without a route for each.
        table.addRoute("GET", QStringLiteral("status/:code"),
                       [](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
                           return GMHTTPDataResponse::resultWithStatus(
                               request.pathParameters.value(QStringLiteral("code")).toInt(),
                               QStringLiteral("text/plain"), QByteArray("x"));
                       });
        table.addRoute("GET", QStringLiteral("json"), [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            return GMHTTPRestResponse::resultWithJSON(QVariantMap{{QStringLiteral("a"), 1}});
        });
        // Long enough that the last reply is unlikely to arrive in a single read, so the loop in
        // the client below has to collect it.
        const QByteArray large(70000, 'w');
        table.addRoute("GET", QStringLiteral("large"), [large](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            auto response = GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/csv"), large);
            response->setHeaderValue("attachment", "Content-Disposition");
            return response;
        });
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table);
        QVERIFY(served);
        const quint16 port = served->listeningPort();
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        // Known codes are followed by their reason. 299 has none here, and its line ends directly
        // after the number, with no space left behind.
        const QList<std::pair<int, QByteArray>> statuses{{200, "200 OK"},
                                                         {201, "201 Created"},
                                                         {400, "400 Bad Request"},
                                                         {402, "402 Payment Required"},
                                                         {403, "403 Forbidden"},
                                                         {404, "404 Not Found"},
                                                         {413, "413 Request Entity Too Large"},
                                                         {500, "500 Internal Server Error"},
                                                         {501, "501 Not Implemented"},
                                                         {503, "503 Service Unavailable"},
                                                         {299, "299"}};
        QByteArray raw;
        QByteArray expected;
        for (const auto &[code, line] : statuses) {
            raw += "GET /status/" + QByteArray::number(code) + " HTTP/1.1\r\n" + host + "\r\n";
            expected += "HTTP/1.1 " + line + "\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\nx";
        }
        raw += "GET /json HTTP/1.1\r\n" + host + "\r\nGET /unknown HTTP/1.1\r\n" + host + "\r\n";
        // The lengths are those of the bodies: {"a":1} has 7 bytes and "Not Found" has 9. The 404
        // is what the server itself answers for a path without a route.
        expected += "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                    "7\r\n\r\n{\"a\":1}HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
                    "9\r\n\r\nNot Found";
        // Only the last request asks for the connection to be closed, so the earlier replies carry
        // no Connection header. The close is also what ends the client's reading.
        raw += "GET /large HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
        expected += "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Disposition: attachment\r\n"
                    "Content-Length: 70000\r\nConnection: close\r\n\r\n" +
                    large;
        const QByteArray received = whileServing([port, raw] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            QByteArray data;
            if (!socket.waitForConnected(5000))
                return data;
            socket.write(raw);
            // Ends when the server closes the connection, or after ten seconds without data.
            // Reading by a count of replies instead would not notice bytes sent after the last
            // one.
            while (socket.waitForReadyRead(10000))
                data += socket.readAll();
            return data;
        });
        // The sizes are compared first, since a difference there is easier to read than one
        // between two texts of more than 70000 bytes.
        QCOMPARE(received.size(), expected.size());
        QCOMPARE(received, expected);
    }

    // The time limit's 503 means nothing was saved; a request that has begun to save is not
    // cut off but answered when it is done.
    void aRequestThatBeganSavingIsNotCutOff_data()
    {
        QTest::addColumn<bool>("savesFirst");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saving begun before the limit") << true << 200 << true;
        QTest::newRow("still working at the limit") << false << 503 << false;
    }
    void aRequestThatBeganSavingIsNotCutOff()
    {
        QFETCH(bool, savesFirst);
        QFETCH(int, status);
        QFETCH(bool, saved);
        // Shared between the test and the handler, because a handler that was cut off goes on
        // running after its client has been answered.
        auto stored = std::make_shared<std::atomic<bool>>(false);
        GMRouteTable table;
        table.addRoute("POST", QStringLiteral("change"),
                       [savesFirst, stored](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
                           // beginSaving() says whether the request may still save. When it
                           // returns false the limit has already struck, and the handler has to
                           // leave without storing, as the client has been told that nothing was
                           // saved.
                           if (savesFirst && !request.beginSaving())
                               return nullptr;
                           // Outlasts the limit of 100 ms in both rows. With savesFirst the saving
                           // began at 0 ms, so the reply waits until 500 and is 200; without it
                           // the client gets 503 at 100 ms, and beginSaving() is asked too late at
                           // 500.
                           QThread::msleep(500);
                           if (!savesFirst && !request.beginSaving())
                               return nullptr;
                           *stored = true;
                           return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                                       QStringLiteral("saved"));
                       });
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table, 100);
        QVERIFY(served);
        GMHTTPServer &server = *served;
        QCOMPARE(request(server.listeningPort(), "POST", "/change").status, status);
        // Gives a handler that was cut off time to finish its 500 ms, so that a store made after
        // the 503 would be seen by the next line.
        QTest::qWait(600);
        QCOMPARE(stored->load(), saved);
    }

    // A body over the limit is refused from its head alone, before any of it is read; a body
    // of unknown length cannot be checked and is refused too.
    void refusesOversizedBodiesFromTheirHead_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        // One byte more than a server takes when no other limit is set, which is how
        // privateServer() leaves it in this test.
        const QByteArray over = QByteArray::number(GMHTTPServer::kDefaultMaximumBodySize + 1);
        QTest::newRow("over the limit") << QByteArray("Content-Length: " + over + "\r\n") << 413;
        QTest::newRow("a huge length") << QByteArray("Content-Length: 99999999999999\r\n") << 413;
        // 411 asks for a length: a chunked body does not name its size beforehand, and two lengths
        // that differ in the row below leave it just as unknown.
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n") << 411;
        QTest::newRow("lengths disagree") << QByteArray("Content-Length: 3\r\nContent-Length: 4\r\n") << 411;
        // Together with the \r\n the test adds, this head ends in \n\r\n. The usual \r\n\r\n never
        // comes, and the server must find the end of the head all the same.
        QTest::newRow("over the limit, the head ended by a bare line feed")
            << QByteArray("Content-Length: " + over + "\n") << 413;
    }
    void refusesOversizedBodiesFromTheirHead()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        auto reached = std::make_shared<std::atomic<int>>(0);
        GMRouteTable table;
        table.addRoute("POST", QStringLiteral("take"),
                       [reached](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
                           ++*reached;
                           return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                                       QString::number(request.body.size()));
                       });
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table);
        QVERIFY(served);
        GMHTTPServer &server = *served;
        const quint16 port = server.listeningPort();
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        // A request within the limit before it on the same connection is still answered.
        const QByteArray raw = "POST /take HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello" +
                               "POST /take HTTP/1.1\r\n" + host + head + "\r\n" + "{\"sourceWord\": \"aaaa";
        // The second request sends just the first few bytes of its body and then stops. A server
        // that waited for the rest would never answer, so its reply shows that the head was
        // enough.
        const QList<Reply> replies = whileServing([port, raw] { return blockingPipeline(port, raw, 2); });
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies[0].status, 200);
        QCOMPARE(replies[0].body, QByteArray("5"));
        QCOMPARE(replies[1].status, status);
        // The handler ran for the first request alone; the refused one never got to it.
        QCOMPARE(reached->load(), 1);
    }

    void takesBodiesUpToTheLimit()
    {
        GMRouteTable table;
        table.addRoute("POST", QStringLiteral("take"), [](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
            return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                        QString::number(request.body.size()));
        });
        // The 0 keeps the server's own time limit; the body limit is set to 4096 bytes.
        const std::unique_ptr<GMHTTPServer> served = privateServer(&table, 0, 4096);
        QVERIFY(served);
        GMHTTPServer &server = *served;
        const quint16 port = server.listeningPort();
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        // Builds a request whose Content-Length is true to the body that follows, so several can
        // stand one after another on a connection.
        const auto post = [&](qsizetype size) {
            return "POST /take HTTP/1.1\r\n" + host + "Content-Length: " + QByteArray::number(size) +
                   "\r\n\r\n" + QByteArray(size, 'x');
        };
        // Bodies split over many arrivals, each read once.
        const QByteArray raw = post(4096) + post(0) + post(4000);
        // The first body is exactly at the limit, the second is empty and the third is just below.
        // A byte left over or read twice would be taken for part of the next request, so the later
        // replies also check the bodies before them.
        const QList<Reply> replies = whileServing([port, raw] { return blockingPipeline(port, raw, 3); });
        QCOMPARE(replies.size(), 3);
        QCOMPARE(replies[0].body, QByteArray("4096"));
        QCOMPARE(replies[1].body, QByteArray("0"));
        QCOMPARE(replies[2].body, QByteArray("4000"));
        // One byte over the limit. request() sends no body, so this too is refused from the head.
        QCOMPARE(request(port, "POST", "/take", {{"Content-Length", "4097"}}).status, 413);
    }

    // Announced under both service types with one TXT record, updated on both, withdrawn on stop.
    void publishesUnderBothTypes()
    {
        if (geteuid() != 0)
            QSKIP("starting a system bus and an Avahi daemon needs root");
        // Declared before the server and so destroyed after it: the daemons still run while the
        // server goes away.
        LoopbackAvahi avahi;
        QVERIFY2(avahi.isReady(), "no system bus or Avahi daemon could be started");
        GMHTTPServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPort(0);
        server.setTypes({QStringLiteral("_glossmere._tcp."), QStringLiteral("_http._tcp.")});
        // A name of its own: other programs on this machine may announce the computer's name.
        server.setServiceName(QStringLiteral("Glossmere-test-%1").arg(QCoreApplication::applicationPid()));
        server.setTXTRecordDictionary({{QStringLiteral("gmDeviceModel"), QStringLiteral("Test Model")},
                                       {QStringLiteral("gmVersion"), QStringLiteral("3.0")},
                                       {QStringLiteral("gmBuildNo"), QStringLiteral("300")}});
        QVERIFY(server.start());
        const int port = server.listeningPort();
        // The announcement is made in the background after start() has returned, so it is waited
        // for with the event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(server.publisher()->isPublished(), 20000);
        // In alphabetical order, because browse() sorts the texts it finds.
        const QStringList txt{"gmBuildNo=300", "gmDeviceModel=Test Model", "gmVersion=3.0"};
        // avahi-browse is asked for the types without the dot at the end that setTypes() was
        // given.
        for (const char *type : {"_glossmere._tcp", "_http._tcp"}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                LoopbackAvahi::browse(QString::fromLatin1(type)).contains(server.publishedName()), 20000);
            const auto service =
                LoopbackAvahi::browse(QString::fromLatin1(type)).value(server.publishedName());
            QCOMPARE(service.first, port);
            QCOMPARE(service.second, txt);
        }
        // Set while the server runs, without a new start: what is announced under both types has
        // to change in place.
        server.setTXTRecordDictionary({{QStringLiteral("gmDeviceModel"), QStringLiteral("Other")},
                                       {QStringLiteral("gmVersion"), QStringLiteral("3.1")},
                                       {QStringLiteral("gmBuildNo"), QStringLiteral("301")}});
        const QStringList changed{"gmBuildNo=301", "gmDeviceModel=Other", "gmVersion=3.1"};
        for (const char *type : {"_glossmere._tcp", "_http._tcp"})
            QTRY_COMPARE_WITH_TIMEOUT(
                LoopbackAvahi::browse(QString::fromLatin1(type)).value(server.publishedName()).second,
                changed, 20000);
        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(
            !LoopbackAvahi::browse(QStringLiteral("_glossmere._tcp")).contains(server.publishedName()),
            20000);
    }

    // The delegate's server: off unless turned on, the next port when one is taken, eleven in all.
    void startsOnTheNextFreePort()
    {
        // The settings live in a temporary folder, so switching the server on and off here does
        // not touch those of the user who runs the test.
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("test.defaults")));
        GMRegisterDefaultSettings(defaults);
        LernixAppDelegate delegate(&defaults);
        // The range has to be free as a whole, since the test takes ports from base to base + 10
        // itself and leaves just the one it means to be found.
        const quint16 base = freePortRange();
        QVERIFY(base);
        delegate.setHttpServerBasePort(base);
        delegate.setHttpServerForTesting(QStringLiteral("127.0.0.1"), false);
        delegate.setupHTTPServerRoutes();
        // The setting is off by default, and checkStartHttpServer() starts nothing without it.
        delegate.checkStartHttpServer();
        QVERIFY(!delegate.isHttpServerRunning());

        QList<std::shared_ptr<QTcpServer>> taken;
        for (quint16 port = base; port < base + 3; ++port) {
            // A QTcpServer cannot be copied into a list, so the list holds shared pointers;
            // clearing it closes the servers and frees their ports.
            taken << std::make_shared<QTcpServer>();
            QVERIFY(taken.last()->listen(QHostAddress::LocalHost, port));
        }
        // Filled by the observer below with the latest state change. It is captured by reference,
        // which is why the observer is removed further down while info still exists.
        QVariantMap info;
        auto *center = &GMNotificationCenter::defaultCenter();
        QObject observer;
        center->addObserver(&observer, QStringLiteral("kGMHttpServerStateChanged"), nullptr,
                            [&info](const GMNotification &notification) { info = notification.userInfo; });
        defaults.setBool(true, QStringLiteral("startHttpServer"));
        LogCapture log;
        delegate.checkStartHttpServer();
        QVERIFY(delegate.isHttpServerRunning());
        // base, base + 1 and base + 2 are taken, so the fourth try is the first to succeed.
        QCOMPARE(delegate.httpServer()->listeningPort(), quint16(base + 3));
        QCOMPARE(info.value(QStringLiteral("state")).toBool(), true);
        const QString serverInfo = info.value(QStringLiteral("serverInfo")).toString();
        // The text ends in the port when the machine has a network address to show. On a machine
        // without one it is the fixed text, and the test has to pass there as well.
        QVERIFY2(serverInfo.endsWith(QStringLiteral(":%1").arg(base + 3)) ||
                     serverInfo == QStringLiteral("Wi-Fi: No Connection!"),
                 qPrintable(serverInfo));
        QVERIFY(logged(log, QStringLiteral(">>> Started server on port %1").arg(base + 3)));
        QCOMPARE(request(base + 3, "GET", "/rest/files").status, 200);
        QCOMPARE(delegate.httpServer()->TXTRecordDictionary().keys(),
                 (QStringList{"gmBuildNo", "gmDeviceModel", "gmVersion"}));
        // The build number is its own value, not the version again.
        const QVariantMap txt = delegate.httpServer()->TXTRecordDictionary();
        QVERIFY(!txt.value(QStringLiteral("gmBuildNo")).toString().isEmpty());
        QVERIFY(txt.value(QStringLiteral("gmBuildNo")) != txt.value(QStringLiteral("gmVersion")));

        delegate.stopHttpServer();
        QVERIFY(!delegate.isHttpServerRunning());
        // A stop is announced with the state alone; the address of the server is not sent again.
        QCOMPARE(info, (QVariantMap{{QStringLiteral("state"), false}}));

        // Stopping has freed base + 3. These eight and the three from before make eleven, so no
        // port the server tries is left.
        for (quint16 port = base + 3; port <= base + 10; ++port) {
            taken << std::make_shared<QTcpServer>();
            QVERIFY(taken.last()->listen(QHostAddress::LocalHost, port));
        }
        info.clear();
        // Called directly, so the setting is not asked. It gives up after base + 10 and writes to
        // the log, but it announces no change of state.
        delegate.startHttpServer();
        QVERIFY(info.isEmpty());
        QVERIFY(logged(log, QStringLiteral("Error starting HTTP Server:")));
        // A failed start still leaves the server object, which the program takes for running.
        QVERIFY(delegate.isHttpServerRunning());
        QVERIFY(!delegate.httpServer()->isListening());
        // The port that was tried last, not one that is in use: the server is not listening.
        QCOMPARE(delegate.httpServer()->port(), quint16(base + 10));
        center->removeObserver(&observer);

        // The menu's switch: stored for the next launch and applied at once.
        taken.clear();
        // Removes the server object the failed start left, or the first use of the menu below
        // would find the server on and switch it off.
        delegate.stopHttpServer();
        QAction *serve = delegate.actions()->action(QStringLiteral("toggleCompanionServer:"));
        QVERIFY(serve && serve->isCheckable());
        QVERIFY(!serve->isChecked());
        serve->trigger();
        QVERIFY(delegate.isHttpServerRunning());
        QCOMPARE(defaults.boolForKey(QStringLiteral("startHttpServer")), true);
        QCOMPARE(request(delegate.httpServer()->listeningPort(), "GET", "/rest/files").status, 200);
        serve->trigger();
        QVERIFY(!delegate.isHttpServerRunning());
        QCOMPARE(defaults.boolForKey(QStringLiteral("startHttpServer")), false);
        // setChecked() moves the check mark without triggering the action, so the mark and the
        // server now disagree. validate() must put the mark back to what the server really does.
        serve->setChecked(true);
        delegate.actions()->validate();
        QVERIFY(!serve->isChecked());
        serve->trigger();
        delegate.actions()->validate();
        // After a real trigger the server runs, and validate() leaves the mark in place.
        QVERIFY(serve->isChecked());
        QCOMPARE(request(delegate.httpServer()->listeningPort(), "GET", "/rest/files").status, 200);
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so the code moc makes for it
// has to be included here, after the class.
GM_TEST_MAIN(TestCompanionServer)
#include "TestCompanionServer.moc"
