// The companion's HTTP server as the application delegate runs it.
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPFileResponse.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMHTTPServer.h"
#include "companion/GMRouteTable.h"
#include "companion/GMServicePublisher.h"
#include "companion/GMWebServerManager.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMDatabaseStatistics.h"
#include "database/GMExportDatabaseOperation.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "shell/GMApplicationActions.h"
#include "shell/LernixAppDelegate.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <cerrno>

// Sets up the companion's routes, runs the HTTP server from start to stop, and works out the
// address shown to the user. The stored setting "startHttpServer" decides whether
// checkStartHttpServer creates a server. startHttpServer configures the server object, looks for a
// free port and posts kGMHttpServerStateChanged, and stopHttpServer takes the object down and
// posts the same name with state false. The shared state is m_httpServer: the base URL is empty
// while it is null, and otherwise joins the primary interface's IPv4 address with the port really
// listened on.
inline const QString kGMHttpServerStateChanged = QStringLiteral("kGMHttpServerStateChanged");

void LernixAppDelegate::setupHTTPServerRoutes()
{
    GMRouteTable &table = GMRouteTable::sharedTable();
    // The table is shared by the whole process, so it is emptied and its default handler reset
    // first; running the setup again then starts from nothing instead of adding to older routes.
    table.clear();
    table.setDefaultHandler({});
    GMWebServerManager::registerDataHandlersOnManager(table);

    // The delegate's own routes; like the other debug routes they answer only this computer.
    GMUserDefaults *defaults = m_defaults;
    // The handler captures the defaults pointer and not the delegate, so the defaults object must
    // outlive the route table's entries.
    table.addRoute("GET", QStringLiteral("/debug/userdefaults/:name/:value"),
                   GMWebServerManager::loopbackOnly([defaults](const GMHTTPRequest &request) {
                       const QString name = request.pathParameters.value(QStringLiteral("name"));
                       const QString value = request.pathParameters.value(QStringLiteral("value"));
                       if (!name.isEmpty() && (value == QLatin1String("YES") || value == QLatin1String("NO")))
                           defaults->setBool(value == QLatin1String("YES"), name);
                       return GMHTTPRestResponse::resultWithJSON(
                           QVariantMap{{QStringLiteral("status"), QStringLiteral("OK")}});
                   }));
    table.addRoute("GET", QStringLiteral("/debug/synonyms"),
                   GMWebServerManager::loopbackOnly([this](const GMHTTPRequest &) {
                       // Queued to the delegate's own thread, because a handler can run on a
                       // worker and actions belong to the user interface. The OK below therefore
                       // says that the request was taken, not that the editor is open.
                       QMetaObject::invokeMethod(
                           this,
                           [this] {
                               if (QAction *editor = actions()->action(QStringLiteral("openSynonymEditor:")))
                                   editor->trigger();
                           },
                           Qt::QueuedConnection);
                       return GMHTTPRestResponse::resultWithJSON(
                           QVariantMap{{QStringLiteral("status"), QStringLiteral("OK")}});
                   }));
    // The whole library to a folder the user picks; the companion only starts it.
    const auto exportLibrary = [this] {
        // An empty path means that no destination was chosen, and nothing is queued. Otherwise the
        // export runs as an operation on the database manager's background queue, so the thread
        // that showed the dialog is not held up.
        const auto exportTo = [this](const QString &path) {
            if (path.isEmpty())
                return;
            auto operation = std::make_shared<GMExportDatabaseOperation>(databaseManager());
            operation->setDestinationFileURL(QUrl::fromLocalFile(path));
            databaseManager()->backgroundQueue()->addOperation(operation);
        };
        const QString suggested = QStringLiteral("Glossmere.glosm3export");
        // A chooser that has been set replaces the dialog completely: it gets the suggested name
        // and calls exportTo with the path itself.
        if (m_saveChooser) {
            m_saveChooser(nullptr, suggested, exportTo);
            return;
        }
        auto *dialog = new QFileDialog(nullptr, GMLocalizedString("Export"));
        // The dialog has no parent and open() returns at once, so it has to delete itself when it
        // closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(QStringLiteral("*.glosm3export"));
        dialog->selectFile(suggested);
        // The delegate is the connection's context object, so exportTo is no longer called once
        // the delegate is destroyed.
        connect(dialog, &QFileDialog::fileSelected, this, exportTo);
        dialog->open();
    };
    table.addRoute("GET", QStringLiteral("/export/glosm3export"),
                   GMWebServerManager::loopbackOnly([this, exportLibrary](const GMHTTPRequest &) {
                       // The lambda may show a dialog, so it too must run on the delegate's
                       // thread; the answer goes out before a path is picked.
                       QMetaObject::invokeMethod(this, exportLibrary, Qt::QueuedConnection);
                       return GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/html"),
                                                                   QStringLiteral("OK"));
                   }));
}

