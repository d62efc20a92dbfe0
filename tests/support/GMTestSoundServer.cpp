/*
 * Runs a private pulseaudio process and reports it ready once its socket file appears in the
 * runtime directory. start() may redirect XDG_RUNTIME_DIR for the whole process, so it belongs
 * before anything that connects to a sound server; the destructor ends the process.
 */
#include "GMTestSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

GMTestSoundServer::~GMTestSoundServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
}

bool GMTestSoundServer::start(bool withInput)
{
    // Once running, a further call changes nothing, whatever withInput says.
    if (m_running)
        return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return false;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A socket's path has room for about a hundred bytes; a deep checkout takes a short one.
    if (runtime.isEmpty() || runtime.toLocal8Bit().size() > 80) {
        runtime = m_runtime.path();
        // Set before the launch, because the child inherits it and clients in this process look
        // there too.
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.setProgram(program);
    // Staying in the foreground keeps the server a child that m_process can watch and stop.
    QStringList arguments{QStringLiteral("--daemonize=no"),
                          QStringLiteral("-n"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--disallow-exit"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--load=module-null-sink"),
                          QStringLiteral("--load=module-native-protocol-unix")};
    if (withInput)
        arguments.append(QStringLiteral("--load=module-sine-source rate=16000 frequency=440"));
    m_process.setArguments(arguments);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    // The longest directory kept, 80 bytes, gives a path of 80 + 1 + 12 = 93 bytes.
    const QString socket = QDir(runtime).filePath(QStringLiteral("pulse/native"));
    QElapsedTimer waited;
    waited.start();
    // Ends when the socket appears, after 10 seconds, or as soon as the process dies.
    while (!QFile::exists(socket) && waited.elapsed() < 10000 && m_process.state() == QProcess::Running)
        QTest::qWait(50);
    m_running = QFile::exists(socket);
    return m_running;
}
