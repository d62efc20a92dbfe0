/*
 * Announces this computer and looks for others by handing the two jobs to a publisher and a
 * service browser, both owned here and made on demand. What the browser resolves or loses is
 * reshaped for the caller's callbacks, with the same key in both, so that a loss can be matched to
 * its find. The browser's availability news is kept for isAvailable and passed on.
 */
#include "companion/GMAvahiPeerDiscovery.h"

#include "companion/GMAvahiServiceBrowser.h"
#include "companion/GMServicePublisher.h"
#include "foundation/log/GMLog.h"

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
    // Looking again starts a new search, which reports every service still there once more.
    m_browser.reset();
    auto browser = std::make_unique<GMAvahiServiceBrowser>();
    GMAvahiServiceBrowser::Callbacks callbacks;
    callbacks.resolved = [found = std::move(found)](const GMNetService &resolved) {
        if (!found)
            return;
        GMPeerService service;
        service.key = GMAvahiServiceBrowser::key(resolved);
        service.name = resolved.name;
        service.address = resolved.addresses.value(0);
        service.port = resolved.port;
        service.txtRecord = resolved.txtRecord;
        found(service);
    };
    callbacks.removed = [lost = std::move(lost)](const GMNetService &removed) {
        if (lost)
            lost(GMAvahiServiceBrowser::key(removed));
    };
    // Capturing this holds because the browser is owned here and calls nothing once it is gone.
    callbacks.availabilityChanged = [this](bool available) {
        m_available = available;
        availabilityChanged();
    };
    QString error;
    if (!browser->start(type, QString(), std::move(callbacks), &error)) {
        GMLog::plain(QStringLiteral("[error] nearby computers cannot be looked for: %1").arg(error));
        return;
    }
    // Kept only after a successful start, so a failed one leaves no browser behind.
    m_browser = std::move(browser);
}

void GMAvahiPeerDiscovery::stop()
{
    m_browser.reset();
    m_publisher.reset();
    m_available = false;
}
