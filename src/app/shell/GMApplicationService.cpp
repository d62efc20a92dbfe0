/*
 * Claims the application's name on a D-Bus connection and exports this object there, so that calls
 * reach the adaptor and come out as this object's signals. Forwarding is static and needs no
 * service object: it calls whichever process holds the name and waits for the answer.
 */
#include "shell/GMApplicationService.h"

#include "foundation/log/GMLog.h"
#include "shell/GMApplicationAdaptor.h"

#include <QDBusMessage>
#include <QStringList>

namespace {

constexpr int kForwardTimeoutMilliseconds = 10000;

} // namespace

GMApplicationService::GMApplicationService(QObject *parent)
    : QObject(parent), m_connection(QStringLiteral("none"))
{
    // As a child of this object the adaptor is found by ExportAdaptors and deleted with it.
    new GMApplicationAdaptor(this);
}

GMApplicationService::~GMApplicationService()
{
    // Set only once both object and name are registered; a failed registration leaves nothing to
    // undo here.
    if (m_registered) {
        m_connection.unregisterObject(kGMApplicationObjectPath);
        m_connection.unregisterService(kGMApplicationServiceName);
    }
}

GMApplicationService::Registration GMApplicationService::registerService(QDBusConnection connection)
{
    if (!connection.isConnected())
        return NoBus;
    m_connection = connection;
    // The object first, so that the first call after the name is claimed finds it.
    if (!m_connection.registerObject(kGMApplicationObjectPath, this, QDBusConnection::ExportAdaptors)) {
        GMLog::plain(QStringLiteral("[error] could not offer the application on the session bus: %1")
                         .arg(m_connection.lastError().message()));
        return NoBus;
    }
    if (!m_connection.registerService(kGMApplicationServiceName)) {
        // Without the name, this process must not keep offering the object.
        m_connection.unregisterObject(kGMApplicationObjectPath);
        return AlreadyRunning;
    }
    m_registered = true;
    return Registered;
}

bool GMApplicationService::forwardToRunningInstance(const QList<QUrl> &urls, QDBusConnection connection,
                                                    GMError *error)
{
    QDBusMessage message;
    if (urls.isEmpty()) {
        message = QDBusMessage::createMethodCall(kGMApplicationServiceName, kGMApplicationObjectPath,
                                                 kGMApplicationInterface, QStringLiteral("Activate"));
        // Activate declares a platform data map, so an empty one is sent to match its signature.
        message << QVariantMap();
    } else {
        QStringList uris;
        // The receiving Open parses in strict mode, so a space must travel as %20.
        for (const QUrl &url : urls)
            uris.append(url.toString(QUrl::FullyEncoded));
        message = QDBusMessage::createMethodCall(kGMApplicationServiceName, kGMApplicationObjectPath,
                                                 kGMApplicationInterface, QStringLiteral("Open"));
        message << uris << QVariantMap();
    }
    // Blocks the calling thread for up to ten seconds. The receiver queues its work, so the wait
    // covers the reply and not the opening; a timeout comes back as an error message too.
    const QDBusMessage reply = connection.call(message, QDBus::Block, kForwardTimeoutMilliseconds);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        GMError::set(error, QStringLiteral("GMApplicationServiceDomain"), 1,
                     QStringLiteral("The running Glossmere did not answer: %1").arg(reply.errorMessage()));
        return false;
    }
    return true;
}
