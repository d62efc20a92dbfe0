/*
 * Runs the crash reporter and its dialog as a user would meet them. One test starts this same
 * executable again as a child that crashes on purpose, then reads the file it leaves; the others
 * put a ready-made report in a temporary folder and work the dialog by key and mouse. main picks
 * the role from the environment before any application object exists. The dialog tests share one
 * HTTPS server, one defaults store and one crash UI manager, so the defaults are emptied between
 * tests, traffic is counted from each test's own starting number, and a dialog must be gone before
 * its reporter goes out of scope.
 */
#include "GMTestHTTPSServer.h"
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/crash/GMCrashReporter.h"
#include "shell/crash/VigilCrashUIManager.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <cstdlib>

namespace {

// Set only in the child's environment. The folder variable is also the switch: its mere presence
// makes main take the child's role, whatever its value, so it must not be set when the tests
// themselves are started.
const char *const kCrashFolderVariable = "GM_CRASH_TEST_FOLDER";
const char *const kCrashKindVariable = "GM_CRASH_TEST_KIND";

// The child: a process holding vocabulary that crashes the way the kind says.
[[noreturn]] void crashAsAChild()
{
    // The handlers come first, as the process dies a few lines further on and only an installed
    // handler can still write a report.
    GMCrashReporter::installHandlers(qEnvironmentVariable(kCrashFolderVariable));
    // The test later looks for the first word of this text in the report and fails if it is there.
    static volatile const char *vocabulary = "Geheimwort = secret word";
    (void)vocabulary;
    // Only "abort" is compared; any other kind, "segv" among them, goes on to the write through a
    // null pointer.
    if (qgetenv(kCrashKindVariable) == "abort")
        std::abort();
    // The write goes to address 0, which is why the expected signal line ends in "address 0x0".
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    // Reached only if the write did not end the process. Exit status 0 is then a normal exit,
    // which the test refuses because it wants CrashExit.
    std::_Exit(0);
}

// Sorted by name and without folders, so the result can be compared with a literal list. A missing
// folder gives an empty list, just as an empty one does.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// No window and a hidden window both give an empty string, so a caller can poll for a title
// without touching a null pointer.
QString onlyVisibleCrashDialogTitle()
{
    auto *dialog = VigilCrashUIManager::shared().detailsWindow();
    return dialog && dialog->isVisible() ? dialog->windowTitle() : QString();
}

} // namespace

// A crash leaves a report with nothing of the user's in it; the next launch's dialog asks
// before anything is sent, and only its Send sends the report (to a loopback HTTPS server the
// test trusts), with the name, e-mail address and comment the user typed.
class TestCrashReports : public QObject
{
    Q_OBJECT

    GMTestHTTPSServer m_server;
    // Declared before m_defaults: members are destroyed in reverse order, so the folder outlives
    // the store whose path lies in it.
    QTemporaryDir m_settings;
    // Owned here for the whole run; the UI manager only gets the raw pointer.
    std::unique_ptr<GMUserDefaults> m_defaults;

    // A folder holding one report, as a crash would have left it.
    static QString writeReport(const QTemporaryDir &home, const QByteArray &text)
    {
        const QString folder = home.filePath(QStringLiteral("CrashReports"));
        QDir().mkpath(folder);
        // The stem is repeated in the tests that expect the same name with the ending .kept, so
        // the two have to change together.
        QFile report(folder + QStringLiteral("/crash-1766800000-4242.crash"));
        report.open(QIODevice::WriteOnly);
        report.write(text);
        // The file is closed and flushed when report leaves scope, so the text is on disk before a
        // reporter looks at the folder.
        return folder;
    }

