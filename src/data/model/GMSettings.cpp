#include "GMSettings.h"

#include "GMData.h"
#include "GMManagedObjectContext.h"
#include "GMSetting.h"
#include "GMUserDefaults.h"

QList<GMSetting *> GMSettings::values() const
{
    return objectsOfClass<GMSetting>(QStringLiteral("values"));
}

void GMSettings::setValues(const QList<GMSetting *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("values"));
}

void GMSettings::addValuesObject(GMSetting *value)
{
    addObject(value, QStringLiteral("values"));
}

void GMSettings::removeValuesObject(GMSetting *value)
{
    removeObject(value, QStringLiteral("values"));
}

GMData *GMSettings::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMSettings::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}

void GMSettings::buildValueCache()
{
    for (GMSetting *row : values())
        m_valueCache.insert(row->name(), row->value());
    m_cacheBuilt = true;
}

QVariant GMSettings::objectForKey(const QString &key)
{
    if (!m_cacheBuilt)
        buildValueCache();
    const auto cached = m_valueCache.constFind(key);
    if (cached != m_valueCache.constEnd())
        return *cached;
    // Not cached when absent, so a row stored later is seen at once.
    if (GMSetting *row = settingWithKey(key)) {
        const QVariant value = row->value();
        m_valueCache.insert(key, value);
        return value;
    }
    return {};
}

void GMSettings::setObjectForKey(const QVariant &value, const QString &key)
{
    GMSetting *row = settingWithKey(key);
    if (!row) {
        row = GMSetting::insertNewObjectInContext(managedObjectContext());
        row->setName(key);
        addValuesObject(row);
    }
    // An unchanged write leaves the store untouched.
    if (row->type().isEmpty() || row->type() != GMSetting::typeNameForValue(value) ||
        row->persistedValue() != GMSetting::stringForValue(value))
        row->setValue(value);
    if (value.isValid())
        m_valueCache.insert(key, row->value());
    else
        m_valueCache.remove(key);
}

bool GMSettings::boolForKey(const QString &key, bool defaultValue)
{
    const QVariant value = objectForKey(key);
    if (!value.isValid())
        return defaultValue;
    if (value.metaType().id() == QMetaType::QString) {
        for (const QChar c : value.toString()) {
            if (c.isSpace())
                continue;
            const char ch = c.toLatin1();
            return ch == 'Y' || ch == 'y' || ch == 'T' || ch == 't' || (ch >= '1' && ch <= '9');
        }
        return false;
    }
    return value.toBool();
}

int GMSettings::intForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return GMSetting::valueForType(QStringLiteral("__NSCFNumber_i"), value.toString()).toInt();
    return value.toInt();
}

float GMSettings::floatForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return float(GMSetting::valueForType(QStringLiteral("__NSCFNumber_d"), value.toString()).toDouble());
    return value.toFloat();
}

QString GMSettings::stringForKey(const QString &key, const QString &defaultValue)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    if (defaultValue.isNull())
        return QString();
    setObjectForKey(defaultValue, key);
    return defaultValue;
}

GMSetting *GMSettings::settingWithKey(const QString &key) const
{
    for (GMSetting *row : values()) {
        if (row->name() == key)
            return row;
    }
    return nullptr;
}

void GMSettings::removeSettingWithKey(const QString &key)
{
    if (GMSetting *row = settingWithKey(key)) {
        removeValuesObject(row);
        managedObjectContext()->deleteObject(row);
    }
    m_valueCache.remove(key);
}

