/*
 * Answers a preference from three layers: values written in this run, values read from the INI
 * file and typed by their registered default, then the registered default itself. Setters keep the
 * value in memory and its text in QSettings under m_mutex, then post the change once the lock is
 * released. The typed getters start from objectForKey and either coerce what it returns or accept
 * only their own type. Register defaults before relying on the type of a value from the file. The
 * first call of standardUserDefaults also merges in the older binary file.
 */
#include "foundation/values/GMUserDefaults.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "foundation/values/UserDefaultsTextFunctions.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <limits>

const QString GMUserDefaults::DidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace {

// The leading number of a text, as the platform's integerValue and doubleValue read it:
// white space first, an optional sign, digits; whatever follows is ignored.
double leadingNumber(const QString &text, bool integerOnly)
{
    // With integerOnly the scan stops after the digits: " 12.5e3x" reads as 12, and as 12500
    // without it.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    if (!integerOnly) {
        if (i < text.size() && text.at(i) == QLatin1Char('.')) {
            ++i;
            while (i < text.size() && text.at(i).isDigit())
                ++i;
        }
        if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
            qsizetype j = i + 1;
            if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
                ++j;
            if (j < text.size() && text.at(j).isDigit()) {
                while (j < text.size() && text.at(j).isDigit())
                    ++j;
                i = j;
            }
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

GMUserDefaults &GMUserDefaults::standardUserDefaults()
{
    // Both statics are initialised once, in this order, even when several threads make the first
    // call. The move is therefore tried once a run; when it fails before the old file is renamed,
    // that file is still there for the next run.
    static GMUserDefaults defaults(standardFilePath());
    // Before anyone reads a value: the older file's values are the user's until then.
    [[maybe_unused]] static const bool moved = defaults.moveValuesFromLegacyFile(legacyFilePath());
    return defaults;
}

QString GMUserDefaults::standardFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Glossmere/Glossmere.conf"));
}

QString GMUserDefaults::legacyFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Glossmere/Glossmere/Glossmere.defaults"));
}

GMUserDefaults::GMUserDefaults(const QString &filePath, QObject *parent) : QObject(parent)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

GMUserDefaults::~GMUserDefaults()
{
    m_settings->sync();
}

QString GMUserDefaults::filePath() const
{
    return m_settings->fileName();
}

void GMUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // A later registration replaces the default of a key it names and leaves the other keys alone.
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
    // A text of the file reads as the type its key's default now has.
    m_read.clear();
}

QVariantMap GMUserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariant GMUserDefaults::objectForKey(const QString &key) const
{
    // The lock covers the whole lookup, since storedValue takes none itself and may add to m_read.
    std::lock_guard lock(m_mutex);
    const QVariant value = storedValue(key);
    if (value.isValid())
        return value;
    return m_registered.value(key);
}

QVariant GMUserDefaults::storedValue(const QString &key) const
{
    // A value written in this run comes first, because it still has the type it was given; the
    // file holds only its text. The cached reading comes next, and the file last. A key that none
    // of them has is not cached and is looked up again next time.
    const auto written = m_written.constFind(key);
    if (written != m_written.cend())
        return *written;
    const auto read = m_read.constFind(key);
    if (read != m_read.cend())
        return *read;
    const QVariant raw = m_settings->value(GMUserDefaultsFileKey(key));
    if (!raw.isValid())
        return {};
    // A line written by hand with commas outside quotes reads as a list of its parts.
    const QString text = raw.typeId() == QMetaType::QStringList
                             ? raw.toStringList().join(QStringLiteral(", "))
                             : raw.toString();
    const QVariant value = GMUserDefaultsValueFromText(text, m_registered.value(key));
    m_read.insert(key, value);
    return value;
}

bool GMUserDefaults::hasPersistentValueForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    // A registered default does not count here, so a key can have a value in objectForKey and
    // still give false.
    return m_written.contains(key) || m_settings->contains(GMUserDefaultsFileKey(key));
}

