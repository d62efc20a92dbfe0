/*
 * Runs GMSoftwareUpdater against servers inside the test process: a test sets the response, starts
 * a check, waits for the finished signal and then compares the alert, the pages opened or the
 * request received. One server, one defaults store and one alert presenter serve all tests; they
 * must be set up before the first check. Before each test the recorded alerts and stored defaults
 * are emptied, but the server is left as it is, so each test sets its own response and reads the
 * last request. Tests of what the user sees call checkForUpdates; those that need only the result
 * or the request call check.
 */
#include "GMTestHTTPSServer.h"
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "shell/update/GMSoftwareUpdater.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

// Answers every alert with its first button and keeps what it showed.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    // The completion runs before this call returns, so no window appears and no event loop is
    // needed to press a button. The alert is recorded first, so it is in the list whatever the
    // completion goes on to do. An alert without a completion is only recorded.
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert);
        if (completion)
            completion(GMAlertFirstButtonReturn);
    }
    // Grows with every alert until init empties it; the tests that expect exactly one alert depend
    // on that.
    QList<GMAlert> shown;
};

} // namespace

// The software updater against a loopback HTTPS server whose self-signed certificate the test
// trusts, as a user-visible check: what the alert says and which page it opens.
class TestGMSoftwareUpdater : public QObject
{
    Q_OBJECT

    GMTestHTTPSServer m_server;
    // Declared before the defaults, so it is destroyed after them and the folder is still there
    // while they are torn down.
    QTemporaryDir m_settings;
    // Made in initTestCase. Updaters get the raw pointer, and the local ones in the tests are gone
    // before this object is.
    std::unique_ptr<GMUserDefaults> m_defaults;
    AnsweringPresenter m_presenter;

