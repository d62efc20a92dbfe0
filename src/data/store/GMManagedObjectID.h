#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <memory>

class GMEntityDescription;

// Names one object: the store it lives in, its entity and either its row ("p<row>", numbered
// per root entity) or, before its first save, a unique temporary key ("t<key>"). Immutable
// and cheap to copy, so it may be handed between threads.
class GMManagedObjectID
{
public:
    GMManagedObjectID() = default;
    static GMManagedObjectID permanent(const GMEntityDescription *entity, const QString &storeIdentifier,
                                       qint64 row);
    static GMManagedObjectID temporary(const GMEntityDescription *entity);
    static GMManagedObjectID temporary(const GMEntityDescription *entity, const QString &key);

    bool isValid() const { return bool(d); }
    bool isTemporaryID() const { return d && d->row == 0; }
    const GMEntityDescription *entity() const { return d ? d->entity : nullptr; }
    QString entityName() const;
    QString storeIdentifier() const { return d ? d->store : QString(); }
    qint64 row() const { return d ? d->row : 0; }
    // "p42" or "t<key>".
    QString referenceString() const;
    // "x-coredata://<store>/<Entity>/p42"; a temporary ID has no store part.
    QUrl URIRepresentation() const;
    QString URIString() const;

    // Permanent IDs are equal by store, root entity and row (Page/p5 and Source/p5 are one
    // row); temporary IDs by their key.
    // Table lookups compare many IDs of other hashes: those are told apart here, inline.
    bool operator==(const GMManagedObjectID &other) const
    {
        if (d == other.d)
            return true;
        if (!d || !other.d || d->hash != other.d->hash)
            return false;
        return equalsSlow(other);
    }
    bool operator!=(const GMManagedObjectID &other) const { return !(*this == other); }
    size_t hash() const { return d ? d->hash : 0; }

private:
    bool equalsSlow(const GMManagedObjectID &other) const;
    struct Data
    {
        const GMEntityDescription *entity = nullptr;
        QString store;
        qint64 row = 0;
        QString key;
        size_t hash = 0;
    };
    std::shared_ptr<const Data> d;
};

inline size_t qHash(const GMManagedObjectID &id, size_t seed = 0)
{
    return id.hash() ^ seed;
}

template <> struct std::hash<GMManagedObjectID>
{
    size_t operator()(const GMManagedObjectID &id) const { return id.hash(); }
};

Q_DECLARE_METATYPE(GMManagedObjectID)
