#pragma once

#include <QHostAddress>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// A service of another program found on the local network.
struct GMPeerService
{
    QString key; // stable while the service is announced
    QString name;
    QHostAddress address;
    quint16 port = 0;
    QVariantMap txtRecord;
};

// Announces this program's peer service and looks for the others (DNS-SD through Avahi in the
// program). The data library defines it so that the nearby-peer connection needs no Avahi of
// its own; the callbacks arrive on the main thread.
class GMPeerDiscovery
{
public:
    using Found = std::function<void(const GMPeerService &service)>;
    using Lost = std::function<void(const QString &key)>;

    virtual ~GMPeerDiscovery() = default;
    // The type is "_gmdatabasesync._tcp".
    virtual void advertise(const QString &name, const QString &type, quint16 port,
                           const QVariantMap &txt) = 0;
    // Looking again reports every service that is still there once more.
    virtual void browse(const QString &type, Found found, Lost lost) = 0;
    virtual void stop() = 0;

    // Whether the network's discovery service answers: not while it waits for one that is not
    // running. The call comes on the main thread when that changes.
    virtual bool isAvailable() const { return true; }
    void setAvailabilityChanged(std::function<void()> changed) { m_availabilityChanged = std::move(changed); }

protected:
    void availabilityChanged() const
    {
        if (m_availabilityChanged)
            m_availabilityChanged();
    }

private:
    std::function<void()> m_availabilityChanged;
};

using GMPeerDiscoveryFactory = std::function<std::unique_ptr<GMPeerDiscovery>()>;