QString GMUserDefaults::stringForKey(const QString &key) const
{
    return stringFromValue(objectForKey(key));
}

QVariantList GMUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A list of texts is widened element by element, so both list types answer; a value of another
    // type gives an empty list.
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList strings = value.toStringList();
        return QVariantList(strings.begin(), strings.end());
    }
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QStringList GMUserDefaults::stringArrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        // One element that is not a text empties the whole answer: ["a", 3] gives no strings, not
        // ["a"].
        if (element.typeId() != QMetaType::QString)
            return {};
        strings.append(element.toString());
    }
    return strings;
}

QVariantMap GMUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray GMUserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

bool GMUserDefaults::boolForKey(const QString &key) const
{
    return boolFromValue(objectForKey(key));
}

qint64 GMUserDefaults::integerForKey(const QString &key) const
{
    return integerFromValue(objectForKey(key));
}

double GMUserDefaults::doubleForKey(const QString &key) const
{
    return doubleFromValue(objectForKey(key));
}

void GMUserDefaults::setObject(const QVariant &value, const QString &key)
{
    // In Qt 6 a variant holding an empty QString is not null, so setString with an empty text
    // stores it and does not remove the key.
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    {
        // The lock ends with this block, so nothing the announcement sets off runs under it.
        // Memory and QSettings change together inside it, which keeps other threads from seeing
        // one without the other. The change is announced even when the value equals the old one.
        std::lock_guard lock(m_mutex);
        m_written.insert(key, value);
        m_read.remove(key);
        m_settings->setValue(GMUserDefaultsFileKey(key), GMUserDefaultsTextFromValue(value));
    }
    changed(key);
}

void GMUserDefaults::removeObjectForKey(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        const QString fileKey = GMUserDefaultsFileKey(key);
        // Nothing persistent under the key means nothing changes, so no announcement goes out.
        // After a real removal the registered default shows through again.
        if (!m_written.contains(key) && !m_settings->contains(fileKey))
            return;
        m_written.remove(key);
        m_read.remove(key);
        m_settings->remove(fileKey);
    }
    changed(key);
}

QVariantMap GMUserDefaults::persistentDomain() const
{
    std::lock_guard lock(m_mutex);
    QVariantMap domain;
    // Listing the file's keys is enough, since setObject puts each value it adds to m_written into
    // m_settings as well. storedValue then picks the typed value over the text.
    for (const QString &fileKey : m_settings->allKeys()) {
        const QString key = GMUserDefaultsKeyFromFileKey(fileKey);
        domain.insert(key, storedValue(key));
    }
    return domain;
}

void GMUserDefaults::removePersistentDomain()
{
    {
        // Both caches go with the file's values; an entry left in m_written would still be
        // answered by storedValue. The sync empties the file before the change is announced.
        std::lock_guard lock(m_mutex);
        m_written.clear();
        m_read.clear();
        m_settings->clear();
        m_settings->sync();
    }
    changed(QString());
}

