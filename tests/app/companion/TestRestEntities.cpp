#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "app/companion/CompanionTestClient.h"
#include "companion/GMHTTPRoutes.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/GMApplicationLog.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixAppDelegate.h"
#include "shell/synonyms/GMSynonymEditor.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <future>
#include <vector>

namespace {

Reply send(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
{
    QByteArray raw =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (!body.isNull())
        raw +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    raw += "\r\n" + body;
    const Reply reply = awaitReply(port, raw);
    // Saves the request left for the library's own queue.
    QCoreApplication::processEvents();
    return reply;
}

QByteArray json(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

quint16 freePort()
{
    for (quint16 port = 43100; port < 60000; port += 13) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}

GMManagedObjectContext *library()
{
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

QString idOf(const KZManagedObject *object)
{
    return object->objectID().URIRepresentation().path().section(u'/', -1);
}

GMPage *addPage(GMChapter *parent, GMData *document, const QString &title, const QStringList &words = {})
{
    GMPage *page = GMPage::insertNewObjectInContext(library());
    page->setTitle(title);
    parent->addChild(page);
    page->setDocumentRecursive(document);
    for (const QString &text : words) {
        GMWord *word = GMWord::insertNewObjectInContext(library());
        word->setSourceWord(text);
        word->setTargetWord(text.toUpper());
        page->addWord(word);
    }
    return page;
}

GMChapter *addChapter(GMChapter *parent, GMData *document, const QString &title)
{
    GMChapter *chapter = GMChapter::insertNewObjectInContext(library());
    chapter->setTitle(title);
    parent->addChild(chapter);
    chapter->setDocumentRecursive(document);
    return chapter;
}

QStringList titlesOf(const QVariantList &nodes)
{
    QStringList titles;
    for (const QVariant &node : nodes)
        titles << node.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

bool isErrorBody(const QVariantMap &body)
{
    return body.value(QStringLiteral("status"))
                   .toString()
                   .compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0 &&
           body.contains(QStringLiteral("statusCode"));
}

} // namespace

// The companion's entity, tree and page-word routes over real sockets on 127.0.0.1: what the
// companion reads back, and what reaches the stored library.
class TestRestEntities : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMHTTPServer> m_server;
    quint16 m_port = 0;
    GMData *m_document = nullptr;
    GMPage *m_page = nullptr;
    GMPage *m_otherPage = nullptr;

    Reply call(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return send(m_port, method, path.toUtf8(), body);
    }
    // What a companion sees of the library's words and pages.
    QByteArray snapshot()
    {
        return call("GET", QStringLiteral("/rest/Word?sortBy=sourceWord")).body +
               call("GET", QStringLiteral("/rest/Page?sortBy=title")).body +
               call("GET", QStringLiteral("/rest/Chapter?sortBy=title")).body;
    }
    GMWord *storedWord(const QString &id)
    {
        return dynamic_cast<GMWord *>(findObjectOfType(QStringLiteral("Word"), id, library()));
    }

private slots:
    void initTestCase()
    {
        GMDatabaseAndSyncManager::registerStoreClasses();
        // The store outlives a run: every test starts from an empty library.
        for (const char *entity : {"Document", "Source", "Word", "File", "History", "Language", "Preset",
                                   "Setting", "Settings", "MagicPage", "HistoryRepetition", "Synonym"})
            for (const QVariant &object :
                 allObjectsInContext(QString::fromLatin1(entity), library(),
                                     GMFetchRequestResultType::ManagedObject, {}, GMPredicate(), {})
                     .value_or(QVariantList()))
                if (auto *found = object.value<KZManagedObject *>(); found && !found->isDeleted())
                    library()->deleteObject(found);
        GMError error;
        QVERIFY2(library()->save(&error), qPrintable(error.description()));
        m_document = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(m_document);
        m_document->setTitle(QStringLiteral("Spanish"));
        GMChapter *first = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Chapter B"));
        GMChapter *second = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Chapter A"));
        m_page = addPage(first, m_document, QStringLiteral("Animals"),
                         {QStringLiteral("perro"), QStringLiteral("gato"), QStringLiteral("zorro")});
        m_otherPage = addPage(second, m_document, QStringLiteral("Colours"), {QStringLiteral("azul")});
        QVERIFY2(library()->save(&error), qPrintable(error.description()));

        GMRouteTable::sharedTable().clear();
        GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
        m_server = std::make_unique<GMHTTPServer>();
        m_server->setListenAddress(QHostAddress::LocalHost);
        m_server->setPublishes(false);
        m_server->setPort(freePort());
        QVERIFY2(m_server->start(&error), qPrintable(error.description()));
        m_port = m_server->listeningPort();
    }

    void cleanupTestCase() { m_server.reset(); }

    void listsAnEntitySortedAsAsked_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("descending");
        QTest::newRow("descending true") << QStringLiteral("sortBy=sourceWord&descending=true") << true;
        QTest::newRow("descending TRUE sorts ascending")
            << QStringLiteral("sortBy=sourceWord&descending=TRUE") << false;
        QTest::newRow("ascending") << QStringLiteral("sortBy=sourceWord") << false;
    }
    void listsAnEntitySortedAsAsked()
    {
        QFETCH(QString, query);
        QFETCH(bool, descending);
        const Reply reply = call("GET", QStringLiteral("/rest/Word?") + query);
        QCOMPARE(reply.status, 200);
        const QVariantList data = reply.map().value(QStringLiteral("data")).toList();
        QCOMPARE(reply.map().value(QStringLiteral("count")).toInt(), data.size());
        QStringList words;
        for (const QVariant &word : data)
            words << word.toMap().value(QStringLiteral("sourceWord")).toString();
        QStringList expected = words;
        std::sort(expected.begin(), expected.end());
        if (descending)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(words, expected);
        QVERIFY(words.contains(QStringLiteral("perro")) && words.contains(QStringLiteral("azul")));
        // Entity JSON: the identifier and the model's names, never the sync identifier.
        const QVariantMap first = data.value(0).toMap();
        QVERIFY(QRegularExpression(QStringLiteral("^p\\d+$"))
                    .match(first.value(QStringLiteral("objectID")).toString())
                    .hasMatch());
        QVERIFY(first.contains(QStringLiteral("targetWord")));
        QVERIFY(!first.contains(QStringLiteral("syncGlobalID")));
    }

    void refusesUnknownEntitiesAndSortKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::newRow("no such entity") << QStringLiteral("/rest/Wordz") << QStringLiteral("402");
        QTest::newRow("entity with quote") << QStringLiteral("/rest/Word%22%3B") << QStringLiteral("402");
        QTest::newRow("unknown sort key")
            << QStringLiteral("/rest/Word?sortBy=nothing") << QStringLiteral("403");
        QTest::newRow("sort key as SQL")
            << QStringLiteral("/rest/Word?sortBy=sourceWord%3B%20DROP%20TABLE%20x") << QStringLiteral("403");
        QTest::newRow("relationship sort key")
            << QStringLiteral("/rest/Word?sortBy=page") << QStringLiteral("403");
        QTest::newRow("sync identifier")
            << QStringLiteral("/rest/Word?sortBy=syncGlobalID") << QStringLiteral("403");
        QTest::newRow("no such object") << QStringLiteral("/rest/Word/p999999") << QStringLiteral("404");
        QTest::newRow("identifier with a path")
            << QStringLiteral("/rest/Word/p1%2F..%2FPage%2Fp1") << QStringLiteral("404");
        QTest::newRow("object of an unknown entity")
            << QStringLiteral("/rest/Nope/p1") << QStringLiteral("404");
        QTest::newRow("no page for words")
            << QStringLiteral("/rest/Page/null/words") << QStringLiteral("404");
        QTest::newRow("words of a word")
            << QStringLiteral("/rest/Page/p999999/words") << QStringLiteral("404");
        QTest::newRow("words sorted by nothing")
            << QStringLiteral("/rest/Page/%1/words?sortBy=nothing") << QStringLiteral("404");
        QTest::newRow("structure of no document")
            << QStringLiteral("/rest/Document/p999999/structure") << QStringLiteral("404");
    }
    void refusesUnknownEntitiesAndSortKeys()
    {
        QFETCH(QString, path);
        QFETCH(QString, code);
        const Reply reply = call("GET", path.contains(QStringLiteral("%1")) ? path.arg(idOf(m_page)) : path);
        QCOMPARE(reply.status, 200);
        QVERIFY2(isErrorBody(reply.map()), reply.body.constData());
        QCOMPARE(reply.map().value(QStringLiteral("statusCode")).toString(), code);
        QVERIFY(!reply.body.contains("SQL"));
        if (code == QLatin1String("402"))
            QCOMPARE(reply.map().value(QStringLiteral("error")).toString(),
                     QStringLiteral("Entity not found!"));
    }

    void givesADocumentsOutlineAsOneTree()
    {
        const Reply reply = call("GET", QStringLiteral("/rest/Document/%1/structure").arg(idOf(m_document)));
        QCOMPARE(reply.status, 200);
        const QVariantMap root = reply.map().value(QStringLiteral("data")).toMap();
        QCOMPARE(root.value(QStringLiteral("type")).toString(), QStringLiteral("chapter"));
        QCOMPARE(root.value(QStringLiteral("objectID")).toString(), idOf(m_document->rootChapter()));
        const QVariantList chapters = root.value(QStringLiteral("children")).toList();
        // Hierarchy-path order: the order they were added, not their titles.
        QStringList chapterTitles = titlesOf(chapters);
        chapterTitles.removeAll(QStringLiteral("Lesson 1")); // the new document's own page, if any
        QCOMPARE(chapterTitles.mid(chapterTitles.size() - 2),
                 (QStringList{QStringLiteral("Chapter B"), QStringLiteral("Chapter A")}));
        const QVariantMap chapterB = chapters.value(chapters.size() - 2).toMap();
        QCOMPARE(chapterB.value(QStringLiteral("type")).toString(), QStringLiteral("chapter"));
        const QVariantList pages = chapterB.value(QStringLiteral("children")).toList();
        QCOMPARE(titlesOf(pages), QStringList{QStringLiteral("Animals")});
        QCOMPARE(pages.value(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("page"));
        QVERIFY(!pages.value(0).toMap().contains(QStringLiteral("children")));
        QCOMPARE(
            titlesOf(chapters.value(chapters.size() - 1).toMap().value(QStringLiteral("children")).toList()),
            QStringList{QStringLiteral("Colours")});
    }

    void givesAPagesWordsWithTheirState()
    {
        const Reply reply = call(
            "GET",
            QStringLiteral("/rest/Page/%1/words?sortBy=sourceWord&descending=true").arg(idOf(m_page).mid(1)));
        QCOMPARE(reply.status, 200);
        // Compact, with each object's keys in order, as every other answer is written.
        QCOMPARE(reply.body, QJsonDocument::fromJson(reply.body).toJson(QJsonDocument::Compact));
        const QVariantMap body = reply.map();
        QCOMPARE(body.value(QStringLiteral("count")).toInt(), 3);
        const QVariantMap page = body.value(QStringLiteral("page")).toMap();
        QCOMPARE(page.value(QStringLiteral("title")).toString(), QStringLiteral("Animals"));
        for (const QString &key : page.keys())
            QVERIFY2(
                (QStringList{"hierarchyLevel", "hierarchyPath", "number", "objectID", "selected", "title"})
                    .contains(key),
                qPrintable(key));
        QCOMPARE(page.value(QStringLiteral("objectID")).toString(), idOf(m_page));
        QVERIFY(page.contains(QStringLiteral("hierarchyPath")));
        const QVariantList words = body.value(QStringLiteral("data")).toList();
        QCOMPARE(words.value(0).toMap().value(QStringLiteral("sourceWord")).toString(),
                 QStringLiteral("zorro"));
        QCOMPARE(words.value(2).toMap().value(QStringLiteral("sourceWord")).toString(),
                 QStringLiteral("gato"));
        const QVariantMap word = words.value(0).toMap();
        QCOMPARE(word.value(QStringLiteral("targetWord")).toString(), QStringLiteral("ZORRO"));
        QCOMPARE(word.value(QStringLiteral("lastAnsweredDate")).toString(), QStringLiteral("Never"));
        QCOMPARE(word.value(QStringLiteral("hasImage")), QVariant(false));
        QCOMPARE(word.value(QStringLiteral("hasSourceAudio")), QVariant(false));
        QVERIFY(word.contains(QStringLiteral("nextReviewDate")));
        QVERIFY(!word.contains(QStringLiteral("declension")));
    }

    void createsWordsOnPagesByIdentifierAndTitle()
    {
        const QVariantList body{QVariantMap{{"sourceWord", "caballo"}, {"pageId", idOf(m_otherPage)}},
                                QVariantMap{{"sourceWord", "vaca"},
                                            {"page", QStringLiteral("COLOU?S")},
                                            {"documentId", idOf(m_document)}},
                                QVariantMap{{"sourceWord", "oveja"},
                                            {"page", QStringLiteral("Farm")},
                                            {"documentId", idOf(m_document)}}};
        const Reply reply = call("POST", QStringLiteral("/rest/Word"), json(body));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        const QVariantList data = reply.map().value(QStringLiteral("data")).toList();
        QCOMPARE(data.size(), 3);
        QStringList pageIds;
        for (const QVariant &entry : data) {
            const QString id = entry.toMap().value(QStringLiteral("objectID")).toString();
            QVERIFY2(QRegularExpression(QStringLiteral("^p\\d+$")).match(id).hasMatch(), qPrintable(id));
            GMWord *stored = storedWord(id);
            QVERIFY(stored && stored->page());
            pageIds << idOf(stored->page());
        }
        // The first and the wildcard title land last on the existing page; an unknown title
        // gets a new page under the document's root chapter.
        QCOMPARE(pageIds.value(0), idOf(m_otherPage));
        QCOMPARE(pageIds.value(1), idOf(m_otherPage));
        QCOMPARE(m_otherPage->words().last()->sourceWord(), QStringLiteral("vaca"));
        GMPage *farm = storedWord(data.value(2).toMap().value(QStringLiteral("objectID")).toString())->page();
        QCOMPARE(farm->title(), QStringLiteral("Farm"));
        QCOMPARE(farm->parent(), m_document->rootChapter());
        QVERIFY(!library()->hasChanges());
    }

    void createsChaptersUnderTheDocumentsRoot()
    {
        const Reply reply = call("POST", QStringLiteral("/rest/Chapter"),
                                 json(QVariantMap{{"documentId", idOf(m_document)}}));
        QCOMPARE(reply.status, 200);
        const QVariantMap chapter = reply.map().value(QStringLiteral("data")).toList().value(0).toMap();
        QCOMPARE(chapter.value(QStringLiteral("title")).toString(), QStringLiteral("New Chapter"));
        auto *stored = dynamic_cast<GMChapter *>(findObjectOfType(
            QStringLiteral("Chapter"), chapter.value(QStringLiteral("objectID")), library()));
        QVERIFY(stored);
        QCOMPARE(stored->parent(), m_document->rootChapter());
        QCOMPARE(stored->title(), QStringLiteral("New Chapter"));

        const Reply source = call("POST", QStringLiteral("/rest/Source"), json(QVariantMap{{"title", "x"}}));
        QCOMPARE(source.status, 200);
        QCOMPARE(source.body, QByteArray("{\"data\":[],\"status\":\"OK\"}"));

        const QByteArray before = snapshot();
        const Reply unknown =
            call("POST", QStringLiteral("/rest/Unicorn"), json(QVariantMap{{"title", "x"}}));
        QCOMPARE(unknown.status, 501);
        QCOMPARE(unknown.map().value(QStringLiteral("statusCode")), QVariant(501));
        QVERIFY(unknown.map()
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("Entity not found")));
        QVERIFY(unknown.map()
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("GMWebServerManagerDomain")));
        QCOMPARE(snapshot(), before);
    }

