/*
 * Keeps a document's key/value settings as GMSetting rows, with an index of rows by name and a
 * cache of decoded values in front of them. Reads end in objectForKey, which asks the cache first
 * and the index second; the typed getters convert what it returns, and colours and fonts are built
 * on those. Imports, string defaults and keys that are not modelled all write through
 * setObjectForKey, which updates row, index and cache together between the will-change and
 * did-change calls. The index is built on first need and has to be dropped when the object becomes
 * a fault, while the cache outlives it.
 */
#include "model/GMSettings.h"

#include "foundation/color/ColorExtensions.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMData.h"
#include "model/GMSetting.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <climits>

QList<GMSetting *> GMSettings::values() const
{
    return objectsOfClass<GMSetting>(QStringLiteral("values"));
}

void GMSettings::setValues(const QList<GMSetting *> &value)
{
    // The list is rebuilt with the base pointer type because a QList of derived pointers does not
    // convert by itself.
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

// Fills the value cache in the same pass, overwriting older entries, so the first lookup pays for
// decoding all live rows. If two live rows share a name, the later one in values() wins in both
// maps.
const QHash<QString, GMSetting *> &GMSettings::rowIndex()
{
    if (!m_rowIndexBuilt) {
        m_rowIndex.clear();
        for (GMSetting *row : values()) {
            if (row->isDeleted())
                continue;
            m_rowIndex.insert(row->name(), row);
            m_valueCache.insert(row->name(), row->value());
        }
        m_rowIndexBuilt = true;
    }
    return m_rowIndex;
}

// A row deleted since the index was built is dropped here and reported as absent, so
// setObjectForKey never writes into it and goes on to find or create another.
GMSetting *GMSettings::indexedRow(const QString &key)
{
    GMSetting *row = rowIndex().value(key);
    if (row && row->isDeleted()) {
        m_rowIndex.remove(key);
        return nullptr;
    }
    return row;
}

void GMSettings::didTurnIntoFault()
{
    KZManagedObject::didTurnIntoFault();
    m_rowIndex.clear();
    // Has to fall together with the map: an empty index still marked as built would make stored
    // keys look absent.
    m_rowIndexBuilt = false;
}

QVariant GMSettings::objectForKey(const QString &key)
{
    // The result is thrown away; the read is made for its effect on a faulted object. It stands
    // before the cache lookup because a cache hit returns without touching the stored object at
    // all.
    if (isFault())
        (void)KZManagedObject::value(QStringLiteral("document"));
    // Looked up by iterator, since a cached invalid value (a row that decodes to nothing) must be
    // told apart from a key that has no entry.
    const auto cached = m_valueCache.constFind(key);
    if (cached != m_valueCache.constEnd())
        return *cached;
    // Absent keys are not cached, so a later write is seen at once.
    if (GMSetting *row = indexedRow(key)) {
        const QVariant value = row->value();
        // Reached when the index was already built but the entry is gone, as after
        // purgeSettingFromCacheWithName or after nothing was written.
        m_valueCache.insert(key, value);
        return value;
    }
    return {};
}

void GMSettings::setObjectForKey(const QVariant &value, const QString &key)
{
    // Paired with didChangeValueForKey on both ways out, the early return included; a new exit
    // needs the same call.
    willChangeValueForKey(key);
    // The index is tried first because it is cheap. The scan in settingWithKey then catches a live
    // row that joined "values" after the index was built, so that no second row of the same name
    // is created.
    GMSetting *row = indexedRow(key);
    if (!row)
        row = settingWithKey(key);
    if (!row) {
        row = GMSetting::insertNewObjectInContext(managedObjectContext());
        if (!row) {
            // Settings outside a context (a temporary object) have nowhere to keep a row.
            GMDataLogError(QStringLiteral("Setting %1 not stored: the settings have no context").arg(key));
            didChangeValueForKey(key);
            return;
        }
        row->setName(key);
        addValuesObject(row);
    }
    // Covers a new row as well as one found by the scan; for a row that came from the index it
    // changes nothing.
    m_rowIndex.insert(key, row);
    // An unchanged write leaves the store untouched; nothing never equals, so writing
    // nothing over nothing still stores the null form.
    const QVariant current = row->value();
    if (!current.isValid() || !value.isValid() || current != value)
        row->setValue(value);
    // Nothing is not cached here: the entry is dropped, and the next read decodes the row again.
    if (value.isValid())
        m_valueCache.insert(key, value);
    else
        m_valueCache.remove(key);
    didChangeValueForKey(key);
}

// Modelled properties win over settings. A setting that shares its name with one, such as
// "document", can be reached through objectForKey but not through this method.
QVariant GMSettings::value(const QString &key) const
{
    if (entity() && entity()->propertyNamed(key))
        return KZManagedObject::value(key);
    // Reading a setting may fill the index and the cache, so the lookup methods are not const; the
    // stored rows stay as they are.
    auto *self = const_cast<GMSettings *>(this);
    if (key == QLatin1String("shouldSwitchKeyboardLanguage"))
        return self->shouldSwitchKeyboardLanguage();
    return self->valueForUndefinedKey(key);
}

bool GMSettings::setValue(const QVariant &value, const QString &key)
{
    if (entity() && entity()->propertyNamed(key))
        return KZManagedObject::setValue(value, key);
    if (key == QLatin1String("shouldSwitchKeyboardLanguage"))
        return false; // read-only: it follows "GMPrefsSwitchKeyboardLanguage"
    setValueForUndefinedKey(value, key);
    return true;
}

namespace {

// These names select how GMSetting::valueForType reads a text. The getters below pass them when a
// setting is stored as a string but asked for as a boolean or a number.
const QString kBooleanType = QStringLiteral("__NSCFBoolean");
const QString kIntegerType = QStringLiteral("__NSCFNumber_i");
const QString kDoubleType = QStringLiteral("__NSCFNumber_d");

// Booleans are numbers here, as the platform's are.
bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool || GMIsNumber(value);
}

bool isFloating(const QVariant &value)
{
    return value.metaType().id() == QMetaType::Float || value.metaType().id() == QMetaType::Double;
}

} // namespace

