#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QSharedData>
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

    // The ID of another row of the same entity in the same store.
    GMManagedObjectID withRow(qint64 row) const;

    bool isValid() const { return m_prefix || d; }
    bool isTemporaryID() const { return bool(d); }
    const GMEntityDescription *entity() const
    {
        return m_prefix ? m_prefix->entity : d ? d->entity : nullptr;
    }
    QString entityName() const;
    QString storeIdentifier() const { return m_prefix ? m_prefix->store : d ? d->store : QString(); }
    // Both name saved rows of one entity in one store.
    bool sharesEntityAndStoreWith(const GMManagedObjectID &other) const
    {
        return m_prefix && other.m_prefix &&
               (m_prefix == other.m_prefix ||
                (m_prefix->entity == other.m_prefix->entity && m_prefix->store == other.m_prefix->store));
    }
    qint64 row() const { return m_row; }
    // "p42" or "t<key>".
    QString referenceString() const;
    // "x-coredata://<store>/<Entity>/p42"; a temporary ID has no store part.
    QUrl URIRepresentation() const;
    QString URIString() const;

    // Permanent IDs are equal by store, root entity and row (Page/p5 and Source/p5 are one
    // row); temporary IDs by their key.
    // Table lookups compare many IDs: a saved row's ID is told apart inline, without reading
    // anything behind a pointer of the other.
    bool operator==(const GMManagedObjectID &other) const
    {
        if (m_prefix)
            return other.m_prefix && m_row == other.m_row &&
                   (m_prefix == other.m_prefix || samePrefix(*m_prefix, *other.m_prefix));
        if (!d || !other.d)
            return !d && !other.d && !other.m_prefix;
        return d == other.d ||
               (d->hash == other.d->hash && d->serial == other.d->serial && d->key == other.d->key);
    }
    bool operator!=(const GMManagedObjectID &other) const { return !(*this == other); }
    size_t hash() const
    {
        return m_prefix ? m_prefix->hash ^ ::qHash(quint64(m_row) * 2654435761ULL) : d ? d->hash : 0;
    }

private:
    friend class GMObjectRegistry;
    // What the IDs of one entity in one store share; made once and kept for the whole run, so
    // that an ID of a saved row is two words to copy and compare.
    struct Prefix
    {
        const GMEntityDescription *entity = nullptr;
        QString store;
        QString root;
        size_t hash = 0;
    };
    static const Prefix *prefixFor(const GMEntityDescription *entity, const QString &storeIdentifier);
    static bool samePrefix(const Prefix &a, const Prefix &b);
    // Not yet saved (or a row numbered 0): the key and what it was made with. Counted in
    // place, so that an ID is three words and a QVariant holds it without a heap block.
    struct Data : QSharedData
    {
        const GMEntityDescription *entity = nullptr;
        QString store;
        // This process's own temporaries are numbered, and their key text is written only when
        // asked for: an import makes one for every row, and each string was an allocation to make
        // and, when the context goes, a scattered one to free. Keys from elsewhere stay text.
        quint64 serial = 0;
        QString key;
        size_t hash = 0;
    };
    QString keyText() const;
    const Prefix *m_prefix = nullptr;
    qint64 m_row = 0;
    QExplicitlySharedDataPointer<const Data> d;
};

Q_DECLARE_TYPEINFO(GMManagedObjectID, Q_RELOCATABLE_TYPE);
// What a QVariant holds in place.
static_assert(sizeof(GMManagedObjectID) <= 3 * sizeof(void *));

inline size_t qHash(const GMManagedObjectID &id, size_t seed = 0)
{
    return id.hash() ^ seed;
}

template <> struct std::hash<GMManagedObjectID>
{
    size_t operator()(const GMManagedObjectID &id) const { return id.hash(); }
};

Q_DECLARE_METATYPE(GMManagedObjectID)
// Beside the type: a file that puts a list of IDs in a QVariant before it includes the
// object header would otherwise get Qt's own list meta-type, and the two would differ.
Q_DECLARE_METATYPE(QList<GMManagedObjectID>)
