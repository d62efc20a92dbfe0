#include "companion/GMAvahiPeerDiscovery.h"

#include "companion/AvahiFunctions.h"
#include "companion/GMServicePublisher.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"

#include <QHash>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace {

QString peerServiceKey(const char *name, const char *type, const char *domain)
{
    return QString::fromUtf8(name) + QLatin1Char('\n') + QString::fromUtf8(type) + QLatin1Char('\n') +
           QString::fromUtf8(domain);
}

} // namespace

// Avahi's side, touched only on its thread or under its lock. The callbacks reach the main
// thread only while the discovery lives (the shared flag).
struct GMAvahiPeerDiscovery::Browser
{
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    QByteArray type;
    Found found;
    Lost lost;
    std::function<void(bool)> availability;
    bool reported = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QHash<QString, int> sightings;

    ~Browser()
    {
        *alive = false;
        if (!poll)
            return;
        avahi_threaded_poll_stop(poll);
        if (browser)
            avahi_service_browser_free(browser);
        if (client)
            avahi_client_free(client);
        avahi_threaded_poll_free(poll);
    }

    void toMain(std::function<void(Browser *)> work)
    {
        std::weak_ptr<bool> flag = alive;
        Browser *self = this;
        GMPerformOnMainThread([flag, self, work = std::move(work)] {
            const auto living = flag.lock();
            if (living && *living)
                work(self);
        });
    }

    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol,
                          AvahiResolverEvent event, const char *name, const char *type, const char *domain,
                          const char *, const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                          AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Browser *>(userdata);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            GMPeerService service;
            service.key = peerServiceKey(name, type, domain);
            service.name = QString::fromUtf8(name);
            service.address = QHostAddress(QString::fromLatin1(text));
            service.port = port;
            service.txtRecord = GMAvahiTxtRecordMap(txt);
            self->toMain([service](Browser *b) {
                if (b->found)
                    b->found(service);
            });
        }
        avahi_service_resolver_free(resolver);
    }

    static void onBrowse(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Browser *>(userdata);
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const QString key = peerServiceKey(name, type, domain);
        if (event == AVAHI_BROWSER_NEW) {
            if (self->sightings[key]++ == 0)
                avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                           AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), onResolve, self);
            return;
        }
        if (--self->sightings[key] > 0)
            return;
        self->sightings.remove(key);
        self->toMain([key](Browser *b) {
            if (b->lost)
                b->lost(key);
        });
    }

    void startBrowsing()
    {
        if (browser) {
            avahi_service_browser_free(browser);
            browser = nullptr;
            sightings.clear();
        }
        if (client && avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING)
            browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(),
                                                nullptr, AvahiLookupFlags(0), onBrowse, this);
    }

    static void onClient(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Browser *>(userdata);
        self->client = client;
        if (state == AVAHI_CLIENT_S_RUNNING && !self->browser)
            self->startBrowsing();
        // Connecting is waiting for a daemon that is not there (yet).
        const bool available = state != AVAHI_CLIENT_CONNECTING && state != AVAHI_CLIENT_FAILURE;
        if (available != self->reported) {
            self->reported = available;
            self->toMain([available](Browser *b) {
                if (b->availability)
                    b->availability(available);
            });
        }
    }
};

GMAvahiPeerDiscovery::GMAvahiPeerDiscovery() = default;

GMAvahiPeerDiscovery::~GMAvahiPeerDiscovery()
{
    stop();
}

void GMAvahiPeerDiscovery::advertise(const QString &name, const QString &type, quint16 port,
                                     const QVariantMap &txt)
{
    if (!m_publisher)
        m_publisher = std::make_unique<GMServicePublisher>();
    m_publisher->publish(name, {type}, port, txt);
}

void GMAvahiPeerDiscovery::browse(const QString &type, Found found, Lost lost)
{
    if (m_browser && m_browser->poll) {
        // Looking again: every service still there is reported once more.
        avahi_threaded_poll_lock(m_browser->poll);
        m_browser->found = std::move(found);
        m_browser->lost = std::move(lost);
        m_browser->startBrowsing();
        avahi_threaded_poll_unlock(m_browser->poll);
        return;
    }
    auto browser = std::make_unique<Browser>();
    browser->type = type.toUtf8();
    browser->found = std::move(found);
    browser->lost = std::move(lost);
    browser->availability = [this](bool available) {
        m_available = available;
        availabilityChanged();
    };
    browser->poll = avahi_threaded_poll_new();
    if (!browser->poll)
        return;
    int error = 0;
    // Waits for a daemon that is not there yet instead of failing.
    browser->client = avahi_client_new(avahi_threaded_poll_get(browser->poll), AVAHI_CLIENT_NO_FAIL,
                                       Browser::onClient, browser.get(), &error);
    if (!browser->client) {
        GMLog::plain(QStringLiteral("[error] nearby computers cannot be looked for: %1")
                         .arg(QString::fromUtf8(avahi_strerror(error))));
        return;
    }
    avahi_threaded_poll_start(browser->poll);
    m_browser = std::move(browser);
}

void GMAvahiPeerDiscovery::stop()
{
    m_browser.reset();
    m_available = false;
    m_publisher.reset();
}