const QStringList &GMSettings::globalPreferenceKeys()
{
    static const QStringList keys = [] {
        QStringList list = {QStringLiteral("LXPrefsUseSynonymSeparator"),
                            QStringLiteral("LXPrefSynonymSeparator"),
                            QStringLiteral("testSynonymsSeparately"),
                            QStringLiteral("LXPrefsUseCommentsSeparator"),
                            QStringLiteral("LXPrefCommentsSeparator"),
                            QStringLiteral("LXPrefsRightRatio"),
                            QStringLiteral("Labels")};
        const auto addFonts = [&list](const QString &prefix) {
            for (const char *suffix : {"FontFamilyName", "FontSize", "TestFontSize", "WritingDirection"})
                list.append(prefix + QLatin1String(suffix));
        };
        for (const char *prefix : {"source", "target", "comment"})
            addFonts(QLatin1String(prefix));
        list << QStringLiteral("learnedConsecutiveRepetitions") << QStringLiteral("learnedDistractInterval")
             << QStringLiteral("reviewLearningFactor") << QStringLiteral("reviewTrainingFactor")
             << QStringLiteral("LXSearchSources") << QStringLiteral("LXSearchTargets")
             << QStringLiteral("LXSearchComments") << QStringLiteral("slideshowAutoAdvance")
             << QStringLiteral("slideshowSpeed") << QStringLiteral("slideshowRandom");
        for (const char *prefix : {"kGMIOSSource", "kGMIOSTarget", "kGMIOSComment"})
            addFonts(QLatin1String(prefix));
        return list;
    }();
    return keys;
}

const QVariantMap &GMSettings::globalDefaults()
{
    static const QVariantMap defaults = {{QStringLiteral("sourceWritingDirection"), 0},
                                         {QStringLiteral("targetWritingDirection"), 0},
                                         {QStringLiteral("commentWritingDirection"), 0}};
    return defaults;
}

void GMSettings::setSettingsFromUserDefaults(GMUserDefaults *defaults)
{
    GMUserDefaults &source = defaults ? *defaults : GMUserDefaults::standardUserDefaults();
    for (const QString &key : globalPreferenceKeys()) {
        const QVariant value = source.objectForKey(key);
        if (value.isValid())
            setObjectForKey(value, key);
    }
}

void GMSettings::updateSettingsFromUserDefaults(GMUserDefaults *defaults)
{
    GMUserDefaults &source = defaults ? *defaults : GMUserDefaults::standardUserDefaults();
    for (const QString &key : globalPreferenceKeys()) {
        if (objectForKey(key).isValid())
            continue;
        const QVariant value = source.objectForKey(key);
        if (value.isValid())
            setObjectForKey(value, key);
    }
}

void GMSettings::getGlobalPreferencesFromDefaults(bool allKeys, GMUserDefaults *defaults)
{
    GMUserDefaults &source = defaults ? *defaults : GMUserDefaults::standardUserDefaults();
    for (const QString &key : globalPreferenceKeys()) {
        if (!allKeys && globalDefaults().contains(key))
            continue;
        const QVariant value = source.objectForKey(key);
        if (value.isValid())
            setObjectForKey(value, key);
    }
}

void GMSettings::setSettingsFromDictionary(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setObjectForKey(it.value(), it.key());
}

namespace {

// Missing components read as 0, a missing alpha as opaque.
std::array<double, 4> rgbaComponents(const QVariantList &array)
{
    std::array<double, 4> components = {0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 4 && i < array.size(); ++i)
        components[i] = double(array.at(i).toFloat());
    return components;
}

} // namespace

GMColor GMSettings::colorForLabel(uint label)
{
    if (label == 0)
        return GMColor::calibratedWhite(1.0, 1.0);
    const QVariantList labels = objectForKey(QStringLiteral("Labels")).toList();
    if (labels.isEmpty())
        return GMColor::calibratedRGB(1.0, 1.0, 0.0, 1.0);
    const qsizetype index = std::min<qsizetype>(label - 1, labels.size() - 1);
    const auto c = rgbaComponents(labels.at(index).toMap().value(QStringLiteral("ColorData")).toList());
    return GMColor::calibratedRGB(c[0], c[1], c[2], c[3]);
}

GMColor GMSettings::colorForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return GMColor();
    const auto c = rgbaComponents(value.toList());
    return GMColor::deviceRGB(c[0], c[1], c[2], c[3]);
}
