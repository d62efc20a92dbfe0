/*
 * One executable plays two parts, and main() picks by the step variable: with it set, the process
 * becomes the program and runs the named step of JourneyProgram; without it, it is the test that
 * starts such processes. The test passes settings down as environment variables and judges a step
 * first by how its process ended, then by the requests the server saw and the files in the report
 * folder. The steps of a journey share nothing but the home directory, so they must use one
 * QTemporaryDir and run in order: the crash first, then the launch that asks about it.
 */
#include "GMTestHTTPSServer.h"
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"
#include "shell/crash/GMCrashReporter.h"
#include "shell/update/GMSoftwareUpdater.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

// The software update and the crash reports as a user meets them: the application menu's
// Check for Updates…, a crash, and the next launch's question before a report is sent. Each
// journey runs this executable again as the program (the application as main() makes it, in a
// home of its own) and drives it by its menus, keys and buttons. What a build would name as
// its update feed or report address is handed to the run, with the certificate of the test's
// loopback HTTPS server, which the run trusts.

namespace {

// Both parts use these names: startStep() writes them into the child's environment, main() and
// runAsProgram() read them there. Leaving the feed or the endpoint out is itself a setting, since
// the matching setter is then not called.
const char *const kStepVariable = "GM_JOURNEY_STEP";
const char *const kFeedVariable = "GM_JOURNEY_UPDATE_FEED";
const char *const kEndpointVariable = "GM_JOURNEY_CRASH_ENDPOINT";
const char *const kCertificateVariable = "GM_JOURNEY_CERTIFICATE";

// The test works the path out from the home it gave the child, while the steps ask GMCrashReporter
// for its own folder. Both must mean the same directory: QDir lists a missing folder as empty, so
// a wrong path would satisfy the checks for zero files.
QString crashReportFolder(const QString &home)
{
    return home + QStringLiteral("/.local/state/Glossmere/CrashReports");
}

// Lives in the child process. runStep() names the slots as plain strings, so a renamed slot needs
// its string changed too. Apart from crashAfterLaunch(), the slots end with quit(), because the
// test expects a normal exit with code 0.
class JourneyProgram : public QObject
{
    Q_OBJECT

    QMainWindow *frontWindow()
    {
        // Stays null if no main window shows within ten seconds; the callers check for that.
        QMainWindow *window = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The test of window keeps the first match, though the loop runs on over the
                // remaining widgets.
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (!window && qobject_cast<QMainWindow *>(widget) && widget->isVisible())
                        window = qobject_cast<QMainWindow *>(widget);
                return window != nullptr;
            },
            10000);
        return window;
    }

    // The application menu, opened from the window's menu bar.
    static QMenu *openApplicationMenu(QMainWindow *window)
    {
        QMenu *menu = nullptr;
        for (QAction *item : window->menuBar()->actions())
            if (item->text() == QStringLiteral("Glossmere"))
                menu = item->menu();
        if (!menu)
            return nullptr;
        // popup() returns at once, where exec() would hold the step in the menu's own event loop.
        // The wait matters because a later click aims at the geometry of an item in a menu that is
        // on screen.
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        return QTest::qWaitForWindowExposed(menu) ? menu : nullptr;
    }

    // Compares the whole title, so the ellipsis has to be the single character … and not three
    // dots. Items inside submenus are not searched.
    static QAction *itemTitled(QMenu *menu, const QString &title)
    {
        for (QAction *item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    static QAbstractButton *visibleButtonTitled(const QString &title)
    {
        // Qt marks a button's mnemonic with an ampersand, so "&Send" has to match "Send". text()
        // returns a copy, and removing the mark leaves the button as it is. A null result also
        // serves as the check that a button is absent.
        for (QWidget *widget : QApplication::topLevelWidgets())
            for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->text().remove(QLatin1Char('&')) == title)
                    return button;
        return nullptr;
    }

    // The steps call this again on each try while they wait for a dialog to close, rather than
    // keep asking a pointer that closing may have left dangling.
    static QWidget *visibleTopLevelNamed(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->objectName() == name)
                return widget;
        return nullptr;
    }

    static bool visibleText(const QString &text)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            for (QLabel *label : widget->findChildren<QLabel *>())
                if (widget->isVisible() && label->text() == text)
                    return true;
        return false;
    }

    void quit()
    {
        auto *application = GMApplication::instance();
        // The spy has to exist before the key is pressed, or a confirmation sent while the key is
        // handled would be missed.
        QSignalSpy quitting(application, &GMApplication::terminationConfirmed);
        QMainWindow *window = frontWindow();
        QVERIFY2(window, "no window to quit from");
        // A dialog or menu may have been in front until now, and the shortcut belongs to the main
        // window, so the step waits until that window is active.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // wait() sees only signals that arrive after it is called. If the signal came during
        // keyClick(), wait() runs out and returns false, and the count of 1 is what lets the step
        // pass.
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

    QWidget *crashDialog()
    {
        QWidget *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The assignment is intended: the pointer found is both the condition that ends
                // the wait and the result.
                return (dialog = visibleTopLevelNamed(QStringLiteral("VigilCrashDetailsWindowController")));
            },
            10000);
        return dialog;
    }

