#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// Who may talk to the companion server. It reads, changes and deletes the whole library, so it
// answers only the local network, only under a name or address of this machine (no DNS
// rebinding) and never a request sent by a web page of another origin.
namespace GMHTTPAccessPolicy {

// One address of this machine's network interfaces with its network's prefix length (-1 when
// unknown).
struct InterfaceAddress
{
    QHostAddress ip;
    int prefixLength = -1;
};
QList<InterfaceAddress> machineInterfaceAddresses();

// Loopback, private (10/8, 172.16/12, 192.168/16), link-local and unique-local addresses; an
// address of this machine; and one inside the network of one of its interfaces, whatever its
// kind (a network may use public addresses).
bool isLocalNetworkAddress(const QHostAddress &address, const QList<InterfaceAddress> &interfaces);
bool isLocalNetworkAddress(const QHostAddress &address);
bool isLoopbackAddress(const QHostAddress &address);

// The Host header names this machine: one of its addresses, "localhost", its host name or its
// ".local" name, with any port. A missing Host (HTTP/1.0) is taken as this machine.
bool isOwnHost(const QByteArray &hostHeader, const QList<QHostAddress> &ownAddresses,
               const QString &hostName);

// No Origin, or the origin of the very host asked.
bool isAcceptableOrigin(const QByteArray &originHeader, const QByteArray &hostHeader);

// Whether a browser marks the request as sent by a page of another site. A browser's image or
// link request carries no Origin, but it names the fetch's site ("Sec-Fetch-Site") and, mostly,
// the page ("Referer"). The companion sends neither. Only "same-origin", "none" (typed by the
// user) and a page of the very host asked pass.
bool isCrossSiteRequest(const QByteArray &secFetchSiteHeader, const QByteArray &refererHeader,
                        const QByteArray &hostHeader);

// The reason a request is refused, or empty when it is not.
QString refusal(const QHostAddress &peer, const QByteArray &hostHeader, const QByteArray &originHeader,
                const QByteArray &secFetchSiteHeader = {}, const QByteArray &refererHeader = {});

} // namespace GMHTTPAccessPolicy
