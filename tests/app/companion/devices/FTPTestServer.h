/*
 * Runs an FTP server as a child process for as long as the object lives. start() launches it on
 * the port freePort() found and returns true once that port accepts a connection; uploads() then
 * lists the files stored in web/vocabulary. The destructor ends the process before the temporary
 * folder is removed.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Listening without a port number makes the system choose one; the probe closes on return, which
// releases it for the server.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A real FTP server on loopback (pyftpdlib) with one account, "tester", writing under root.
class FTPTestServer
{
public:
    QTemporaryDir root;
    quint16 port = freePort();
    QProcess process;
    bool start()
    {
        QDir(root.path()).mkpath(QStringLiteral("web/vocabulary"));
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Debian's own Python, which holds the package that scripts/install-deps installs.
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                       QStringLiteral("-w"), QStringLiteral("-d"), root.path(), QStringLiteral("-u"),
                       QStringLiteral("tester"), QStringLiteral("-P"), QStringLiteral("secret words")});
        // A started process need not be listening yet, so connections are tried for up to 10
        // seconds, each for at most 200 ms.
        return process.waitForStarted(5000) && QTest::qWaitFor(
                                                   [this] {
                                                       QTcpSocket socket;
                                                       socket.connectToHost(QHostAddress::LocalHost, port);
                                                       return socket.waitForConnected(200);
                                                   },
                                                   10000);
    }
    ~FTPTestServer()
    {
        // terminate() asks and kill() forces; the last wait returns at once if the process has
        // already ended.
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    QStringList uploads() const
    {
        return QDir(root.filePath(QStringLiteral("web/vocabulary"))).entryList(QDir::Files);
    }
};
