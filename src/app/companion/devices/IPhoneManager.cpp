#include "companion/devices/IPhoneManager.h"

#include "companion/AvahiFunctions.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GMConstants.h"

#include <QHash>
#include <QTimer>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

const QString GlossmereServiceResolved = QStringLiteral("GlossmereServiceResolved");
const QString GlossmereServiceRemoved = QStringLiteral("GlossmereServiceRemoved");
const QString GMGlossmereAvailabilityChanged = QStringLiteral("GMGlossmereAvailabilityChanged");

namespace {

QString key(const GMNetService &service)
{
    return service.name + QLatin1Char('\n') + service.type + QLatin1Char('\n') + service.domain;
}

GMNetService serviceOf(const char *name, const char *type, const char *domain)
{
    GMNetService service;
    service.name = QString::fromUtf8(name);
    service.type = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    return service;
}

} // namespace

// Avahi's side: the client, the browser, and the resolvers of services being resolved, all
// touched only on Avahi's thread or under its lock.
struct IPhoneManager::Avahi
{
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    QByteArray type;
    QByteArray domain;
    QPointer<IPhoneManager> owner;
    // A service shows once per interface and protocol it is seen on; it is one device.
    QHash<QString, std::pair<GMNetService, int>> sightings;
    QHash<QString, AvahiServiceResolver *> resolvers;

    struct Lock
    {
        explicit Lock(AvahiThreadedPoll *p) : poll(p) { avahi_threaded_poll_lock(poll); }
        ~Lock() { avahi_threaded_poll_unlock(poll); }
        AvahiThreadedPoll *poll;
    };

    ~Avahi()
    {
        if (!poll)
            return;
        avahi_threaded_poll_stop(poll);
        for (AvahiServiceResolver *resolver : std::as_const(resolvers))
            avahi_service_resolver_free(resolver);
        if (browser)
            avahi_service_browser_free(browser);
        if (client)
            avahi_client_free(client);
        avahi_threaded_poll_free(poll);
    }

    void toMain(std::function<void(IPhoneManager *)> work)
    {
        QPointer<IPhoneManager> target = owner;
        GMPerformOnMainThread([target, work = std::move(work)] {
            if (target)
                work(target.data());
        });
    }

    void dropResolver(const QString &name)
    {
        if (AvahiServiceResolver *resolver = resolvers.take(name))
            avahi_service_resolver_free(resolver);
    }

    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol,
                          AvahiResolverEvent event, const char *name, const char *type, const char *domain,
                          const char *hostName, const AvahiAddress *address, uint16_t port,
                          AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Avahi *>(userdata);
        GMNetService service = serviceOf(name, type, domain);
        const QString k = key(service);
        if (self->resolvers.value(k) == resolver)
            self->resolvers.remove(k);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            service.hostName = QString::fromUtf8(hostName);
            service.addresses.append(QHostAddress(QString::fromLatin1(text)));
            service.port = port;
            service.txtRecord = GMAvahiTxtRecordMap(txt);
            self->toMain([service](IPhoneManager *m) { m->serviceResolved(service); });
        } else {
            self->toMain([service](IPhoneManager *m) { m->serviceFailed(service); });
        }
        avahi_service_resolver_free(resolver);
    }

    static void onBrowse(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Avahi *>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            GMLog::plain(QStringLiteral("[error] looking for companion devices failed: %1")
                             .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(self->client)))));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const GMNetService service = serviceOf(name, type, domain);
        const QString k = key(service);
        if (event == AVAHI_BROWSER_NEW) {
            auto &[seen, count] = self->sightings[k];
            seen = service;
            if (count++ > 0)
                return;
            if (AvahiServiceResolver *resolver =
                    avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                               AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), onResolve, self))
                self->resolvers.insert(k, resolver);
            self->toMain([service](IPhoneManager *m) { m->serviceFound(service); });
            return;
        }
        if (--self->sightings[k].second > 0)
            return;
        self->sightings.remove(k);
        self->dropResolver(k);
        self->toMain([service](IPhoneManager *m) { m->serviceRemoved(service); });
    }

    static void onClient(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Avahi *>(userdata);
        if (state == AVAHI_CLIENT_S_RUNNING && !self->browser) {
            self->browser =
                avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, self->type.constData(),
                                          self->domain.isEmpty() ? nullptr : self->domain.constData(),
                                          AvahiLookupFlags(0), onBrowse, self);
        } else if (state == AVAHI_CLIENT_FAILURE && avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away: what it announced is gone with it, and the search starts
            // over once it is back.
            for (AvahiServiceResolver *resolver : std::as_const(self->resolvers))
                avahi_service_resolver_free(resolver);
            self->resolvers.clear();
            if (self->browser)
                avahi_service_browser_free(self->browser);
            self->browser = nullptr;
            const auto gone = std::exchange(self->sightings, {});
            for (const auto &[service, count] : gone)
                self->toMain([service](IPhoneManager *m) { m->serviceRemoved(service); });
            avahi_client_free(client);
            self->client = nullptr;
            int error = 0;
            self->client = avahi_client_new(avahi_threaded_poll_get(self->poll), AVAHI_CLIENT_NO_FAIL,
                                            onClient, self, &error);
        }
    }
};

