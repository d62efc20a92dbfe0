/*
 * Keeps the local record of a data set's synchronisation in SQLite: objects with their versions
 * and properties, records waiting to be sent, and names of applied files. open() comes first: it
 * creates the tables, converts the older property layout and loads the device name and clock.
 * exec() runs single statements, cached by their SQL text. begin(), commit() and rollback() count
 * nesting, and a clock moved inside a transaction is stored at its commit. The mutex is recursive
 * because methods that hold it call one another.
 */
#include "sync/GMSyncState.h"

#include "foundation/threads/GMClock.h"
#include "sync/GMSyncErrors.h"

#include <QDateTime>
#include <QUuid>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <utility>

bool GMSyncState::open(const QString &path, GMError *error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.open(path, GMSQLiteDatabase::OpenMode::ReadWriteCreate, error))
        return false;
    m_db.setBusyTimeout(5000);
    // A negative cache_size counts KiB, so -131072 allows 128 MiB of pages.
    const bool ok = m_db.executeScript(
        QStringLiteral(
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            // A first merge writes a row for every object of the library in one transaction,
            // at places spread over the whole file: with SQLite's small default cache, most
            // of those writes read their page back from the file first.
            "PRAGMA cache_size=-131072;"
            "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
            // Rows kept in the order of their identifiers alone, without a second tree of row
            // numbers: a first merge writes one for every object of the library. Logs made
            // before keep their table; the statements are the same for both.
            "CREATE TABLE IF NOT EXISTS objects (gid TEXT PRIMARY KEY, entity TEXT NOT NULL,"
            " deleted INTEGER NOT NULL DEFAULT 0, clock INTEGER NOT NULL, device TEXT NOT NULL, props BLOB)"
            " WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS props (gid TEXT NOT NULL, key TEXT NOT NULL, value BLOB,"
            " clock INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (gid, key));"
            "CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, record BLOB NOT NULL);"
            "CREATE TABLE IF NOT EXISTS applied (file TEXT PRIMARY KEY);"),
        error);
    // The tables must exist before old properties can be moved, and meta() needs them too.
    if (!ok || !movePropertiesIntoObjects()) {
        GMError::set(error, lastError());
        return false;
    }
    // A log without a name gets a random one, stored before open() succeeds so that the next open
    // finds the same.
    m_device = meta(QStringLiteral("device"));
    if (m_device.isEmpty()) {
        m_device = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!setMeta(QStringLiteral("device"), m_device)) {
            GMError::set(error, lastError());
            return false;
        }
    }
    // With no clock stored, the empty text converts to 0.
    m_clock = meta(QStringLiteral("clock")).toLongLong();
    return true;
}

void GMSyncState::close()
{
    std::lock_guard lock(m_mutex);
    // Statements go before their connection: SQLite does not fully close one while prepared
    // statements on it remain.
    m_statements.clear();
    m_db.close();
}

// Gives the one statement kept for this SQL text, preparing it again if the kept one is invalid.
// Two uses of the same text must not overlap, as the second rewinds the first. Changing values
// belong in parameters, or the cache grows with each value.
GMSQLiteStatement &GMSyncState::statement(const QString &sql)
{
    std::shared_ptr<GMSQLiteStatement> &cached = m_statements[sql];
    if (!cached || !cached->isValid())
        cached = std::make_shared<GMSQLiteStatement>(
            m_db.prepare(sql, nullptr, GMSQLiteDatabase::Lifetime::Persistent));
    else
        cached->rewind();
    return *cached;
}

QString GMSyncState::deviceIdentifier()
{
    std::lock_guard lock(m_mutex);
    return m_device;
}

// Empties the log in one transaction. The clock row stays, so versions given out afterwards are
// still later than those before. m_device changes only after commit() succeeds, so a failure
// leaves the old name in use.
bool GMSyncState::clear()
{
    std::lock_guard lock(m_mutex);
    if (!begin())
        return false;
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool ok = exec(QStringLiteral("DELETE FROM objects")) &&
                    exec(QStringLiteral("DELETE FROM props")) && exec(QStringLiteral("DELETE FROM outbox")) &&
                    exec(QStringLiteral("DELETE FROM applied")) &&
                    exec(QStringLiteral("DELETE FROM meta WHERE key <> 'clock'")) &&
                    setMeta(QStringLiteral("device"), device);
    if (!ok) {
        rollback();
        return false;
    }
    if (!commit())
        return false;
    m_device = device;
    return true;
}

