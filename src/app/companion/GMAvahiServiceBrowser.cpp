/*
 * Follows the services of one type from first sighting to removal on Avahi's own thread and hands
 * the results to the main thread. The client's state starts the browser, the browser counts
 * sightings and starts a resolver at the first, and the resolver reports once and is freed. These
 * callbacks share the maps, the client and the browser without locking again, while a call from
 * another thread must hold the poll's lock. Losing the daemon tears all this down and makes a new
 * client, which waits for its return.
 */
#include "companion/GMAvahiServiceBrowser.h"

#include "companion/AvahiFunctions.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"

#include <QHash>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace {

// Host name, addresses, port and TXT record stay unset; onResolve fills them in once there is an
// answer.
GMNetService serviceOf(const char *name, const char *type, const char *domain)
{
    GMNetService service;
    service.name = QString::fromUtf8(name);
    service.type = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    return service;
}

} // namespace

// Avahi's side: the client, the browser and the resolvers of services being resolved, all
// touched only on Avahi's thread or under its lock.
struct GMAvahiServiceBrowser::Avahi
{
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    // Type and domain are kept as long as the client, because the browser is built from them again
    // after each reconnection.
    QByteArray type;
    QByteArray domain;
    Callbacks callbacks;
    // Cleared when the browser goes, so that nothing already handed to the main thread runs.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // A service shows once per interface and protocol it is seen on.
    QHash<QString, std::pair<GMNetService, int>> sightings;
    // Holds the resolvers still waiting for an answer. An entry left behind after its resolver is
    // freed would be freed a second time by the destructor.
    QHash<QString, AvahiServiceResolver *> resolvers;
    bool available = false;

    // Must not be taken on Avahi's own thread, where the callbacks already run with the lock held.
    struct Lock
    {
        explicit Lock(AvahiThreadedPoll *p) : poll(p) { avahi_threaded_poll_lock(poll); }
        ~Lock() { avahi_threaded_poll_unlock(poll); }
        AvahiThreadedPoll *poll;
    };

    ~Avahi()
    {
        *alive = false;
        if (!poll)
            return;
        // Stopping waits for the thread to end, so no callback runs from here on and the rest
        // needs no lock. The client goes after its resolvers and browser, because freeing it also
        // frees whatever is still attached to it.
        avahi_threaded_poll_stop(poll);
        for (AvahiServiceResolver *resolver : std::as_const(resolvers))
            avahi_service_resolver_free(resolver);
        if (browser)
            avahi_service_browser_free(browser);
        if (client)
            avahi_client_free(client);
        avahi_threaded_poll_free(poll);
    }

    using Report = std::function<void(const GMNetService &)> Callbacks::*;
    // The callback and the service are copied into the call, which may run after this object is
    // gone; the flag has then expired or is false, and nothing happens. The flag is read on the
    // main thread, so the check holds only if the browser is destroyed there too.
    void toMain(Report report, const GMNetService &service)
    {
        std::weak_ptr<bool> flag = alive;
        const std::function<void(const GMNetService &)> call = callbacks.*report;
        if (!call)
            return;
        GMPerformOnMainThread([flag, call, service] {
            if (const auto living = flag.lock(); living && *living)
                call(service);
        });
    }

    // Passes on changes only: availability begins as false, so a first state of connecting reports
    // nothing.
    void reportAvailability(bool now)
    {
        if (now == available || !callbacks.availabilityChanged)
            return;
        available = now;
        std::weak_ptr<bool> flag = alive;
        GMPerformOnMainThread([flag, call = callbacks.availabilityChanged, now] {
            if (const auto living = flag.lock(); living && *living)
                call(now);
        });
    }

    // Needs Avahi's thread or its lock. A service already resolved has no entry any more, and then
    // nothing happens.
    void dropResolver(const QString &key)
    {
        if (AvahiServiceResolver *resolver = resolvers.take(key))
            avahi_service_resolver_free(resolver);
    }