private slots:
    void updatesNeedAFeed()
    {
        QMainWindow *window = frontWindow();
        QVERIFY(window);
        QMenu *menu = openApplicationMenu(window);
        QVERIFY(menu);
        QAction *check = itemTitled(menu, QStringLiteral("Check for Updates…"));
        QVERIFY(check);
        QVERIFY(!check->isEnabled());
        // An open popup takes keyboard and mouse input for itself, so it goes before quit() sends
        // its key to the window.
        menu->close();
        quit();
    }

    void checkForUpdatesFromTheMenu()
    {
        QList<QUrl> opened;
        // Put in place before the click so that the address is recorded here instead of being
        // opened. The lambda holds the list by reference, which is why the list lives until the
        // end of the step.
        GMSoftwareUpdater::sharedUpdater()->setURLOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QMainWindow *window = frontWindow();
        QVERIFY(window);
        QMenu *menu = openApplicationMenu(window);
        QVERIFY(menu);
        QAction *check = itemTitled(menu, QStringLiteral("Check for Updates…"));
        QVERIFY(check && check->isEnabled());
        // Clicking the middle of the item's rectangle takes the same way as a user's mouse, which
        // calling trigger() on the action would bypass.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(check).center());
        // The answer comes over HTTPS from the test process, hence a longer limit than the usual
        // one of the QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(visibleText(QStringLiteral("A new version of Glossmere is available.")),
                                 20000);
        QAbstractButton *download = visibleButtonTitled(QStringLiteral("Open Download Page"));
        QVERIFY(download);
        QTest::mouseClick(download, Qt::LeftButton);
        QTRY_COMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.glossmere.org/download"))});
        quit();
    }

    void crashAfterLaunch()
    {
        QVERIFY(frontWindow());
        // runStep() looks for this word to tell the wanted crash from one during start-up. It must
        // be flushed, since a process killed by a signal does not write out its stdio buffers.
        std::fputs("LAUNCHED\n", stdout);
        std::fflush(stdout);
        // volatile keeps the compiler from dropping a write whose result nobody reads. The test
        // later looks for SIGSEGV in the report.
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }

    void declineTheReport()
    {
        QWidget *dialog = crashDialog();
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nameTextField"));
        QVERIFY(name);
        // Something is filled in before declining, so the test's check that no request arrived
        // also covers a form the user had begun.
        QTest::keyClicks(name, QStringLiteral("Alice"));
        QAbstractButton *decline = visibleButtonTitled(QStringLiteral("Don't Send"));
        QVERIFY(decline);
        QTest::mouseClick(decline, Qt::LeftButton);
        QTRY_VERIFY(!visibleTopLevelNamed(QStringLiteral("VigilCrashDetailsWindowController")));
        quit();
    }

    void acknowledgeTheKeptReport()
    {
        QWidget *dialog = crashDialog();
        QVERIFY(dialog);
        // The folder is compared in the platform's notation, and any visible label of the dialog
        // may contain it.
        const QString folder = QDir::toNativeSeparators(GMCrashReporter::shared().reportFolder());
        bool named = false;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            named = named || (label->isVisible() && label->text().contains(folder));
        QVERIFY2(named, qPrintable(folder));
        // With no endpoint handed to this run there is nowhere to send to, so the dialog offers
        // only to be acknowledged.
        QVERIFY(!visibleButtonTitled(QStringLiteral("Send")));
        QAbstractButton *ok = visibleButtonTitled(QStringLiteral("OK"));
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(!visibleTopLevelNamed(QStringLiteral("VigilCrashDetailsWindowController")));
        quit();
    }

    void sendTheReport()
    {
        QWidget *dialog = crashDialog();
        QVERIFY(dialog);
        // Kept as a string because the folder is read twice: before Send, and again after it until
        // the report has gone. Only then does the step quit, so the program does not end halfway
        // through sending.
        const QString folder = GMCrashReporter::shared().reportFolder();
        auto *comment = dialog->findChild<QPlainTextEdit *>(QStringLiteral("descriptionTextField"));
        QVERIFY(comment);
        comment->setFocus();
        QTest::keyClicks(comment, QStringLiteral("It crashed after the start."));
        // While the dialog asks, the report is still waiting here.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 1);
        QAbstractButton *send = visibleButtonTitled(QStringLiteral("Send"));
        QVERIFY(send);
        QTest::mouseClick(send, Qt::LeftButton);
        // Sent: the report is gone from the folder.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files).isEmpty(),
                                 20000);
        quit();
    }
};

