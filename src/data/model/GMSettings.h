#pragma once

#include "foundation/color/GMColor.h"
#include "model/GMEntity.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class GMData;
class GMUserDefaults;
class GMSetting;

// A document's own key/value settings. A key the document lacks reads as the empty value or
// the caller's default; nothing is looked up elsewhere. An invalid QVariant is "nothing".
// Every write is announced under its key (GMObserveKey).
class GMSettings : public GMEntity<GMSettings, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Settings"); }
    static QString entityName() { return classEntityName(); }

    QList<GMSetting *> values() const;
    void setValues(const QList<GMSetting *> &value);
    void addValuesObject(GMSetting *value);
    void removeValuesObject(GMSetting *value);
    GMData *document() const;
    void setDocument(GMData *value);

    // Named with "ForKey": a plain setObject would hide the relationship setter.
    QVariant objectForKey(const QString &key);
    void setObjectForKey(const QVariant &value, const QString &key);

    // Keys that are not modelled read and write settings of that name, as bindings expect.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;
    QVariant valueForUndefinedKey(const QString &key) { return objectForKey(key); }
    void setValueForUndefinedKey(const QVariant &value, const QString &key) { setObjectForKey(value, key); }

    bool boolForKey(const QString &key, bool defaultValue = false);
    int intForKey(const QString &key);
    int integerForKey(const QString &key) { return intForKey(key); }
    float floatForKey(const QString &key);
    // Only a stored text counts; otherwise a given default is stored and returned.
    QString stringForKey(const QString &key, const QString &defaultValue = QString());

    void setBool(bool value, const QString &key) { setObjectForKey(value, key); }
    void setInt(qint32 value, const QString &key) { setObjectForKey(value, key); }
    void setInteger(qint64 value, const QString &key) { setObjectForKey(qlonglong(value), key); }
    void setFloat(float value, const QString &key) { setObjectForKey(value, key); }
    void setString(const QString &value, const QString &key) { setObjectForKey(value, key); }

    GMSetting *settingWithKey(const QString &key) const;
    void removeSettingWithKey(const QString &key);
    // The next read decodes the stored row again.
    void purgeSettingFromCacheWithName(const QString &key) { m_valueCache.remove(key); }

    bool shouldSwitchKeyboardLanguage()
    {
        return boolForKey(QStringLiteral("GMPrefsSwitchKeyboardLanguage"), false);
    }

    // Label 0 is white; beyond the list the last label serves; without labels, yellow.
    GMColor colorForLabel(uint label);
    // A colour only for a stored four-number array; an invalid colour otherwise.
    GMColor colorForKey(const QString &key);

    // The global preference keys a new document copies, in order, and the keys the
    // default-only import leaves alone. Both are built once per process.
    static const QStringList &globalPreferenceKeys();
    static const QVariantMap &globalDefaults();
    // Copies from the user defaults (the standard ones when none are given); keys without a
    // user default create no row.
    void setSettingsFromUserDefaults(GMUserDefaults *defaults = nullptr);
    void updateSettingsFromUserDefaults(GMUserDefaults *defaults = nullptr);
    void getGlobalPreferencesFromDefaults(bool allKeys, GMUserDefaults *defaults = nullptr);
    void getGlobalPreferencesFromDefaults(GMUserDefaults *defaults = nullptr)
    {
        getGlobalPreferencesFromDefaults(true, defaults);
    }
    void getDefaultGlobalPreferencesFromDefaults(GMUserDefaults *defaults = nullptr)
    {
        getGlobalPreferencesFromDefaults(false, defaults);
    }
    void setSettingsFromDictionary(const QVariantMap &values);

    // Fonts of a text part ("source", "target", "comment"): the list font and the test font
    // with their size keys, or the part's family at a given size. Without a stored family,
    // the system font; a family that names no installed font (or no GUI application) gives nothing.
    std::optional<QFont> fontForPrefix(const QString &prefix);
    std::optional<QFont> testerFontForPrefix(const QString &prefix);
    std::optional<QFont> fontForPrefix(const QString &prefix, double size);
    // The last font made per part prefix, shared by all documents. Main thread only.
    static QHash<QString, QFont> &fontCache();

    void didTurnIntoFault() override;

private:
    const QHash<QString, GMSetting *> &rowIndex();
    GMSetting *indexedRow(const QString &key);

    // Rows by name, built from all rows on first need and dropped with the fault.
    QHash<QString, GMSetting *> m_rowIndex;
    bool m_rowIndexBuilt = false;
    // Decoded values by key; an invalid QVariant marks a row that decodes to nothing. Reads
    // happen while drawing, so they must not walk the rows or decode text each time. Kept for
    // the object's life and refreshed whenever the row index is built.
    QHash<QString, QVariant> m_valueCache;
};
