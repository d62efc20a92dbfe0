#pragma once

#include "companion/GMAvahiServiceBrowser.h"
#include "companion/devices/LernixIOSDevice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

extern const QString GlossmereServiceResolved;       // "GlossmereServiceResolved"
extern const QString GlossmereServiceRemoved;        // "GlossmereServiceRemoved"
extern const QString GMGlossmereAvailabilityChanged; // "GMGlossmereAvailabilityChanged"

// Finds the companion devices on the local network through the Avahi daemon, keeps them in the
// order they were found, resolves each and tells the application by notifications. Avahi runs on
// a thread of its own; the device list is read and changed on the main thread only.
class IPhoneManager : public QObject
{
    Q_OBJECT
public:
    static IPhoneManager *sharedManager();
    // A device list that looks for nothing until searchForServicesOfType is called.
    IPhoneManager();
    ~IPhoneManager() override;

    bool searchForServicesOfType(const QString &type, const QString &domain);
    bool foundIPhone() const { return !m_services.isEmpty(); }
    QList<LernixIOSDevice *> services() const { return m_services; }
    QList<LernixIOSDevice *> children() const { return m_services; }
    LernixIOSDevice *deviceForService(const GMNetService &service) const;

    // Our own server's published name: never listed as a device.
    void setOwnServiceName(std::function<QString()> name) { m_ownName = std::move(name); }

    // How long a found device may take to resolve.
    static constexpr int kResolveTimeoutMilliseconds = 30000;
    // Tests shorten it.
    void setResolveTimeout(int milliseconds) { m_resolveTimeout = milliseconds; }

    // What the browser reports, handled on the main thread.
    void serviceFound(const GMNetService &service);
    void serviceResolved(const GMNetService &service);
    void serviceFailed(const GMNetService &service);
    void serviceRemoved(const GMNetService &service);

signals:
    // The device list changed ("children").
    void childrenChanged();

private:
    void postAvailability();

    QList<LernixIOSDevice *> m_services;
    std::unique_ptr<GMAvahiServiceBrowser> m_browser;
    std::function<QString()> m_ownName;
    int m_resolveTimeout = kResolveTimeoutMilliseconds;
    bool m_removalBatchPending = false;
};
