#pragma once

#include "TablePageDamage.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A session bus of the test's own, so that no test meets a real desktop's Glossmere.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
             QStringLiteral("--print-address=1"),
             QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(kConnectionName);
        QDBusConnection::disconnectFromBus(kSecondConnectionName);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, kConnectionName); }
    // Another peer on the same bus, as a second process would be.
    QDBusConnection secondConnection() const
    {
        return QDBusConnection::connectToBus(m_address, kSecondConnectionName);
    }

private:
    static inline const QString kConnectionName = QStringLiteral("private test session bus");
    static inline const QString kSecondConnectionName =
        QStringLiteral("private test session bus, second peer");
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// The environment of the program run offscreen in a home of its own on the given bus, as a
// fresh desktop session would have it; the home's runtime folder is made.
inline QProcessEnvironment GMProgramEnvironment(const QString &home, const QString &busAddress)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.remove(QStringLiteral("_gm_resetUserDefaults"));
    environment.remove(QStringLiteral("GM_RESET_DATABASE"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

// The real program, started offscreen in a home of its own on the given bus.
class ProgramProcess
{
public:
    ProgramProcess(const QString &home, const QString &busAddress, const QString &workingDirectory = {})
    {
        process.setProcessEnvironment(GMProgramEnvironment(home, busAddress));
        process.setProgram(QStringLiteral(GM_APPLICATION_PATH));
        process.setWorkingDirectory(workingDirectory.isEmpty() ? home : workingDirectory);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~ProgramProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QStringList &arguments = {})
    {
        process.setArguments(arguments);
        process.start();
    }

    // Waits with the event loop running, so that this process can answer the program's calls.
    bool finished(int timeoutMilliseconds = 30000)
    {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; },
                               timeoutMilliseconds);
    }

    QProcess process;
};

// The library of the program's home, opened the way the program opens it.
class HomeLibrary : public GMDatabaseAndSyncManager
{
public:
    explicit HomeLibrary(const QString &home) : m_folder(home + QStringLiteral("/.local/share/Glossmere")) {}
    QUrl applicationDirectoryURL() const override { return QUrl::fromLocalFile(m_folder); }

private:
    QString m_folder;
};

// The library file of a program's home.
inline QString GMHomeLibraryPath(const QString &home)
{
    return home + QStringLiteral("/.local/share/Glossmere/Database/Glossmere.sqlite");
}

// Damaged libraries as users meet them, written into the home; the bytes of the file.
enum class GMLibraryDamage {
    Header,     // garbage from the first byte on
    WordTable,  // a library of one document and many words, every page of its word table garbage
    ZeroLength, // a file without a byte
};

inline QByteArray GMWriteDamagedLibrary(const QString &home, GMLibraryDamage damage)
{
    const QString store = GMHomeLibraryPath(home);
    if (!QDir().mkpath(QFileInfo(store).path()))
        return {};
    if (damage == GMLibraryDamage::WordTable) {
        {
            HomeLibrary library(home);
            GMManagedObjectContext *context = library.managedObjectContext();
            auto *document = GMData::insertNewObjectInContext(context);
            document->setTitle(QStringLiteral("Holiday Words"));
            auto *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("At the Station"));
            page->setDocument(document);
            for (int i = 0; i < 300; ++i) {
                auto *word = GMWord::insertNewObjectInContext(context);
                word->setSourceWord(QStringLiteral("word %1").arg(i));
                word->setPage(page);
            }
            if (!context->save())
                return {};
        }
        const QList<qint64> pages = GMTablePages(store, QStringLiteral("Word"));
        if (pages.size() < 2 || !GMOverwritePages(store, pages))
            return {};
    } else {
        QFile file(store);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        if (damage == GMLibraryDamage::Header && file.write(QByteArray(4096, '\x5a')) != 4096)
            return {};
    }
    QFile file(store);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Empty only when it was meant to be.
    return bytes.isEmpty() && damage != GMLibraryDamage::ZeroLength ? QByteArray() : bytes;
}
