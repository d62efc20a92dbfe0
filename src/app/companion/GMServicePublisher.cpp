/*
 * Keeps a set of network services announced through Avahi while clients, daemons and names change
 * under it. The public calls store what is wanted and try to create the entries at once; when the
 * client is not running yet, its later state change does so from the stored values. State changes
 * arrive on Avahi's thread with the lock already held, so they use the fields directly, while the
 * public calls take the lock first. One entry group holds all the types, and they share one name.
 */
#include "companion/GMServicePublisher.h"

#include "foundation/log/GMLog.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

namespace {

// "_glossmere._tcp." becomes "_glossmere._tcp", and a type without the final dot passes unchanged.
QByteArray avahiType(const QString &type)
{
    QString plain = type;
    if (plain.endsWith(u'.'))
        plain.chop(1);
    return plain.toUtf8();
}

// The caller owns the list and frees it with avahi_string_list_free. An empty map gives null,
// which is how Avahi writes an empty list.
AvahiStringList *txtList(const QVariantMap &txt)
{
    AvahiStringList *list = nullptr;
    for (auto it = txt.constBegin(); it != txt.constEnd(); ++it)
        list = avahi_string_list_add_pair(list, it.key().toUtf8().constData(),
                                          it.value().toString().toUtf8().constData());
    return list;
}

// The lock of the service thread, taken from any other thread.
class PollLock
{
public:
    // Held for the life of the object, early returns included. Avahi's callbacks must not make
    // one, because their thread already holds this lock.
    explicit PollLock(AvahiThreadedPoll *poll) : m_poll(poll) { avahi_threaded_poll_lock(m_poll); }
    ~PollLock() { avahi_threaded_poll_unlock(m_poll); }

private:
    AvahiThreadedPoll *m_poll;
};

void onClient(AvahiClient *client, AvahiClientState state, void *userdata)
{
    static_cast<GMServicePublisher *>(userdata)->clientChanged(client, int(state));
}

void onGroup(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
{
    static_cast<GMServicePublisher *>(userdata)->groupChanged(group, int(state));
}

void onRetry(AvahiTimeout *, void *userdata)
{
    static_cast<GMServicePublisher *>(userdata)->retryClient();
}

// Avahi's timers take a point in time and not a duration: this one lies 3000 milliseconds from
// now.
timeval retryTime()
{
    timeval when{};
    avahi_elapse_time(&when, GMServicePublisher::kClientRetryMilliseconds, 0);
    return when;
}

} // namespace

GMServicePublisher::GMServicePublisher()
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        GMLog::plain(QStringLiteral("[error] the service publisher could not start"));
        return;
    }
    // The service thread does not run yet, so the client can be made here without the lock.
    startClient();
    avahi_threaded_poll_start(m_poll);
}

GMServicePublisher::~GMServicePublisher()
{
    if (!m_poll)
        return;
    // Once the thread has stopped no callback can run, so the rest needs no lock. The order
    // matters: the timer, the group and the client all depend on the poll object, and the group on
    // the client.
    avahi_threaded_poll_stop(m_poll);
    if (m_retry)
        avahi_threaded_poll_get(m_poll)->timeout_free(m_retry);
    if (m_group)
        avahi_entry_group_free(m_group);
    if (m_client)
        avahi_client_free(m_client);
    avahi_threaded_poll_free(m_poll);
}

void GMServicePublisher::startClient()
{
    int error = 0;
    // Waits for a daemon that is not there yet instead of failing.
    m_client =
        avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL, onClient, this, &error);
    if (m_client)
        return;
    // No system bus yet (a session started before it, or a bus that went away): looked for
    // again until it is there, said once.
    const AvahiPoll *api = avahi_threaded_poll_get(m_poll);
    const timeval when = retryTime();
    // The timer fires once each time it is set. The first failure makes it and writes the log
    // line; later failures only set it again, which keeps the log to one line for each outage.
    if (!m_retry) {
        GMLog::plain(QStringLiteral("[error] no service publication yet: %1")
                         .arg(QString::fromUtf8(avahi_strerror(error))));
        m_retry = api->timeout_new(api, &when, onRetry, this);
    } else {
        api->timeout_update(m_retry, &when);
    }
}

void GMServicePublisher::retryClient()
{
    if (m_client)
        return;
    startClient();
    // The timer goes only when a client was made. After another failure startClient has already
    // set it for the next try.
    if (m_client && m_retry) {
        avahi_threaded_poll_get(m_poll)->timeout_free(m_retry);
        m_retry = nullptr;
    }
}

bool GMServicePublisher::hasClient() const
{
    if (!m_poll)
        return false;
    PollLock lock(m_poll);
    return m_client != nullptr;
}

// Avahi may call this from inside avahi_client_new, before m_client has been assigned, so the
// client passed in is the one to use.
void GMServicePublisher::clientChanged(AvahiClient *client, int state)
{
    GMServicePublisher *self = this;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // Also the way back after a daemon restart: what publish stored is announced again without
        // a new call.
        if (self->m_wanted)
            self->createServices(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being registered or is in conflict, and the entries depend on it. They
        // are taken back here and made again when the client reports that it is running.
        if (self->m_group)
            avahi_entry_group_reset(self->m_group);
        self->m_established = false;
        break;
    case AVAHI_CLIENT_FAILURE:
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away: start over and publish again once it is back.
            if (self->m_group) {
                // The group belongs to the client and has to go before it. With m_group null,
                // createServices makes a new group on the new client.
                avahi_entry_group_free(self->m_group);
                self->m_group = nullptr;
            }
            self->m_established = false;
            avahi_client_free(client);
            self->m_client = nullptr;
            self->startClient();
        }
        break;
    default:
        break;
    }
}