// The default stands in only for an absent or empty setting. A stored value that is neither text
// nor a number, such as a list, gives false even when the default is true.
bool GMSettings::boolForKey(const QString &key, bool defaultValue)
{
    const QVariant value = objectForKey(key);
    if (!value.isValid())
        return defaultValue;
    if (value.metaType().id() == QMetaType::QString)
        return GMSetting::valueForType(kBooleanType, value.toString()).toBool();
    // Compared as a double, because 0.25 would become 0 on the way to an integer and read as
    // false.
    if (isFloating(value))
        return value.toDouble() != 0.0;
    return isNumber(value) && value.toLongLong() != 0;
}

// An absent key falls through to the number test and reads as 0.
int GMSettings::intForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return GMSetting::valueForType(kIntegerType, value.toString()).toInt();
    // A number's own 32-bit value: floating values are cut toward zero, wider ones wrap.
    if (isFloating(value)) {
        const double number = value.toDouble();
        // The bounds are exclusive and one step outside the int range, so 2147483647.9 still
        // passes and is cut to 2147483647, while 2147483648.0 is clamped to INT_MAX. Written as a
        // negated range so that NaN, which fails every comparison, is caught too; it ends as
        // INT_MIN. Without the test the cast below would be undefined for such values.
        if (!(number > double(INT_MIN) - 1.0 && number < double(INT_MAX) + 1.0))
            return number > 0 ? INT_MAX : INT_MIN;
        return int(number);
    }
    if (!isNumber(value))
        return 0;
    // Keeps the low 32 bits: 4294967297 gives 1 and 4294967295 gives -1.
    return int(qint32(quint32(value.toULongLong())));
}

float GMSettings::floatForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return float(GMSetting::valueForType(kDoubleType, value.toString()).toDouble());
    if (!isNumber(value))
        return 0.0f;
    return float(value.toDouble());
}

// This getter can write: falling back to the default creates or overwrites the row and announces
// the key. A stored number counts as no text, so a given default replaces it.
QString GMSettings::stringForKey(const QString &key, const QString &defaultValue)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    // Tests for null and not for empty: an empty but non-null default is stored like any other.
    if (defaultValue.isNull())
        return QString();
    setObjectForKey(defaultValue, key);
    return defaultValue;
}