    // Brings up the dialog for the one report in the folder. The result is null when the reporter
    // does not start or when no titled dialog is visible within 10 seconds, so callers verify the
    // pointer before using it. The reporter's endpoint must be set before this call, because it
    // decides which form the dialog takes.
    VigilCrashDetailsWindowController *dialogFor(GMCrashReporter &reporter, const QString &folder,
                                                 const QUrl &privacyPolicy = {})
    {
        // The shared manager is pointed at this test's reporter before start, so that the dialog
        // which follows belongs to it and not to an earlier test's. The reporter is the caller's
        // local variable, which is why the tests wait for the window to go before they return.
        VigilCrashUIManager::shared().setupWithCompanyName(QStringLiteral("the Glossmere project"),
                                                           privacyPolicy, &reporter, m_defaults.get());
        if (!reporter.start(folder))
            return nullptr;
        // The wait keeps the event loop running, so the dialog may also appear some time after
        // start has returned.
        if (!QTest::qWaitFor([] { return !onlyVisibleCrashDialogTitle().isEmpty(); }, 10000))
            return nullptr;
        return VigilCrashUIManager::shared().detailsWindow();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.problem()));
        m_server.trustInThisProcess();
        // Set once for the whole run: uploads in the tests are answered with 200 unless a test
        // changes this.
        m_server.setResponse(200, "OK", "text/plain");
        m_defaults = std::make_unique<GMUserDefaults>(m_settings.filePath(QStringLiteral("settings")));
    }

    // Runs before each test function and each data row. A stored user name fills the dialog's name
    // field, so one left by an earlier row would be added to what the next row types.
    void init() { m_defaults->removePersistentDomain(); }

    void aCrashLeavesAReportWithNothingOfTheUsers_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("signalLine");
        // The null write has a known address, so the line can be expected down to "0x0". The abort
        // row gives only signal and name; since the test uses contains, more text may follow on
        // that line.
        QTest::newRow("bad memory access")
            << QByteArray("segv") << "Signal: 11 (SIGSEGV), code 1, address 0x0";
        QTest::newRow("abort") << QByteArray("abort") << "Signal: 6 (SIGABRT)";
    }

    void aCrashLeavesAReportWithNothingOfTheUsers()
    {
        if (!GMCrashReporter::handlersAreSupported())
            QSKIP("the sanitizers catch crashes themselves");
        QFETCH(QByteArray, kind);
        QFETCH(QString, signalLine);
        QTemporaryDir home;
        // The folder's name holds "Alice" on purpose: a report that quoted its own path would be
        // caught by the search for that name below.
        const QString folder = home.filePath(QStringLiteral("Reports of Alice"));
        QVERIFY(QDir().mkpath(folder));
        QProcess child;
        // The two variables go into a copy of the environment, so this process keeps its role as
        // the test while the child still inherits everything else.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kCrashFolderVariable), folder);
        environment.insert(QString::fromLatin1(kCrashKindVariable), QString::fromLatin1(kind));
        child.setProcessEnvironment(environment);
        // The same executable with no arguments; main finds the folder variable and crashes before
        // any test could run in the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // It still dies of its crash, as it would have without the handler.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList files = filesIn(folder);
        // Exactly one: a second report from the same crash, or a helper file left beside it, fails
        // here.
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(QLatin1String("crash-")) &&
                     files.first().endsWith(QLatin1String(".crash")),
                 qPrintable(files.first()));
        QFile report(QDir(folder).filePath(files.first()));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        // The version is spelt out, so a new program version has to be entered here too.
        QVERIFY2(text.startsWith(QLatin1String("Glossmere crash report\nVersion: 3.0.0\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(signalLine), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("\nBacktrace:\n#0 ")), qPrintable(text));
        // A frame names its library and an offset, as in "libc.so.6+0x", without the directory;
        // the search for "/usr/" and "/lib/" below holds the report to that.
        QVERIFY2(text.contains(QLatin1String("libc.so.6+0x")), qPrintable(text));
        // No vocabulary, no folder of the user's, not even the program's own.
        for (const QString &secret :
             {QStringLiteral("Geheimwort"), QStringLiteral("Alice"), QDir::homePath(), home.path(),
              QCoreApplication::applicationDirPath(), QStringLiteral("/usr/"), QStringLiteral("/lib/")})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        // The owner must be able to read the report and other users must not; the group's
        // permission is not looked at.
        QVERIFY(QFileInfo(report).permissions().testFlag(QFileDevice::ReadOwner));
        QVERIFY(!QFileInfo(report).permissions().testFlag(QFileDevice::ReadOther));
    }

    // The last column lists the optional parts the upload must hold, written as "part: text", the
    // form in which the test rebuilds them from the request. An empty field must produce no part
    // at all, while a name without an address still gives "Alice ()".
    void onlySendSendsTheReport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("eMail");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QStringList>("attachments");
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "" << QStringList();
        QTest::newRow("a comment only") << ""
                                        << ""
                                        << "It crashed\nwhen I pressed Tab."
                                        << QStringList{"description: It crashed\nwhen I pressed Tab."};
        QTest::newRow("a name without e-mail") << "Alice"
                                               << ""
                                               << "" << QStringList{"user: Alice ()"};
        QTest::newRow("everything") << "Alice"
                                    << "alice@example.org"
                                    << "Again."
                                    << QStringList{"user: Alice (alice@example.org)", "description: Again."};
    }

    // Goes through three stages with the same dialog: waiting, typing and clicking Send. The
    // request count must stay the same through the first two and rise by exactly one in the third;
    // only then is the body taken apart.
    void onlySendSendsTheReport()
    {
        QFETCH(QString, name);
        QFETCH(QString, eMail);
        QFETCH(QString, comment);
        QFETCH(QStringList, attachments);
        QTemporaryDir home;
        const QString folder = writeReport(home, "Glossmere crash report\nSignal: 11 (SIGSEGV)\n");
        // The server keeps the requests of earlier rows. If one row starts at 0 and sends 1, the
        // next starts at 1 and must end at 2.
        const qsizetype before = m_server.requests().size();
        GMCrashReporter reporter;
        reporter.setEndpoint(m_server.url(QStringLiteral("/reports")));
        VigilCrashDetailsWindowController *dialog = dialogFor(reporter, folder);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Problem Report for Glossmere"));
        QVERIFY(dialog->isModal());
        // Asked, not sent: nothing reached the server while the dialog waits.
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), before);
        // Typed as a user types; Return in a field adds a line and sends nothing.
        QTest::keyClicks(dialog->nameTextField(), name);
        QTest::keyClick(dialog->nameTextField(), Qt::Key_Return);
        QTest::keyClicks(dialog->emailTextField(), eMail);
        const QStringList lines = comment.split(QLatin1Char('\n'));
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (index > 0)
                QTest::keyClick(dialog->descriptionTextField(), Qt::Key_Return);
            QTest::keyClicks(dialog->descriptionTextField(), lines.at(index));
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_server.requests().size(), before);

        // Listening starts before the click, so that a result which comes quickly is not missed.
        QSignalSpy sent(&reporter, &GMCrashReporter::sendingFinished);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
        QCOMPARE(sent.first(), (QVariantList{1, 0}));
        QTRY_VERIFY(!VigilCrashUIManager::shared().detailsWindow());
        QCOMPARE(m_server.requests().size(), before + 1);
        const GMTestHTTPSServer::Request request = m_server.requests().constLast();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/reports"));
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(request.body.contains("name=\"report\""));
        QVERIFY(request.body.contains("Glossmere crash report\nSignal: 11 (SIGSEGV)\n"));
        QStringList found;
        // The loop fixes the order, user before description, whatever their order in the body. A
        // part that is not found is skipped, so a row with nothing typed compares two empty lists.
        for (const QString &part : {QStringLiteral("user"), QStringLiteral("description")}) {
            // Has to match byte for byte, including the blank line that ends the part's headers.
            // If the reporter changes any of it, indexOf gives -1 and the part counts as absent.
            const QByteArray head = "name=\"" + part.toUtf8() + "\"; filename=\"" + part.toUtf8() +
                                    "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
            const qsizetype at = request.body.indexOf(head);
            if (at < 0)
                continue;
            const qsizetype start = at + head.size();
            const qsizetype end = request.body.indexOf("\r\n--", start);
            found << part + QStringLiteral(": ") + QString::fromUtf8(request.body.mid(start, end - start));
        }
        QCOMPARE(found, attachments);
        // Sent reports are gone; nothing is asked again.
        QCOMPARE(filesIn(folder), QStringList());
    }

    // Declining renames the report from .crash to .kept: the text stays on disk for the user, and
    // the reporter no longer counts it as pending. The typed name makes sure that a filled-in
    // dialog is not sent either.
    void declinedReportsStayAndAreNotAskedAgain()
    {
        QTemporaryDir home;
        const QString folder = writeReport(home, "Glossmere crash report\n");
        const qsizetype before = m_server.requests().size();
        GMCrashReporter reporter;
        reporter.setEndpoint(m_server.url(QStringLiteral("/reports")));
        VigilCrashDetailsWindowController *dialog = dialogFor(reporter, folder);
        QVERIFY(dialog);
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Don't Send"));
        QTest::keyClicks(dialog->nameTextField(), QStringLiteral("Alice"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!VigilCrashUIManager::shared().detailsWindow());
        // That nothing is sent cannot be waited for, so a short pause gives a late request the
        // time to show up in the count.
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), before);
        QCOMPARE(filesIn(folder), QStringList{"crash-1766800000-4242.kept"});
        QVERIFY(reporter.pendingReports().isEmpty());
    }

    void withoutAnEndpointTheDialogSaysWhereTheReportIs()
    {
        QTemporaryDir home;
        const QString folder = writeReport(home, "Glossmere crash report\n");
        const qsizetype before = m_server.requests().size();
        GMCrashReporter reporter;
        // An endpoint is set, but with plain http, and the reporter must answer that it cannot
        // send.
        reporter.setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:1/reports")));
        QVERIFY(!reporter.canSend());
        VigilCrashDetailsWindowController *dialog = dialogFor(reporter, folder);
        QVERIFY(dialog);
        QVERIFY2(dialog->introductionText()->text().contains(QDir::toNativeSeparators(folder)),
                 qPrintable(dialog->introductionText()->text()));
        // With nothing to send to, the Send button and the fields are hidden, and the cancel
        // button becomes a plain "OK". Pressing it still marks the report as kept, so the next
        // launch does not ask about it.
        QVERIFY(!dialog->submitButton()->isVisible());
        QVERIFY(!dialog->nameTextField()->isVisible());
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("OK"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!VigilCrashUIManager::shared().detailsWindow());
        QCOMPARE(m_server.requests().size(), before);
        QCOMPARE(filesIn(folder), QStringList{"crash-1766800000-4242.kept"});
    }

    void consentDialogScreenshots_data()
    {
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("name");
        QTest::newRow("asking") << true << "crash-report";
        QTest::newRow("kept") << false << "crash-report-kept";
    }

    void consentDialogScreenshots()
    {
        QFETCH(bool, canSend);
        QFETCH(QString, name);
        QTemporaryDir home;
        const QString folder = writeReport(home, "Glossmere crash report\n");
        GMCrashReporter reporter;
        // The other row leaves the endpoint unset, which brings up the dialog's second form. Its
        // fields are hidden, so text is typed only when sending is possible.
        if (canSend)
            reporter.setEndpoint(m_server.url(QStringLiteral("/reports")));
        VigilCrashDetailsWindowController *dialog =
            dialogFor(reporter, folder, QUrl(QStringLiteral("https://www.glossmere.org/privacy")));
        QVERIFY(dialog);
        if (canSend) {
            QTest::keyClicks(dialog->nameTextField(), QStringLiteral("Alice Example"));
            QTest::keyClicks(dialog->emailTextField(), QStringLiteral("alice@example.org"));
            QTest::keyClicks(dialog->descriptionTextField(),
                             QStringLiteral("I had just added a picture to a word."));
        }
        QVERIFY(GMSaveScreenshotsAtScales(dialog, name));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!VigilCrashUIManager::shared().detailsWindow());
    }

    void thePrivacyNoteNeedsAnAddress_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::newRow("none") << QUrl();
        QTest::newRow("an address") << QUrl(QStringLiteral("https://www.glossmere.org/privacy"));
    }

    void thePrivacyNoteNeedsAnAddress()
    {
        QFETCH(QUrl, address);
        QTemporaryDir home;
        const QString folder = writeReport(home, "Glossmere crash report\n");
        GMCrashReporter reporter;
        reporter.setEndpoint(m_server.url(QStringLiteral("/reports")));
        // Stored after init has emptied the defaults and before the dialog is made, because the
        // name has to be in the field when the dialog opens.
        m_defaults->setString(QStringLiteral("Alice Example"), kVigilCrashUIUserNameKey);
        VigilCrashDetailsWindowController *dialog = dialogFor(reporter, folder, address);
        QVERIFY(dialog);
        // Note and button follow the address together: an empty QUrl hides both, any other shows
        // both.
        QCOMPARE(dialog->noteText()->isVisible(), !address.isEmpty());
        QCOMPARE(dialog->privacyPolicyButton()->isVisible(), !address.isEmpty());
        QCOMPARE(dialog->nameTextField()->text(), QStringLiteral("Alice Example"));
        QList<QUrl> opened;
        // Takes the place of the real opener, so the click starts no browser and the address can
        // be compared. The lambda refers to the local list, so the dialog must not outlive this
        // function; the wait at the end sees to that.
        dialog->setURLOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        if (!address.isEmpty()) {
            QTest::mouseClick(dialog->privacyPolicyButton(), Qt::LeftButton);
            QCOMPARE(opened, QList<QUrl>{address});
        }
        // The comments fold away and back.
        QTest::mouseClick(dialog->disclosureButton(), Qt::LeftButton);
        QVERIFY(!dialog->descriptionTextField()->isVisible());
        QTest::mouseClick(dialog->disclosureButton(), Qt::LeftButton);
        QVERIFY(dialog->descriptionTextField()->isVisible());
        // Escape by itself has to close the dialog, with no button clicked.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!VigilCrashUIManager::shared().detailsWindow());
    }
};

int main(int argc, char *argv[])
{
    // Asked before the test environment and the application are set up. crashAsAChild does not
    // return, so nothing below runs in the child.
    if (qEnvironmentVariableIsSet(kCrashFolderVariable))
        crashAsAChild();
    // Comes before the QApplication, since Qt reads its platform variables while that object is
    // built.
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestCrashReports test;
    return GMExecTest(&test, argc, argv);
}

#include "TestCrashReports.moc"
