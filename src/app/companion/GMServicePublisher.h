#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiTimeout;

// Announces one port under several DNS-SD service types at once, with one TXT record, through
// the Avahi daemon. Avahi runs on a thread of its own (the service thread); every call here
// takes its lock. Without a daemon, or without the system bus it is reached over, the publisher
// waits for them and publishes when they come.
class GMServicePublisher
{
public:
    GMServicePublisher();
    ~GMServicePublisher();
    GMServicePublisher(const GMServicePublisher &) = delete;
    GMServicePublisher &operator=(const GMServicePublisher &) = delete;

    // Types are written as "_glossmere._tcp." or without the final dot.
    void publish(const QString &name, const QStringList &types, quint16 port, const QVariantMap &txtRecord);
    void withdraw();
    void setTXTRecord(const QVariantMap &txtRecord);

    bool isPublished() const;
    // The name in use: a collision on the network gives the service another name.
    QString publishedName() const;
    QStringList publishedTypes() const;

    // Whether the system bus was reached: publication then follows the daemon by itself.
    bool hasClient() const;
    // How often a missing system bus is looked for again.
    static constexpr int kClientRetryMilliseconds = 3000;

    // Avahi's state changes, on the service thread with its lock held.
    void clientChanged(AvahiClient *client, int state);
    void groupChanged(AvahiEntryGroup *group, int state);
    void retryClient();

private:
    void createServices(AvahiClient *client);
    void startClient();

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    AvahiTimeout *m_retry = nullptr;
    QString m_name;
    QStringList m_types;
    quint16 m_port = 0;
    QVariantMap m_txt;
    bool m_wanted = false;
    bool m_established = false;
};
