#include "GMTestMain.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <ctime>
#include <mutex>

namespace {

QtMessageHandler s_testLibHandler = nullptr;
std::recursive_mutex s_messageMutex;

// The offscreen platform of Qt 6.4 says so whenever a window is raised or given size limits,
// or a menu takes the keyboard: it has no stacking, no window manager and no keyboard to
// grab, and no test could set one up. These notes stay in the log, as information.
bool isOffscreenPlatformNote(const QString &message)
{
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    return offscreen && (message == QLatin1String("This plugin does not support raise()") ||
                         message == QLatin1String("This plugin does not support propagateSizeHints()") ||
                         message == QLatin1String("This plugin does not support grabbing the keyboard"));
}

// A warning nobody expected is a fault that would otherwise pass unseen: a call to a method
// that does not exist, a connect that failed, a painter on no device. QtTest 6.4 can fail on
// warnings (failOnWarning), but forgets the request after every test function and data row,
// and never fails on a critical message. So each warning renews the request for the function
// it falls in, just before QtTest sees it (QtTest checks announced messages first), and a
// critical message reaches QtTest as a warning. A test announces what it expects with
// QTest::ignoreMessage(QtWarningMsg, text or pattern), a critical one too; a warning from the
// environment is mended where it starts (the test sets up what it needs), never filtered here;
// the two platform notes above are the one exception, as no set-up removes them.
void failOnUnexpectedMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // QtTest's lists are not guarded; messages from worker threads take their turn.
    const std::lock_guard lock(s_messageMutex);
    if (type == QtCriticalMsg)
        type = QtWarningMsg;
    if (type == QtWarningMsg && isOffscreenPlatformNote(message))
        type = QtInfoMsg;
    if (type == QtWarningMsg && QTest::currentTestFunction())
        QTest::failOnWarning(QRegularExpression());
    s_testLibHandler(type, context, message);
}

} // namespace

int GMExecTest(QObject *test, int argc, char *argv[])
{
    QTest::qInit(test, argc, argv);
    // QtTest puts its own handler in place when it starts; this one goes in front of it.
    s_testLibHandler = qInstallMessageHandler(failOnUnexpectedMessages);
    const int failures = QTest::qRun();
    qInstallMessageHandler(s_testLibHandler);
    QTest::qCleanup();
    // Windows and players the last test let go of are deleted on a later turn of the event
    // loop, which no longer comes: they go now, before the leak check's exit scan.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Idle pool threads end by themselves 30 s after their last task; one ending while the
    // leak check stops every thread for its exit scan can crash the scan. They end now.
    QThreadPool::globalInstance()->waitForDone();
    return failures;
}

void GMUseTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

void GMPrepareTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of the test's own (CTest's) starts empty: a library or settings left by a run of an
    // older build would change what the test meets.
    // Once: a copy of the test that it starts itself shares the home as it is.
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty() && qgetenv("GM_TEST_OWN_HOME") == home)
        QDir(QString::fromLocal8Bit(home)).removeRecursively();
    qunsetenv("GM_TEST_OWN_HOME");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!home.isEmpty())
        QDir().mkpath(QString::fromLocal8Bit(home));
}

QString GMFixturePath(const QString &relativePath)
{
    return QDir(QStringLiteral(GM_FIXTURES_DIR)).filePath(relativePath);
}