void LernixAppDelegate::checkStartHttpServer()
{
    // An existing server object is left alone, so repeated calls do not replace a running server.
    if (m_defaults->boolForKey(QStringLiteral("startHttpServer")) && !m_httpServer)
        startHttpServer();
}

void LernixAppDelegate::setHttpServerForTesting(const QString &listenAddress, bool publishes)
{
    m_httpServerListenAddress = listenAddress;
    m_httpServerPublishes = publishes;
}

void LernixAppDelegate::startHttpServer()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    m_httpServer = std::make_unique<GMHTTPServer>();
    m_httpServer->setTypes({kGMNetServiceTypeGlossmere, kGMNetServiceTypeHTTP});
    m_httpServer->setPort(m_httpServerBasePort);
    // value(0) gives an empty string when the platform names no documents location, where first()
    // on an empty list would be an error.
    m_httpServer->setDocumentRoot(documents.value(0));
    if (!m_httpServerListenAddress.isEmpty())
        m_httpServer->setListenAddress(QHostAddress(m_httpServerListenAddress));
    m_httpServer->setPublishes(m_httpServerPublishes);
    QVariantMap txt =
        GMSyncDeviceUserInfo(QStringLiteral(GLOSSMERE_VERSION), QStringLiteral(GLOSSMERE_BUILD_NUMBER));
    txt.insert(QStringLiteral("gmDeviceModel"), machineType());
    m_httpServer->setTXTRecordDictionary(txt);

    // Only "address in use" leads to another attempt, since a higher port would not help with
    // other errors. With a base port of 8000 the ports tried are 8000 to 8010: the last increase
    // happens at 8009, and at 8010 the condition fails.
    GMError error;
    bool started = m_httpServer->start(&error);
    // The next port on "address in use", ten times at most: eleven ports in all.
    while (!started && error.domain() == kGMPOSIXErrorDomain && error.code() == EADDRINUSE &&
           m_httpServer->port() < m_httpServerBasePort + 10) {
        m_httpServer->setPort(m_httpServer->port() + 1);
        // Cleared before the next attempt, so that the loop condition judges this attempt's error
        // and not the one before.
        error = GMError();
        started = m_httpServer->start(&error);
    }
    if (!started) {
        GMLog::plain(QStringLiteral("Error starting HTTP Server: %1").arg(error.description()));
        return;
    }
    // Posted after a successful start, because serverInfo() reads the listening port from the
    // running server.
    GMNotificationCenter::defaultCenter().post(
        kGMHttpServerStateChanged, nullptr,
        {{QStringLiteral("serverInfo"), serverInfo()}, {QStringLiteral("state"), true}});
    GMLog::plain(QStringLiteral(">>> Started server on port %1").arg(m_httpServer->listeningPort()));
}

