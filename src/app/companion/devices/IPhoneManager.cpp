/*
 * Keeps the list of companion devices in step with what the network browser reports. A found
 * service becomes a device at once, gets its address when it resolves, and leaves the list when it
 * fails, is withdrawn or takes too long. Changes reach the rest of the application in two ways:
 * the childrenChanged signal for the list itself, and notifications for resolved or removed
 * services and for availability. The search is started by sharedManager and renews itself on a
 * timer until a browser starts.
 */
#include "companion/devices/IPhoneManager.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GMConstants.h"

#include <QTimer>

const QString GlossmereServiceResolved = QStringLiteral("GlossmereServiceResolved");
const QString GlossmereServiceRemoved = QStringLiteral("GlossmereServiceRemoved");
const QString GMGlossmereAvailabilityChanged = QStringLiteral("GMGlossmereAvailabilityChanged");

IPhoneManager *IPhoneManager::sharedManager()
{
    // The QPointer turns null if the shared object is deleted, so the next call makes a new one
    // and starts its search again.
    static QPointer<IPhoneManager> shared;
    if (!shared) {
        shared = new IPhoneManager;
        shared->searchForServicesOfType(kGMNetServiceTypeGlossmere, QString());
    }
    return shared;
}

IPhoneManager::IPhoneManager() = default;

IPhoneManager::~IPhoneManager() = default;

// Returns whether the search started now. False still leaves a retry scheduled with the same type
// and domain. Devices already listed stay in the list when a new search replaces the old one.
bool IPhoneManager::searchForServicesOfType(const QString &type, const QString &domain)
{
    // The old browser goes first, so a failed start leaves m_browser null. The retry below reads
    // that null as "no search is running".
    m_browser.reset();
    auto browser = std::make_unique<GMAvahiServiceBrowser>();
    GMAvahiServiceBrowser::Callbacks callbacks;
    callbacks.found = [this](const GMNetService &service) { serviceFound(service); };
    callbacks.resolved = [this](const GMNetService &service) { serviceResolved(service); };
    callbacks.failed = [this](const GMNetService &service) { serviceFailed(service); };
    callbacks.removed = [this](const GMNetService &service) { serviceRemoved(service); };
    QString error;
    if (!browser->start(type, domain, std::move(callbacks), &error)) {
        // Said once: the search is tried again every few seconds.
        static bool told = false;
        if (!std::exchange(told, true))
            GMLog::plain(QStringLiteral("[error] companion devices cannot be looked for yet: %1").arg(error));
        // No system bus yet: looked for again a little later.
        QPointer<IPhoneManager> self(this);
        // If another call has started a browser within the three seconds, the retry does nothing
        // and leaves that search alone.
        QTimer::singleShot(3000, this, [self, type, domain] {
            if (self && !self->m_browser)
                self->searchForServicesOfType(type, domain);
        });
        return false;
    }
    m_browser = std::move(browser);
    return true;
}

LernixIOSDevice *IPhoneManager::deviceForService(const GMNetService &service) const
{
    for (LernixIOSDevice *device : m_services)
        if (device->service() == service)
            return device;
    return nullptr;
}

void IPhoneManager::serviceFound(const GMNetService &service)
{
    // The name is asked for at each find, so a changed own name counts only for services found
    // afterwards.
    if (m_ownName && service.name == m_ownName())
        return;
    if (deviceForService(service))
        return;
    auto *device = new LernixIOSDevice(service, this);
    m_services.append(device);
    emit childrenChanged();
    // A device that never resolves is dropped after a while.
    QPointer<LernixIOSDevice> found(device);
    // The timeout is read here, so setResolveTimeout affects only devices found later. When the
    // timer fires, the device may be deleted, resolved, or out of the list but still waiting for
    // deletion; in each case nothing is left to drop.
    QTimer::singleShot(m_resolveTimeout, this, [this, found] {
        if (!found || found->service().isResolved() || !m_services.contains(found.data()))
            return;
        const GMNetService service = found->service();
        if (m_browser)
            m_browser->dropResolver(service);
        serviceFailed(service);
    });
}

void IPhoneManager::serviceResolved(const GMNetService &service)
{
    auto &center = GMNotificationCenter::defaultCenter();
    if (LernixIOSDevice *device = deviceForService(service)) {
        // The address must be stored before the notification goes out: the device window rebuilds
        // its list on it and skips devices that are not resolved.
        device->setResolvedService(service);
        center.post(GlossmereServiceResolved, nullptr,
                    {{QStringLiteral("device"), QVariant::fromValue<QObject *>(device)},
                     {QStringLiteral("service"), QVariant::fromValue(service.name)}});
    }
    postAvailability();
}

// Posts the removal even when no listed device matches, and carries only the service name.
// Observers must not count on a "device" entry, which serviceRemoved does supply.
void IPhoneManager::serviceFailed(const GMNetService &service)
{
    if (LernixIOSDevice *device = deviceForService(service)) {
        m_services.removeOne(device);
        emit childrenChanged();
        device->deleteLater();
    }
    postAvailability();
    GMNotificationCenter::defaultCenter().post(
        GlossmereServiceRemoved, nullptr, {{QStringLiteral("service"), QVariant::fromValue(service.name)}});
}

void IPhoneManager::serviceRemoved(const GMNetService &service)
{
    if (LernixIOSDevice *device = deviceForService(service)) {
        // The device leaves the list before anyone is told, so a listener that reads services() no
        // longer meets it. deleteLater keeps the object alive until control is back in the event
        // loop, so code called from here can still use the pointer.
        m_services.removeOne(device);
        emit childrenChanged();
        GMNotificationCenter::defaultCenter().post(
            GlossmereServiceRemoved, nullptr,
            {{QStringLiteral("device"), QVariant::fromValue<QObject *>(device)},
             {QStringLiteral("service"), QVariant::fromValue(service.name)}});
        device->deleteLater();
    }
    // Removals come in bursts: availability is told once, after the last of the burst.
    if (m_removalBatchPending)
        return;
    m_removalBatchPending = true;
    // The zero timer fires once the event loop is reached again. If three removals are handled
    // before that, the first starts the timer, the other two return above, and availability is
    // posted once.
    QTimer::singleShot(0, this, [this] {
        m_removalBatchPending = false;
        postAvailability();
    });
}

// Available means that at least one device is listed, resolved or not. serviceFound does not call
// this, so a new device is announced here only with a later event.
void IPhoneManager::postAvailability()
{
    GMNotificationCenter::defaultCenter().post(GMGlossmereAvailabilityChanged, nullptr,
                                               {{QStringLiteral("available"), foundIPhone()}});
}