// A missing key gives an empty string; open() relies on this to see that no device name is stored
// yet.
QString GMSyncState::meta(const QString &key)
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement &query = statement(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.bindValues({key});
    const QString value = query.step() == GMSQLiteStatement::StepResult::Row ? query.textValue(0) : QString();
    query.reset();
    return value;
}

bool GMSyncState::setMeta(const QString &key, const QString &value)
{
    return exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {key, value});
}

// Steps past the last clock or jumps to the given time, whichever is larger: with m_clock at 1000,
// notBefore 900 gives 1001 and 5000 gives 5000. Two changes in the same millisecond still get
// different clocks.
qint64 GMSyncState::nextClock(qint64 notBefore)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::max(m_clock + 1, notBefore > 0 ? notBefore : GMClock::now().toMSecsSinceEpoch());
    storeClock();
    return m_clock;
}

void GMSyncState::seen(qint64 clock)
{
    std::lock_guard lock(m_mutex);
    if (clock <= m_clock)
        return;
    m_clock = clock;
    storeClock();
}

void GMSyncState::storeClock()
{
    // Within a transaction once, at its commit: a merge moves the clock once per record.
    if (m_depth > 0)
        m_clockDirty = true;
    else
        setMeta(QStringLiteral("clock"), QString::number(m_clock));
}

// Only the outermost pair reaches SQLite: begin, begin, commit, commit takes m_depth through 1, 2,
// 1, 0 and sends one BEGIN and one COMMIT. The lock is released on return, so a caller holds
// mutex() across the transaction to keep other threads' writes out of it.
bool GMSyncState::begin()
{
    std::lock_guard lock(m_mutex);
    if (m_depth++ > 0)
        return true;
    // IMMEDIATE takes the write lock now, so a busy file shows here and not halfway, at the first
    // write.
    return exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool GMSyncState::commit()
{
    std::lock_guard lock(m_mutex);
    if (--m_depth > 0)
        return true;
    // The clock is written in the same transaction as the records stamped with it. If that fails,
    // everything is rolled back and m_clock returns to the stored value.
    if (std::exchange(m_clockDirty, false) && !setMeta(QStringLiteral("clock"), QString::number(m_clock))) {
        exec(QStringLiteral("ROLLBACK"));
        m_clock = meta(QStringLiteral("clock")).toLongLong();
        return false;
    }
    return exec(QStringLiteral("COMMIT"));
}

// An inner rollback only lowers the depth; the changes are undone when the outermost call is a
// rollback too. An inner failure must therefore be passed outwards.
void GMSyncState::rollback()
{
    std::lock_guard lock(m_mutex);
    if (--m_depth > 0)
        return;
    m_clockDirty = false;
    exec(QStringLiteral("ROLLBACK"));
    m_clock = meta(QStringLiteral("clock")).toLongLong();
}

bool GMSyncState::hasObjects()
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement &query = statement(QStringLiteral("SELECT 1 FROM objects LIMIT 1"));
    // Unsure is taken as yes: the objects are then looked up one by one.
    const bool any = query.step() != GMSQLiteStatement::StepResult::Done;
    query.reset();
    return any;
}

// An object not written down gives false, just as a present one does; known tells them apart.
bool GMSyncState::isDeleted(const QString &gid, bool *known)
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement &query = statement(QStringLiteral("SELECT deleted FROM objects WHERE gid = ?"));
    query.bindValues({gid});
    const bool found = query.step() == GMSQLiteStatement::StepResult::Row;
    if (known)
        *known = found;
    const bool deleted = found && query.int64Value(0) != 0;
    query.reset();
    return deleted;
}

