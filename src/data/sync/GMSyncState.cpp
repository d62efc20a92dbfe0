#include "sync/GMSyncState.h"

#include "foundation/GMClock.h"
#include "sync/GMSyncErrors.h"

#include <QDateTime>
#include <QUuid>
#include <utility>

bool GMSyncState::open(const QString &path, GMError *error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db.open(path, GMSQLiteDatabase::OpenMode::ReadWriteCreate, error))
        return false;
    m_db.setBusyTimeout(5000);
    const bool ok = m_db.executeScript(
        QStringLiteral(
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
            "CREATE TABLE IF NOT EXISTS objects (gid TEXT PRIMARY KEY, entity TEXT NOT NULL,"
            " deleted INTEGER NOT NULL DEFAULT 0, clock INTEGER NOT NULL, device TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS props (gid TEXT NOT NULL, key TEXT NOT NULL, value BLOB,"
            " clock INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (gid, key));"
            "CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, record BLOB NOT NULL);"
            "CREATE TABLE IF NOT EXISTS applied (file TEXT PRIMARY KEY);"),
        error);
    if (!ok)
        return false;
    m_device = meta(QStringLiteral("device"));
    if (m_device.isEmpty()) {
        m_device = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!setMeta(QStringLiteral("device"), m_device)) {
            GMError::set(error, lastError());
            return false;
        }
    }
    m_clock = meta(QStringLiteral("clock")).toLongLong();
    return true;
}

void GMSyncState::close()
{
    std::lock_guard lock(m_mutex);
    m_statements.clear();
    m_db.close();
}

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

bool GMSyncState::begin()
{
    std::lock_guard lock(m_mutex);
    if (m_depth++ > 0)
        return true;
    return exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool GMSyncState::commit()
{
    std::lock_guard lock(m_mutex);
    if (--m_depth > 0)
        return true;
    if (std::exchange(m_clockDirty, false) && !setMeta(QStringLiteral("clock"), QString::number(m_clock))) {
        exec(QStringLiteral("ROLLBACK"));
        m_clock = meta(QStringLiteral("clock")).toLongLong();
        return false;
    }
    return exec(QStringLiteral("COMMIT"));
}

void GMSyncState::rollback()
{
    std::lock_guard lock(m_mutex);
    if (--m_depth > 0)
        return;
    m_clockDirty = false;
    exec(QStringLiteral("ROLLBACK"));
    m_clock = meta(QStringLiteral("clock")).toLongLong();
}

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

QHash<QString, GMSyncState::Property> GMSyncState::properties(const QString &gid)
{
    std::lock_guard lock(m_mutex);
    QHash<QString, Property> result;
    GMSQLiteStatement &query =
        statement(QStringLiteral("SELECT key, value, clock, device FROM props WHERE gid = ?"));
    query.bindValues({gid});
    while (query.step() == GMSQLiteStatement::StepResult::Row)
        result.insert(query.textValue(0), {query.dataValue(1), {query.int64Value(2), query.textValue(3)}});
    query.reset();
    return result;
}

bool GMSyncState::setProperty(const QString &gid, const QString &key, const Property &property)
{
    return exec(QStringLiteral(
                    "INSERT OR REPLACE INTO props (gid, key, value, clock, device) VALUES (?, ?, ?, ?, ?)"),
                {gid, key, property.value, property.version.clock, property.version.device});
}

bool GMSyncState::setObject(const QString &gid, const QString &entity, bool deleted, const Version &version)
{
    return exec(
        QStringLiteral(
            "INSERT OR REPLACE INTO objects (gid, entity, deleted, clock, device) VALUES (?, ?, ?, ?, ?)"),
        {gid, entity, deleted ? 1 : 0, version.clock, version.device});
}

bool GMSyncState::removeProperties(const QString &gid)
{
    return exec(QStringLiteral("DELETE FROM props WHERE gid = ?"), {gid});
}

bool GMSyncState::addOutgoing(const QByteArray &record)
{
    return exec(QStringLiteral("INSERT INTO outbox (record) VALUES (?)"), {record});
}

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

bool GMSyncState::forEachObject(const std::function<bool(const ObjectRecord &object)> &visit)
{
    std::lock_guard lock(m_mutex);
    GMSQLiteStatement statement = m_db.prepare(QStringLiteral(
        "SELECT o.gid, o.entity, o.deleted, o.clock, o.device, p.key, p.value, p.clock, p.device "
        "FROM objects o LEFT JOIN props p ON p.gid = o.gid ORDER BY o.gid"));
    ObjectRecord current;
    GMSQLiteStatement::StepResult step;
    while ((step = statement.step()) == GMSQLiteStatement::StepResult::Row) {
        const QString gid = statement.textValue(0);
        if (gid != current.gid) {
            if (!current.gid.isEmpty() && !visit(current))
                return false;
            current = ObjectRecord{gid,
                                   statement.textValue(1),
                                   statement.int64Value(2) != 0,
                                   {statement.int64Value(3), statement.textValue(4)},
                                   {}};
        }
        if (!statement.isNull(5))
            current.properties.insert(
                statement.textValue(5),
                {statement.dataValue(6), {statement.int64Value(7), statement.textValue(8)}});
    }
    if (step == GMSQLiteStatement::StepResult::Error)
        return false;
    return current.gid.isEmpty() || visit(current);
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

bool GMSyncState::setApplied(const QString &file)
{
    return exec(QStringLiteral("INSERT OR IGNORE INTO applied (file) VALUES (?)"), {file});
}

GMError GMSyncState::lastError() const
{
    return GMSyncError(GMSyncErrorCode::FailedToWriteFile,
                       QStringLiteral("The local change log: %1").arg(m_db.lastErrorMessage()));
}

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
