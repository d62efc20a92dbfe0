/*
 * Plays both sides of an account link in two processes. The outer test starts this same executable
 * again with a step named in the environment; that process becomes the program and works its own
 * windows, while the outer one polls a text file of opened addresses and answers each as the
 * browser would. Apart from the network, the two share only environment variables, that file and
 * the test server's folder. The outer test learns the result from the exit code, the number of
 * pages answered, the server's state and the settings file left behind.
 */
#include "GMDropboxTestServer.h"
#include "GMTestMain.h"
#include "app/shell/JourneyStep.h"
#include "app/shell/JourneyWindows.h"
#include "app/shell/ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/GMApplication.h"
#include "sync/GMDropboxClient.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>

// Synchronisation through Dropbox as a user reaches it in the program that main() makes: the
// preferences' sync pane, Dropbox chosen by key, the Link button, the browser (a stand-in on
// PATH that notes the address; the test answers as the user and the service would), the linked
// account synchronising, Unlink, and the File menu's Synchronisation item linking again. The
// service is the test's own, over plain HTTP on 127.0.0.1, which the program allows there only.

namespace {

// The step variable chooses the process's role, and its value names the slot to run. The third
// name is also spelt out in the shell script that runStep writes, and GM_DROPBOX_JOURNEY_FILES is
// written as a literal in two places, so a renaming has to reach all of them.
const char *const kDropboxStepVariable = "GM_DROPBOX_JOURNEY_STEP";
const char *const kDropboxServerVariable = "GM_DROPBOX_JOURNEY_SERVER";
const char *const kDropboxOpenedVariable = "GM_DROPBOX_JOURNEY_OPENED";

// The browser's address, handed to the program's desktop opener on this offscreen platform.
void expectTheBrowser()
{
    // Must be called before the link is started, and once for each opening: Qt Test drops one
    // matching warning per call and fails the test if an announced one never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("does not support QPlatformServices::openUrl")));
}

// Runs inside the started program, not in the outer test. Widgets are found by their object names,
// so renaming one in the program breaks the lookup here. Each slot is asked for by name in a
// process of its own and ends by quitting that program.
class DropboxJourney : public QObject
{
    Q_OBJECT