namespace {

// An object's properties in one value: a merge or a large save writes one row per object,
// not one per property. The first format spent fixed-size numbers on every property; the
// second writes sizes and clocks in as few bytes as they need, writes no bytes for an empty
// value, and names a version once for the properties that share it, as those of one change
// do. Both are read; the second is written.
constexpr quint8 kFixedWidthFormat = 1;
constexpr quint8 kPropertiesFormat = 2;
// Bits of the byte after each property's name. Both may be set: 3 is an empty value with a
// repeated version.
constexpr quint8 kEmptyValue = 0x1;
constexpr quint8 kVersionAsBefore = 0x2;

// What an empty value is written down as. Its bytes are the program's own, never freed: the
// recorder's thread may still be writing down a save while the program ends.
QByteArray emptyValue()
{
    return QByteArrayLiteral("[null]");
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02. Zero
// still takes one byte, hence the do loop, and 64 bits need at most ten.
void appendVarint(QByteArray &out, quint64 value)
{
    char bytes[10];
    int count = 0;
    do {
        bytes[count] = char(value & 0x7f);
        value >>= 7;
        if (value)
            bytes[count] = char(bytes[count] | 0x80);
        ++count;
    } while (value);
    out.append(bytes, count);
}

// Fails when the bytes run out or ten of them bring no end. at may have moved by then, so callers
// give up on the rest.
bool readVarint(const QByteArray &bytes, qsizetype &at, quint64 *out)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
        const auto byte = quint8(bytes.at(at++));
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            *out = value;
            return true;
        }
    }
    return false;
}

// Clocks are positive, but a log must not turn a negative one into a huge one.
quint64 zigzag(qint64 value)
{
    // Moves the sign to the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3, so small negative numbers
    // stay short as varints.
    return (quint64(value) << 1) ^ quint64(value >> 63);
}
qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// Property names and device names are ASCII: written as they are, without a UTF-8 copy.
void appendText(QByteArray &out, const QString &text)
{
    // The size written counts bytes. For ASCII that is the number of characters; other text has to
    // be converted first.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        const QByteArray utf8 = text.toUtf8();
        appendVarint(out, quint64(utf8.size()));
        out.append(utf8);
        return;
    }
    appendVarint(out, quint64(text.size()));
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    for (const QChar c : text)
        *to++ = char(c.unicode());
}

// The size is compared unsigned, before the cast, so one larger than what is left is refused and
// never becomes a negative length.
bool readText(const QByteArray &bytes, qsizetype &at, QByteArray *out)
{
    quint64 size = 0;
    if (!readVarint(bytes, at, &size) || quint64(bytes.size() - at) < size)
        return false;
    *out = bytes.mid(at, qsizetype(size));
    at += qsizetype(size);
    return true;
}

// These overloads let encodeProperties() read an entry the same way from a hash or from a list of
// pairs.
const QString &keyOf(QHash<QString, GMSyncState::Property>::const_iterator it)
{
    return it.key();
}
const GMSyncState::Property &propertyOf(QHash<QString, GMSyncState::Property>::const_iterator it)
{
    return it.value();
}
const QString &keyOf(GMSyncState::PropertyList::const_iterator it)
{
    return it->first;
}
const GMSyncState::Property &propertyOf(GMSyncState::PropertyList::const_iterator it)
{
    return it->second;
}

// A hash has no fixed order, so equal properties may give different bytes: compare them decoded,
// not encoded.
template <typename Properties> QByteArray encodeProperties(const Properties &properties)
{
    GMSyncState::PropertiesWriter writer;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        writer.add(keyOf(it), propertyOf(it).value, propertyOf(it).version);
    return writer.take();
}

bool readSized(const QByteArray &bytes, qsizetype &at, QByteArray *out)
{
    quint32 size = 0;
    if (bytes.size() - at < qsizetype(sizeof size))
        return false;
    // memcpy, because at need not be aligned for a 32-bit number.
    memcpy(&size, bytes.constData() + at, sizeof size);
    at += sizeof size;
    if (bytes.size() - at < qsizetype(size))
        return false;
    *out = bytes.mid(at, size);
    at += size;
    return true;
}

bool readNumber(const QByteArray &bytes, qsizetype &at, void *out, qsizetype size)
{
    if (bytes.size() - at < size)
        return false;
    memcpy(out, bytes.constData() + at, size_t(size));
    at += size;
    return true;
}

