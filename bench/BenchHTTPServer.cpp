// Load on the companion's HTTP server: wrk on every reading route the companion uses, beside
// Python answering the very same bytes in the same run. Each route is loaded with the answer
// cache off (every request does the library work) and on, at 16 connections (requests per
// second against Python's) and at 64 (the 99th percentile of latency). Targets: at least ten
// times the rate of Python's stock file server (`python3 -m http.server` serving the bytes as a
// file, one connection per request, as the companion's users compared it), p99 under 10 ms.
// A keep-alive Python handler is loaded too and shown for information.
// GM_BENCH_SECONDS sets the length of each wrk run (5 s unless set), GM_BENCH_ONLY the routes,
// GM_BENCH_OBJECT_PATH=1 answers from model objects only (the figures before the direct reads).
// CPU ms/req is this process's CPU time over the requests of the run at 16 connections.
// The ratio table's columns hold wall milliseconds per request (so 0.1x is ten times Python's
// rate) and the p99 in milliseconds against 10 ms.

#include "BenchRatios.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/threads/GMClock.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMNewLibraryDocument.h"
#include "store/GMManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>

namespace {

struct Load
{
    double requestsPerSecond = 0;
    double p99Milliseconds = 0;
    // This process's CPU time (the server's, all its threads) over the requests wrk counted:
    // steadier than the rate on a shared machine.
    double cpuMillisecondsPerRequest = 0;
    QString failure;
};

double processCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double milliseconds(const QString &value, const QString &unit)
{
    const double number = value.toDouble();
    if (unit == QLatin1String("us"))
        return number / 1000.0;
    if (unit == QLatin1String("s"))
        return number * 1000.0;
    return number;
}

int benchSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("GM_BENCH_SECONDS");
    return seconds > 0 ? seconds : 5;
}

// Runs wrk while this thread's event loop goes on serving.
Load runWrk(const QString &url, int connections)
{
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"),
              {QStringLiteral("-t4"), QStringLiteral("-c%1").arg(connections),
               QStringLiteral("-d%1s").arg(benchSeconds()), QStringLiteral("--latency"), url});
    Load load;
    if (!wrk.waitForStarted(5000)) {
        load.failure = QStringLiteral("wrk is not installed");
        return load;
    }
    const double cpuBefore = processCPUSeconds();
    QEventLoop loop;
    QObject::connect(&wrk, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuSeconds = processCPUSeconds() - cpuBefore;
    const QString output = QString::fromUtf8(wrk.readAllStandardOutput());
    const auto rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
    const auto p99 = QRegularExpression(QStringLiteral("\\s99%\\s+([0-9.]+)(us|ms|s)")).match(output);
    const auto errors = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(output);
    if (!rps.hasMatch() || errors.hasMatch()) {
        load.failure = output.trimmed();
        return load;
    }
    load.requestsPerSecond = rps.captured(1).toDouble();
    load.p99Milliseconds = p99.hasMatch() ? milliseconds(p99.captured(1), p99.captured(2)) : 0;
    const auto total = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(output);
    if (total.hasMatch() && total.captured(1).toDouble() > 0)
        load.cpuMillisecondsPerRequest = cpuSeconds * 1000.0 / total.captured(1).toDouble();
    return load;
}

QByteArray fetch(quint16 port, const QByteArray &path)
{
    QByteArray body;
    QThread *client = QThread::create([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray data;
        while (socket.waitForReadyRead(10000)) {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const auto length = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"))
                                    .match(QString::fromLatin1(data.left(end)))
                                    .captured(1)
                                    .toLongLong();
            if (data.size() - end - 4 >= length) {
                body = data.mid(end + 4, length);
                break;
            }
        }
    });
    client->start();
    while (!client->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    delete client;
    return body;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Python's threading server answering one file's bytes for every GET on kept-alive
// connections, with our content type. Head and body leave in one write: sent apart, the body
// waited for the head's delayed acknowledgement now and then, and the rate swung twentyfold.
const char *kKeepAlivePythonServer = R"(import sys, http.server
body = open(sys.argv[2], 'rb').read()
reply = (b'HTTP/1.1 200 OK\r\nContent-Type: ' + sys.argv[3].encode() +
         b'\r\nContent-Length: ' + str(len(body)).encode() + b'\r\n\r\n' + body)
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
)";

struct PythonServer
{
    const char *name;
    // The port, the folder holding the body file, the body file, its content type.
    QStringList (*arguments)(quint16, const QString &, const QString &, const QString &);
    // The path asked for, given the body file's name.
    QByteArray (*path)(const QString &);
};

// The stock module server the companion was first compared with: HTTP/1.0, one connection a
// request, the Content-Type from the file's extension, a log line a request (thrown away).
const PythonServer kStockPython{"python",
                                [](quint16 port, const QString &folder, const QString &, const QString &) {
                                    return QStringList{QStringLiteral("-m"),
                                                       QStringLiteral("http.server"),
                                                       QString::number(port),
                                                       QStringLiteral("--bind"),
                                                       QStringLiteral("127.0.0.1"),
                                                       QStringLiteral("--directory"),
                                                       folder};
                                },
                                [](const QString &file) { return '/' + file.toUtf8(); }};

const PythonServer kKeepAlivePython{
    "py-keep",
    [](quint16 port, const QString &, const QString &file, const QString &contentType) {
        return QStringList{QStringLiteral("-c"), QString::fromUtf8(kKeepAlivePythonServer),
                           QString::number(port), file, contentType};
    },
    [](const QString &) { return QByteArray("/"); }};

// Starts the server on the body, loads it with wrk at 16 connections and stops it.
Load loadPython(const PythonServer &server, const QString &folder, const QString &file,
                const QString &contentType, const QByteArray &body)
{
    const quint16 port = freePort();
    QProcess python;
    python.setStandardOutputFile(QProcess::nullDevice());
    python.setStandardErrorFile(QProcess::nullDevice());
    python.start(QStringLiteral("python3"),
                 server.arguments(port, folder, QDir(folder).filePath(file), contentType));
    python.waitForStarted();
    const QByteArray path = server.path(file);
    for (int i = 0; i < 100 && fetch(port, path) != body; ++i)
        QThread::msleep(50);
    const Load load =
        runWrk(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromUtf8(path)), 16);
    python.kill();
    python.waitForFinished();
    return load;
}

