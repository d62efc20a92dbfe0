#pragma once

#include "foundation/log/GMError.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The local side of a data set, one SQLite file beside the store: this device's name and
// clock, the last written value and clock of every synchronised property, deleted objects,
// the changes not yet sent, and the change files already applied.
class GMSyncState
{
public:
    struct Version
    {
        qint64 clock = 0;
        QString device;
        // Later clock first, then the larger device name: the same answer on every device.
        bool isNewerThan(const Version &other) const
        {
            return clock != other.clock ? clock > other.clock : device > other.device;
        }
    };
    struct Property
    {
        QByteArray value; // compact JSON of the value
        Version version;
    };
    struct OutgoingChange
    {
        qint64 id = 0;
        QByteArray record; // compact JSON object
    };

    bool open(const QString &path, GMError *error);
    void close();
    std::recursive_mutex &mutex() { return m_mutex; }

    QString deviceIdentifier();
    // Forgets everything and takes a new device name: a log that starts afresh.
    bool clear();
    QString meta(const QString &key);
    bool setMeta(const QString &key, const QString &value);

    // A clock later than every one this device has written or seen, and never behind the
    // wall clock (or notBefore, the time a change was made when it is written down later);
    // seen() moves it past a clock read from another device.
    qint64 nextClock(qint64 notBefore = 0);
    void seen(qint64 clock);

    bool begin();
    bool commit();
    void rollback();

    // Properties by name as a merge gathers them: one entry per name.
    using PropertyList = QList<std::pair<QString, Property>>;

    // Whether any object is written down: a log without any knows none that a merge names.
    bool hasObjects();
    bool isDeleted(const QString &gid, bool *known = nullptr);
    // The properties written down for the object; with known and deleted, what isDeleted()
    // tells, in the same look.
    QHash<QString, Property> properties(const QString &gid, bool *known = nullptr, bool *deleted = nullptr);
    // Replaces every property of an object written down before (setObject first).
    bool setProperties(const QString &gid, const QHash<QString, Property> &properties);
    // The same from a list, as a merge gathers them.
    bool setPropertiesFromList(const QString &gid, const PropertyList &properties);
    // An object's properties in the form the log keeps them, written one by one as a merge
    // decides them, without a list of them first.
    class PropertiesWriter
    {
    public:
        PropertiesWriter();
        // value is compact JSON in an array of one, as Property holds it.
        void add(const QString &key, const QByteArray &value, const Version &version);
        // Empty when nothing was added.
        QByteArray take();

    private:
        QByteArray m_out;
        QStringList m_devices;
        qsizetype m_lastDevice = 0;
        qint64 m_lastClock = 0;
        qsizetype m_count = 0;
    };
    // An object written down whole, as a merge gathers them.
    struct ObjectRow
    {
        QString gid;
        QString entity;
        bool deleted = false;
        Version version;
        PropertyList properties;
        // From a PropertiesWriter; when not empty, it stands for properties.
        QByteArray encodedProperties;
    };
    // Several rows to a statement: a first merge writes one for every object of the library.
    bool setObjectsFromList(const QList<ObjectRow> &rows);
    // Keeps the object's properties.
    bool setObject(const QString &gid, const QString &entity, bool deleted, const Version &version);
    // With every property of the object, in one write.
    bool setObject(const QString &gid, const QString &entity, bool deleted, const Version &version,
                   const QHash<QString, Property> &properties);
    bool removeProperties(const QString &gid);
    bool addOutgoing(const QByteArray &record);
    QList<OutgoingChange> outgoing(qint64 limit);
    bool removeOutgoing(qint64 upToId);
    // Every object with its properties, for a baseline; in the order of their identifiers.
    struct ObjectRecord
    {
        QString gid;
        QString entity;
        bool deleted = false;
        Version version;
        QHash<QString, Property> properties;
    };
    bool forEachObject(const std::function<bool(const ObjectRecord &object)> &visit);
    bool isApplied(const QString &file);
    bool setApplied(const QString &file);
    // The objects written down as present, with their entity: what the store held when it was
    // last looked at or saved.
    QHash<QString, QString> presentObjects();

    GMError lastError() const;

private:
    bool exec(const QString &sql, const QVariantList &values = {});
    // Logs written when every property had a row of its own keep them with their object now.
    bool movePropertiesIntoObjects();
    void storeClock();
    // Prepared once per connection and rewound for each use: a merge or a large save asks the
    // same few questions once per object.
    GMSQLiteStatement &statement(const QString &sql);

    std::recursive_mutex m_mutex;
    GMSQLiteDatabase m_db;
    QHash<QString, std::shared_ptr<GMSQLiteStatement>> m_statements;
    QString m_device;
    qint64 m_clock = -1;
    int m_depth = 0;
    bool m_clockDirty = false;
};