// The first format: 32-bit sizes and device places, 64-bit clocks.
QHash<QString, GMSyncState::Property> decodeFixedWidthProperties(const QByteArray &bytes)
{
    // After the format byte come the device count and names, then for each property its name,
    // value, clock and the device's place among those names. Reading stops at the first entry that
    // does not fit and returns those before it.
    QHash<QString, GMSyncState::Property> properties;
    qsizetype at = 1;
    quint32 deviceCount = 0;
    if (!readNumber(bytes, at, &deviceCount, sizeof deviceCount))
        return properties;
    QStringList devices;
    for (quint32 i = 0; i < deviceCount; ++i) {
        QByteArray device;
        if (!readSized(bytes, at, &device))
            return properties;
        devices.append(QString::fromUtf8(device));
    }
    while (at < bytes.size()) {
        QByteArray key;
        GMSyncState::Property property;
        quint32 device = 0;
        if (!readSized(bytes, at, &key) || !readSized(bytes, at, &property.value) ||
            !readNumber(bytes, at, &property.version.clock, sizeof property.version.clock) ||
            !readNumber(bytes, at, &device, sizeof device) || device >= quint32(devices.size()))
            break;
        property.version.device = devices.at(device);
        properties.insert(QString::fromUtf8(key), property);
    }
    return properties;
}

// The first byte picks the format; empty bytes or an unknown format give no properties. Each entry
// is a name, a flag byte, the value unless empty, and the version unless repeated. An entry that
// does not fit ends the reading, and those before it are kept.
QHash<QString, GMSyncState::Property> decodeProperties(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.at(0) == char(kFixedWidthFormat))
        return decodeFixedWidthProperties(bytes);
    QHash<QString, GMSyncState::Property> properties;
    if (bytes.isEmpty() || bytes.at(0) != char(kPropertiesFormat))
        return properties;
    qsizetype at = 1;
    QStringList devices;
    GMSyncState::Version before;
    bool anyBefore = false;
    while (at < bytes.size()) {
        QByteArray key;
        if (!readText(bytes, at, &key) || at >= bytes.size())
            break;
        const auto flags = quint8(bytes.at(at++));
        GMSyncState::Property property;
        if (flags & kEmptyValue) {
            property.value = emptyValue();
        } else if (!readText(bytes, at, &property.value)) {
            break;
        }
        if (flags & kVersionAsBefore) {
            if (!anyBefore)
                break;
            property.version = before;
        } else {
            quint64 clock = 0;
            quint64 device = 0;
            // A place equal to the number of devices known announces a new one, whose name
            // follows: with none known, place 0 brings a name, and a later 0 refers to it. A
            // larger place cannot be valid.
            if (!readVarint(bytes, at, &clock) || !readVarint(bytes, at, &device) ||
                device > quint64(devices.size()))
                break;
            if (device == quint64(devices.size())) {
                QByteArray name;
                if (!readText(bytes, at, &name))
                    break;
                devices.append(QString::fromUtf8(name));
            }
            property.version = {unzigzag(clock), devices.at(qsizetype(device))};
        }
        before = property.version;
        anyBefore = true;
        properties.insert(QString::fromUtf8(key), property);
    }
    return properties;
}

} // namespace

// In the byte order of this computer: the log never leaves it. A device's name comes with
// the first property it wrote, and later ones name it by its place.
GMSyncState::PropertiesWriter::PropertiesWriter()
{
    m_out.reserve(256);
    // Written only here, and take() moves the array away, so a writer serves one object.
    m_out.append(char(kPropertiesFormat));
}

