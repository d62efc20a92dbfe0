#include "companion/GMHTTPAccessPolicy.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUrl>

namespace GMHTTPAccessPolicy {

static QHostAddress plain(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

bool isLoopbackAddress(const QHostAddress &address)
{
    return plain(address).isLoopback();
}

QList<InterfaceAddress> machineInterfaceAddresses()
{
    QList<InterfaceAddress> addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.append({entry.ip(), entry.prefixLength()});
    }
    return addresses;
}

// Without its scope: a peer's address carries none.
static QHostAddress unscoped(const QHostAddress &address)
{
    QHostAddress copy = plain(address);
    copy.setScopeId(QString());
    return copy;
}

bool isLocalNetworkAddress(const QHostAddress &address, const QList<InterfaceAddress> &interfaces)
{
    const QHostAddress peer = unscoped(address);
    if (peer.isNull())
        return false;
    if (peer.isLoopback() || peer.isLinkLocal() || peer.isUniqueLocalUnicast())
        return true;
    for (const InterfaceAddress &own : interfaces) {
        const QHostAddress ip = unscoped(own.ip);
        if (ip.isNull() || ip.protocol() != peer.protocol())
            continue;
        if (ip == peer)
            return true;
        // A prefix this short is no one network (a misreported or default entry).
        const int shortest = ip.protocol() == QAbstractSocket::IPv4Protocol ? 8 : 32;
        if (own.prefixLength >= shortest && peer.isInSubnet(ip, own.prefixLength))
            return true;
    }
    if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
        for (const auto &[network, bits] :
             {std::pair{QStringLiteral("10.0.0.0"), 8}, std::pair{QStringLiteral("172.16.0.0"), 12},
              std::pair{QStringLiteral("192.168.0.0"), 16}})
            if (peer.isInSubnet(QHostAddress(network), bits))
                return true;
    }
    return false;
}

namespace {

struct MachineNetwork
{
    QList<InterfaceAddress> interfaces;
    QList<QHostAddress> addresses;
    QString hostName;
    // Which reading this is: verdicts made against one hold until the next.
    quint64 reading = 0;
};

// Read afresh at most once a second: each reading walks every interface through the kernel,
// which costs more than answering a request.
MachineNetwork machineNetwork()
{
    static QMutex mutex;
    static MachineNetwork cached;
    static QElapsedTimer age;
    QMutexLocker lock(&mutex);
    if (!age.isValid() || age.elapsed() > 1000) {
        cached = {machineInterfaceAddresses(), QNetworkInterface::allAddresses(), QSysInfo::machineHostName(),
                  cached.reading + 1};
        age.start();
    }
    return cached;
}

// Whether a Host header names this machine, as of one reading of its network. A client sends the
// same Host with every request, and parsing it as a URL each time cost a good part of what the
// socket's thread spends on a request: each thread keeps the verdicts of the current reading.
bool namesThisMachine(const QByteArray &hostHeader, const MachineNetwork &network)
{
    struct Verdicts
    {
        quint64 reading = 0;
        QHash<QByteArray, bool> byHost;
    };
    thread_local Verdicts verdicts;
    if (verdicts.reading != network.reading) {
        verdicts.byHost.clear();
        verdicts.reading = network.reading;
    }
    if (const auto found = verdicts.byHost.constFind(hostHeader); found != verdicts.byHost.constEnd())
        return *found;
    const bool own = isOwnHost(hostHeader, network.addresses, network.hostName);
    // A client making up names gets no room here.
    if (verdicts.byHost.size() < 16)
        verdicts.byHost.insert(hostHeader, own);
    return own;
}

} // namespace

bool isLocalNetworkAddress(const QHostAddress &address)
{
    return isLocalNetworkAddress(address, machineNetwork().interfaces);
}

bool isOwnHost(const QByteArray &hostHeader, const QList<QHostAddress> &ownAddresses, const QString &hostName)
{
    if (hostHeader.isEmpty())
        return true;
    // Host is "name", "name:port", "[v6]" or "[v6]:port".
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(hostHeader) + u'/');
    if (!url.isValid() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/"))
        return false;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return false;
    const QHostAddress address(host);
    if (!address.isNull()) {
        const QHostAddress asked = plain(address);
        for (const QHostAddress &own : ownAddresses)
            if (plain(own).isEqual(asked, QHostAddress::TolerantConversion) ||
                QHostAddress(plain(own).toString().section(u'%', 0, 0)) == asked)
                return true;
        return asked.isLoopback();
    }
    const QString name = hostName.toLower();
    return host == QLatin1String("localhost") ||
           (!name.isEmpty() && (host == name || host == name + QStringLiteral(".local") ||
                                host == name.section(u'.', 0, 0) + QStringLiteral(".local")));
}

bool isAcceptableOrigin(const QByteArray &originHeader, const QByteArray &hostHeader)
{
    if (originHeader.isEmpty())
        return true;
    return !hostHeader.isEmpty() &&
           originHeader.compare(QByteArray("http://") + hostHeader, Qt::CaseInsensitive) == 0;
}

bool isCrossSiteRequest(const QByteArray &secFetchSiteHeader, const QByteArray &refererHeader,
                        const QByteArray &hostHeader)
{
    const QByteArray site = secFetchSiteHeader.trimmed().toLower();
    if (!site.isEmpty() && site != "same-origin" && site != "none")
        return true;
    if (refererHeader.isEmpty())
        return false;
    // The page's origin must be the one asked; its path and query do not matter.
    const QUrl page(QString::fromLatin1(refererHeader.trimmed()));
    if (hostHeader.isEmpty() || !page.isValid() || page.scheme() != QLatin1String("http") ||
        !page.userInfo().isEmpty())
        return true;
    const QUrl asked(QStringLiteral("http://") + QString::fromLatin1(hostHeader) + u'/');
    return !asked.isValid() || page.host().compare(asked.host(), Qt::CaseInsensitive) != 0 ||
           page.port(80) != asked.port(80);
}

QString refusal(const QHostAddress &peer, const QByteArray &hostHeader, const QByteArray &originHeader,
                const QByteArray &secFetchSiteHeader, const QByteArray &refererHeader)
{
    const MachineNetwork network = machineNetwork();
    if (!isLocalNetworkAddress(peer, network.interfaces))
        return QStringLiteral("Only devices on the local network may connect.");
    if (!namesThisMachine(hostHeader, network))
        return QStringLiteral("The request names another host.");
    if (!isAcceptableOrigin(originHeader, hostHeader))
        return QStringLiteral("Requests from web pages are not answered.");
    if (isCrossSiteRequest(secFetchSiteHeader, refererHeader, hostHeader))
        return QStringLiteral("Requests from web pages are not answered.");
    return {};
}

} // namespace GMHTTPAccessPolicy
