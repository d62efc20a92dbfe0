#include "foundation/values/GMUserDefaults.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GlobalFunctions.h"

#include <QDataStream>
#include <QDir>
#include <QStandardPaths>
#include <cmath>
#include <limits>

const QString GMUserDefaults::DidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace {

// QSettings' own file formats give back texts for numbers and booleans; this one keeps
// every value's type, which the coercing getters and stored colours and data depend on.
bool readTypedFormat(QIODevice &device, QSettings::SettingsMap &map)
{
    QDataStream stream(&device);
    stream.setVersion(QDataStream::Qt_6_4);
    QByteArray magic;
    stream >> magic;
    if (magic != "GMUserDefaults1")
        return device.size() == 0;
    stream >> map;
    return stream.status() == QDataStream::Ok;
}

bool writeTypedFormat(QIODevice &device, const QSettings::SettingsMap &map)
{
    QDataStream stream(&device);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << QByteArray("GMUserDefaults1") << map;
    return stream.status() == QDataStream::Ok;
}

QSettings::Format typedFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("defaults"), readTypedFormat, writeTypedFormat);
    return format;
}

// The leading number of a text, as the platform's integerValue and doubleValue read it:
// white space first, an optional sign, digits; whatever follows is ignored.
double leadingNumber(const QString &text, bool integerOnly)
{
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
    static GMUserDefaults defaults(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                       .filePath(QStringLiteral("Glossmere.defaults")));
    return defaults;
}

GMUserDefaults::GMUserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, typedFormat()))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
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
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap GMUserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariant GMUserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const QVariant value = m_settings->value(key);
    if (value.isValid())
        return value;
    return m_registered.value(key);
}

bool GMUserDefaults::hasPersistentValueForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QString GMUserDefaults::stringForKey(const QString &key) const
{
    return stringFromValue(objectForKey(key));
}

QVariantList GMUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QStringList)
        return QVariantList(value.toStringList().begin(), value.toStringList().end());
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
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_settings->setValue(key, value);
    }
    changed(key);
}

void GMUserDefaults::removeObjectForKey(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_settings->contains(key))
            return;
        m_settings->remove(key);
    }
    changed(key);
}

QVariantMap GMUserDefaults::persistentDomain() const
{
    std::lock_guard lock(m_mutex);
    QVariantMap domain;
    for (const QString &key : m_settings->allKeys())
        domain.insert(key, m_settings->value(key));
    return domain;
}

void GMUserDefaults::removePersistentDomain()
{
    {
        std::lock_guard lock(m_mutex);
        m_settings->clear();
        m_settings->sync();
    }
    changed(QString());
}

QVariantMap GMUserDefaults::dictionaryRepresentation() const
{
    QVariantMap all = registeredDefaults();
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
    if (std::isnan(number))
        return 0;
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
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (GMIsNumber(value))
        return value.toString();
    return {};
}