// Take three properties in a row: clock 1000 from A, the same again, then 1001 from A. The first
// writes its clock, place 0 and the name A; the second only sets kVersionAsBefore; the third
// writes its clock and place 0. decodeProperties() builds its device list in the same order, so
// the places agree.
void GMSyncState::PropertiesWriter::add(const QString &key, const QByteArray &value, const Version &version)
{
    const bool empty = value == QByteArrayView("[null]");
    // m_devices is empty before the first property, so m_count is checked first. -1 means the
    // device is not the last one used and must be looked up.
    qsizetype device = m_count > 0 && m_devices.at(m_lastDevice) == version.device ? m_lastDevice : -1;
    const bool asBefore = device >= 0 && m_lastClock == version.clock;
    appendText(m_out, key);
    m_out.append(char((empty ? kEmptyValue : 0) | (asBefore ? kVersionAsBefore : 0)));
    if (!empty) {
        appendVarint(m_out, quint64(value.size()));
        m_out.append(value);
    }
    if (!asBefore) {
        if (device < 0)
            device = m_devices.indexOf(version.device);
        appendVarint(m_out, zigzag(version.clock));
        if (device < 0) {
            device = m_devices.size();
            appendVarint(m_out, quint64(device));
            appendText(m_out, version.device);
            m_devices.append(version.device);
        } else {
            appendVarint(m_out, quint64(device));
        }
    }
    m_lastDevice = device;
    m_lastClock = version.clock;
    ++m_count;
}

// m_out holds the format byte from the start, so the count tells whether anything was added.
QByteArray GMSyncState::PropertiesWriter::take()
{
    return m_count ? std::exchange(m_out, {}) : QByteArray();
}

// Brings an older log to the present layout. The props table is empty afterwards, so the next
// open() returns early.
bool GMSyncState::movePropertiesIntoObjects()
{
    std::lock_guard lock(m_mutex);
    // Preparing the query is the test: it is invalid when the column is missing.
    GMSQLiteStatement probe = m_db.prepare(QStringLiteral("SELECT props FROM objects LIMIT 0"));
    if (!probe.isValid() && !exec(QStringLiteral("ALTER TABLE objects ADD COLUMN props BLOB")))
        return false;
    probe.finalize();
    GMSQLiteStatement any = m_db.prepare(QStringLiteral("SELECT 1 FROM props LIMIT 1"));
    if (!any.isValid())
        return false;
    if (any.step() != GMSQLiteStatement::StepResult::Row)
        return true;
    any.finalize();
    // All or nothing: the program may end at any point.
    if (!begin())
        return false;
    GMSQLiteStatement rows =
        m_db.prepare(QStringLiteral("SELECT gid, key, value, clock, device FROM props ORDER BY gid"));
    bool ok = rows.isValid();
    QString current;
    QHash<QString, Property> properties;
    // Writes the object gathered so far. Rows come ordered by gid, so each change of gid completes
    // one object; at the first row current is still empty and nothing is written.
    const auto flush = [&] {
        if (!current.isEmpty())
            ok = ok && exec(QStringLiteral("UPDATE objects SET props = ? WHERE gid = ?"),
                            {encodeProperties(properties), current});
        properties.clear();
    };
    GMSQLiteStatement::StepResult step = GMSQLiteStatement::StepResult::Done;
    while (ok && (step = rows.step()) == GMSQLiteStatement::StepResult::Row) {
        const QString gid = rows.textValue(0);
        if (gid != current) {
            flush();
            current = gid;
        }
        properties.insert(rows.textValue(1), {rows.dataValue(2), {rows.int64Value(3), rows.textValue(4)}});
    }
    // No change of gid follows the last object, so it is written here.
    flush();
    rows.finalize();
    // A read error ends the loop just as the last row does, so the old rows are deleted only after
    // a walk that reached Done.
    ok = ok && step == GMSQLiteStatement::StepResult::Done && exec(QStringLiteral("DELETE FROM props"));
    if (!ok) {
        rollback();
        return false;
    }
    return commit();
}

// An object not written down gives an empty hash, as does one without properties; known tells them
// apart.
QHash<QString, GMSyncState::Property> GMSyncState::properties(const QString &gid, bool *known, bool *deleted)
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement &query = statement(QStringLiteral("SELECT deleted, props FROM objects WHERE gid = ?"));
    query.bindText(1, gid);
    const bool found = query.step() == GMSQLiteStatement::StepResult::Row;
    if (known)
        *known = found;
    if (deleted)
        *deleted = found && query.int64Value(0) != 0;
    QHash<QString, Property> result =
        found ? decodeProperties(query.dataValue(1)) : QHash<QString, Property>();
    query.reset();
    return result;
}

// An UPDATE that matches no row still succeeds, so for an object not written down this returns
// true and stores nothing.
bool GMSyncState::setProperties(const QString &gid, const QHash<QString, Property> &properties)
{
    return exec(QStringLiteral("UPDATE objects SET props = ? WHERE gid = ?"),
                {properties.isEmpty() ? QVariant() : QVariant(encodeProperties(properties)), gid});
}