    // Frees the resolver after an answer and after a failure alike, so each resolver reports once,
    // and later changes to the address or TXT record are not followed.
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
            self->toMain(&Callbacks::resolved, service);
        } else {
            self->toMain(&Callbacks::failed, service);
        }
        avahi_service_resolver_free(resolver);
    }

    static void onBrowse(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Avahi *>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            GMLog::plain(QStringLiteral("[error] looking for %1 services failed: %2")
                             .arg(QString::fromUtf8(self->type),
                                  QString::fromUtf8(avahi_strerror(avahi_client_errno(self->client)))));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const GMNetService service = serviceOf(name, type, domain);
        const QString k = key(service);
        if (event == AVAHI_BROWSER_NEW) {
            // A service seen over IPv4 and IPv6 arrives twice: the count goes from 0 to 1 and a
            // resolver starts, then from 1 to 2 and nothing more is done. The first removal takes
            // it back to 1 and returns, the second to 0 and reports the service gone.
            auto &[seen, count] = self->sightings[k];
            seen = service;
            if (count++ > 0)
                return;
            if (AvahiServiceResolver *resolver =
                    avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                               AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), onResolve, self))
                self->resolvers.insert(k, resolver);
            self->toMain(&Callbacks::found, service);
            return;
        }
        if (--self->sightings[k].second > 0)
            return;
        self->sightings.remove(k);
        // The resolver may still be waiting; once freed, it cannot report a service that has
        // already gone.
        self->dropResolver(k);
        self->toMain(&Callbacks::removed, service);
    }

    // May run inside avahi_client_new, before self->client is set, so the client passed in is the
    // one to use here.
    static void onClient(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Avahi *>(userdata);
        // Connecting is waiting for a daemon that is not there (yet).
        self->reportAvailability(state != AVAHI_CLIENT_CONNECTING && state != AVAHI_CLIENT_FAILURE);
        // The running state can come again, for instance after a host name collision, and must not
        // start a second browser.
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
            // Null lets the next running state build a new browser.
            self->browser = nullptr;
            const auto gone = std::exchange(self->sightings, {});
            for (const auto &[service, count] : gone)
                self->toMain(&Callbacks::removed, service);
            avahi_client_free(client);
            self->client = nullptr;
            int error = 0;
            self->client = avahi_client_new(avahi_threaded_poll_get(self->poll), AVAHI_CLIENT_NO_FAIL,
                                            onClient, self, &error);
        }
    }
};

GMAvahiServiceBrowser::GMAvahiServiceBrowser() = default;

GMAvahiServiceBrowser::~GMAvahiServiceBrowser() = default;

// The line breaks keep the three parts apart, so that different splits of the same letters give
// different keys.
QString GMAvahiServiceBrowser::key(const GMNetService &service)
{
    return service.name + QLatin1Char('\n') + service.type + QLatin1Char('\n') + service.domain;
}

bool GMAvahiServiceBrowser::start(const QString &type, const QString &domain, Callbacks callbacks,
                                  QString *error)
{
    m_avahi.reset();
    auto avahi = std::make_unique<Avahi>();
    // A closing dot is cut off: "_ipp._tcp." becomes "_ipp._tcp".
    avahi->type = (type.endsWith(u'.') ? type.chopped(1) : type).toUtf8();
    avahi->domain = domain.toUtf8();
    avahi->callbacks = std::move(callbacks);
    avahi->poll = avahi_threaded_poll_new();
    if (!avahi->poll) {
        if (error)
            *error = QStringLiteral("no poll");
        return false;
    }
    int code = 0;
    // Waits for a daemon that is not there yet instead of failing.
    avahi->client = avahi_client_new(avahi_threaded_poll_get(avahi->poll), AVAHI_CLIENT_NO_FAIL,
                                     Avahi::onClient, avahi.get(), &code);
    if (!avahi->client) {
        if (error)
            *error = QString::fromUtf8(avahi_strerror(code));
        return false;
    }
    // The thread starts only now, so the client above could be made without taking the lock.
    avahi_threaded_poll_start(avahi->poll);
    m_avahi = std::move(avahi);
    return true;
}

void GMAvahiServiceBrowser::dropResolver(const GMNetService &service)
{
    if (!m_avahi || !m_avahi->poll)
        return;
    Avahi::Lock lock(m_avahi->poll);
    m_avahi->dropResolver(key(service));
}