IPhoneManager *IPhoneManager::sharedManager()
{
    static QPointer<IPhoneManager> shared;
    if (!shared) {
        shared = new IPhoneManager;
        shared->searchForServicesOfType(kGMNetServiceTypeGlossmere, QString());
    }
    return shared;
}

IPhoneManager::IPhoneManager() = default;

IPhoneManager::~IPhoneManager() = default;

bool IPhoneManager::searchForServicesOfType(const QString &type, const QString &domain)
{
    m_avahi.reset();
    auto avahi = std::make_unique<Avahi>();
    avahi->owner = this;
    avahi->type = (type.endsWith(u'.') ? type.chopped(1) : type).toUtf8();
    avahi->domain = domain.toUtf8();
    avahi->poll = avahi_threaded_poll_new();
    if (!avahi->poll)
        return false;
    int error = 0;
    // Waits for a daemon that is not there yet instead of failing.
    avahi->client = avahi_client_new(avahi_threaded_poll_get(avahi->poll), AVAHI_CLIENT_NO_FAIL,
                                     Avahi::onClient, avahi.get(), &error);
    if (!avahi->client) {
        // Said once: the search is tried again every few seconds.
        static bool told = false;
        if (!std::exchange(told, true))
            GMLog::plain(QStringLiteral("[error] companion devices cannot be looked for yet: %1")
                             .arg(QString::fromUtf8(avahi_strerror(error))));
        // No system bus yet: looked for again a little later.
        QPointer<IPhoneManager> self(this);
        QTimer::singleShot(3000, this, [self, type, domain] {
            if (self && !self->m_avahi)
                self->searchForServicesOfType(type, domain);
        });
        return false;
    }
    avahi_threaded_poll_start(avahi->poll);
    m_avahi = std::move(avahi);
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
    if (m_ownName && service.name == m_ownName())
        return;
    if (deviceForService(service))
        return;
    auto *device = new LernixIOSDevice(service, this);
    m_services.append(device);
    emit childrenChanged();
    // A device that never resolves is dropped after a while.
    QPointer<LernixIOSDevice> found(device);
    QTimer::singleShot(m_resolveTimeout, this, [this, found] {
        if (!found || found->service().isResolved() || !m_services.contains(found.data()))
            return;
        const GMNetService service = found->service();
        if (m_avahi && m_avahi->poll) {
            Avahi::Lock lock(m_avahi->poll);
            m_avahi->dropResolver(key(service));
        }
        serviceFailed(service);
    });
}

void IPhoneManager::serviceResolved(const GMNetService &service)
{
    auto &center = GMNotificationCenter::defaultCenter();
    if (LernixIOSDevice *device = deviceForService(service)) {
        device->setResolvedService(service);
        center.post(GlossmereServiceResolved, nullptr,
                    {{QStringLiteral("device"), QVariant::fromValue<QObject *>(device)},
                     {QStringLiteral("service"), QVariant::fromValue(service.name)}});
    }
    postAvailability();
}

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
    QTimer::singleShot(0, this, [this] {
        m_removalBatchPending = false;
        postAvailability();
    });
}

void IPhoneManager::postAvailability()
{
    GMNotificationCenter::defaultCenter().post(GMGlossmereAvailabilityChanged, nullptr,
                                               {{QStringLiteral("available"), foundIPhone()}});
}
