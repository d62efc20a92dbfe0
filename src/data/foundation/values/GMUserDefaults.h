#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>

// The user's preferences: values written by the program (the persistent domain, kept in an
// INI file that a person can read and edit, one line of text a value) over defaults
// registered at start-up (the registration domain, in memory). A value edited by hand takes
// the type of its key's registered default. The typed getters coerce between numbers,
// booleans and texts as the stored values of older versions need.
class GMUserDefaults : public QObject
{
    Q_OBJECT

public:
    static GMUserDefaults &standardUserDefaults();
    // "NSUserDefaultsDidChangeNotification", the one announcement of a change: userInfo "key",
    // empty when the whole persistent domain changed.
    static const QString DidChangeNotification;

    // A store on the given INI file; the standard one is "Glossmere/Glossmere.conf" in the
    // desktop's config folder, and takes over the values of the older binary file once.
    explicit GMUserDefaults(const QString &filePath, QObject *parent = nullptr);
    static QString standardFilePath();
    // The file in which versions before this one kept the preferences ("GMUserDefaults1").
    static QString legacyFilePath();
    ~GMUserDefaults() override;

    QString filePath() const;

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The persistent value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    bool hasPersistentValueForKey(const QString &key) const;

    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const { return float(doubleForKey(key)); }

    // An invalid or null value removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void setString(const QString &value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key);

    QVariantMap persistentDomain() const;
    // Forgets every value the program wrote; the registered defaults stay.
    void removePersistentDomain();
    // Registered defaults overlaid with the persistent domain.
    QVariantMap dictionaryRepresentation() const;

    bool synchronize();

    // Takes every value of an older binary file that this store does not hold, writes the
    // store out and only then moves the old file aside (its name + ".moved"); the old file
    // stays where it is when it cannot be read or the store cannot be written. True when
    // there was nothing to move or everything was moved.
    bool moveValuesFromLegacyFile(const QString &legacyPath);

    // The coercions of the typed getters, for values that come from elsewhere.
    static bool boolFromValue(const QVariant &value);
    static qint64 integerFromValue(const QVariant &value);
    static double doubleFromValue(const QVariant &value);
    static QString stringFromValue(const QVariant &value);

private:
    void changed(const QString &key);

    QVariant storedValue(const QString &key) const;

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    // Values written in this run as they were given, and values read from the file as their
    // text and the registered defaults typed them (read again after a registration).
    QHash<QString, QVariant> m_written;
    mutable QHash<QString, QVariant> m_read;
};
