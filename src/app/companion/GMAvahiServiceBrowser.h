#pragma once

#include "companion/GMNetService.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// Looks for the services of one type through the Avahi daemon and resolves each once it is seen,
// on a threaded poll of its own. A service seen on several interfaces and protocols is one. It
// waits for a daemon that is not running yet, and when the daemon goes away, what it announced is
// removed and the search starts over once it is back. Every callback runs on the main thread, and
// none after the browser is gone.
class GMAvahiServiceBrowser
{
public:
    struct Callbacks
    {
        // Seen, not yet resolved.
        std::function<void(const GMNetService &)> found;
        std::function<void(const GMNetService &)> resolved;
        std::function<void(const GMNetService &)> failed;
        std::function<void(const GMNetService &)> removed;
        // Whether the daemon answers.
        std::function<void(bool)> availabilityChanged;
    };

    GMAvahiServiceBrowser();
    ~GMAvahiServiceBrowser();

    // False, with Avahi's error text, when no client can be made at all (no system bus).
    bool start(const QString &type, const QString &domain, Callbacks callbacks, QString *error = nullptr);
    // Gives up resolving the service.
    void dropResolver(const GMNetService &service);

    // One text for a service: its name, type and domain.
    static QString key(const GMNetService &service);

private:
    struct Avahi;
    std::unique_ptr<Avahi> m_avahi;
};