    void changesOneWordWithNullClearing()
    {
        GMWord *word = m_page->words().first();
        const QString id = idOf(word);
        word->setValue(qlonglong(7), QStringLiteral("wrong"));
        QVERIFY(library()->save());
        const Reply reply = call("PUT", QStringLiteral("/rest/Word/") + id,
                                 json(QVariantMap{{"right", 3},
                                                  {"wrong", QVariant::fromValue(nullptr)},
                                                  {"comment", "m."},
                                                  {"lastAnswered", "2024-05-06T07:08:09Z"},
                                                  {"objectID", id}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        const QVariantMap data = reply.map().value(QStringLiteral("data")).toMap();
        QCOMPARE(data.value(QStringLiteral("right")).toInt(), 3);
        QCOMPARE(data.value(QStringLiteral("wrong")).toInt(), 0);
        // In the library itself, the date stored as a date.
        QCOMPARE(word->integerValue(QStringLiteral("right")), 3);
        QCOMPARE(word->integerValue(QStringLiteral("wrong")), 0);
        QCOMPARE(word->comment(), QStringLiteral("m."));
        QCOMPARE(word->dateValue(QStringLiteral("lastAnswered")),
                 QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
        QVERIFY(!library()->hasChanges());

        const Reply read = call("GET", QStringLiteral("/rest/Word/") + id.mid(1));
        QCOMPARE(read.map().value(QStringLiteral("comment")).toString(), QStringLiteral("m."));
        QCOMPARE(read.map().value(QStringLiteral("objectID")).toString(), id);
    }

    void changesManyWordsByLowerCaseObjectId()
    {
        GMWord *first = m_page->words().value(0);
        GMWord *second = m_page->words().value(1);
        const QVariantList body{
            QVariantMap{{"objectId", idOf(first)}, {"targetWord", "DOG"}},
            QVariantMap{{"objectId", QVariant::fromValue(nullptr)}, {"targetWord", "skipped"}},
            QVariantMap{{"objectId", idOf(second)}, {"entityName", "Word"}, {"mark", 1}}};
        const Reply reply = call("PUT", QStringLiteral("/rest/Word"), json(body));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.map().value(QStringLiteral("data")).toList().size(), 2);
        QCOMPARE(first->targetWord(), QStringLiteral("DOG"));
        QCOMPARE(second->integerValue(QStringLiteral("mark")), 1);

        // "objectID" as the entity JSON spells it names nothing here.
        const QByteArray before = snapshot();
        const Reply wrongKey =
            call("PUT", QStringLiteral("/rest/Word"),
                 json(QVariantList{
                     QVariantMap{{"objectId", idOf(first)}, {"targetWord", "A"}},
                     QVariantMap{{"objectID", idOf(second)}, {"targetWord", "B"}, {"objectId", "p999999"}}}));
        QCOMPARE(wrongKey.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
        QCOMPARE(snapshot(), before);
        // An element that names its object only as the entity JSON spells it.
        const Reply onlyEntityKey =
            call("PUT", QStringLiteral("/rest/Word"),
                 json(QVariantList{QVariantMap{{"objectId", idOf(first)}, {"targetWord", "A"}},
                                   QVariantMap{{"objectID", idOf(second)}, {"targetWord", "B"}}}));
        QCOMPARE(onlyEntityKey.status, 200);
        QVERIFY2(isErrorBody(onlyEntityKey.map()), onlyEntityKey.body.constData());
        QCOMPARE(onlyEntityKey.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
        QCOMPARE(snapshot(), before);
        QVERIFY(!library()->hasChanges());
    }

    // A whole-number attribute keeps the whole part of a fraction, as the companion's number
    // reads; the stored library holds that, both for one object and for many.
    void cutsFractionsOfWholeNumbers_data()
    {
        QTest::addColumn<bool>("many");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("one, 2.9") << false << QByteArray("2.9") << qint64(2);
        QTest::newRow("one, -2.9") << false << QByteArray("-2.9") << qint64(-2);
        QTest::newRow("one, 32767.9 in 16 bits") << false << QByteArray("32767.9") << qint64(32767);
        QTest::newRow("many, 2.9") << true << QByteArray("2.9") << qint64(2);
        QTest::newRow("many, -0.5") << true << QByteArray("-0.5") << qint64(0);
    }
    void cutsFractionsOfWholeNumbers()
    {
        QFETCH(bool, many);
        QFETCH(QByteArray, value);
        QFETCH(qint64, stored);
        GMWord *word = m_page->words().first();
        const QString id = idOf(word);
        const QByteArray fields = R"("right":)" + value + R"(,"mark":)" + value;
        const Reply reply = many ? call("PUT", QStringLiteral("/rest/Word"),
                                        R"([{"objectId":")" + id.toUtf8() + R"(",)" + fields + "}]")
                                 : call("PUT", QStringLiteral("/rest/Word/") + id, "{" + fields + "}");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        const QVariant data = reply.map().value(QStringLiteral("data"));
        const QVariantMap answered = many ? data.toList().value(0).toMap() : data.toMap();
        QCOMPARE(answered.value(QStringLiteral("right")).toLongLong(), stored);
        QCOMPARE(answered.value(QStringLiteral("mark")).toLongLong(), stored);
        QCOMPARE(word->integerValue(QStringLiteral("right")), stored);
        QCOMPARE(word->integerValue(QStringLiteral("mark")), stored);
        QVERIFY(!library()->hasChanges());
        QVERIFY(library()->save());
    }

    void deletesOnceThenNotFound()
    {
        GMWord *word = m_page->words().last();
        const QString id = idOf(word);
        const Reply first = call("DELETE", QStringLiteral("/rest/Word/") + id);
        QCOMPARE(first.status, 200);
        QVERIFY(first.body.isEmpty());
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QTRY_VERIFY(!library()->hasChanges());
        QVERIFY(!findObjectOfType(QStringLiteral("Word"), id, library()));
        const Reply second = call("DELETE", QStringLiteral("/rest/Word/") + id);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
    }

    // Chapters and pages (and the kinds of file) share row numbers: an identifier names an
    // object only under its own entity or one it is a kind of.
    void findsObjectsOnlyUnderTheirOwnEntity_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("found");
        struct Row
        {
            const char *method, *entity, *object;
            bool found;
        };
        const QList<Row> rows{{"GET", "Page", "chapter", false},    {"PUT", "Page", "chapter", false},
                              {"DELETE", "Page", "chapter", false}, {"GET", "Chapter", "page", false},
                              {"PUT", "Chapter", "page", false},    {"DELETE", "Chapter", "page", false},
                              {"GET", "Source", "chapter", true},   {"GET", "Source", "page", true},
                              {"GET", "Chapter", "chapter", true},  {"GET", "Page", "page", true}};
        for (const Row &row : rows)
            QTest::addRow("%s a %s as a %s", row.method, row.object, row.entity)
                << QByteArray(row.method) << QString::fromLatin1(row.entity)
                << QString::fromLatin1(row.object) << row.found;
    }
    void findsObjectsOnlyUnderTheirOwnEntity()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, entity);
        QFETCH(QString, object);
        QFETCH(bool, found);
        GMChapter *chapter = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Throwaway"));
        GMPage *page =
            addPage(chapter, m_document, QStringLiteral("Throwaway page"), {QStringLiteral("uno")});
        QVERIFY(library()->save());
        const QString id = idOf(object == QLatin1String("chapter") ? static_cast<KZManagedObject *>(chapter)
                                                                   : static_cast<KZManagedObject *>(page));
        const QByteArray before = snapshot();
        const Reply reply = call(method, QStringLiteral("/rest/%1/%2").arg(entity, id),
                                 method == "PUT" ? json(QVariantMap{{"title", "renamed"}}) : QByteArray());
        QCOMPARE(reply.status, 200);
        if (found) {
            QCOMPARE(reply.map().value(QStringLiteral("objectID")).toString(), id);
        } else {
            QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("ERROR"));
            QCOMPARE(reply.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
            QCoreApplication::processEvents();
            QTRY_VERIFY(!library()->hasChanges());
            QCOMPARE(snapshot(), before);
            QCOMPARE(chapter->title(), QStringLiteral("Throwaway"));
            QVERIFY(!chapter->isDeleted() && !page->isDeleted());
        }
        library()->deleteObject(chapter);
        QVERIFY(library()->save());
    }

    // A changing request cut off by the time limit has saved nothing when its 503 goes out, and
    // saves nothing afterwards: a client may send it again.
    void aCutOffCreationSavesNothing()
    {
        GMError error;
        auto server = std::make_unique<GMHTTPServer>();
        server->setListenAddress(QHostAddress::LocalHost);
        server->setPublishes(false);
        server->setPort(0);
        server->setRequestTimeLimit(200);
        QVERIFY2(server->start(&error), qPrintable(error.description()));
        const quint16 port = server->listeningPort();
        const qsizetype wordsBefore = m_otherPage->words().size();
        const QByteArray body =
            json(QVariantList{QVariantMap{{"sourceWord", "late"}, {"pageId", idOf(m_otherPage)}}});
        Reply cutOff;
        {
            // Another change holds the library past the time limit.
            QMutexLocker busy(&GMWebServerManager::changeMutex());
            cutOff = send(port, "POST", "/rest/Word", body);
        }
        QCOMPARE(cutOff.status, 503);
        // Changes run one after another: once this one is answered, the cut-off one is done.
        const Reply retried = send(port, "POST", "/rest/Word", body);
        QCOMPARE(retried.status, 200);
        QTRY_VERIFY(!library()->hasChanges());
        QStringList late;
        for (GMWord *word : m_otherPage->words())
            if (word->sourceWord() == QLatin1String("late"))
                late << idOf(word);
        QCOMPARE(
            late,
            QStringList{retried.map().value("data").toList().value(0).toMap().value("objectID").toString()});
        QCOMPARE(m_otherPage->words().size(), wordsBefore + 1);
        library()->deleteObject(m_otherPage->words().last());
        QVERIFY(library()->save());
    }

    // Companions adding words to one page at once: every word arrives, numbered as the page's
    // highest so far plus one.
    void numbersWordsAddedAtOnceOneAfterAnother()
    {
        GMPage *page = addPage(m_document->rootChapter(), m_document, QStringLiteral("Busy page"));
        QVERIFY(library()->save());
        const QString pageId = idOf(page);
        const quint16 port = m_port;
        constexpr int kClients = 8;
        constexpr int kWords = 25;
        const int created = whileServing([port, pageId] {
            std::vector<std::future<int>> clients;
            for (int client = 0; client < kClients; ++client)
                clients.push_back(std::async(std::launch::async, [port, pageId, client] {
                    int ok = 0;
                    for (int i = 0; i < kWords; ++i) {
                        const QByteArray body = json(QVariantMap{
                            {"sourceWord", QStringLiteral("w%1-%2").arg(client).arg(i)}, {"pageId", pageId}});
                        const QByteArray raw =
                            "POST /rest/Word HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body;
                        ok += blockingRequest(port, raw).map().value(QStringLiteral("status")) == "OK";
                    }
                    return ok;
                }));
            int ok = 0;
            for (auto &client : clients)
                ok += client.get();
            return ok;
        });
        QCOMPARE(created, kClients * kWords);
        QTRY_VERIFY(!library()->hasChanges());
        const Reply words = call("GET", QStringLiteral("/rest/Page/%1/words?sortBy=number").arg(pageId));
        QList<qint64> numbers;
        for (const QVariant &word : words.map().value(QStringLiteral("data")).toList())
            numbers << word.toMap().value(QStringLiteral("number")).toLongLong();
        QList<qint64> expected;
        for (qint64 n = 1; n <= kClients * kWords; ++n)
            expected << n;
        QCOMPARE(numbers, expected);
        library()->deleteObject(page);
        QVERIFY(library()->save());
    }

    // The largest bodies a companion sends, all of a long vocabulary at once, are taken whole.
    void takesAManyWordCreationWhole()
    {
        GMPage *page = addPage(m_document->rootChapter(), m_document, QStringLiteral("Long list"));
        QVERIFY(library()->save());
        QVariantList words;
        for (int i = 0; i < 20000; ++i)
            words << QVariantMap{{"sourceWord", QStringLiteral("palabra %1").arg(i, 5, 10, QLatin1Char('0'))},
                                 {"targetWord", QStringLiteral("word number %1").arg(i)},
                                 {"pageId", idOf(page)}};
        const QByteArray body = json(words);
        QVERIFY(body.size() > 1024 * 1024);
        const Reply reply = call("POST", QStringLiteral("/rest/Word"), body);
        QCOMPARE(reply.status, 200);
        const QVariantList data = reply.map().value(QStringLiteral("data")).toList();
        QCOMPARE(data.size(), 20000);
        // Numbered on from the page's highest number, in the order they were sent.
        for (qsizetype i = 0; i < data.size(); i += 4999)
            QCOMPARE(data.at(i).toMap().value(QStringLiteral("number")).toLongLong(), i + 1);
        QTRY_VERIFY(!library()->hasChanges());
        QCOMPARE(page->words().size(), 20000);
        QCOMPARE(page->numberForNewWord(), 20001);
        library()->deleteObject(page);
        QVERIFY(library()->save());
    }

    // Create, change, read and delete one object of each entity, as a companion would.
    void roundTripsEveryEntity_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("made");
        QTest::addColumn<QVariant>("changed");
        const auto row = [](const char *entity, const char *key, const QVariant &made,
                            const QVariant &changed) {
            QTest::newRow(entity) << QString::fromLatin1(entity) << QString::fromLatin1(key) << made
                                  << changed;
        };
        row("Document", "title", "Italian", "Italiano");
        row("Chapter", "title", "Verbs", "Verben");
        row("Page", "title", "Lesson 9", "Lektion 9");
        row("Word", "sourceWord", "lupo", "lupa");
        row("AudioFile", "mimeType", "audio/ogg", "audio/mpeg");
        row("ImageFile", "width", 20, 40);
        row("MovieFile", "length", 1.5, 2.25);
        row("History", "trainingParameter", "a", "b");
        row("HistoryRepetition", "repetitionCount", 1, 2);
        row("Language", "favourite", false, true);
        row("Synonym", "name", "big", "large");
        row("MagicPage", "title", "Due", "Due today");
        row("Preset", "presetName", "Quick", "Slow");
        row("Setting", "name", "font", "size");
    }
    void roundTripsEveryEntity()
    {
        QFETCH(QString, entity);
        QFETCH(QString, key);
        QFETCH(QVariant, made);
        QFETCH(QVariant, changed);
        const Reply created = call("POST", QStringLiteral("/rest/") + entity, json(QVariantMap{{key, made}}));
        QVERIFY2(created.status == 200, created.body.constData());
        const QVariantMap object = created.map().value(QStringLiteral("data")).toList().value(0).toMap();
        const QString id = object.value(QStringLiteral("objectID")).toString();
        QVERIFY2(id.startsWith(u'p'), created.body.constData());
        QCOMPARE(object.value(key), made);

        const Reply put =
            call("PUT", QStringLiteral("/rest/%1/%2").arg(entity, id), json(QVariantMap{{key, changed}}));
        QVERIFY2(put.map().value(QStringLiteral("status")) == QStringLiteral("OK"), put.body.constData());
        const Reply read = call("GET", QStringLiteral("/rest/%1/%2").arg(entity, id));
        QCOMPARE(read.map().value(key), changed);
        KZManagedObject *stored = findObjectOfType(entity, id, library());
        QVERIFY(stored);
        QCOMPARE(stored->value(key).toString(), changed.toString());

        const Reply removed = call("DELETE", QStringLiteral("/rest/%1/%2").arg(entity, id));
        QCOMPARE(removed.status, 200);
        QVERIFY(removed.body.isEmpty());
        QTRY_VERIFY(!library()->hasChanges());
        QCOMPARE(call("GET", QStringLiteral("/rest/%1/%2").arg(entity, id))
                     .map()
                     .value(QStringLiteral("statusCode")),
                 QVariant(QStringLiteral("404")));
    }

    // Bodies a broken or hostile peer might send: each gets an error body and changes nothing.
    // The companion sends back a page as it read it, with a new number: the stored path and
    // level follow the number, not the path it sent.
    void aRenumberedPageTakesItsNewPath_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("one object") << QByteArray("PUT");
        QTest::newRow("many objects") << QByteArray("PUT many");
    }
    void aRenumberedPageTakesItsNewPath()
    {
        QFETCH(QByteArray, method);
        const QString id = idOf(m_page);
        const QString chapterPath = m_page->parent()->hierarchyPath();
        const qint64 level = m_page->hierarchyLevel();
        QVariantMap sent = call("GET", QStringLiteral("/rest/Page/") + id).map();
        QCOMPARE(sent.value(QStringLiteral("hierarchyPath")).toString(), chapterPath + QStringLiteral(".01"));
        sent.insert(QStringLiteral("number"), 12);
        const bool many = method == "PUT many";
        Reply reply;
        if (many) {
            sent.insert(QStringLiteral("objectId"), id);
            reply = call("PUT", QStringLiteral("/rest/Page"), json(QVariantList{sent}));
        } else {
            reply = call("PUT", QStringLiteral("/rest/Page/") + id, json(sent));
        }
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        const QVariant data = reply.map().value(QStringLiteral("data"));
        const QVariantMap answered = many ? data.toList().value(0).toMap() : data.toMap();
        QCOMPARE(answered.value(QStringLiteral("hierarchyPath")).toString(),
                 chapterPath + QStringLiteral(".12"));
        QCOMPARE(m_page->hierarchyPath(), chapterPath + QStringLiteral(".12"));
        QCOMPARE(m_page->hierarchyLevel(), level);
        QVERIFY(!library()->hasChanges());

        // The page as it was, for the tests after this one.
        sent.insert(QStringLiteral("number"), 1);
        sent.insert(QStringLiteral("hierarchyPath"), QStringLiteral("9.99"));
        sent.insert(QStringLiteral("hierarchyLevel"), 9);
        sent.remove(QStringLiteral("objectId"));
        QCOMPARE(call("PUT", QStringLiteral("/rest/Page/") + id, json(sent)).map().value("status").toString(),
                 QStringLiteral("OK"));
        QCOMPARE(m_page->hierarchyPath(), chapterPath + QStringLiteral(".01"));
        QCOMPARE(m_page->hierarchyLevel(), level);
    }

