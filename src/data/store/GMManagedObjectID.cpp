#include "store/GMManagedObjectID.h"

#include "store/GMEntityDescription.h"

#include <QAtomicInteger>
#include <QUuid>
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

GMManagedObjectID GMManagedObjectID::temporary(const GMEntityDescription *entity)
{
    // One random prefix per process and a counter: unique, and much cheaper than a UUID each.
    static const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    static QAtomicInteger<quint64> counter;
    // "<prefix>-<n>" written in one allocation: an import makes one for every row.
    char digits[20];
    int length = 0;
    for (quint64 n = ++counter; n || !length; n /= 10)
        digits[length++] = char('0' + n % 10);
    QString key(prefix.size() + 1 + length, Qt::Uninitialized);
    QChar *out = std::copy(prefix.cbegin(), prefix.cend(), key.data());
    *out++ = QLatin1Char('-');
    while (length)
        *out++ = QLatin1Char(digits[--length]);
    return temporary(entity, key);
}

GMManagedObjectID GMManagedObjectID::temporary(const GMEntityDescription *entity, const QString &key)
{
    auto *data = new Data;
    data->entity = entity;
    data->key = key;
    data->hash = ::qHash(key);
    GMManagedObjectID id;
    id.d.reset(data);
    return id;
}

QString GMManagedObjectID::entityName() const
{
    const GMEntityDescription *e = entity();
    return e ? e->name() : QString();
}

QString GMManagedObjectID::referenceString() const
{
    if (m_prefix)
        return QStringLiteral("p%1").arg(m_row);
    return d ? QStringLiteral("t") + d->key : QString();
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