// Names the figures the ratio table reads: seconds per request, and the p99 in seconds.
std::string figure(const char *kind, const char *label)
{
    return std::string(kind) + ' ' + label;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QCoreApplication application(argc, argv);
    application.setOrganizationName(QStringLiteral("Glossmere"));
    application.setApplicationName(QStringLiteral("Glossmere"));
    GMDatabaseAndSyncManager::registerStoreClasses();

    // A library of 20 documents, one of them with 500 words on five pages of 100; most words
    // answered at some time (today, yesterday, weeks ago), as a page in use has them.
    GMManagedObjectContext *context = GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
    GMData *large = nullptr;
    GMPage *firstPage = nullptr;
    const QDateTime now = GMClock::now();
    for (int d = 0; d < 20; ++d) {
        GMData *document = GMInsertNewLibraryDocument(context);
        document->setTitle(QStringLiteral("Document %1").arg(d));
        document->setAuthor(QStringLiteral("Bench"));
        if (d == 0) {
            large = document;
            for (int p = 0; p < 5; ++p) {
                GMPage *page = GMPage::insertNewObjectInContext(context);
                page->setTitle(QStringLiteral("Lesson %1").arg(p));
                document->rootChapter()->addChild(page);
                page->setDocumentRecursive(document);
                if (!firstPage)
                    firstPage = page;
                for (int w = 0; w < 100; ++w) {
                    GMWord *word = GMWord::insertNewObjectInContext(context);
                    word->setSourceWord(QStringLiteral("word %1-%2").arg(p).arg(w));
                    word->setTargetWord(QStringLiteral("\u0441\u043b\u043e\u0432\u043e %1").arg(w));
                    word->setComment(QStringLiteral("comment"));
                    if (w % 4 != 0)
                        word->setValue(now.addSecs(-3600LL * (w % 40) * (w % 7)),
                                       QStringLiteral("lastAnswered"));
                    word->setValue(w % 5, QStringLiteral("right"));
                    word->setValue(w % 3, QStringLiteral("wrong"));
                    word->setPage(page);
                }
            }
        }
    }
    GMError error;
    if (!context->save(&error)) {
        std::fprintf(stderr, "could not save the library: %s\n", qPrintable(error.description()));
        return 1;
    }
    const auto shortID = [](const KZManagedObject *object) {
        return object->objectID().URIRepresentation().path().section(u'/', -1).toLatin1();
    };
    const QByteArray fileId = shortID(large).mid(1);

    GMRouteTable::sharedTable().clear();
    GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
    GMRouteTable::sharedTable().addRoute(
        "GET", QStringLiteral("ping"), [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
            return GMHTTPRestResponse::resultWithJSON(QVariantMap{{QStringLiteral("ok"), true}});
        });
    GMHTTPServer server;
    server.setListenAddress(QHostAddress::LocalHost);
    server.setPublishes(false);
    server.setPort(0);
    if (!server.start(&error)) {
        std::fprintf(stderr, "could not start the server: %s\n", qPrintable(error.description()));
        return 1;
    }

    struct Case
    {
        const char *label;
        QByteArray path;
        QString contentType;
        // The body file's name for the stock server, whose extension gives its Content-Type.
        QString fileName;
    };
    const QString json = QStringLiteral("application/json; charset=utf-8");
    const QList<Case> cases{
        {"GET /ping (no library work)", "/ping", json, QStringLiteral("ping.json")},
        {"GET /rest/files (20 documents)", "/rest/files", json, QStringLiteral("files.json")},
        {"GET /file/words.csv (500 words)", "/file/words.csv?fileId=" + fileId + "&comments=1",
         QStringLiteral("text/csv"), QStringLiteral("words.csv")},
        {"GET /rest/Page/ID/words (100)", "/rest/Page/" + shortID(firstPage) + "/words", json,
         QStringLiteral("words.json")},
        {"GET /rest/Document/ID/structure", "/rest/Document/" + shortID(large) + "/structure", json,
         QStringLiteral("structure.json")},
        {"GET /rest/Page (25 pages)", "/rest/Page", json, QStringLiteral("pages.json")},
        {"GET /rest/Word/ID (one word)", "/rest/Word/" + shortID(firstPage->words().first()), json,
         QStringLiteral("word.json")},
    };
    // GM_BENCH_OBJECT_PATH=1 answers every route from model objects, for the figures before.
    if (qEnvironmentVariableIntValue("GM_BENCH_OBJECT_PATH") == 1)
        GMWebServerManager::setReadsStoredValues(false);
    std::printf("%-34s %-8s %12s %10s %12s %10s %12s\n", "route", "answers", "req/s @16", "p99 @16",
                "req/s @64", "p99 @64", "CPU ms/req");
    BenchRatios::Reporter figures;
    std::vector<BenchRatios::Ratio> ratios;
    // The p99 target, as the figure the measured p99 is set against.
    figures.seconds["10 ms"] = 0.010;
    // GM_BENCH_ONLY picks the routes whose label holds it (for a profile of one).
    const QString only = qEnvironmentVariable("GM_BENCH_ONLY");
    for (const Case &c : cases) {
        if (!QString::fromLatin1(c.label).contains(only))
            continue;
        const QByteArray body = fetch(server.listeningPort(), c.path);
        if (body.isEmpty()) {
            std::fprintf(stderr, "no answer on %s\n", c.path.constData());
            return 1;
        }
        // A folder of its own, so that the stock server serves nothing but the body.
        const QString folder = home.filePath(QStringLiteral("served"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile out(QDir(folder).filePath(c.fileName));
        out.open(QIODevice::WriteOnly);
        out.write(body);
        out.close();
        for (const PythonServer *python : {&kStockPython, &kKeepAlivePython}) {
            const Load theirs = loadPython(*python, folder, c.fileName, c.contentType, body);
            if (!theirs.failure.isEmpty()) {
                std::fprintf(stderr, "wrk failed on %s: %s\n", python->name, qPrintable(theirs.failure));
                return 1;
            }
            std::printf("%-34s %-8s %12.0f %10.2f\n", c.label, python->name, theirs.requestsPerSecond,
                        theirs.p99Milliseconds);
            std::fflush(stdout);
            figures.seconds[figure(python->name, c.label)] = 1.0 / theirs.requestsPerSecond;
        }
        for (const bool cached : {false, true}) {
            GMWebServerManager::setKeepsAnswers(cached);
            const QString url = QStringLiteral("http://127.0.0.1:%1%2")
                                    .arg(server.listeningPort())
                                    .arg(QString::fromLatin1(c.path));
            const Load at16 = runWrk(url, 16);
            const Load at64 = runWrk(url, 64);
            if (!at16.failure.isEmpty() || !at64.failure.isEmpty()) {
                std::fprintf(stderr, "wrk failed: %s %s\n", qPrintable(at16.failure),
                             qPrintable(at64.failure));
                return 1;
            }
            const char *mode = cached ? "cached" : "uncached";
            std::printf("%-34s %-8s %12.0f %10.2f %12.0f %10.2f %12.3f\n", c.label, mode,
                        at16.requestsPerSecond, at16.p99Milliseconds, at64.requestsPerSecond,
                        at64.p99Milliseconds, at16.cpuMillisecondsPerRequest);
            std::fflush(stdout);
            figures.seconds[figure(mode, c.label)] = 1.0 / at16.requestsPerSecond;
            figures.seconds[figure(cached ? "p99 cached" : "p99 uncached", c.label)] =
                at64.p99Milliseconds / 1000.0;
        }
    }
    // The ratio rows point at these names; a deque never moves them.
    std::deque<std::string> names;
    for (const Case &c : cases) {
        for (const char *mode : {"uncached", "cached"}) {
            names.push_back(std::string(c.label).substr(4) + ", " + mode + " @16");
            const char *label = names.back().c_str();
            names.push_back(figure(mode, c.label));
            const char *measured = names.back().c_str();
            names.push_back(figure("python", c.label));
            ratios.push_back({label, measured, names.back().c_str(), 0.1});
            // For information: against a keep-alive server, the rate a client reusing its
            // connection would compare.
            names.push_back(std::string(c.label).substr(4) + ", " + mode + " vs keep-alive");
            const char *keepLabel = names.back().c_str();
            names.push_back(figure("py-keep", c.label));
            ratios.push_back({keepLabel, measured, names.back().c_str(), 0});
        }
        for (const char *mode : {"p99 uncached", "p99 cached"}) {
            names.push_back(std::string(c.label).substr(4) + ", " + mode + " @64");
            const char *label = names.back().c_str();
            names.push_back(figure(mode, c.label));
            ratios.push_back({label, names.back().c_str(), "10 ms", 1.0});
        }
    }
    // Time per request against Python's (so 0.1x is ten times its rate), and p99 against 10 ms.
    BenchRatios::print(figures.seconds, ratios, "wall ms");
    return 0;
}