QVariantMap GMUserDefaults::dictionaryRepresentation() const
{
    QVariantMap all = registeredDefaults();
    // The persistent values are inserted last and so win over a default with the same key.
    const QVariantMap persistent = persistentDomain();
    for (auto it = persistent.begin(); it != persistent.end(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

bool GMUserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool GMUserDefaults::moveValuesFromLegacyFile(const QString &legacyPath)
{
    // No file counts as success; this is also what later runs meet once the file has been renamed.
    if (!QFileInfo::exists(legacyPath))
        return true;
    // The preferences of a person fit in far less; a larger file is not ours.
    constexpr qint64 kMaximumLegacySize = 64 * 1024 * 1024;
    QByteArray bytes;
    QString reason;
    if (GMReadRegularFile(legacyPath, kMaximumLegacySize, &bytes, &reason) != GMRegularFileRead::Read) {
        GMLog::plain(QStringLiteral("[error] The older preferences file %1 could not be read: %2")
                         .arg(legacyPath, reason));
        return false;
    }
    QSettings::SettingsMap values;
    // An empty file holds no values, but it still goes through the steps below and is moved aside.
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        // The version is fixed so that the bytes are read in one layout whichever Qt the program
        // runs with.
        stream.setVersion(QDataStream::Qt_6_4);
        QByteArray magic;
        stream >> magic;
        // The map is read only after the right magic. The status check then catches a map that is
        // cut short, before any value reaches the store.
        if (magic == "GMUserDefaults1")
            stream >> values;
        if (magic != "GMUserDefaults1" || stream.status() != QDataStream::Ok) {
            GMLog::plain(
                QStringLiteral("[error] The older preferences file %1 is damaged; it is left as it is")
                    .arg(legacyPath));
            return false;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // What this store already holds was written later than the older file.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Values go into m_settings but not m_written, so they are later read as text and
            // typed by their defaults. Keys already present are passed over, which lets the move
            // be repeated after a failed rename without overwriting newer values.
            const QString fileKey = GMUserDefaultsFileKey(it.key());
            if (it.value().isValid() && !it.value().isNull() && !m_written.contains(it.key()) &&
                !m_settings->contains(fileKey))
                m_settings->setValue(fileKey, GMUserDefaultsTextFromValue(it.value()));
        }
        m_read.clear();
        // The sync and its status come before the rename, so the old file keeps its name until the
        // new one is written.
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError) {
            GMLog::plain(QStringLiteral("[error] The preferences could not be written to %1; the older file "
                                        "%2 stays in use")
                             .arg(m_settings->fileName(), legacyPath));
            return false;
        }
    }
    const QString moved = legacyPath + QStringLiteral(".moved");
    // QFile::rename does not overwrite, so a ".moved" file left by an earlier move has to go
    // first.
    QFile::remove(moved);
    if (!QFile::rename(legacyPath, moved)) {
        GMLog::plain(
            QStringLiteral("[error] The older preferences file %1 could not be moved aside").arg(legacyPath));
        return false;
    }
    GMLog::plain(QStringLiteral("[info] %1 preferences moved from %2 to %3")
                     .arg(values.size())
                     .arg(legacyPath, m_settings->fileName()));
    return true;
}

void GMUserDefaults::changed(const QString &key)
{
    GMNotificationCenter::defaultCenter().post(DidChangeNotification, this, {{QStringLiteral("key"), key}});
}

bool GMUserDefaults::boolFromValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (GMIsNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        // Apart from "YES" and "true" in any case, the leading integer decides: "2 days" is true,
        // "no" and "0.5" are false. The number 0.5 itself is true by the test above.
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return leadingNumber(text, true) != 0.0;
    }
    return false;
}

// Truncated, not rounded; a number beyond the range reads as its end, NaN as 0 (converting
// either as it is has no defined result).
static qint64 integerFromDouble(double number)
{
    // NaN fails both range tests below and would otherwise reach the cast.
    if (std::isnan(number))
        return 0;
    // The largest qint64, 2^63 - 1, has no exact double, so the test is against 2^63 with >=. The
    // lower end, -2^63, is exact and still converts, hence the plain <.
    if (number >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (number < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

qint64 GMUserDefaults::integerFromValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Floating values must be caught before the general number case, because QVariant's toLongLong
    // rounds them: 2.7 would give 3 where this gives 2.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return integerFromDouble(value.toDouble());
    if (GMIsNumber(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString)
        return integerFromDouble(leadingNumber(value.toString(), true));
    return 0;
}

double GMUserDefaults::doubleFromValue(const QVariant &value)
{
    // GMIsNumber does not count Bool as a number, so it needs a case of its own.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (GMIsNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return leadingNumber(value.toString(), false);
    return 0.0;
}

QString GMUserDefaults::stringFromValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Booleans become "1" and "0", where QVariant's own conversion would give "true" and "false".
    // Lists, maps and byte arrays fall through to a null string.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (GMIsNumber(value))
        return value.toString();
    return {};
}