bool GMSyncState::setPropertiesFromList(const QString &gid, const PropertyList &properties)
{
    return exec(QStringLiteral("UPDATE objects SET props = ? WHERE gid = ?"),
                {properties.isEmpty() ? QVariant() : QVariant(encodeProperties(properties)), gid});
}

// Writes up to 64 rows per statement: 150 rows go as 64, 64 and 22. It opens no transaction, so on
// failure the earlier statements have already been carried out; a caller that wants all or nothing
// calls begin() first.
bool GMSyncState::setObjectsFromList(const QList<ObjectRow> &rows)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen())
        return false;
    constexpr qsizetype kRowsPerStatement = 64;
    constexpr int kColumns = 6;
    const auto sqlFor = [](qsizetype count) {
        QString sql =
            QStringLiteral("INSERT INTO objects (gid, entity, deleted, clock, device, props) VALUES ");
        for (qsizetype i = 0; i < count; ++i)
            sql += i ? QStringLiteral(",(?,?,?,?,?,?)") : QStringLiteral("(?,?,?,?,?,?)");
        sql += QStringLiteral(" ON CONFLICT (gid) DO UPDATE SET entity = excluded.entity, deleted = "
                              "excluded.deleted, clock = excluded.clock, device = excluded.device, "
                              "props = excluded.props");
        return sql;
    };
    static const QString full = sqlFor(kRowsPerStatement);
    for (qsizetype start = 0; start < rows.size(); start += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, rows.size() - start);
        // The last few rows of a merge in a statement of their own, not kept: their count differs
        // from merge to merge.
        GMSQLiteStatement once;
        if (count != kRowsPerStatement)
            once = m_db.prepare(sqlFor(count));
        GMSQLiteStatement &query = count == kRowsPerStatement ? statement(full) : once;
        if (!query.isValid())
            return false;
        bool ok = true;
        for (qsizetype i = 0; i < count && ok; ++i) {
            const ObjectRow &row = rows.at(start + i);
            // Parameters count from 1 across the whole statement: the third row, i = 2, has its
            // gid at number 13.
            const int at = int(i) * kColumns;
            ok = query.bindText(at + 1, row.gid) && query.bindText(at + 2, row.entity) &&
                 query.bindInt64(at + 3, row.deleted ? 1 : 0) && query.bindInt64(at + 4, row.version.clock) &&
                 query.bindText(at + 5, row.version.device) &&
                 (!row.encodedProperties.isEmpty() ? query.bindBlob(at + 6, row.encodedProperties)
                  : row.properties.isEmpty()       ? query.bindNull(at + 6)
                                             : query.bindBlob(at + 6, encodeProperties(row.properties)));
        }
        const bool done = ok && query.step() == GMSQLiteStatement::StepResult::Done;
        // Reset after a failure too, as the full-size statement is kept and used again.
        query.reset();
        if (!done)
            return false;
    }
    return true;
}

// An empty hash stores NULL, clearing properties the object had before.
bool GMSyncState::setObject(const QString &gid, const QString &entity, bool deleted, const Version &version,
                            const QHash<QString, Property> &properties)
{
    return exec(
        QStringLiteral(
            "INSERT INTO objects (gid, entity, deleted, clock, device, props) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (gid) DO UPDATE SET entity = excluded.entity, deleted = "
            "excluded.deleted, clock = excluded.clock, device = excluded.device, props = excluded.props"),
        {gid, entity, deleted ? 1 : 0, version.clock, version.device,
         properties.isEmpty() ? QVariant() : QVariant(encodeProperties(properties))});
}

// props is not named, so an existing row keeps its value and a new one starts with NULL.
bool GMSyncState::setObject(const QString &gid, const QString &entity, bool deleted, const Version &version)
{
    return exec(
        QStringLiteral("INSERT INTO objects (gid, entity, deleted, clock, device) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT (gid) DO UPDATE SET entity = excluded.entity, deleted = "
                       "excluded.deleted, clock = excluded.clock, device = excluded.device"),
        {gid, entity, deleted ? 1 : 0, version.clock, version.device});
}

