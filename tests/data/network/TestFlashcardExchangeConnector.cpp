/*
 * Runs the connector against a loopback server to check the URLs it builds and what its handler
 * receives for good, odd and failed answers. Base address and API key come from shared service
 * settings, which initTestCase() points at the server once its port is known. Requests are
 * asynchronous: a test registers a route, passes a handler that fills an Answer, and waits until
 * that is marked as called. Two tests store another base address for a while and must put the
 * first one back, or the tests after them would miss the server.
 */
#include "GMTestMain.h"
#include "LoopbackHTTPServer.h"
#include "network/FlashcardExchangeConnector.h"
#include "network/GMServiceSettings.h"

#include <QJsonArray>
#include <QJsonObject>

// The flash-card service's three requests, built from its base address and API key, and
// what its answers hand to the caller.

class TestFlashcardExchangeConnector : public QObject
{
    Q_OBJECT

    LoopbackHTTPServer m_server;

    struct Answer
    {
        // Set by the handler, so a failed answer can be told from one that has not come yet.
        bool called = false;
        bool success = false;
        std::optional<QJsonDocument> object;
        GMError error;
    };

    // The handler keeps the bare pointer, so the Answer has to outlive the request; the tests wait
    // for called before theirs goes out of scope.
    FlashcardExchangeConnector::Handler into(Answer *answer)
    {
        return [answer](bool success, const std::optional<QJsonDocument> &object, const GMError &error) {
            answer->called = true;
            answer->success = success;
            answer->object = object;
            answer->error = error;
        };
    }

private slots:
    void initTestCase()
    {
        // Has to come first: the address stored next contains the port chosen here.
        QVERIFY(m_server.listen());
        QVERIFY(GMServiceSettings::setString(m_server.url(QStringLiteral("/api/v1")).toString(),
                                             GMServiceSettings::FlashcardBaseURLKey));
        QVERIFY(
            GMServiceSettings::setString(QStringLiteral("abcdef"), GMServiceSettings::FlashcardAPIKeyKey));
    }

