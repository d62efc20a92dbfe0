/*
 * Runs a private D-Bus session bus and a keyring daemon as child processes, all inside one
 * temporary folder. startBus must succeed before startKeyring, because it puts the bus address
 * into this process's environment, from which the daemon and the dbus-send probe take it. The
 * destructor ends both processes. A separate search looks for a text in the files of a folder.
 */
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A session bus of the test's own that starts no service by itself (the desktop's would start
// its keyring), and on request a gnome-keyring daemon on it whose login collection is made and
// unlocked with a password of the test's. The test process talks to it from the start.
class SecretServiceSession
{
public:
    bool startBus()
    {
        if (!m_folder.isValid())
            return false;
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(m_folder.filePath(QStringLiteral("bus")))
                         .toUtf8());
        // Closing writes the buffered configuration out before the daemon reads it.
        config.close();
        // Staying in the foreground keeps the daemon a direct child that stop can end; its address
        // goes to standard output.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(10000))
            return false;
        // Whatever connected to the session bus earlier keeps its old connection, so this has to
        // come before the first use of the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        return true;
    }

    bool startKeyring()
    {
        const QString home = m_folder.filePath(QStringLiteral("keyring-home"));
        QDir().mkpath(home + QStringLiteral("/run"));
        // The runtime folder is for its owner alone, as the XDG base directory rules demand.
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A copy of the current environment, which already holds the address of the test's bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        m_keyring.setProcessEnvironment(environment);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                         QStringLiteral("--unlock")});
        if (!m_keyring.waitForStarted(5000))
            return false;
        m_keyring.write("test keyring password");
        // The end of input tells the daemon that the password is complete.
        m_keyring.closeWriteChannel();
        // A started process does not yet answer on the bus, so its name is polled for up to 20
        // seconds.
        return QTest::qWaitFor([this] { return isKeyringUp(); }, 20000);
    }

    ~SecretServiceSession()
    {
        // The keyring goes first, while the bus it is connected to still runs.
        stop(m_keyring);
        stop(m_bus);
    }

    // Every file under the folder that holds the text.
    static QStringList filesHolding(const QString &folder, const QString &text)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // The text is sought as UTF-8 bytes, so an encoded or encrypted form does not count.
            // Files that cannot be opened are passed over.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                found << it.filePath();
        }
        return found;
    }

private:
    static bool isKeyringUp()
    {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
    }
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        // Five seconds to end in good order, then the process is killed.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Declared first and so destroyed last: the folder outlives both processes.
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_keyring;
};