    QMainWindow *preferencesByKey(QMainWindow *window)
    {
        // The shortcut is meant for the active window, so the key is sent only after the window
        // has become active. The result is null if that takes more than 5 seconds, or if the
        // preferences do not show within another 5.
        window->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
            return nullptr;
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QMainWindow *preferences = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The assignment keeps what the last poll found. The wait's own result can be
                // ignored, because the pointer is still null after a timeout.
                return (preferences = GMVisibleWindowNamed<QMainWindow>(QStringLiteral("preferencesWindow")));
            },
            5000);
        return preferences;
    }

    // Clicks the toolbar's button for the item, as a user would, instead of triggering the action.
    // The pane is returned whether or not it is visible, and is null if the toolbar or the pane is
    // missing, so callers have to check it.
    static QWidget *syncPane(QMainWindow *preferences)
    {
        auto *toolbar = preferences->findChild<QToolBar *>(QStringLiteral("LXPreferencesToolbarIdentifier"));
        if (!toolbar)
            return nullptr;
        for (QAction *item : toolbar->actions())
            if (item->text() == QStringLiteral("Synchronisation"))
                QTest::mouseClick(toolbar->widgetForAction(item), Qt::LeftButton);
        return preferences->findChild<QWidget *>(QStringLiteral("syncPreferences"));
    }

    // The hint may or may not come. Without it the wait runs out after 3 seconds and the journey
    // goes on; with it, Return presses the default button. The && keeps isVisible from being
    // called before a box exists.
    static void answerSlowSyncHint(QMainWindow *preferences)
    {
        QMessageBox *hint = nullptr;
        if (QTest::qWaitFor(
                [&] { return (hint = preferences->findChild<QMessageBox *>()) && hint->isVisible(); }, 3000))
            QTest::keyClick(hint, Qt::Key_Return);
    }

    // Looks into the server's folder on disk, which both processes can reach, so it shows that
    // data arrived and not merely that a label says so. The folder may not exist at first; the
    // count is then 0 and the caller keeps polling.
    static int devicesOnTheServer()
    {
        return QDir(qEnvironmentVariable("GM_DROPBOX_JOURNEY_FILES") +
                    QStringLiteral("/Glossmere/SyncedData/devices"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size();
    }

private slots:
    // One long journey in which each stage starts from the state the last one left: off, linked,
    // unlinked, linked again. The outer test expects two answered pages and a revoked account from
    // it, so a link added or taken away here changes the number there.
    void linkSynchroniseUnlinkAndLinkAgain()
    {
        GMMainWindow *window = GMNewDocumentWindowByKey();
        QVERIFY(window);
        QMainWindow *preferences = preferencesByKey(window);
        QVERIFY(preferences);
        QWidget *sync = syncPane(preferences);
        QVERIFY(sync && sync->isVisible());
        // status and state are read again after the preferences have been closed and reopened, so
        // closing the window must not delete the pane.
        auto *status = sync->findChild<QLabel *>(QStringLiteral("syncStatus"));
        auto *backend = sync->findChild<QComboBox *>(QStringLiteral("syncBackend"));
        auto *state = sync->findChild<QLabel *>(QStringLiteral("dropboxState"));
        auto *link = sync->findChild<QPushButton *>(QStringLiteral("linkDropbox"));
        auto *unlink = sync->findChild<QPushButton *>(QStringLiteral("unlinkDropbox"));
        QCOMPARE(status->text(), QStringLiteral("Synchronisation is off"));

        // Dropbox picked by keys; it waits for the Link button.
        preferences->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), preferences);
        backend->setFocus();
        QTRY_VERIFY(backend->hasFocus());
        // The pop-up opened by its key, then down past the folder and the WebDAV server.
        QTest::keyClick(backend, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(backend->view()->isVisible());
        // The list starts at the entry for no synchronisation: from row 0, three presses lead to
        // row 3. An entry added above Dropbox needs one more press, and the comparison of
        // currentText below would show it.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(backend->view(), Qt::Key_Down);
        QTest::keyClick(backend->view(), Qt::Key_Return);
        QTRY_VERIFY(!backend->view()->isVisible());
        QCOMPARE(backend->currentText(), QStringLiteral("Dropbox"));
        QTRY_VERIFY(link->isVisible());
        QCOMPARE(state->text(), QStringLiteral("No Dropbox account linked."));
        QVERIFY(!unlink->isVisible());

        // Announced before the click, since the warning can be issued while the click is still
        // being handled.
        expectTheBrowser();
        QTest::mouseClick(link, Qt::LeftButton);
        // The answer comes from the other process: the opener notes the address, runStep's poll
        // finds it, and the redirect is fetched from there. That is why the next wait is allowed
        // 30 seconds instead of the usual 5.
        QTRY_COMPARE(state->text(), QStringLiteral("Waiting for the authorisation in the browser…"));
        // The test, as the user in the browser, agrees; the redirect comes back.
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Linked to a Dropbox account."), 30000);
        QVERIFY(unlink->isVisible());
        QVERIFY(!link->isVisible());
        // The box has to be answered before the pane is clicked again.
        answerSlowSyncHint(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Up to date"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(devicesOnTheServer() > 0, 30000);
        auto *now = sync->findChild<QPushButton *>(QStringLiteral("syncNow"));
        QVERIFY(now->isEnabled());
        QTest::mouseClick(now, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Up to date"), 30000);

        // Unlink: synchronisation off, the account forgotten.
        QTest::mouseClick(unlink, Qt::LeftButton);
        // The pane shows only half of the result; that the service was told as well is checked by
        // the outer test through isRevoked.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Synchronisation is off"), 30000);
        QTRY_COMPARE(state->text(), QStringLiteral("No Dropbox account linked."));

        // The File menu's Synchronisation item links again, through the browser again.
        preferences->close();
        // The File menu belongs to the document window, which must be active again before its menu
        // is opened.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QMenu *file = GMOpenMenu(window, QStringLiteral("File"));
        QVERIFY(file);
        QAction *syncItem = GMMenuItem(file, QStringLiteral("Synchronisation"));
        QVERIFY(syncItem);
        // The submenu is opened by keyboard: the item is highlighted, then Right unfolds it. The
        // wait for exposure matters because the entry's position, used for the click below, is
        // known only once the submenu is laid out.
        file->setActiveAction(syncItem);
        QTest::keyClick(file, Qt::Key_Right);
        QVERIFY(QTest::qWaitForWindowExposed(syncItem->menu()));
        QAction *throughDropbox =
            GMMenuItem(syncItem->menu(), QStringLiteral("Synchronise Through Dropbox…"));
        QVERIFY(throughDropbox && throughDropbox->isEnabled());
        expectTheBrowser();
        // A menu entry is no widget of its own, so the click goes to the submenu, at the middle of
        // the entry's rectangle.
        QTest::mouseClick(syncItem->menu(), Qt::LeftButton, {},
                          syncItem->menu()->actionGeometry(throughDropbox).center());
        // The preferences come to the front for the authorisation.
        QTRY_VERIFY(GMVisibleWindowNamed<QMainWindow>(QStringLiteral("preferencesWindow")));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Linked to a Dropbox account."), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Up to date"), 30000);
        // Listens before the shortcut is sent, so that a confirmation given during the key press
        // is also recorded.
        QSignalSpy quitting(GMApplication::instance(), &GMApplication::terminationConfirmed);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // wait counts only signals that come after it is called. If the confirmation already came
        // during the key press, wait returns false and the recorded size of 1 decides.
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

    // Not a check: the pane with a linked account, for the documentation.
    void screenshot()
    {
        // Goes the same way as the journey up to the linked account. It cannot build on that one's
        // state, since it runs in another process with a new home.
        GMMainWindow *window = GMNewDocumentWindowByKey();
        QVERIFY(window);
        QMainWindow *preferences = preferencesByKey(window);
        QVERIFY(preferences);
        QWidget *sync = syncPane(preferences);
        QVERIFY(sync);
        auto *backend = sync->findChild<QComboBox *>(QStringLiteral("syncBackend"));
        preferences->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), preferences);
        backend->setFocus();
        QTest::keyClick(backend, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(backend->view()->isVisible());
        // The same three steps down as in the journey, so a change to the list's order has to be
        // made in both places.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(backend->view(), Qt::Key_Down);
        QTest::keyClick(backend->view(), Qt::Key_Return);
        QTRY_VERIFY(!backend->view()->isVisible());
        expectTheBrowser();
        QTest::mouseClick(sync->findChild<QPushButton *>(QStringLiteral("linkDropbox")), Qt::LeftButton);
        auto *state = sync->findChild<QLabel *>(QStringLiteral("dropboxState"));
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Linked to a Dropbox account."), 30000);
        answerSlowSyncHint(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(sync->findChild<QLabel *>(QStringLiteral("syncStatus"))->text(),
                                  QStringLiteral("Up to date"), 30000);
        // The pointer away from the toolbar, which would show the item under it raised.
        QCursor::setPos(preferences->geometry().bottomRight() + QPoint(400, 400));
        for (QToolButton *button : preferences->findChildren<QToolButton *>()) {
            // Moving the pointer need not bring the buttons a leave event, so each gets one
            // directly. sendEvent returns only after delivery, so an event on the stack is enough.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
        // Lets the buttons repaint before the window is grabbed.
        QTest::qWait(50);
        const QString name =
            QStringLiteral("sync-dropbox@%1x.png").arg(qEnvironmentVariable("QT_SCALE_FACTOR", "1"));
        QVERIFY(preferences->grab().toImage().save(
            QDir(qEnvironmentVariable("GM_SCREENSHOT_DIR")).filePath(name)));
        // The program has to end by itself with exit code 0, or the outer test counts the run as
        // failed.
        QSignalSpy quitting(GMApplication::instance(), &GMApplication::terminationConfirmed);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }
};

int runDropboxJourney(int argc, char *argv[])
{
    const QByteArray step = qgetenv(kDropboxStepVariable);
    // What the user's settings would hold: the app key, and the service's address (the test's).
    return GMRunJourneyStep<DropboxJourney>(argc, argv, step, [] {
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        const QString server = qEnvironmentVariable(kDropboxServerVariable);
        // All three addresses get the same value, because the one test server answers for each of
        // them.
        defaults.setString(server, kGMDropboxAPIURLKey);
        defaults.setString(server, kGMDropboxContentURLKey);
        defaults.setString(server, kGMDropboxWebURLKey);
        defaults.setString(GMDropboxTestServer::kAppKey, kGMDropboxAppKeyKey);
    });
}

} // namespace

// The outer side, which runs no window of the program itself. The private session bus is started
// once and shared by the programs; runStep uses its address without a check, so initTestCase has
// to have run first.
class TestDropboxJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    // The user in the browser: agrees to every authorisation page the program opened.
    static void agreeInTheBrowser(GMDropboxTestServer &server, const QUrl &page,
                                  QNetworkAccessManager &network)
    {
        const QUrlQuery query(page);
        // Handed over before the redirect is fetched: once the redirect arrives, the program can
        // trade the code, and the server needs the challenge by then to check the verifier that
        // comes with it.
        server.expectChallenge(query.queryItemValue(QStringLiteral("code_challenge")).toLatin1());
        // The address is percent-encoded inside the query, for example "http%3A%2F%2F", and has to
        // be fully decoded before it works as a URL.
        QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery answer;
        answer.addQueryItem(QStringLiteral("code"), GMDropboxTestServer::kCode);
        // Returned unchanged, since an OAuth client uses it to match the answer to its own
        // request.
        answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
        redirect.setQuery(answer);
        // get returns at once, and the request proceeds while runStep's wait runs the event loop.
        // The reply deletes itself when finished; the network manager has to live until then.
        QNetworkReply *reply = network.get(QNetworkRequest(redirect));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    struct Run
    {
        // Stays false when runStep gives up early, so an opener that could not be written counts
        // as a failed run.
        bool passed = false;
        // Both the number of pages answered and the index of the next one to answer.
        int answered = 0;
    };
    // The program run as the step in the home, with the browser's stand-in on PATH and this
    // test agreeing to every authorisation page it opens.
    Run runStep(const QString &home, GMDropboxTestServer &server, const char *step)
    {
        Run run;
        const QString bin = home + QStringLiteral("/bin");
        const QString opened = home + QStringLiteral("/opened.txt");
        QDir().mkpath(bin);
        QFile opener(bin + QStringLiteral("/xdg-open"));
        if (!opener.open(QIODevice::WriteOnly))
            return run;
        // Appends one line per opened address. Appending matters: runStep remembers its place by
        // line number, so earlier lines must stay where they are.
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$GM_DROPBOX_JOURNEY_OPENED\"\n");
        // Closed before use, so that the script is complete on disk; Linux also refuses to execute
        // a file that is still open for writing.
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kDropboxStepVariable), QString::fromLatin1(step));
        environment.insert(QString::fromLatin1(kDropboxServerVariable), server.baseURL().toString());
        environment.insert(QString::fromLatin1(kDropboxOpenedVariable), opened);
        environment.insert(QStringLiteral("GM_DROPBOX_JOURNEY_FILES"), server.rootPath());
        environment.insert(QStringLiteral("PATH"),
                           bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        QProcess program;
        program.setProcessEnvironment(environment);
        // The same executable again; the step variable set above makes its main run the journey.
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setWorkingDirectory(home);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start();
        // Lives until the function returns, as replies may still be under way between two polls.
        QNetworkAccessManager network;
        const bool ended = QTest::qWaitFor(
            [&] {
                // The file does not exist until the first address is opened. Opening it then
                // fails, and the poll only asks whether the program has ended.
                QFile list(opened);
                if (list.open(QIODevice::ReadOnly)) {
                    const QList<QByteArray> pages = list.readAll().split('\n');
                    // Each page is answered once. "A\n" splits into "A" and an empty string, so
                    // answered goes from 0 to 1 and stops; once the file holds "A\nB\n", the loop
                    // resumes at 1 and answers only B.
                    for (; run.answered < pages.size() && !pages.at(run.answered).isEmpty(); ++run.answered)
                        agreeInTheBrowser(server, QUrl(QString::fromUtf8(pages.at(run.answered))), network);
                }
                return program.state() == QProcess::NotRunning;
            },
            120000);
        const QByteArray output = program.readAll();
        // After two minutes the program is stopped by force, then given 5 seconds to go, so that
        // program is not destroyed while its process is still running.
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        // A timeout, a crash and a failed check in the journey all count as not passed; the last
        // shows as a non-zero exit code.
        run.passed = ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        if (!run.passed)
            qInfo("%s", output.constData());
        return run;
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }
    void cleanupTestCase() { m_bus.reset(); }

    void dropboxLinkedFromThePaneAndTheFileMenu()
    {
        QTemporaryDir home;
        GMDropboxTestServer server(false);
        QVERIFY2(server.start(), qPrintable(server.problem()));
        const Run run = runStep(home.path(), server, "linkSynchroniseUnlinkAndLinkAgain");
        QVERIFY(run.passed);
        // Two links, each through the browser, and the first one revoked when unlinked.
        QCOMPARE(run.answered, 2);
        // Tells that Unlink reached the service and did more than clear the pane.
        QVERIFY(server.isRevoked());
        QCOMPARE(server.tokenLeaks(), 0);
        // The token is nowhere in the program's settings.
        QFile settings(home.filePath(QStringLiteral(".config/Glossmere/Glossmere.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        // Comes before the two searches for tokens because it proves that the right file was read
        // and that synchronisation settings were saved in it. An empty file would satisfy the
        // other two.
        QVERIFY(text.contains("SyncBackendType=2"));
        QVERIFY(!text.contains(GMDropboxTestServer::kRefreshToken.toUtf8()));
        QVERIFY(!text.contains("access-"));
    }

    // Runs only on request. Qt reads the scale factor when a program starts, so each scale needs a
    // program, a home and a server of its own.
    void screenshotsForTheDocumentation()
    {
        if (qEnvironmentVariableIsEmpty("GM_SCREENSHOT_DIR"))
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        for (const char *scale : {"1", "2"}) {
            QTemporaryDir home;
            GMDropboxTestServer server(false);
            QVERIFY2(server.start(), qPrintable(server.problem()));
            qputenv("QT_SCALE_FACTOR", scale);
            const Run run = runStep(home.path(), server, "screenshot");
            // Taken back before the result is checked, because QVERIFY leaves the function on
            // failure and the factor would stay set for whatever runs next.
            qunsetenv("QT_SCALE_FACTOR");
            QVERIFY(run.passed);
        }
    }
};

int main(int argc, char *argv[])
{
    // Decided before anything of the outer test is set up: with a step in the environment this
    // process is the program, and its return value is what runStep reads as the exit code.
    if (qEnvironmentVariableIsSet(kDropboxStepVariable))
        return runDropboxJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestDropboxJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDropboxJourney.moc"