int runAsProgram(int argc, char *argv[])
{
    // QApplication keeps referring to argc and argv for as long as it lives, so all three are
    // static. The list points into programName's buffer, which therefore has to be made first and
    // left unchanged. The program sees its own name and no test options.
    static QByteArray programName = argv[0];
    static QList<char *> programArgv{programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<JourneyProgram>(programArgc, programArgv.data(), qgetenv(kStepVariable), [] {
        // What a build with a feed and a report address would have, and trust in the test's server.
        if (qEnvironmentVariableIsSet(kCertificateVariable))
            GMTestHTTPSServer::trustCertificateFile(qEnvironmentVariable(kCertificateVariable));
        // Without the variable the updater keeps the state it starts with, and that is what
        // updatesNeedAFeed() examines.
        if (qEnvironmentVariableIsSet(kFeedVariable))
            GMSoftwareUpdater::sharedUpdater()->setFeedURL(QUrl(qEnvironmentVariable(kFeedVariable)));
        if (qEnvironmentVariableIsSet(kEndpointVariable))
            GMCrashReporter::shared().setEndpoint(QUrl(qEnvironmentVariable(kEndpointVariable)));
    });
}

} // namespace

// The server and its list of requests are shared by all the tests, and Qt Test runs the slots in
// the order they are declared. The first test expects no request at all and the second exactly
// one, so a test that sends something cannot be put ahead of them. The crash test counts from the
// number it finds.
class TestUpdateAndCrashJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    GMTestHTTPSServer m_server;

    std::unique_ptr<QProcess> startStep(const QString &home, const char *step,
                                        const QList<std::pair<const char *, QString>> &settings = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kStepVariable), QString::fromLatin1(step));
        environment.insert(QString::fromLatin1(kCertificateVariable), m_server.certificatePath());
        for (const auto &[name, value] : settings)
            environment.insert(QString::fromLatin1(name), value);
        process->setProcessEnvironment(environment);
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setWorkingDirectory(home);
        // With both channels merged, one readAll() yields the program's output and its error
        // messages, which runStep() searches and prints.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        return process;
    }

    // Runs the step to its end (waiting with the event loop running, so the server answers).
    bool runStep(const QString &home, const char *step,
                 const QList<std::pair<const char *, QString>> &settings = {}, bool crashes = false)
    {
        std::unique_ptr<QProcess> process = startStep(home, step, settings);
        const bool ended = QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 120000);
        const QByteArray output = process->readAll();
        // Past the two minutes the process is killed and given five seconds to go, so that a hung
        // step does not outlive its test.
        if (!ended) {
            process->kill();
            process->waitForFinished(5000);
        }
        // A step meant to crash fails if it exits normally, and also if it crashes before printing
        // LAUNCHED. Any other step needs a normal exit with code 0.
        const bool passed =
            ended && (crashes ? process->exitStatus() == QProcess::CrashExit && output.contains("LAUNCHED")
                              : process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0);
        if (!passed)
            qInfo("%s", output.constData());
        return passed;
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
    }

    void cleanupTestCase() { m_bus.reset(); }

    void withoutAFeedTheMenuItemIsOff()
    {
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "updatesNeedAFeed"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void theMenuItemFindsANewerVersion()
    {
        QTemporaryDir home;
        // The program calls itself 3.0.0, as the crash report below shows, so 3.2.0 counts as
        // newer. The url given here is the one the step expects to be opened.
        m_server.setResponse(200, "{\"version\": \"3.2.0\", \"build\": 320, "
                                  "\"url\": \"https://www.glossmere.org/download\"}");
        QVERIFY(runStep(home.path(), "checkForUpdatesFromTheMenu",
                        {{kFeedVariable, m_server.url(QStringLiteral("/glossmere/feed.json")).toString()}}));
        QCOMPARE(m_server.requests().size(), 1);
        const GMTestHTTPSServer::Request request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The user never agreed to send the system profile.
        QCOMPARE(request.target, QByteArray("/glossmere/feed.json"));
    }

    void aCrashIsReportedOnlyWhenTheUserSendsIt()
    {
        if (!GMCrashReporter::handlersAreSupported())
            QSKIP("the sanitizers catch crashes themselves");
        QTemporaryDir home;
        const QString folder = crashReportFolder(home.path());
        const QList<std::pair<const char *, QString>> endpoint{
            {kEndpointVariable, m_server.url(QStringLiteral("/crash-reports")).toString()}};
        m_server.setResponse(200, "OK", "text/plain");
        // The feed test has already left a request in the list, so later counts are relative to
        // this one.
        const qsizetype before = m_server.requests().size();

        QVERIFY(runStep(home.path(), "crashAfterLaunch", endpoint, true));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 1);
        // Declined: nothing is sent, and the report stays, not asked about again.
        QVERIFY(runStep(home.path(), "declineTheReport", endpoint));
        QCOMPARE(m_server.requests().size(), before);
        // Declining moves the count from .crash to .kept: one waiting report becomes none, and one
        // kept.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 0);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.kept")}, QDir::Files).size(), 1);

        // The second crash happens in the same home, beside the kept report. sendTheReport()
        // expects exactly one .crash file, so the kept one must not count as waiting.
        QVERIFY(runStep(home.path(), "crashAfterLaunch", endpoint, true));
        QVERIFY(runStep(home.path(), "sendTheReport", endpoint));
        QCOMPARE(m_server.requests().size(), before + 1);
        const GMTestHTTPSServer::Request request = m_server.requests().constLast();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/crash-reports"));
        QVERIFY(request.body.contains("Glossmere crash report\nVersion: 3.0.0\n"));
        QVERIFY(request.body.contains("Signal: 11 (SIGSEGV)"));
        // This is the text typed into the dialog, so the body joins what was written at the crash
        // with what the user added at the next launch.
        QVERIFY(request.body.contains("It crashed after the start."));
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 0);
    }

    void withoutAnAddressTheReportStaysAndTheDialogSaysWhere()
    {
        if (!GMCrashReporter::handlersAreSupported())
            QSKIP("the sanitizers catch crashes themselves");
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "crashAfterLaunch", {}, true));
        QVERIFY(runStep(home.path(), "acknowledgeTheKeptReport"));
        QCOMPARE(
            QDir(crashReportFolder(home.path())).entryList({QStringLiteral("*.kept")}, QDir::Files).size(),
            1);
    }
};

int main(int argc, char *argv[])
{
    // Decided before any application object is made, because a process can have only one and the
    // program's run brings its own.
    if (qEnvironmentVariableIsSet(kStepVariable))
        return runAsProgram(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestUpdateAndCrashJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestUpdateAndCrashJourney.moc"
