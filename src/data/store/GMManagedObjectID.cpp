#include "store/GMManagedObjectID.h"

#include "store/GMEntityDescription.h"

#include <QAtomicInteger>
#include <QUuid>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

const GMManagedObjectID::Prefix *GMManagedObjectID::prefixFor(const GMEntityDescription *entity,
                                                              const QString &storeIdentifier)
{
    const QString &root = entity ? entity->rootEntity()->name() : QString();
    // Rows of one fetch share store and entity, and a fetch alternates between few of them.
    struct Cached
    {
        const GMEntityDescription *entity = nullptr;
        const Prefix *prefix = nullptr;
    };
    thread_local Cached recent[4];
    thread_local unsigned next = 0;
    // Texts shared with the store and the entity compare by their data first.
    const auto same = [](const QString &a, const QString &b) {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    };
    for (const Cached &cached : recent) {
        if (cached.prefix && cached.entity == entity && same(cached.prefix->store, storeIdentifier) &&
            same(cached.prefix->root, root))
            return cached.prefix;
    }
    // A model may go and another come at the same address: the names are part of the key.
    using Key = std::tuple<const GMEntityDescription *, QString, QString>;
    static std::mutex mutex;
    static std::map<Key, std::unique_ptr<const Prefix>> prefixes;
    const Prefix *prefix = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto &slot = prefixes[Key(entity, storeIdentifier, root)];
        if (!slot) {
            auto made = std::make_unique<Prefix>();
            made->entity = entity;
            made->store = storeIdentifier;
            made->root = root;
            made->hash = ::qHash(storeIdentifier) ^ ::qHash(root);
            slot = std::move(made);
        }
        prefix = slot.get();
    }
    recent[next++ % 4] = {entity, prefix};
    return prefix;
}

GMManagedObjectID GMManagedObjectID::withRow(qint64 row) const
{
    if (!m_prefix || row == 0)
        return permanent(entity(), storeIdentifier(), row);
    GMManagedObjectID id;
    id.m_prefix = m_prefix;
    id.m_row = row;
    return id;
}

bool GMManagedObjectID::samePrefix(const Prefix &a, const Prefix &b)
{
    // By name: coordinators that share one file may each have built the model.
    return a.hash == b.hash && a.store == b.store && a.root == b.root &&
           (a.entity == b.entity || (a.entity && b.entity));
}

GMManagedObjectID GMManagedObjectID::permanent(const GMEntityDescription *entity,
                                               const QString &storeIdentifier, qint64 row)
{
    const Prefix *prefix = prefixFor(entity, storeIdentifier);
    GMManagedObjectID id;
    if (row == 0) {
        // Row numbers start at 1: a 0 names no saved row and behaves as a key of its own.
        auto *data = new Data;
        data->entity = entity;
        data->store = storeIdentifier;
        data->hash = prefix->hash ^ ::qHash(quint64(0));
        id.d.reset(data);
        return id;
    }
    id.m_prefix = prefix;
    id.m_row = row;
    return id;
}

namespace {
// One random prefix per process and a counter: unique, and much cheaper than a UUID each.
const QString &temporaryPrefix()
{
    static const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return prefix;
}

size_t serialHash(quint64 serial)
{
    return ::qHash(serial * 0x9E3779B97F4A7C15ULL);
}

// The serial of a key this process wrote ("<prefix>-<n>"), 0 for any other key.
quint64 serialOf(const QString &key)
{
    const QString &prefix = temporaryPrefix();
    if (key.size() <= prefix.size() + 1 || !key.startsWith(prefix) ||
        key.at(prefix.size()) != QLatin1Char('-'))
        return 0;
    quint64 serial = 0;
    for (qsizetype i = prefix.size() + 1; i < key.size(); ++i) {
        const char16_t c = key.at(i).unicode();
        if (c < u'0' || c > u'9' || serial > (std::numeric_limits<quint64>::max() - 9) / 10)
            return 0;
        serial = serial * 10 + (c - u'0');
    }
    return key.at(prefix.size() + 1) == QLatin1Char('0') ? 0 : serial;
}
} // namespace

GMManagedObjectID GMManagedObjectID::temporary(const GMEntityDescription *entity)
{
    static QAtomicInteger<quint64> counter;
    auto *data = new Data;
    data->entity = entity;
    data->serial = ++counter;
    data->hash = serialHash(data->serial);
    GMManagedObjectID id;
    id.d.reset(data);
    return id;
}

GMManagedObjectID GMManagedObjectID::temporary(const GMEntityDescription *entity, const QString &key)
{
    auto *data = new Data;
    data->entity = entity;
    // A key read back from one of ours names the same object as the numbered ID.
    data->serial = serialOf(key);
    if (data->serial) {
        data->hash = serialHash(data->serial);
    } else {
        data->key = key;
        data->hash = ::qHash(key);
    }
    GMManagedObjectID id;
    id.d.reset(data);
    return id;
}

QString GMManagedObjectID::keyText() const
{
    if (!d->serial)
        return d->key;
    return temporaryPrefix() + QLatin1Char('-') + QString::number(d->serial);
}

QString GMManagedObjectID::entityName() const
{
    const GMEntityDescription *e = entity();
    return e ? e->name() : QString();
}

QString GMManagedObjectID::referenceString() const
{
    // Not through arg(): the companion's answers name every object they list, and reading the
    // pattern each time was a tenth of a page list's work.
    if (m_prefix)
        return u'p' + QString::number(m_row);
    return d ? QStringLiteral("t") + keyText() : QString();
}

QString GMManagedObjectID::URIString() const
{
    if (!isValid())
        return {};
    return QStringLiteral("x-coredata://%1/%2/%3").arg(storeIdentifier(), entityName(), referenceString());
}

QUrl GMManagedObjectID::URIRepresentation() const
{
    return QUrl(URIString());
}
