/*
 * Runs the whole Dropbox link against a local test server, with no real browser. The manager hands
 * its authorisation page to a presenter that only records the address. browse() then plays the
 * browser by fetching the redirect address built from that page, and the outcome reaches the
 * completion given with the request. A test that exchanges a code must call request(), then
 * expectChallengeOfLastPage(), then browse(). The authorised client, the credentials session and
 * the user defaults outlive a manager, so init() and cleanup() reset them around every test.
 */
#include "GMDropboxTestServer.h"
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMDropboxAuthorization.h"
#include "sync/GMDropboxClient.h"
#include "sync/GMSyncCredentials.h"
#include "sync/GMSyncErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// Linking a Dropbox account: the authorisation page the browser is sent to, the way back
// through the loopback redirect, and the pending request's one completion.
class TestGMDropboxLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMDropboxTestServer> m_server;
    std::unique_ptr<GMDatabaseAndSyncManagerCloudSync> m_manager;
    // Pages handed to the presenter, oldest first. The helpers below read last(), so a request
    // must have opened a page before they are called.
    QList<QUrl> m_opened;
    // One entry for each completion call, so a double completion shows in the size. An entry that
    // is not valid means success.
    QList<GMError> m_completions;

    void request()
    {
        m_manager->requestDropboxLink([this](const GMError &error) { m_completions << error; });
    }
    // The browser after the user's answer: it follows the redirect to the program.
    QByteArray browse(const QUrl &url)
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        // wait() runs the event loop, which a listener living on this thread needs in order to
        // accept the connection and answer.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished will not signal again, and waiting for it would use up
        // the full ten seconds. After a timeout the page returned is whatever has arrived,
        // possibly nothing.
        if (!reply->isFinished())
            finished.wait(10000);
        const QByteArray page = reply->readAll();
        delete reply;
        return page;
    }
    // Builds the address the browser would be sent back to. The query must hold %1 where the state
    // belongs: with the state abc, "error=access_denied&state=%1" becomes
    // "error=access_denied&state=abc". The redirect address is itself percent-encoded inside the
    // page's query, hence the full decoding.
    QUrl redirectOfLastPage(const QString &query) const
    {
        const QUrlQuery page(m_opened.last());
        QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        redirect.setQuery(query.arg(page.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)));
        return redirect;
    }
    // Tells the server which challenge the coming code exchange has to match. Call it before
    // browse(), because the redirect is what sets off the exchange.
    void expectChallengeOfLastPage()
    {
        m_server->expectChallenge(
            QUrlQuery(m_opened.last()).queryItemValue(QStringLiteral("code_challenge")).toLatin1());
    }

