/*
 * Gives a test a working service announcement stack: it takes a lock shared by the tests of this
 * machine, starts a system bus and then an Avahi daemon where none answers, and on destruction
 * ends what it started itself. With Start::Now the constructor calls start(), with Start::Later
 * the test does so when the daemons are to appear. A test checks isReady() or the result of
 * start() before it trusts what browse() finds.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <signal.h>
#include <utility>

// A system bus and an Avahi daemon that announce on the loopback interface only, started when
// none runs and stopped again; nothing is sent beyond this machine.
class LoopbackAvahi
{
public:
    enum class Start { Now, Later };
    explicit LoopbackAvahi(Start when = Start::Now)
        : m_lock(QDir::temp().filePath(QStringLiteral("glossmere-avahi-test.lock")))
    {
        // One test at a time on this machine starts, uses and stops the daemons.
        m_lock.setStaleLockTime(0);
        // Waits up to 90 seconds for another test to let go. The stale time of 0 set before means
        // that a lock is not taken over for its age alone, however long its holder runs.
        m_locked = m_lock.tryLock(90000);
        if (when == Start::Now)
            start();
    }
    // Whether a system bus answers now.
    static bool systemBusRuns()
    {
        QLocalSocket bus;
        bus.connectToServer(QStringLiteral("/run/dbus/system_bus_socket"));
        return bus.waitForConnected(2000);
    }
    bool isLocked() const { return m_locked; }
    bool start()
    {
        if (!m_locked)
            return false;
        QLocalSocket bus;
        bus.connectToServer(QStringLiteral("/run/dbus/system_bus_socket"));
        if (!bus.waitForConnected(2000)) {
            // What a bus that is gone left behind keeps a new one from starting.
            QFile::remove(QStringLiteral("/run/dbus/pid"));
            QFile::remove(QStringLiteral("/run/dbus/system_bus_socket"));
            QProcess dbus;
            dbus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--system"), QStringLiteral("--fork"), QStringLiteral("--print-pid")});
            // With --fork the started process ends once the daemon runs on its own, so a finished
            // process with exit code 0 means the bus is up.
            if (!dbus.waitForFinished(10000) || dbus.exitCode() != 0)
                return false;
            // The forked daemon is no child of this QProcess; the printed process id is what the
            // destructor needs to end it.
            m_dbusPid = dbus.readAllStandardOutput().trimmed().toLongLong();
        }
        if (QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--check")}) != 0) {
            QFile conf(m_folder.filePath(QStringLiteral("avahi-daemon.conf")));
            conf.open(QIODevice::WriteOnly);
            conf.write(
                "[server]\nallow-interfaces=lo\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=yes\n"
                "[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\npublish-hinfo=no\n");
            conf.close();
            if (QProcess::execute(QStringLiteral("avahi-daemon"),
                                  {QStringLiteral("--no-drop-root"), QStringLiteral("--no-rlimits"),
                                   QStringLiteral("-D"), QStringLiteral("-f"), conf.fileName()}) != 0)
                return false;
            m_startedAvahi = true;
        }
        m_ready = true;
        return true;
    }
    ~LoopbackAvahi()
    {
        // Avahi goes before the bus it is connected to.
        if (m_startedAvahi)
            QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--kill")});
        if (m_dbusPid > 0) {
            ::kill(pid_t(m_dbusPid), SIGTERM);
            QFile::remove(QStringLiteral("/run/dbus/pid"));
            QFile::remove(QStringLiteral("/run/dbus/system_bus_socket"));
        }
    }
    bool isReady() const { return m_ready; }

    // name -> (port, TXT texts) of the services of a type that resolve now.
    static QMap<QString, std::pair<int, QStringList>> browse(const QString &type)
    {
        QProcess browser;
        browser.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), type});
        browser.waitForFinished(15000);
        QMap<QString, std::pair<int, QStringList>> found;
        for (const QByteArray &line : browser.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(';');
            // A resolved service is a line that begins with "=" and has the name in field 3, the
            // port in field 8 and the TXT texts from field 9 on.
            if (fields.size() < 10 || fields[0] != "=")
                continue;
            QStringList txt;
            static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
            for (const auto &item : quoted.globalMatch(QString::fromUtf8(fields.mid(9).join(';'))))
                txt << item.captured(1);
            txt.sort();
            found.insert(QString::fromUtf8(fields[3]), {fields[8].toInt(), txt});
        }
        return found;
    }

private:
    // Declared first and so destroyed last: the destructor has ended the daemons before the next
    // test gets the lock.
    QLockFile m_lock;
    QTemporaryDir m_folder;
    qint64 m_dbusPid = 0;
    bool m_startedAvahi = false;
    bool m_ready = false;
    bool m_locked = false;
};