void LernixAppDelegate::stopHttpServer()
{
    if (!m_httpServer)
        return;
    // Stopped and released before the notification goes out, so an observer that asks for
    // serverBaseURL() in response gets the empty string.
    m_httpServer->stop();
    m_httpServer.reset();
    GMLog::plain(QStringLiteral(">>> HTTP server stopped"));
    GMNotificationCenter::defaultCenter().post(kGMHttpServerStateChanged, nullptr,
                                               {{QStringLiteral("state"), false}});
}

QString LernixAppDelegate::serverBaseURL() const
{
    // A missing primary interface gives an empty name, which the map answers with an empty
    // address, so both cases end in the same check.
    const QString address = ipAddresses().value(primaryInterfaceName());
    if (address.isEmpty() || !m_httpServer)
        return {};
    return QStringLiteral("http://%1:%2").arg(address).arg(m_httpServer->listeningPort());
}

QString LernixAppDelegate::serverInfo() const
{
    const QString url = serverBaseURL();
    return url.isEmpty() ? GMLocalizedString(QStringLiteral("Wifi: No Connection!")) : url;
}

QMap<QString, QString> LernixAppDelegate::ipAddresses()
{
    // Built on the first call and kept for the life of the process; initialising a function's
    // static is thread-safe in C++. An interface with several IPv4 addresses keeps the last one
    // listed, because insert replaces the value under the same name.
    static const QMap<QString, QString> addresses = [] {
        QMap<QString, QString> found;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry &entry : interface.addressEntries())
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                    found.insert(interface.name(), entry.ip().toString());
        return found;
    }();
    return addresses;
}

QString LernixAppDelegate::primaryInterfaceName()
{
    // The kernel's routing table: the interface of the default route (destination 0).
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        // Skips the line of column headings.
        routes.readLine();
        while (!routes.atEnd()) {
            // The columns are padded with tabs and spaces, which simplified() reduces to single
            // spaces before the split. A line beginning "eth0 00000000" gives fields[0] "eth0" and
            // the all-zero destination in fields[1], so "eth0" is returned; the first such line
            // wins.
            const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
            if (fields.size() > 2 && fields[1] == "00000000")
                return QString::fromLatin1(fields[0]);
        }
    }
    // Reached when the routing table can't be opened or has no default route: takes the first
    // interface that is up, running, not loopback and has an IPv4 address. If there is none, the
    // name is empty and serverBaseURL() is empty too.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return interface.name();
    }
    return {};
}

QString LernixAppDelegate::machineType()
{
    return GMMachineName();
}

LernixDocument *LernixAppDelegate::documentWithFilename(const QString &fileName) const
{
    if (!m_documentController)
        return nullptr;
    // Compares the last path component only, with case, so the first of two open documents with
    // the same file name in different folders is returned.
    for (LernixDocument *document : m_documentController->documents())
        if (document && QFileInfo(document->fileURL().path()).fileName() == fileName)
            return document;
    return nullptr;
}

std::shared_ptr<GMHTTPResponse> LernixAppDelegate::fileResponseForFilePath(const QString &filePath) const
{
    // A missing path and a folder both fail this test; the null answer tells the caller that there
    // is no file to send.
    if (!QFileInfo(filePath).isFile())
        return nullptr;
    auto response = GMHTTPFileResponse::responseWithFilePath(filePath);
    response->setMimeTypeForExtension(QFileInfo(filePath).suffix());
    return response;
}

void LernixAppDelegate::bonjourDidChange(const GMNotification &notification)
{
    const QVariant enabled = notification.userInfo.value(QStringLiteral("enabled"));
    GMLog::plain(QStringLiteral("is enabled: %1").arg(enabled.toString()));
    if (enabled.toBool())
        startHttpServer();
    else
        stopHttpServer();
}

void LernixAppDelegate::setServesCompanionDevices(bool on)
{
    // Stored before the server is touched, because checkStartHttpServer() reads this setting back
    // and would otherwise still see the old value.
    m_defaults->setBool(on, QStringLiteral("startHttpServer"));
    if (on)
        checkStartHttpServer();
    else
        stopHttpServer();
}