bool GMSyncState::removeProperties(const QString &gid)
{
    return exec(QStringLiteral("UPDATE objects SET props = NULL WHERE gid = ?"), {gid});
}

// AUTOINCREMENT does not hand out an id again after deletions, so ids follow the order of adding.
bool GMSyncState::addOutgoing(const QByteArray &record)
{
    return exec(QStringLiteral("INSERT INTO outbox (record) VALUES (?)"), {record});
}

// Reading removes nothing. Passing the last id returned here to removeOutgoing() drops those
// records and keeps later ones, whose ids are larger.
QList<GMSyncState::OutgoingChange> GMSyncState::outgoing(qint64 limit)
{
    std::lock_guard lock(m_mutex);
    QList<OutgoingChange> result;
    GMSQLiteStatement statement =
        m_db.prepare(QStringLiteral("SELECT id, record FROM outbox ORDER BY id LIMIT ?"));
    statement.bindValues({limit});
    while (statement.step() == GMSQLiteStatement::StepResult::Row)
        result.append({statement.int64Value(0), statement.dataValue(1)});
    return result;
}

bool GMSyncState::removeOutgoing(qint64 upToId)
{
    return exec(QStringLiteral("DELETE FROM outbox WHERE id <= ?"), {upToId});
}

// Calls visit with the lock held and the query open; visit may call other methods from the same
// thread. False means that visit stopped the walk or that reading failed.
bool GMSyncState::forEachObject(const std::function<bool(const ObjectRecord &object)> &visit)
{
    std::lock_guard lock(m_mutex);
    // Prepared apart from the cache, so that no call made by visit can rewind it.
    GMSQLiteStatement statement = m_db.prepare(
        QStringLiteral("SELECT gid, entity, deleted, clock, device, props FROM objects ORDER BY gid"));
    GMSQLiteStatement::StepResult step;
    while ((step = statement.step()) == GMSQLiteStatement::StepResult::Row) {
        const ObjectRecord current{statement.textValue(0),
                                   statement.textValue(1),
                                   statement.int64Value(2) != 0,
                                   {statement.int64Value(3), statement.textValue(4)},
                                   decodeProperties(statement.dataValue(5))};
        if (!visit(current))
            return false;
    }
    return step != GMSQLiteStatement::StepResult::Error;
}

bool GMSyncState::isApplied(const QString &file)
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement &query = statement(QStringLiteral("SELECT 1 FROM applied WHERE file = ?"));
    query.bindValues({file});
    const bool applied = query.step() == GMSQLiteStatement::StepResult::Row;
    query.reset();
    return applied;
}

// Marking the same file twice succeeds and changes nothing.
bool GMSyncState::setApplied(const QString &file)
{
    return exec(QStringLiteral("INSERT OR IGNORE INTO applied (file) VALUES (?)"), {file});
}

GMError GMSyncState::lastError() const
{
    return GMSyncError(GMSyncErrorCode::FailedToWriteFile,
                       QStringLiteral("The local change log: %1").arg(m_db.lastErrorMessage()));
}

// Runs one statement to its end, passing over rows it returns. False covers a closed database, a
// statement that cannot be prepared or bound, and a failed step.
bool GMSyncState::exec(const QString &sql, const QVariantList &values)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen())
        return false;
    GMSQLiteStatement &query = statement(sql);
    if (!query.isValid() || !query.bindValues(values))
        return false;
    GMSQLiteStatement::StepResult step;
    while ((step = query.step()) == GMSQLiteStatement::StepResult::Row) {
    }
    query.reset();
    return step == GMSQLiteStatement::StepResult::Done;
}

// Deleted objects keep their rows, with the mark set, and are left out here.
QHash<QString, QString> GMSyncState::presentObjects()
{
    std::lock_guard lock(m_mutex);
    QHash<QString, QString> result;
    GMSQLiteStatement query =
        m_db.prepare(QStringLiteral("SELECT gid, entity FROM objects WHERE deleted = 0"));
    while (query.step() == GMSQLiteStatement::StepResult::Row)
        result.insert(query.textValue(0), query.textValue(1));
    return result;
}
