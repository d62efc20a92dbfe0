#include "store/GMManagedObjectID.h"

#include "store/GMEntityDescription.h"

#include <QAtomicInteger>
#include <QUuid>

GMManagedObjectID GMManagedObjectID::permanent(const GMEntityDescription *entity,
                                               const QString &storeIdentifier, qint64 row)
{
    auto data = std::make_shared<Data>();
    data->entity = entity;
    data->store = storeIdentifier;
    data->row = row;
    // Rows of one fetch share store and entity: their part of the hash is worked out once.
    struct LastPrefix
    {
        QString store, root;
        size_t hash = 0;
        bool valid = false;
    };
    thread_local LastPrefix last;
    const QString root = entity ? entity->rootEntity()->name() : QString();
    if (!last.valid || last.root != root || last.store != storeIdentifier) {
        last.store = storeIdentifier;
        last.root = root;
        last.hash = ::qHash(storeIdentifier) ^ ::qHash(root);
        last.valid = true;
    }
    data->hash = last.hash ^ ::qHash(row * 2654435761ULL);
    GMManagedObjectID id;
    id.d = std::move(data);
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
    auto data = std::make_shared<Data>();
    data->entity = entity;
    data->key = key;
    data->hash = ::qHash(key);
    GMManagedObjectID id;
    id.d = std::move(data);
    return id;
}

QString GMManagedObjectID::entityName() const
{
    return d && d->entity ? d->entity->name() : QString();
}

QString GMManagedObjectID::referenceString() const
{
    if (!d)
        return {};
    return d->row ? QStringLiteral("p%1").arg(d->row) : QStringLiteral("t") + d->key;
}

QString GMManagedObjectID::URIString() const
{
    if (!d)
        return {};
    return QStringLiteral("x-coredata://%1/%2/%3").arg(d->store, entityName(), referenceString());
}

QUrl GMManagedObjectID::URIRepresentation() const
{
    return QUrl(URIString());
}

bool GMManagedObjectID::equalsSlow(const GMManagedObjectID &other) const
{
    if (d->row == 0 || other.d->row == 0)
        return d->row == other.d->row && d->key == other.d->key;
    // By name: coordinators that share one file may each have built the model.
    return d->row == other.d->row && d->store == other.d->store &&
           (d->entity == other.d->entity ||
            (d->entity && other.d->entity &&
             d->entity->rootEntity()->name() == other.d->entity->rootEntity()->name()));
}