void GMServicePublisher::groupChanged(AvahiEntryGroup *group, int state)
{
    GMServicePublisher *self = this;
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self->m_established = true;
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // Another host has the name. Avahi proposes the next one, "Desk" becoming "Desk #2" and
        // then "Desk #3", and all the types are announced again under it. The returned string is
        // Avahi's and is released with avahi_free.
        char *alternative = avahi_alternative_service_name(self->m_name.toUtf8().constData());
        GMLog::plain(QStringLiteral(">>> service name %1 taken, now %2")
                         .arg(self->m_name, QString::fromUtf8(alternative)));
        self->m_name = QString::fromUtf8(alternative);
        avahi_free(alternative);
        self->m_established = false;
        self->createServices(avahi_entry_group_get_client(group));
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        GMLog::plain(QStringLiteral("[error] service publication failed: %1")
                         .arg(QString::fromUtf8(
                             avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))))));
        self->m_established = false;
        break;
    default:
        break;
    }
}

void GMServicePublisher::createServices(AvahiClient *client)
{
    // Nothing is lost by leaving here: the wanted values are stored, and the running state calls
    // this again.
    if (!client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING)
        return;
    if (!m_group) {
        m_group = avahi_entry_group_new(client, onGroup, this);
        if (!m_group)
            return;
    } else {
        // An existing group is emptied first, so a second publish replaces the earlier entries
        // instead of adding to them.
        avahi_entry_group_reset(m_group);
    }
    AvahiStringList *txt = txtList(m_txt);
    for (int attempt = 0; attempt < 20; ++attempt) {
        int result = AVAHI_OK;
        for (const QString &type : std::as_const(m_types)) {
            result = avahi_entry_group_add_service_strlst(
                m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                m_name.toUtf8().constData(), avahiType(type).constData(), nullptr, nullptr, m_port, txt);
            if (result != AVAHI_OK)
                break;
        }
        // The name is already used on this computer. The reset also drops the types added before
        // the collision: if the second of two types collides, the first is added again under the
        // new name too, so that both carry the same one. At most 20 names are tried.
        if (result == AVAHI_ERR_COLLISION) {
            char *alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
            m_name = QString::fromUtf8(alternative);
            avahi_free(alternative);
            avahi_entry_group_reset(m_group);
            continue;
        }
        // Nothing is announced until the commit, which comes only after every type was added.
        if (result == AVAHI_OK)
            result = avahi_entry_group_commit(m_group);
        if (result != AVAHI_OK)
            GMLog::plain(QStringLiteral("[error] service publication failed: %1")
                             .arg(QString::fromUtf8(avahi_strerror(result))));
        break;
    }
    avahi_string_list_free(txt);
}

void GMServicePublisher::publish(const QString &name, const QStringList &types, quint16 port,
                                 const QVariantMap &txtRecord)
{
    if (!m_poll)
        return;
    // One lock covers the fields and the creation, so a state change on the service thread cannot
    // see half of the new values.
    PollLock lock(m_poll);
    m_name = name;
    m_types = types;
    m_port = port;
    m_txt = txtRecord;
    m_wanted = true;
    createServices(m_client);
}

void GMServicePublisher::withdraw()
{
    if (!m_poll)
        return;
    PollLock lock(m_poll);
    // Cleared so that a daemon coming back does not announce the services again. The emptied group
    // is kept for the next publish.
    m_wanted = false;
    m_established = false;
    if (m_group)
        avahi_entry_group_reset(m_group);
}

void GMServicePublisher::setTXTRecord(const QVariantMap &txtRecord)
{
    if (!m_poll)
        return;
    PollLock lock(m_poll);
    m_txt = txtRecord;
    // With no entries to update, the stored record is enough: createServices reads it when it next
    // runs.
    if (!m_wanted || !m_group || avahi_entry_group_is_empty(m_group))
        return;
    AvahiStringList *txt = txtList(m_txt);
    for (const QString &type : std::as_const(m_types))
        avahi_entry_group_update_service_txt_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                    AvahiPublishFlags(0), m_name.toUtf8().constData(),
                                                    avahiType(type).constData(), nullptr, txt);
    avahi_string_list_free(txt);
}

bool GMServicePublisher::isPublished() const
{
    if (!m_poll)
        return false;
    PollLock lock(m_poll);
    // Follows Avahi's report and not the call to publish: it turns true only when the group is
    // established.
    return m_established;
}

QString GMServicePublisher::publishedName() const
{
    if (!m_poll)
        return {};
    PollLock lock(m_poll);
    return m_name;
}

QStringList GMServicePublisher::publishedTypes() const
{
    if (!m_poll)
        return {};
    PollLock lock(m_poll);
    // The stored types outlive withdraw, so the wanted flag decides whether they count.
    return m_wanted ? m_types : QStringList();
}
