#pragma once

#include "sync/peers/GMPeerDiscovery.h"

#include <memory>

class GMAvahiServiceBrowser;
class GMServicePublisher;

// The nearby-peer connection's discovery through the Avahi daemon: announced by the service
// publisher, looked for and resolved by a service browser, whose events arrive on the main
// thread, where the callbacks run.
class GMAvahiPeerDiscovery : public GMPeerDiscovery
{
public:
    GMAvahiPeerDiscovery();
    ~GMAvahiPeerDiscovery() override;

    void advertise(const QString &name, const QString &type, quint16 port, const QVariantMap &txt) override;
    void browse(const QString &type, Found found, Lost lost) override;
    void stop() override;
    bool isAvailable() const override { return m_available; }

private:
    std::unique_ptr<GMServicePublisher> m_publisher;
    std::unique_ptr<GMAvahiServiceBrowser> m_browser;
    // The daemon's state as the main thread last heard it.
    bool m_available = false;
};
