#include "GMTestMain.h"
#include "app/companion/CompanionTestClient.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMLibraryReaderPool.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMNewLibraryDocument.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QStandardPaths>
#include <chrono>
#include <future>

namespace {

GMManagedObjectContext *library()
{
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

QString shortID(const KZManagedObject *object)
{
    return object->objectID().URIRepresentation().path().section(u'/', -1);
}

// A GET from another thread while this one, the main thread, does not turn its event loop:
// whatever answers must do so without it.
Reply getWithoutMainThread(quint16 port, const QString &path)
{
    const QByteArray raw = "GET " + path.toUtf8() +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                           "\r\nConnection: close\r\n\r\n";
    std::future<Reply> reply =
        std::async(std::launch::async, [port, raw] { return blockingRequest(port, raw); });
    if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return {};
    return reply.get();
}

} // namespace

// The companion's server on a thread of its own, and its reading routes on connections of
// their own onto the library: answered while the main thread is busy, the same bytes whichever
// connection read them, and no kept answer older than a change the main thread has made.
class TestCompanionThreads : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMHTTPServer> m_server;
    quint16 m_port = 0;
    GMData *m_document = nullptr;
    GMPage *m_page = nullptr;
    GMWord *m_word = nullptr;

private slots:
    void initTestCase()
    {
        QDir(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                 .filePath(QStringLiteral("Glossmere")))
            .removeRecursively();
        GMDatabaseAndSyncManager::registerStoreClasses();
        GMError error;
        m_document = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(m_document);
        m_document->setTitle(QStringLiteral("Spanish"));
        m_page = GMPage::insertNewObjectInContext(library());
        m_page->setTitle(QStringLiteral("Animals"));
        m_document->rootChapter()->addChild(m_page);
        m_page->setDocumentRecursive(m_document);
        for (const QString &text : {QStringLiteral("perro"), QStringLiteral("gato")}) {
            GMWord *word = GMWord::insertNewObjectInContext(library());
            word->setSourceWord(text);
            word->setTargetWord(text.toUpper());
            m_page->addWord(word);
            if (!m_word)
                m_word = word;
        }
        QVERIFY2(library()->save(&error), qPrintable(error.description()));

        GMRouteTable::sharedTable().clear();
        GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
        GMRouteTable::sharedTable().addRoute(
            "GET", QStringLiteral("ping"), [](const GMHTTPRequest &) -> GMHTTPResponsePtr {
                return GMHTTPRestResponse::resultWithJSON(QVariantMap{{QStringLiteral("ok"), true}});
            });
        m_server = std::make_unique<GMHTTPServer>();
        m_server->setListenAddress(QHostAddress::LocalHost);
        m_server->setPublishes(false);
        m_server->setPort(0);
        QVERIFY2(m_server->start(&error), qPrintable(error.description()));
        m_port = m_server->listeningPort();
    }

    void cleanup() { GMWebServerManager::setKeepsAnswers(true); }

    void cleanupTestCase() { m_server.reset(); }

    void answersWhileTheMainThreadIsBusy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("keptAnswers");
        QTest::newRow("no library work") << QStringLiteral("/ping") << true;
        QTest::newRow("a page's words, made") << QStringLiteral("/rest/Page/%1/words") << false;
        QTest::newRow("a page's words, kept") << QStringLiteral("/rest/Page/%1/words") << true;
        QTest::newRow("the document list") << QStringLiteral("/rest/files") << false;
    }
    void answersWhileTheMainThreadIsBusy()
    {
        QFETCH(QString, path);
        QFETCH(bool, keptAnswers);
        GMWebServerManager::setKeepsAnswers(keptAnswers);
        if (path.contains(u'%'))
            path = path.arg(shortID(m_page));
        // Twice: the second may be a kept answer.
        for (int i = 0; i < 2; ++i) {
            const Reply reply = getWithoutMainThread(m_port, path);
            QCOMPARE(reply.status, 200);
            QVERIFY(!reply.body.isEmpty());
        }
    }

    // While the library has unsaved changes the routes read through its own context, else on
    // connections of their own: an unsaved word on no page changes none of these answers.
    void theReadingConnectionsAnswerTheSameBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a page's words") << QStringLiteral("/rest/Page/%1/words");
        QTest::newRow("a page's words sorted") << QStringLiteral("/rest/Page/%1/words?sortBy=sourceWord");
        QTest::newRow("one word") << QStringLiteral("/rest/Word/%2");
        QTest::newRow("the pages") << QStringLiteral("/rest/Page");
        QTest::newRow("the structure") << QStringLiteral("/rest/Document/%3/structure");
        QTest::newRow("the document list") << QStringLiteral("/rest/files");
        QTest::newRow("a document as CSV") << QStringLiteral("/file/words.csv?fileId=%4&comments=1");
    }
    void theReadingConnectionsAnswerTheSameBytes()
    {
        QFETCH(QString, path);
        GMWebServerManager::setKeepsAnswers(false);
        path.replace(QStringLiteral("%1"), shortID(m_page))
            .replace(QStringLiteral("%2"), shortID(m_word))
            .replace(QStringLiteral("%3"), shortID(m_document))
            .replace(QStringLiteral("%4"), shortID(m_document).mid(1));
        QVERIFY(!library()->hasChanges());
        const Reply onItsOwn = getWithoutMainThread(m_port, path);
        QCOMPARE(onItsOwn.status, 200);
        // Read on a connection of its own, given back before the reply went out.
        QVERIFY(GMDatabaseAndSyncManager::sharedInstance()->libraryReaders()->idleCount() > 0);
        GMWord::insertNewObjectInContext(library())->setSourceWord(QStringLiteral("unsaved"));
        QVERIFY(library()->hasChanges());
        const Reply throughTheLibrary = getWithoutMainThread(m_port, path);
        library()->rollback();
        QCOMPARE(throughTheLibrary.status, 200);
        QCOMPARE(throughTheLibrary.body, onItsOwn.body);
    }

    // The change is made on the main thread and asked for at once, before the main thread has
    // announced it (its event loop does not turn in between): the kept answer is not given.
    void aKeptAnswerNeverOutlivesAChange_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("unsaved") << false;
        QTest::newRow("saved") << true;
    }
    void aKeptAnswerNeverOutlivesAChange()
    {
        QFETCH(bool, saved);
        const QString words = QStringLiteral("/rest/Page/%1/words").arg(shortID(m_page));
        const QString word = QStringLiteral("/rest/Word/%1").arg(shortID(m_word));
        for (const QString &path : {words, word})
            QCOMPARE(getWithoutMainThread(m_port, path).body, getWithoutMainThread(m_port, path).body);
        const QString text = saved ? QStringLiteral("saved change") : QStringLiteral("unsaved change");
        m_word->setSourceWord(text);
        if (saved)
            QVERIFY(library()->save());
        for (const QString &path : {words, word}) {
            const Reply reply = getWithoutMainThread(m_port, path);
            QCOMPARE(reply.status, 200);
            QVERIFY2(reply.body.contains(text.toUtf8()), reply.body.constData());
        }
        QVERIFY(library()->save());
        QCoreApplication::processEvents();
    }
};

GM_TEST_MAIN(TestCompanionThreads)
#include "TestCompanionThreads.moc"