    // A child list that leaves a page, a chapter or a word out would drop it, words and all,
    // out of the outline: the request is answered with the reader's error and changes nothing.
    void childListsThatWouldOrphanAreRefused_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("chapter without its page") << "Chapter"
                                                  << "chapter"
                                                  << "[]"
                                                  << "leaves out Page";
        QTest::newRow("root without its chapters") << "Chapter"
                                                   << "root"
                                                   << "[]"
                                                   << "leaves out";
        QTest::newRow("root missing a chapter") << "Chapter"
                                                << "root"
                                                << R"(["$chapter"])"
                                                << "leaves out";
        QTest::newRow("page without its words") << "Page"
                                                << "page"
                                                << "[]"
                                                << "leaves out Word";
        QTest::newRow("page missing a word") << "Page"
                                             << "page"
                                             << R"(["$word"])"
                                             << "leaves out Word";
        QTest::newRow("chapter below itself") << "Chapter"
                                              << "chapter"
                                              << R"(["$page","$chapter"])"
                                              << "below itself";
    }
    void childListsThatWouldOrphanAreRefused()
    {
        QFETCH(QString, entity);
        QFETCH(QString, owner);
        QFETCH(QString, children);
        QFETCH(QString, refusal);
        GMChapter *chapter = m_page->parent();
        const QHash<QString, KZManagedObject *> named{{QStringLiteral("chapter"), chapter},
                                                      {QStringLiteral("root"), m_document->rootChapter()},
                                                      {QStringLiteral("page"), m_page},
                                                      {QStringLiteral("word"), m_page->words().first()}};
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            children.replace(QLatin1Char('$') + it.key(), idOf(it.value()));
        const QString id = idOf(named.value(owner));
        QVariantMap sent = call("GET", QStringLiteral("/rest/%1/%2").arg(entity, id)).map();
        sent.insert(QStringLiteral("objectId"), id);
        sent.insert(QStringLiteral("title"), QStringLiteral("renamed"));
        const QVariantMap changes =
            QJsonDocument::fromJson(R"({"list":)" + children.toUtf8() + "}").toVariant().toMap();
        sent.insert(entity == QLatin1String("Page") ? QStringLiteral("words") : QStringLiteral("children"),
                    changes.value(QStringLiteral("list")));
        const QByteArray structure =
            call("GET", QStringLiteral("/rest/Document/%1/structure").arg(idOf(m_document))).body;
        const QByteArray before = snapshot();
        const qsizetype words = m_page->words().size();
        const Reply reply = call("PUT", QStringLiteral("/rest/") + entity, json(QVariantList{sent}));
        QVERIFY2(isErrorBody(reply.map()), reply.body.constData());
        QCOMPARE(reply.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("400"));
        QVERIFY2(reply.map().value(QStringLiteral("error")).toString().contains(refusal),
                 reply.body.constData());
        QCOMPARE(snapshot(), before);
        QCOMPARE(call("GET", QStringLiteral("/rest/Document/%1/structure").arg(idOf(m_document))).body,
                 structure);
        QCOMPARE(
            call("GET", QStringLiteral("/rest/Page/%1/words").arg(idOf(m_page))).map().value("count").toInt(),
            words);
        QVERIFY(!library()->hasChanges());
    }

    // Relationship values that keep every list whole can still take a document's outline apart:
    // a root chapter placed below a chapter (its document's tree would be empty, or another's
    // would hold two), or handed to another document. Each is refused whole and changes
    // nothing; moving an inner chapter to another document's outline is still taken.
    void changesThatWouldLeaveTheOutlineAreRefused_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("refused");
        QTest::newRow("root below another document's chapter")
            << R"([{"objectId":"$root","entityName":"Chapter","parent":"$otherChapter"}])" << true;
        QTest::newRow("root in another document's child list")
            << R"([{"objectId":"$otherChapter","entityName":"Chapter","children":["$root"]}])" << true;
        QTest::newRow("root handed to another document")
            << R"([{"objectId":"$root","entityName":"Chapter","document":"$otherDocument"}])" << true;
        QTest::newRow("two lists, the second taking the root")
            << R"([{"objectId":"$chapter","entityName":"Chapter","title":"x"},)"
               R"({"objectId":"$otherRoot","entityName":"Chapter","children":[$otherRootChildren,"$root"]}])"
            << true;
        QTest::newRow("a chapter listed twice")
            << R"([{"objectId":"$otherRoot","entityName":"Chapter","children":[$otherRootChildren,"$otherChapter"]}])"
            << false;
        QTest::newRow("an inner chapter moved to another document")
            << R"([{"objectId":"$chapter","entityName":"Chapter","parent":"$otherChapter"}])" << false;
    }
    void changesThatWouldLeaveTheOutlineAreRefused()
    {
        QFETCH(QString, body);
        QFETCH(bool, refused);
        GMError error;
        GMData *other = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(other);
        other->setTitle(QStringLiteral("Other"));
        GMChapter *otherChapter = addChapter(other->rootChapter(), other, QStringLiteral("Other chapter"));
        GMChapter *chapter = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Moving"));
        addPage(chapter, m_document, QStringLiteral("Moving page"), {QStringLiteral("uno")});
        QVERIFY(library()->save(&error));
        const QHash<QString, KZManagedObject *> named{{QStringLiteral("root"), m_document->rootChapter()},
                                                      {QStringLiteral("otherRoot"), other->rootChapter()},
                                                      {QStringLiteral("otherChapter"), otherChapter},
                                                      {QStringLiteral("chapter"), chapter},
                                                      {QStringLiteral("otherDocument"), other}};
        QStringList otherRootChildren;
        for (const GMSource *child : other->rootChapter()->children())
            otherRootChildren << u'"' + idOf(child) + u'"';
        body.replace(QStringLiteral("$otherRootChildren"), otherRootChildren.join(u','));
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            body.replace(QLatin1Char('$') + it.key(), idOf(it.value()));
        const auto structure = [this](const GMData *document) {
            return call("GET", QStringLiteral("/rest/Document/%1/structure").arg(idOf(document))).body;
        };
        const QByteArray before = snapshot() + structure(m_document) + structure(other);
        const Reply reply = call("PUT", QStringLiteral("/rest/Chapter"), body.toUtf8());
        QVERIFY(!library()->hasChanges());
        if (refused) {
            QVERIFY2(isErrorBody(reply.map()), reply.body.constData());
            QCOMPARE(reply.map().value(QStringLiteral("statusCode")).toString(), QStringLiteral("400"));
            QCOMPARE(snapshot() + structure(m_document) + structure(other), before);
        } else {
            QCOMPARE(reply.map().value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        }
        // Whatever was answered, each document's tree has its own root chapter at the top and
        // every one of its chapters and pages inside.
        for (const GMData *document :
             {static_cast<const GMData *>(m_document), static_cast<const GMData *>(other)}) {
            const QVariantMap tree = QJsonDocument::fromJson(structure(document)).toVariant().toMap();
            const QVariantMap root = tree.value(QStringLiteral("data")).toMap();
            QCOMPARE(root.value(QStringLiteral("objectID")).toString(), idOf(document->rootChapter()));
            qsizetype inTree = 0;
            QVariantList open{root};
            while (!open.isEmpty()) {
                const QVariantMap node = open.takeLast().toMap();
                ++inTree;
                open += node.value(QStringLiteral("children")).toList();
            }
            const auto nodes =
                GMSource::allObjectsInContext(
                    library(),
                    GMPredicate::comparison(
                        QStringLiteral("document"), GMPredicate::Operator::Equal,
                        QVariant::fromValue<KZManagedObject *>(const_cast<GMData *>(document))),
                    QList<GMSortDescriptor>())
                    .value_or(QList<GMSource *>());
            QCOMPARE(inTree, nodes.size());
        }
        // The library as the other tests know it.
        chapter->deleteWithDescendants();
        library()->deleteObject(other);
        QVERIFY(library()->save(&error));
    }

    void refusesMalformedBodies_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        const QString one = QStringLiteral("/rest/Word/%1");
        const QString all = QStringLiteral("/rest/Word");
        const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
        const QByteArray nested = "{\"right\":" + QByteArray(200, '[') + "1" + QByteArray(200, ']') + "}";
        QTest::newRow("PUT text for a number") << QByteArray("PUT") << one << QByteArray(R"({"right":"3"})");
        QTest::newRow("PUT array for a number") << QByteArray("PUT") << one << QByteArray(R"({"wrong":[1]})");
        QTest::newRow("PUT object for a boolean")
            << QByteArray("PUT") << one << QByteArray(R"({"isDouble":{"a":1}})");
        QTest::newRow("PUT number for a text")
            << QByteArray("PUT") << one << QByteArray(R"({"sourceWord":12})");
        QTest::newRow("PUT huge number") << QByteArray("PUT") << one << QByteArray(R"({"right":1e300})");
        QTest::newRow("PUT number past 16 bits")
            << QByteArray("PUT") << one << QByteArray(R"({"mark":70000})");
        QTest::newRow("PUT past 64 bits")
            << QByteArray("PUT") << one << QByteArray(R"({"right":123456789012345678901234567890})");
        QTest::newRow("PUT fraction past 16 bits")
            << QByteArray("PUT") << one << QByteArray(R"({"mark":32768.5})");
        QTest::newRow("PUT float overflow")
            << QByteArray("PUT") << one << QByteArray(R"({"persistentDifficulty":1e300})");
        QTest::newRow("PUT infinity")
            << QByteArray("PUT") << one << QByteArray(R"({"persistentDifficulty":1e400})");
        QTest::newRow("PUT not a number")
            << QByteArray("PUT") << one << QByteArray(R"({"persistentDifficulty":NaN})");
        QTest::newRow("PUT infinity as text")
            << QByteArray("PUT") << one << QByteArray(R"({"persistentDifficulty":"inf"})");
        QTest::newRow("PUT bad date")
            << QByteArray("PUT") << one << QByteArray(R"({"lastAnswered":"yesterday"})");
        QTest::newRow("PUT number for a date")
            << QByteArray("PUT") << one << QByteArray(R"({"lastAnswered":5})");
        QTest::newRow("PUT unknown key")
            << QByteArray("PUT") << one << QByteArray(R"({"sourceWord":"x","nothing":1})");
        QTest::newRow("PUT sync identifier")
            << QByteArray("PUT") << one << QByteArray(R"({"syncGlobalID":"x"})");
        QTest::newRow("PUT deep nesting") << QByteArray("PUT") << one << deep;
        QTest::newRow("PUT nested value") << QByteArray("PUT") << one << nested;
        QTest::newRow("PUT invalid UTF-8")
            << QByteArray("PUT") << one << QByteArray("{\"comment\":\"\xff\xfe\"}");
        QTest::newRow("PUT not JSON") << QByteArray("PUT") << one << QByteArray("right=3");
        QTest::newRow("PUT array body") << QByteArray("PUT") << one << QByteArray(R"([{"right":3}])");
        QTest::newRow("PUT many not an array") << QByteArray("PUT") << all << QByteArray(R"({"right":3})");
        QTest::newRow("PUT many element not an object") << QByteArray("PUT") << all << QByteArray("[1]");
        QTest::newRow("PUT many infinity")
            << QByteArray("PUT") << all << QByteArray(R"([{"objectId":"%1","persistentDifficulty":-1e400}])");
        QTest::newRow("PUT many wrong kind")
            << QByteArray("PUT") << all << QByteArray(R"([{"objectId":"%1","right":"many"}])");
        QTest::newRow("PUT many unknown key")
            << QByteArray("PUT") << all << QByteArray(R"([{"objectId":"%1","nothing":1}])");
        QTest::newRow("PUT many unknown entity")
            << QByteArray("PUT") << all << QByteArray(R"([{"objectId":"%1","entityName":"Nope"}])");
        QTest::newRow("PUT many identifier kind")
            << QByteArray("PUT") << all << QByteArray(R"([{"objectId":{"a":1},"right":1}])");
        QTest::newRow("POST unknown key")
            << QByteArray("POST") << all << QByteArray(R"({"sourceWord":"x","hack":1})");
        QTest::newRow("POST wrong kind")
            << QByteArray("POST") << all << QByteArray(R"({"sourceWord":["x"]})");
        QTest::newRow("POST second fails")
            << QByteArray("POST") << all << QByteArray(R"([{"sourceWord":"ok"},{"right":"x"}])");
        QTest::newRow("POST element not an object")
            << QByteArray("POST") << all << QByteArray(R"([{"sourceWord":"ok"},7])");
        QTest::newRow("POST not JSON") << QByteArray("POST") << all << QByteArray("{sourceWord:");
        QTest::newRow("POST invalid UTF-8")
            << QByteArray("POST") << all << QByteArray("{\"sourceWord\":\"\xc3\x28\"}");
        QTest::newRow("POST deep nesting") << QByteArray("POST") << all << deep;
        QTest::newRow("POST page identifier kind")
            << QByteArray("POST") << all << QByteArray(R"({"sourceWord":"x","pageId":[1]})");
        QTest::newRow("POST page identifier path")
            << QByteArray("POST") << all << QByteArray(R"({"sourceWord":"x","pageId":"p1/../Word/p2"})");
        QTest::newRow("POST page title kind")
            << QByteArray("POST") << all << QByteArray(R"({"sourceWord":"x","page":5})");
        QTest::newRow("POST bytes") << QByteArray("POST") << QStringLiteral("/rest/AudioFile")
                                    << QByteArray(R"({"data":"AAAA"})");
    }
    void refusesMalformedBodies()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const QString id = idOf(m_page->words().first());
        body.replace("%1", id.toUtf8());
        const QByteArray before = snapshot();
        const Reply reply = call(method, path.contains(QStringLiteral("%1")) ? path.arg(id) : path, body);
        QVERIFY2(reply.status == 200 || reply.status == 400, QByteArray::number(reply.status).constData());
        QVERIFY2(isErrorBody(reply.map()), reply.body.constData());
        QVERIFY(!reply.map().value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(snapshot(), before);
        QVERIFY(!library()->hasChanges());
    }

    // The companion's own walk, from a client of its own (Python's standard library only).
    void companionClientWalksAndEditsThePage()
    {
        // Beside this test in the source tree (GM_FIXTURES_DIR is the tree's tests/fixtures).
        const QString script = QDir(QStringLiteral(GM_FIXTURES_DIR))
                                   .filePath(QStringLiteral("../app/companion/companion_client.py"));
        QVERIFY2(QFileInfo::exists(script), qPrintable(script));
        const qsizetype wordsBefore = m_page->words().size();
        QProcess client;
        client.start(QStringLiteral("python3"), {script, QStringLiteral("--port"), QString::number(m_port),
                                                 QStringLiteral("--title"), QStringLiteral("Spanish")});
        QVERIFY(client.waitForStarted(10000));
        // The server answers on this thread's event loop while the client runs.
        QElapsedTimer timer;
        timer.start();
        while (!client.waitForFinished(5) && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QString output = QString::fromUtf8(client.readAllStandardOutput());
        const QString errors = QString::fromUtf8(client.readAllStandardError());
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 qPrintable(output + errors));
        QVERIFY2(output.contains(QStringLiteral("chapter Chapter B")) &&
                     output.contains(QStringLiteral("page Animals")),
                 qPrintable(output));
        const QString added = QRegularExpression(QStringLiteral("added (p\\d+)")).match(output).captured(1);
        QVERIFY2(!added.isEmpty(), qPrintable(output));
        QCoreApplication::processEvents();
        QVERIFY(!findObjectOfType(QStringLiteral("Word"), added, library()));
        QCOMPARE(m_page->words().size(), wordsBefore);
    }

    // The developer's routes change settings, delete data and open windows: only this
    // computer is answered, whatever the local network may send.
    void debugRoutesAnswerOnlyThisComputer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        const QList<std::pair<const char *, const char *>> routes{
            {"GET", "/debug/syncDiagnose"},
            {"GET", "/debug/setSyncLogLevel/none"},
            {"GET", "/debug/userdefaults"},
            {"POST", "/debug/userdefaults"},
            {"PUT", "/debug/userdefaults?startHttpServer=0"},
            {"GET", "/debug/ubiquitouskeyvalues"},
            {"GET", "/debug/containerSize"},
            {"GET", "/import/termshare/ABC"},
            {"GET", "/debug/statistics"},
            {"GET", "/debug/cleanup?delete=yes"},
            {"GET", "/debug/sync/reset"}};
        for (const auto &[method, path] : routes)
            QTest::addRow("%s %s", method, path) << QByteArray(method) << QString::fromLatin1(path);
    }
    void debugRoutesAnswerOnlyThisComputer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        GMHTTPRequest request;
        request.method = method;
        request.path = path.section(u'?', 0, 0);
        request.queryParameters = GMHTTPRequest::parseQuery(path.section(u'?', 1));
        request.peerAddress = QHostAddress(QStringLiteral("192.168.1.20"));
        const QVariantMap defaultsBefore = GMUserDefaults::standardUserDefaults().dictionaryRepresentation();
        const GMHTTPResponsePtr refused = GMRouteTable::sharedTable().handle(request);
        QVERIFY(refused);
        QCOMPARE(refused->status(), 403);
        QCOMPARE(QJsonDocument::fromJson(refused->body()).toVariant().toMap().value("statusCode").toString(),
                 QStringLiteral("403"));
        QCOMPARE(GMUserDefaults::standardUserDefaults().dictionaryRepresentation(), defaultsBefore);
        request.peerAddress = QHostAddress(QStringLiteral("::1"));
        QCOMPARE(GMRouteTable::sharedTable().handle(request)->status(), 200);
    }

    void countsAndCleansUpDanglingWords()
    {
        GMWord *lost = GMWord::insertNewObjectInContext(library());
        lost->setSourceWord(QStringLiteral("lost"));
        QVERIFY(library()->save());
        const QString id = idOf(lost);
        const QVariantMap statistics = call("GET", QStringLiteral("/debug/statistics")).map();
        QCOMPARE(statistics.value("Word").toMap().value("dangling").toInt(), 1);
        QVERIFY(statistics.value("Word").toMap().value("count").toInt() > 1);
        QVERIFY(!statistics.value("Document").toMap().contains("dangling"));

        const QVariantMap counted = call("GET", QStringLiteral("/debug/cleanup?delete=YES")).map();
        QCOMPARE(counted.value("words").toInt(), 1);
        QCOMPARE(counted.value("images").toInt(), 0);
        QVERIFY(findObjectOfType(QStringLiteral("Word"), id, library()));
        const QVariantMap removed = call("GET", QStringLiteral("/debug/cleanup?delete=yes")).map();
        QCOMPARE(removed.value("words").toInt(), 1);
        QVERIFY(!findObjectOfType(QStringLiteral("Word"), id, library()));
        QVERIFY(!library()->hasChanges());
        QCOMPARE(call("GET", QStringLiteral("/debug/cleanup")).map().value("words").toInt(), 0);
    }

    void setsLogLevelsAndDefaults()
    {
        const quint32 mask = GMApplicationLogLevel();
        const Reply warn = call("GET", QStringLiteral("/debug/setSyncLogLevel/warn"));
        QCOMPARE(warn.map().value("status").toString(), QStringLiteral("OK"));
        QVERIFY(warn.map().contains("loglevel"));
        QCOMPARE(GMApplicationLogLevel(), mask);
        call("GET", QStringLiteral("/debug/setSyncLogLevel/info"));
        QCOMPARE(GMApplicationLogLevel(), 7u);
        GMApplicationSetLogLevel(mask);

        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        QCOMPARE(call("PUT", QStringLiteral("/debug/userdefaults?restTestText=a%20b")).map().value("status"),
                 QVariant(QStringLiteral("OK")));
        QCOMPARE(defaults.objectForKey(QStringLiteral("restTestText")).toString(), QStringLiteral("a b"));
        call("POST", QStringLiteral("/debug/userdefaults"), R"({"restTestNumber":5})");
        QCOMPARE(defaults.objectForKey(QStringLiteral("restTestNumber")).toInt(), 5);
        call("POST", QStringLiteral("/debug/userdefaults"), R"([{"restTestNumber":6}])");
        QCOMPARE(defaults.objectForKey(QStringLiteral("restTestNumber")).toInt(), 5);
        QCOMPARE(call("GET", QStringLiteral("/debug/userdefaults")).map().value("restTestText").toString(),
                 QStringLiteral("a b"));
        QCOMPARE(call("GET", QStringLiteral("/debug/ubiquitouskeyvalues")).body, QByteArray("{}"));
        QCOMPARE(call("GET", QStringLiteral("/debug/sync/reset")).body, QByteArray("{}"));
        QVERIFY(call("GET", QStringLiteral("/debug/syncDiagnose")).json().typeId() == QMetaType::QVariantMap);
    }

    void answersTheDesktopRoutesAtOnce()
    {
        LogCapture log;
        const Reply imported = call("GET", QStringLiteral("/import/termshare/ABC,,DEF"));
        QCOMPARE(imported.body, QByteArray("OK"));
        QVERIFY(imported.header("Content-Type").startsWith("text/html"));
        // One download per code, the empty one included; with no service address set each fails.
        const auto failedCodes = [&log] {
            QStringList codes;
            for (const QString &line : log.lines())
                if (line.contains(QStringLiteral("import by sharing code")) &&
                    line.endsWith(QStringLiteral("failed: Download failed")))
                    codes << line.section(u'"', 1, 1);
            codes.sort();
            return codes;
        };
        QTRY_COMPARE_WITH_TIMEOUT(failedCodes(), (QStringList{"", "ABC", "DEF"}), 10000);

        const Reply size = call("GET", QStringLiteral("/debug/containerSize"));
        QVERIFY(size.body.startsWith(
            "<html><body><table><tr><th>Path</th><th>Size</th><th>In Backup</th></tr>\n"));
        QVERIFY(size.body.contains("<tr><td><b>SUM</b></td>"));
        QVERIFY(size.body.endsWith("</table></body></html>"));
    }

    // The delegate's routes: defaults by name, and the library export that asks for a folder.
    // A page's words are answered from what was kept while the library stays as it was, but
    // their texts relative to now follow the clock within moments, and a change at once.
    void keptPageWordsFollowTheLibraryAndTheClock()
    {
        GMWord *word = m_page->words().first();
        const QString path = QStringLiteral("/rest/Page/%1/words").arg(idOf(m_page));
        const auto answered = [&](const QString &key) {
            for (const QVariant &entry : call("GET", path).map().value(QStringLiteral("data")).toList())
                if (entry.toMap().value(QStringLiteral("objectID")).toString() == idOf(word))
                    return entry.toMap().value(key).toString();
            return QString();
        };
        const QDateTime now = GMClock::now();
        GMScopedClock clock(now);
        const QVariant before = word->value(QStringLiteral("lastAnswered"));
        QVERIFY(!answered(QStringLiteral("lastAnsweredDate")).isEmpty());
        word->setValue(now, QStringLiteral("lastAnswered"));
        QVERIFY(library()->save());
        QCOMPARE(answered(QStringLiteral("lastAnsweredDate")), QStringLiteral("Today"));
        GMClock::setFixed(now.addDays(3));
        QTRY_VERIFY_WITH_TIMEOUT(answered(QStringLiteral("lastAnsweredDate")) != QLatin1String("Today"),
                                 5000);
        QVERIFY(answered(QStringLiteral("lastAnsweredDate")) != QLatin1String("Yesterday"));
        word->setValue(QVariant(), QStringLiteral("lastAnswered"));
        QVERIFY(library()->save());
        QCOMPARE(answered(QStringLiteral("lastAnsweredDate")), QStringLiteral("Never"));
        word->setValue(before, QStringLiteral("lastAnswered"));
        QVERIFY(library()->save());
    }

    void delegateRoutesStoreBooleansAndAskWhereToExport()
    {
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("test.defaults")));
        GMRegisterDefaultSettings(defaults);
        LernixAppDelegate delegate(&defaults);
        QStringList suggested;
        QString target = folder.filePath(QStringLiteral("Export.glosm3export"));
        delegate.setSaveChooser(
            [&](QWidget *, const QString &name, std::function<void(const QString &)> done) {
                suggested << name;
                done(target);
            });
        delegate.setupHTTPServerRoutes();
        defaults.setBool(true, QStringLiteral("startHttpServer"));
        QCOMPARE(call("GET", QStringLiteral("/debug/userdefaults/startHttpServer/no")).map().value("status"),
                 QVariant(QStringLiteral("OK")));
        QCOMPARE(defaults.boolForKey(QStringLiteral("startHttpServer")), true);
        call("GET", QStringLiteral("/debug/userdefaults/startHttpServer/NO"));
        QCOMPARE(defaults.objectForKey(QStringLiteral("startHttpServer")), QVariant(false));

        const Reply exported = call("GET", QStringLiteral("/export/glosm3export"));
        QCOMPARE(exported.body, QByteArray("OK"));
        QTRY_COMPARE(suggested, QStringList{QStringLiteral("Glossmere.glosm3export")});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(target).filePath(QStringLiteral("Glossmere.sqlite"))),
                                 20000);

        // Cancelled: still "OK", nothing written.
        target.clear();
        QCOMPARE(call("GET", QStringLiteral("/export/glosm3export")).body, QByteArray("OK"));
        QTRY_COMPARE(suggested.size(), 2);
        // The synonym editor opens. The catalogue names languages in their own scripts; the
        // test's fonts (DejaVu only) have no Bengali, and each family and the fallback say so once.
        for (int i = 0; i < 7; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("OpenType support missing for")));
        QCOMPARE(call("GET", QStringLiteral("/debug/synonyms")).map().value("status"),
                 QVariant(QStringLiteral("OK")));
        QTRY_VERIFY(delegate.synonymEditor()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(delegate.synonymEditor()));
        QTest::qWait(50);
        delegate.synonymEditor()->close();

        // The rest of the tests use the manager's table alone.
        GMRouteTable::sharedTable().clear();
        GMWebServerManager::registerDataHandlersOnManager(GMRouteTable::sharedTable());
    }
};

GM_TEST_MAIN(TestRestEntities)
#include "TestRestEntities.moc"