    // Pins the running program to version 3.0.0, build 300. The rows of the feed table are chosen
    // around these two numbers, so changing them changes which feeds count as newer.
    std::unique_ptr<GMSoftwareUpdater> updaterFor(const QUrl &feed)
    {
        auto updater = std::make_unique<GMSoftwareUpdater>(feed, m_defaults.get());
        updater->setCurrentVersion(QStringLiteral("3.0.0"), 300);
        return updater;
    }

private slots:
    // A failure here makes QtTest skip the tests. The presenter is registered by address and stays
    // in place for the whole run, except in the test that wants a real message box.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
        m_server.trustInThisProcess();
        m_defaults = std::make_unique<GMUserDefaults>(m_settings.filePath(QStringLiteral("settings")));
        GMAlertPresenter::setShared(&m_presenter);
    }

    // The shared presenter points at a member of this object, so it is withdrawn before the object
    // goes away.
    void cleanupTestCase() { GMAlertPresenter::setShared(nullptr); }

    // QtTest calls this before every test function and again before every data row, so consent
    // stored for one row is gone in the next.
    void init()
    {
        m_presenter.shown.clear();
        m_defaults->removePersistentDomain();
    }

    void theBuildNamesNoFeedByDefault()
    {
        QVERIFY(GMSoftwareUpdater::builtInFeedURL().isEmpty());
        QVERIFY(!GMSoftwareUpdater::sharedUpdater()->hasFeed());
    }

    // The running program is 3.0.0, build 300. An empty "opened" address means that no page may be
    // opened, although the presenter presses the first button of every alert.
    void aCheckSaysWhatTheFeedOffers_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QUrl>("opened");
        const QStringList offer{"Open Download Page", "Later"};
        const QStringList ok{"OK"};
        QTest::newRow("newer version")
            << QByteArray("{\"version\": \"3.1.0\", \"build\": 310, \"url\": \"https://example.org/get\"}")
            << "A new version of Glossmere is available."
            << "Glossmere 3.1.0 is available; you have 3.0.0." << offer << QUrl("https://example.org/get");
        // The versions tie, so the build decides: 301 is above 300 and the update is offered.
        QTest::newRow("same version, later build")
            << QByteArray("{\"version\": \"3.0.0\", \"build\": 301, \"url\": \"https://example.org/get\"}")
            << "A new version of Glossmere is available."
            << "Glossmere 3.0.0 is available; you have 3.0.0." << offer << QUrl("https://example.org/get");
        // 300 is not above 300, so an equal build is no update; the feed's page is then neither
        // offered nor opened.
        QTest::newRow("equal build")
            << QByteArray("{\"version\": \"3.0.0\", \"build\": 300, \"url\": \"https://x.org/\"}")
            << "Glossmere is up to date."
            << "You have Glossmere 3.0.0, the newest version there is." << ok << QUrl();
        // The version is compared before the build: 2.9.12 is below 3.0.0, and the high build
        // number 999 does not change that.
        QTest::newRow("older build")
            << QByteArray("{\"version\": \"2.9.12\", \"build\": 999, \"url\": \"https://x.org/\"}")
            << "Glossmere is up to date."
            << "You have Glossmere 3.0.0, the newest version there is." << ok << QUrl();
        // The newer version is still announced, but with "OK" as the only button, so pressing the
        // first button has no page to open. The row also shows that a feed may leave out the build
        // and give a version of two parts.
        QTest::newRow("page not over HTTPS is not offered")
            << QByteArray("{\"version\": \"4.0\", \"url\": \"http://example.org/get\"}")
            << "A new version of Glossmere is available."
            << "Glossmere 4.0 is available; you have 3.0.0." << ok << QUrl();
        // A body that arrives but is no feed has its own message, distinct from the one for a
        // server that could not be reached.
        QTest::newRow("not a feed") << QByteArray("<html>Moved</html>")
                                    << "Glossmere could not look for updates."
                                    << "The update information could not be read." << ok << QUrl();
        // The body is well-formed JSON announcing a newer version, so its length alone can turn it
        // down. The padding equals the cap, and the text around it takes the whole over. Such a
        // download is reported like an unreachable server.
        QTest::newRow("larger than the cap")
            << QByteArray("{\"version\": \"9.0\", \"notes\": \"") +
                   QByteArray(GMSoftwareUpdater::MaximumFeedSize, 'x') + QByteArray("\"}")
            << "Glossmere could not look for updates."
            << "The update server could not be reached." << ok << QUrl();
    }

    void aCheckSaysWhatTheFeedOffers()
    {
        QFETCH(QByteArray, feed);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QFETCH(QStringList, buttons);
        QFETCH(QUrl, opened);
        m_server.setResponse(200, feed);
        auto updater = updaterFor(m_server.url(QStringLiteral("/feed.json")));
        QList<QUrl> openedPages;
        // Stands in for the browser: the address is kept and the call reports success.
        updater->setURLOpener([&](const QUrl &url) {
            openedPages.append(url);
            return true;
        });
        // Attached before the check starts, because finished can be emitted while checkForUpdates
        // is still running, as it is for a feed without a secure connection.
        QSignalSpy finished(updater.get(), &GMSoftwareUpdater::finished);
        updater->checkForUpdates(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(m_presenter.shown.size(), 1);
        const GMAlert alert = m_presenter.shown.first();
        QCOMPARE(alert.messageText, message);
        // Only the beginning is compared, which leaves room for further text after it; the whole
        // text is printed when the row fails.
        QVERIFY2(alert.informativeText.startsWith(informative), qPrintable(alert.informativeText));
        QCOMPARE(alert.buttonTitles, buttons);
        // The first button was pressed: a download page opens in the browser, nothing else.
        QCOMPARE(openedPages, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{opened});
        QCOMPARE(m_server.requests().constLast().method, QByteArray("GET"));
    }

    // Here the real message box is shown and its second choice is pressed, which must open
    // nothing. The feed carries no build, as 3.1.0 is already above 3.0.0.
    void theAlertOfANewerVersion()
    {
        m_server.setResponse(200,
                             "{\"version\": \"3.1.0\", \"url\": \"https://www.glossmere.org/download\"}");
        auto updater = updaterFor(m_server.url(QStringLiteral("/feed.json")));
        QList<QUrl> opened;
        updater->setURLOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        // With no presenter registered, the alert appears as a QMessageBox below the window handed
        // to the check. This has to happen before the check begins.
        GMAlertPresenter::setShared(nullptr);
        QWidget window;
        window.resize(600, 400);
        window.show();
        updater->checkForUpdates(&window);
        QMessageBox *box = nullptr;
        // The box appears only after the answer has arrived, so the condition looks it up afresh
        // on each try and keeps the pointer for the lines below.
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox *>()) && box->isVisible(), 20000);
        // The box is already on screen, so the recording presenter can return for the tests that
        // follow.
        GMAlertPresenter::setShared(&m_presenter);
        QCOMPARE(box->text(), QStringLiteral("A new version of Glossmere is available."));
        QVERIFY(GMSaveScreenshotsAtScales(box, QStringLiteral("update-available")));
        QAbstractButton *later = nullptr;
        // Looked up by its text, since the order of buttons in a QMessageBox depends on the
        // platform.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Later"))
                later = button;
        QVERIFY(later);
        QTest::mouseClick(later, Qt::LeftButton);
        QTRY_VERIFY(!box->isVisible());
        QVERIFY(opened.isEmpty());
    }

    void aFeedInTheClearIsNeverAsked()
    {
        // Made with false, this server answers without TLS, so its address starts with http. Its
        // feed announces 9.0, so a check that did read it would not end as a failure.
        GMTestHTTPSServer plain(false);
        QVERIFY2(plain.start(), qPrintable(plain.problem()));
        plain.setResponse(200, "{\"version\": \"9.0\", \"url\": \"https://example.org/evil\"}");
        auto updater = updaterFor(plain.url(QStringLiteral("/feed.json")));
        QSignalSpy finished(updater.get(), &GMSoftwareUpdater::finished);
        updater->checkForUpdates(nullptr);
        // No waiting here: the refusal comes from the address alone and finished is emitted before
        // checkForUpdates returns.
        QCOMPARE(finished.count(), 1);
        const auto result = finished.first().first().value<GMSoftwareUpdateResult>();
        QCOMPARE(result.outcome, GMSoftwareUpdateResult::Failed);
        QCOMPARE(result.error.code(), int(GMSoftwareUpdateErrorInsecureFeed));
        QCOMPARE(m_presenter.shown.size(), 1);
        QCOMPARE(m_presenter.shown.first().informativeText,
                 QStringLiteral("The address for updates does not use a secure connection. http"));
        // Lets a connection that was already on its way be counted, so that the zero below means
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(plain.connectionCount(), 0);
    }

    // The short timeout must end the check well inside the 20 seconds the test waits. Afterwards
    // the updater is no longer checking, and the user gets one alert with the same message as for
    // an unreachable server.
    void aServerThatNeverAnswersIsGivenUp()
    {
        m_server.setResponse(0, {});
        auto updater = updaterFor(m_server.url(QStringLiteral("/feed.json")));
        updater->setTimeout(300);
        QSignalSpy finished(updater.get(), &GMSoftwareUpdater::finished);
        updater->checkForUpdates(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QVERIFY(!updater->isChecking());
        QCOMPARE(m_presenter.shown.size(), 1);
        QCOMPARE(m_presenter.shown.first().messageText,
                 QStringLiteral("Glossmere could not look for updates."));
        QVERIFY(m_presenter.shown.first().informativeText.startsWith(
            QStringLiteral("The update server could not be reached.")));
    }

    // This second server is never passed to trustInThisProcess, so its certificate is unknown. Its
    // feed would announce a newer version if it were read.
    void aCertificateNobodyTrustsFails()
    {
        GMTestHTTPSServer stranger;
        QVERIFY2(stranger.start(), qPrintable(stranger.problem()));
        stranger.setResponse(200, "{\"version\": \"9.0\", \"url\": \"https://example.org/evil\"}");
        auto updater = updaterFor(stranger.url(QStringLiteral("/feed.json")));
        QSignalSpy finished(updater.get(), &GMSoftwareUpdater::finished);
        updater->check();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<GMSoftwareUpdateResult>().outcome,
                 GMSoftwareUpdateResult::Failed);
        // The check ends before a request is sent, so the server sees neither the path nor any
        // parameters.
        QVERIFY(stranger.requests().isEmpty());
    }

    // Both switches have to be on before anything is sent; with only one of them the list of
    // parameters must be empty.
    void theSystemProfileGoesOnlyWithTheUsersConsent_data()
    {
        QTest::addColumn<bool>("sendsProfile");
        QTest::addColumn<bool>("userAgreed");
        QTest::addColumn<QStringList>("parameters");
        const QStringList profile{"appVersion", "osName", "cpuArch", "lang"};
        QTest::newRow("set up and agreed") << true << true << profile;
        QTest::newRow("set up, not agreed") << true << false << QStringList();
        QTest::newRow("agreed, not set up") << false << true << QStringList();
    }

    void theSystemProfileGoesOnlyWithTheUsersConsent()
    {
        QFETCH(bool, sendsProfile);
        QFETCH(bool, userAgreed);
        QFETCH(QStringList, parameters);
        // The value comes first, then the key. init has emptied the store, so the row alone
        // decides what is stored.
        m_defaults->setBool(userAgreed, kGMSendSystemProfileKey);
        m_server.setResponse(200, "{\"version\": \"3.0.0\"}");
        auto updater = updaterFor(m_server.url(QStringLiteral("/feed.json")));
        updater->setSendsSystemProfile(sendsProfile);
        QSignalSpy finished(updater.get(), &GMSoftwareUpdater::finished);
        updater->check();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The target of the request is a path with an optional query, which QUrl takes apart: the
        // path must stay as it was and the names are read from the query.
        const QUrl asked(QString::fromLatin1(m_server.requests().constLast().target));
        QCOMPARE(asked.path(), QStringLiteral("/feed.json"));
        QStringList sent;
        QUrlQuery query(asked);
        for (const auto &item : query.queryItems())
            sent << item.first;
        // Compared as lists, so an additional parameter or another order fails as well.
        QCOMPARE(sent, parameters);
        if (!parameters.isEmpty()) {
            QCOMPARE(query.queryItemValue(QStringLiteral("appVersion")), QStringLiteral("3.0.0"));
            QCOMPARE(query.queryItemValue(QStringLiteral("lang")), QLocale::system().name());
        }
    }
};

GM_TEST_MAIN(TestGMSoftwareUpdater)

#include "TestGMSoftwareUpdater.moc"
