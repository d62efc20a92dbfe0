/*
 * Starts the program against a private Xvfb server and checks its windows from outside, through
 * xwininfo, instead of asking Qt. initTestCase() starts the session bus and the server and learns
 * the display number, which both the program and each xwininfo call then get as DISPLAY. The
 * server outlives the test and is stopped in cleanupTestCase().
 */
#include "GMTestMain.h"
#include "app/shell/ProgramTestSupport.h"

#include <QRegularExpression>
#include <QStandardPaths>

// The real program on a real X server: started as a new user starts it, on an empty library,
// its first window is the starting point, on screen.
class TestStartingPointOnScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    QProcess m_server;
    // The display in X notation: a server that reports 99 gives ":99".
    QString m_display;

    // What xwininfo says, on the test's X server.
    QString windowInfo(const QStringList &arguments)
    {
        QProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral("xwininfo"), arguments);
        // A tool that cannot start or hangs gives an empty text, which counts as no window, so a
        // polling caller simply tries again.
        if (!info.waitForFinished(10000))
            return {};
        return QString::fromUtf8(info.readAllStandardOutput());
    }

    // The windows named so that are mapped and viewable.
    int viewableWindowsNamed(const QString &name)
    {
        int viewable = 0;
        // Takes the id and the quoted name from each line of the tree; unnamed windows have no
        // quotes and do not match. The tree lists unmapped windows too, so each one with the exact
        // name is queried again by its id for its map state.
        static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"([^\"]*)\""),
                                             QRegularExpression::MultilineOption);
        const QString tree = windowInfo({QStringLiteral("-root"), QStringLiteral("-tree")});
        for (auto match = line.globalMatch(tree); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            if (found.captured(2) == name &&
                windowInfo({QStringLiteral("-id"), found.captured(1)}).contains(QStringLiteral("IsViewable")))
                ++viewable;
        }
        return viewable;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            QFAIL("Xvfb and xwininfo are needed (scripts/install-deps installs them)");
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        // The server picks a free display itself and writes its number on its standard output.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1200x800x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Keeps the server's messages on standard error apart from the number read below.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        QVERIFY(m_server.waitForStarted(10000));
        // The number is written once the server is ready for clients, so this line also marks when
        // the program may be started.
        QVERIFY(QTest::qWaitFor([this] { return m_server.canReadLine(); }, 20000));
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        // A server that ignores the request for five seconds is killed, so none is left running
        // after the test.
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_bus.reset();
    }

    void anEmptyLibraryOpensOnTheStartingPoint()
    {
        QTemporaryDir home;
        ProgramProcess program(home.path(), m_bus->address());
        // processEnvironment() returns a copy, so the changed one has to be set again, and before
        // the start. It keeps what ProgramProcess prepared and replaces just the platform and the
        // display.
        QProcessEnvironment environment = program.process.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        program.process.setProcessEnvironment(environment);
        program.start();
        QVERIFY(program.process.waitForStarted(10000));
        // The starting point is named after the program; no document window is shown.
        QVERIFY2(
            QTest::qWaitFor([this] { return viewableWindowsNamed(QStringLiteral("Glossmere")) == 1; }, 30000),
            qPrintable(windowInfo({QStringLiteral("-root"), QStringLiteral("-tree")})));
        // "Untitled" is the title of a new document's window, so none may have been opened by
        // itself.
        QCOMPARE(viewableWindowsNamed(QStringLiteral("Untitled")), 0);
        program.process.terminate();
        QVERIFY(program.finished());
        // The program has to answer the termination request with an orderly exit.
        QCOMPARE(program.process.exitCode(), 0);
    }
};

GM_TEST_MAIN(TestStartingPointOnScreen)

#include "TestStartingPointOnScreen.moc"