    void requestsFollowTheServicesForm_data()
    {
        QTest::addColumn<QString>("method");
        // Value first, then its name, in pairs, as the connector takes them.
        QTest::addColumn<QStringList>("valuesAndNames");
        QTest::addColumn<QString>("query");
        QTest::newRow("directory") << QStringLiteral("get_directory") << QStringList() << QStringLiteral("");
        QTest::newRow("tag of two words")
            << QStringLiteral("get_tag")
            << QStringList{QStringLiteral("spanish verbs"), QStringLiteral("tag")}
            << QStringLiteral("&tag=spanish%20verbs");
        // Both characters have a meaning in a query, so they must be escaped as %26 and %3D;
        // otherwise the value would end early and add a parameter x.
        QTest::newRow("a value holding & and =")
            << QStringLiteral("get_card_set")
            << QStringList{QStringLiteral("1&x=2"), QStringLiteral("card_set_id")}
            << QStringLiteral("&card_set_id=1%26x%3D2");
        // Three entries make one pair and a leftover, which must not show up in the query.
        QTest::newRow("a value without a name is dropped")
            << QStringLiteral("get_tag")
            << QStringList{QStringLiteral("a"), QStringLiteral("tag"), QStringLiteral("left over")}
            << QStringLiteral("&tag=a");
    }
    void requestsFollowTheServicesForm()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, valuesAndNames);
        QFETCH(QString, query);
        const QUrl url = FlashcardExchangeConnector::FCEURLWithMethod(method, valuesAndNames);
        // Compared in encoded form, since toString() would turn %20 back into a space. The stored
        // base has no final slash, so the connector has to add one before the method.
        QCOMPARE(QString::fromUtf8(url.toEncoded()), m_server.url(QStringLiteral("/api/v1/")).toString() +
                                                         method + QStringLiteral("?api_key=abcdef") + query);
    }

    void theThreeRequestsReachTheService()
    {
        // The route includes the query, so a wrong name, order or escape ends in a 404 and fails
        // the success check below.
        m_server.route("/api/v1/get_directory?api_key=abcdef",
                       LoopbackHTTPServer::answer(200, R"({"sets":[1,2]})"));
        m_server.route("/api/v1/get_tag?api_key=abcdef&tag=two%20words",
                       LoopbackHTTPServer::answer(200, "[]"));
        m_server.route("/api/v1/get_card_set?api_key=abcdef&card_set_id=42",
                       LoopbackHTTPServer::answer(200, R"({"title":"Set"})"));
        Answer directory, tag, set;
        FlashcardExchangeConnector::sharedInstance().loadDirectoryWithHandler(into(&directory));
        FlashcardExchangeConnector::sharedInstance().loadFlashcardsWithTag(QStringLiteral("two words"),
                                                                           into(&tag));
        FlashcardExchangeConnector::sharedInstance().loadCardSetWithID(QStringLiteral("42"), into(&set));
        // The three requests run at the same time and may finish in any order, so all of them are
        // awaited before any result is read.
        QTRY_VERIFY(directory.called && tag.called && set.called);
        QVERIFY(directory.success && directory.object);
        QCOMPARE(directory.object->object().value(QStringLiteral("sets")).toArray().size(), 2);
        // An empty array is still a valid document and must be handed over, not treated as a
        // missing answer.
        QVERIFY(tag.success && tag.object && tag.object->isArray());
        QVERIFY(set.success && set.object);
        QCOMPARE(set.object->object().value(QStringLiteral("title")).toString(), QStringLiteral("Set"));
    }

    void answersOtherThanJSONOrSuccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("decodingError");
        // The body is valid JSON here, yet it is not handed over, because the status already makes
        // the answer a failure. No error is set either.
        QTest::newRow("not found") << 404 << QByteArray(R"({"error":1})") << false << false;
        // success reflects the status alone. An empty body cannot be decoded, so the caller gets
        // success together with an error and no object, and has to check the object too.
        QTest::newRow("no content") << 204 << QByteArray() << true << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << true << true;
        QTest::newRow("server error") << 500 << QByteArray("{}") << false << false;
    }
    void answersOtherThanJSONOrSuccess()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(bool, decodingError);
        // Each row registers the same path again, which replaces the answer of the row before.
        m_server.route("/api/v1/get_card_set?api_key=abcdef&card_set_id=odd",
                       LoopbackHTTPServer::answer(status, body));
        Answer answer;
        FlashcardExchangeConnector::sharedInstance().loadCardSetWithID(QStringLiteral("odd"), into(&answer));
        QTRY_VERIFY(answer.called);
        QCOMPARE(answer.success, success);
        QVERIFY(!answer.object);
        QCOMPARE(answer.error.isValid(), decodingError);
    }

    void aBrokenConnectionGivesItsError()
    {
        const QString kept = GMServiceSettings::stringForKey(GMServiceSettings::FlashcardBaseURLKey);
        // Nothing is expected to listen on port 1, so the connection is refused and no HTTP status
        // ever arrives.
        QVERIFY(GMServiceSettings::setString(QStringLiteral("http://127.0.0.1:1/v1"),
                                             GMServiceSettings::FlashcardBaseURLKey));
        Answer answer;
        FlashcardExchangeConnector::sharedInstance().loadDirectoryWithHandler(into(&answer));
        QTRY_VERIFY(answer.called);
        // Put back before the checks below: a failing QVERIFY returns at once, and the following
        // tests would keep the dead address.
        QVERIFY(GMServiceSettings::setString(kept, GMServiceSettings::FlashcardBaseURLKey));
        QVERIFY(!answer.success && !answer.object);
        // Unlike the 404 and 500 answers above, a failed connection does come with an error.
        QVERIFY(answer.error.isValid());
        // The key stays out of what an error could show or log.
        QVERIFY2(!answer.error.description().contains(QStringLiteral("abcdef")),
                 qPrintable(answer.error.description()));
    }

    void anAddressInTheClearIsNotUsed()
    {
        const QString kept = GMServiceSettings::stringForKey(GMServiceSettings::FlashcardBaseURLKey);
        // Storing the address succeeds; it is turned down only when a URL is built from it. Plain
        // http works for the loopback server of the other tests, but not for another host, where
        // the key would travel unencrypted.
        QVERIFY(GMServiceSettings::setString(QStringLiteral("http://flashcards.example/v1"),
                                             GMServiceSettings::FlashcardBaseURLKey));
        QVERIFY(FlashcardExchangeConnector::FCEURLWithMethod(QStringLiteral("get_directory")).isEmpty());
        QVERIFY(GMServiceSettings::setString(QStringLiteral("https://flashcards.example/v1"),
                                             GMServiceSettings::FlashcardBaseURLKey));
        // The same host over https is accepted. Only the URL is built here, and no request is
        // sent.
        QCOMPARE(FlashcardExchangeConnector::FCEURLWithMethod(QStringLiteral("get_directory")).toString(),
                 QStringLiteral("https://flashcards.example/v1/get_directory?api_key=abcdef"));
        QVERIFY(GMServiceSettings::setString(kept, GMServiceSettings::FlashcardBaseURLKey));
    }
};

// The moc code included below belongs to the Q_OBJECT class of this .cpp file and needs its full
// definition above it.
GM_TEST_MAIN(TestFlashcardExchangeConnector)

#include "TestFlashcardExchangeConnector.moc"