// Walks the relationship itself and uses neither index nor cache, so it also sees rows added since
// the index was built. The cost grows with the number of rows.
GMSetting *GMSettings::settingWithKey(const QString &key) const
{
    for (GMSetting *row : values()) {
        if (!row->isDeleted() && row->name() == key)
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
    // Both entries go even when no row was found. A value left in the cache would still be
    // returned, since objectForKey asks the cache before the rows.
    m_rowIndex.remove(key);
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
        // Adds four keys per prefix: "source" yields "sourceFontFamilyName", "sourceFontSize",
        // "sourceTestFontSize" and "sourceWritingDirection". The font methods at the end put the
        // same names together from prefix and suffix, so both spellings must change together.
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

// The import below only asks whether a key is contained here; the zeros are not written to any
// setting by it.
const QVariantMap &GMSettings::globalDefaults()
{
    static const QVariantMap defaults = {{QStringLiteral("sourceWritingDirection"), 0},
                                         {QStringLiteral("targetWritingDirection"), 0},
                                         {QStringLiteral("commentWritingDirection"), 0}};
    return defaults;
}

namespace {

// Labels of older preferences keep their colour as archived data, which no stored setting can
// hold: such colours become their four components. One that cannot be read is left out.
QVariant labelsWithColorArrays(const QVariant &labels)
{
    if (labels.metaType().id() != QMetaType::QVariantList)
        return labels;
    const QString colorKey = QStringLiteral("ColorData");
    QVariantList converted;
    for (const QVariant &entry : labels.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap) {
            // Kept in place, because colorForLabel finds a label by its position in the list.
            converted.append(entry);
            continue;
        }
        QVariantMap label = entry.toMap();
        const QVariant color = label.value(colorKey);
        if (color.metaType().id() == QMetaType::QByteArray) {
            const GMColor decoded = colorFromJson(color);
            if (decoded.isValid()) {
                label.insert(colorKey, proxyForJson(decoded));
            } else {
                GMDataLogWarn(QStringLiteral("Label colour could not be read: %1")
                                  .arg(label.value(QStringLiteral("Title")).toString()));
                // Only the colour goes; the label keeps its position. colorForLabel then finds no
                // components and answers opaque black.
                label.remove(colorKey);
            }
        }
        converted.append(label);
    }
    return converted;
}

} // namespace

// Overwrites settings the document already has, wherever the user defaults hold a value.
void GMSettings::setSettingsFromUserDefaults(GMUserDefaults *defaults)
{
    GMUserDefaults &source = defaults ? *defaults : GMUserDefaults::standardUserDefaults();
    for (const QString &key : globalPreferenceKeys()) {
        QVariant value = source.objectForKey(key);
        if (!value.isValid())
            continue;
        if (key == QLatin1String("Labels"))
            value = labelsWithColorArrays(value);
        setObjectForKey(value, key);
    }
}

// Fills gaps only: a key that already reads as a valid value is kept. A row that decodes to
// nothing counts as a gap.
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

// Overwrites existing settings. With allKeys false, the three writing directions in globalDefaults
// are passed over.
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

// Each entry is written and announced separately. Settings whose keys are not in the map stay, and
// an invalid value in the map stores the null form.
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
    // Elements past the fourth are ignored, and values are not limited to the range 0 to 1.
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
    // Labels count from 1. With two labels, label 2 gives index 1, and label 5 gives min(4, 1),
    // again 1. Label 0 must have returned above, since the unsigned subtraction would wrap and
    // pick the last label.
    const qsizetype index = std::min<qsizetype>(label - 1, labels.size() - 1);
    const auto c = rgbaComponents(labels.at(index).toMap().value(QStringLiteral("ColorData")).toList());
    return GMColor::calibratedRGB(c[0], c[1], c[2], c[3]);
}

GMColor GMSettings::colorForKey(const QString &key)
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return GMColor();
    // The length of the list is not checked: [0.5] becomes 0.5, 0, 0 with alpha 1, and an empty
    // list becomes opaque black.
    const auto c = rgbaComponents(value.toList());
    return GMColor::deviceRGB(c[0], c[1], c[2], c[3]);
}

// Holds one entry per prefix, so documents with different fonts for the same prefix replace each
// other's entry.
QHash<QString, QFont> &GMSettings::fontCache()
{
    static QHash<QString, QFont> cache;
    return cache;
}

std::optional<QFont> GMSettings::fontForPrefix(const QString &prefix, double size)
{
    // Fonts need the platform's font database, which only a GUI application has.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    // Asked without a default, so looking up a font never stores a family.
    const QString family = stringForKey(prefix + QStringLiteral("FontFamilyName"));
    if (family.isEmpty()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (size > 0)
            font.setPointSizeF(size);
        return font;
    }
    QHash<QString, QFont> &cache = fontCache();
    const auto cached = cache.constFind(prefix);
    // Family and size are compared on every hit, so a changed setting is noticed without anyone
    // clearing the cache. Other attributes of the font are not compared.
    if (cached != cache.constEnd() && cached->family() == family && cached->pointSizeF() == size)
        return *cached;
    // Checked only after a cache miss, and before the QFont is made, since Qt would quietly
    // substitute another family for an unknown one.
    if (!QFontDatabase::hasFamily(family))
        return std::nullopt;
    QFont font(family);
    if (size > 0)
        font.setPointSizeF(size);
    cache.insert(prefix, font);
    return font;
}

std::optional<QFont> GMSettings::fontForPrefix(const QString &prefix)
{
    const QString key = prefix + QStringLiteral("FontSize");
    // Presence is tested first because floatForKey answers 0 for an absent key, which would give
    // the minimum size in place of the default. A stored 0 does give the minimum.
    const float size = objectForKey(key).isValid() ? std::max(floatForKey(key), float(kGMFontSizeMinimum))
                                                   : float(kGMFontSizeDefault);
    return fontForPrefix(prefix, double(size));
}

std::optional<QFont> GMSettings::testerFontForPrefix(const QString &prefix)
{
    const QString key = prefix + QStringLiteral("TestFontSize");
    // Same rule as for the list font, with the tester's own minimum and default.
    const float size = objectForKey(key).isValid()
                           ? std::max(floatForKey(key), float(kGMFontSizeTesterMinimum))
                           : float(kGMFontSizeTesterDefault);
    return fontForPrefix(prefix, double(size));
}