private slots:
    void init()
    {
        // Qt Test runs every test on one object in one process, so static state and the member
        // lists would otherwise carry over from the test before.
        GMDropboxClient::forgetProcessState();
        GMSyncCredentials::forgetSession();
        m_server = std::make_unique<GMDropboxTestServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->problem()));
        m_server->http().trustInThisProcess();
        // Set before the manager is built, so that it starts out with the test server's defaults.
        m_server->pointDefaultsHere();
        m_manager = std::make_unique<GMDatabaseAndSyncManagerCloudSync>();
        m_manager->setDropboxAuthorizationPresenter([this](const QUrl &url) { m_opened << url; });
        m_opened.clear();
        m_completions.clear();
    }
    void cleanup()
    {
        // The client is dropped first, then the manager, and the server last, so the manager never
        // outlives the server it talks to.
        GMDropboxClient::setAuthorizedClient({});
        m_manager.reset();
        m_server.reset();
        GMUserDefaults::standardUserDefaults().removeObjectForKey(kGMDropboxAppKeyKey);
    }

    void codeChallengeIsTheVerifiersHash()
    {
        // The pair of the PKCE standard's own example.
        QCOMPARE(GMDropboxAuthorization::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const QByteArray first = GMDropboxAuthorization::makeCodeVerifier();
        // PKCE allows a verifier of 43 to 128 characters from the unreserved set, which need no
        // percent-encoding in a request.
        QVERIFY(first.size() >= 43 && first.size() <= 128);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]+$"))
                    .match(QString::fromLatin1(first))
                    .hasMatch());
        // A constant verifier would pass the checks above; only a second call shows that it
        // varies.
        QVERIFY(first != GMDropboxAuthorization::makeCodeVerifier());
    }

    void successfulRedirectLinksAndCompletesOnce()
    {
        LogCapture log;
        request();
        QCOMPARE(m_opened.size(), 1);
        const QUrl page = m_opened.last();
        const QUrlQuery query(page);
        QCOMPARE(page.path(), QStringLiteral("/oauth2/authorize"));
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), GMDropboxTestServer::kAppKey);
        QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        // Offline access is what makes Dropbox issue a refresh token, the one expected in the
        // credentials below.
        QCOMPARE(query.queryItemValue(QStringLiteral("token_access_type")), QStringLiteral("offline"));
        // A program on the user's machine cannot keep a secret, so the verifier takes its place.
        QVERIFY(!query.hasQueryItem(QStringLiteral("client_secret")));
        const QUrl redirectURI(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QCOMPARE(redirectURI.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirectURI.scheme(), QStringLiteral("http"));
        QVERIFY(m_manager->hasPendingDropboxLink());
        expectChallengeOfLastPage();

        // The two-argument arg() fills both places in one pass and leaves the inserted %1 alone.
        // With the code abc the result is "code=abc&state=%1", ready for redirectOfLastPage() to
        // put in the state.
        const QByteArray answer = browse(redirectOfLastPage(
            QStringLiteral("code=%1&state=%2").arg(GMDropboxTestServer::kCode, QStringLiteral("%1"))));
        QVERIFY(answer.contains("You can close this page"));
        // The page may reach the browser before the code exchange is over, so the completion is
        // polled for.
        QTRY_COMPARE(m_completions.size(), 1);
        QVERIFY2(!m_completions.first().isValid(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(m_manager->isDropboxLinked());
        QVERIFY(!m_manager->hasPendingDropboxLink());
        QCOMPARE(GMSyncCredentials::dropboxToken(), GMDropboxTestServer::kRefreshToken);

        // The listener took one redirect; the same address again calls nothing.
        m_manager->handleDropboxRedirectURL(redirectOfLastPage(
            QStringLiteral("code=%1&state=%2").arg(GMDropboxTestServer::kCode, QStringLiteral("%1"))));
        // Gives a late second completion time to arrive; without the pause the size would be
        // compared too early to catch one.
        QTest::qWait(200);
        QCOMPARE(m_completions.size(), 1);
    }

    // Each query keeps %1 for the state of the page just opened. In the forged row the state abc
    // comes back as "forgedabc", while the refused code carries the right state and so fails for
    // the code alone.
    void failedRedirectsAreAuthenticationFailures_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("cancelled") << "error=access_denied&state=%1";
        QTest::newRow("state of another authorisation") << "code=code-of-the-test&state=forged%1";
        QTest::newRow("code refused") << "code=another-code&state=%1";
        QTest::newRow("no code") << "state=%1";
    }
    void failedRedirectsAreAuthenticationFailures()
    {
        QFETCH(QString, query);
        request();
        expectChallengeOfLastPage();
        // The spy has to exist before browse(), since the signal is sent while that call waits.
        QSignalSpy front(m_manager.get(), &GMDatabaseAndSyncManagerCloudSync::dropboxRedirectReceived);
        browse(redirectOfLastPage(query));
        // The program comes to the front whatever the browser brought.
        QCOMPARE(front.size(), 1);
        QTRY_COMPARE(m_completions.size(), 1);
        QCOMPARE(m_completions.first().domain(), GMSyncEngineErrorDomain);
        QCOMPARE(m_completions.first().code(), int(GMSyncErrorCode::AuthenticationFailure));
        // Nothing from the redirect or the server's answer travels with the error.
        QVERIFY(m_completions.first().userInfo().isEmpty());
        QVERIFY(!m_manager->isDropboxLinked());
        QVERIFY(!m_manager->hasPendingDropboxLink());
    }

    void anAddressOfNoAuthorisationChangesNothing()
    {
        QSignalSpy front(m_manager.get(), &GMDatabaseAndSyncManagerCloudSync::dropboxRedirectReceived);
        // The call returns true and signals even with no request pending; only the completions and
        // the link must stay untouched.
        QVERIFY(
            m_manager->handleDropboxRedirectURL(QUrl(QStringLiteral("http://127.0.0.1:9/elsewhere?code=x"))));
        QCOMPARE(front.size(), 1);
        QTest::qWait(100);
        QVERIFY(m_completions.isEmpty());
        QVERIFY(!m_manager->isDropboxLinked());
    }

    void secondRequestReplacesTheFirst()
    {
        request();
        bool secondCalled = false;
        // This completion does not write to m_completions, so an entry there could only come from
        // the first request.
        m_manager->requestDropboxLink([&](const GMError &error) { secondCalled = !error.isValid(); });
        QCOMPARE(m_opened.size(), 2);
        expectChallengeOfLastPage();
        browse(redirectOfLastPage(
            QStringLiteral("code=%1&state=%2").arg(GMDropboxTestServer::kCode, QStringLiteral("%1"))));
        QTRY_VERIFY(secondCalled);
        QTest::qWait(100);
        // The replaced request is dropped silently: its completion is not called, not even with an
        // error.
        QVERIFY(m_completions.isEmpty());
    }

    void linkWhileLinkedCompletesWithoutTheBrowser()
    {
        GMDropboxClient::setAuthorizedClient(std::make_shared<GMDropboxClient>(
            GMDropboxTestServer::kAppKey, GMDropboxTestServer::kRefreshToken,
            GMDropboxEndpoints::fromDefaults()));
        // Callers may rely on the completion not running before the request has returned, even
        // when there is nothing to wait for.
        request();
        // On a later turn of the main loop, not inside the request.
        QVERIFY(m_completions.isEmpty());
        QTRY_COMPARE(m_completions.size(), 1);
        QVERIFY(!m_completions.first().isValid());
        QVERIFY(m_opened.isEmpty());
    }

    void withoutAnAppKeyTheUserIsTold()
    {
        GMUserDefaults::standardUserDefaults().setString(QString(), kGMDropboxAppKeyKey);
        request();
        QTRY_COMPARE(m_completions.size(), 1);
        QVERIFY(m_opened.isEmpty());
        // The completion receives the raw error; the text for the user comes from this conversion.
        const GMError readable =
            GMDatabaseAndSyncManagerCloudSync::readableErrorFromError(m_completions.first());
        QVERIFY2(readable.description().contains(QStringLiteral("No Dropbox app key is set")),
                 qPrintable(readable.description()));
    }

    // Switched on without a linked account, the link is asked for; a cancelled one leaves
    // synchronisation off with the authentication failure among the recent errors, and the next
    // launch opens no browser.
    void aFailedLinkSwitchesSynchronisationOff()
    {
        QList<GMError> answers;
        m_manager->enableSyncWithBackendType(int(GMSyncBackendType::Dropbox),
                                             [&](const GMError &error) { answers << error; });
        QCOMPARE(m_opened.size(), 1);
        // Synchronisation counts as enabled while the link is still pending, and goes off only
        // once the link fails.
        QVERIFY(m_manager->isSyncEnabled());
        QCOMPARE(m_manager->debugDiagnoseDictionary().value(QStringLiteral("dropbox")).toString(),
                 QStringLiteral("not linked"));
        // No challenge is announced to the server here, because a refusal brings no code to
        // exchange.
        browse(redirectOfLastPage(QStringLiteral("error=access_denied&state=%1")));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().code(), int(GMSyncErrorCode::AuthenticationFailure));
        QCOMPARE(answers.first().localizedDescription(),
                 GMDatabaseAndSyncManagerCloudSync::localizableErrorMessageForError(answers.first()));
        QVERIFY(!m_manager->isSyncEnabled());
        QCOMPARE(m_manager->syncState(), -1);
        QCOMPARE(m_manager->lastLogErrors().size(), 1);
        QCOMPARE(m_manager->lastLogErrors().first().code(), int(GMSyncErrorCode::AuthenticationFailure));
        // Whether, never what: the diagnostics hold no token.
        GMDropboxClient::setAuthorizedClient(std::make_shared<GMDropboxClient>(
            GMDropboxTestServer::kAppKey, GMDropboxTestServer::kRefreshToken,
            GMDropboxEndpoints::fromDefaults()));
        const QVariantMap diagnostics = m_manager->debugDiagnoseDictionary();
        QCOMPARE(diagnostics.value(QStringLiteral("dropbox")).toString(), QStringLiteral("linked"));
        // Checked while linked, when there is a token that could show up.
        for (const QVariant &value : diagnostics)
            QVERIFY(!value.toString().contains(GMDropboxTestServer::kRefreshToken));
        // Neither init() nor cleanup() sets the backend type, so the test does it itself.
        m_manager->setSyncBackendType(0);
    }

    void resetUnlinksWithEveryBackend()
    {
        GMDropboxClient::setAuthorizedClient(std::make_shared<GMDropboxClient>(
            GMDropboxTestServer::kAppKey, GMDropboxTestServer::kRefreshToken,
            GMDropboxEndpoints::fromDefaults()));
        QSignalSpy changed(m_manager.get(), &GMDatabaseAndSyncManagerCloudSync::dropboxLinkChanged);
        // Another backend is chosen on purpose: reset() must unlink Dropbox even when it is not
        // the one in use.
        m_manager->setSyncBackendType(int(GMSyncBackendType::Folder));
        m_manager->reset();
        // Checked without waiting, as the local link ends at once; only the revocation at the
        // server is polled for.
        QVERIFY(!m_manager->isDropboxLinked());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(GMSyncCredentials::dropboxToken(), QString());
        // The service is told, too.
        QTRY_VERIFY(m_server->isRevoked());
        // A new process finds no link either.
        GMDropboxClient::forgetProcessState();
        // With the in-memory state gone, a token left in storage would make the manager appear
        // linked again.
        GMSyncCredentials::forgetSession();
        QVERIFY(!m_manager->isDropboxLinked());
    }
};

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it.
GM_TEST_MAIN(TestGMDropboxLink)
#include "TestGMDropboxLink.moc"
