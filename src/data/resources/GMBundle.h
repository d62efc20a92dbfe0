#pragma once

#include <QString>
#include <QUrl>

// The resource bundle of the data library: the folder "GlossmereResources.bundle" that holds
// the default presets, the accent table, the language catalogue and the library's string
// tables. A value: it names a folder and keeps nothing else.
class GMBundle
{
public:
    static const QString BundleName;       // "GlossmereResources.bundle"
    static const QString BundleIdentifier; // "org.glossmere.GlossmereResources"
    // A process started with this environment variable set to a bundle folder uses that
    // bundle: it stands for a bundle registered under the identifier.
    static const char *const BundlePathVariable; // "GLOSSMERE_RESOURCES_BUNDLE"

    // Looked up afresh on every call, the first that exists: the bundle named by the
    // environment, "GlossmereResources.bundle" in the application's resource folder
    // (<application folder>/../share/glossmere), else the one beside the data library, which
    // is answered even when it is missing.
    static GMBundle gmBundle();

    explicit GMBundle(const QString &bundlePath);

    QString bundlePath() const { return m_bundlePath; }
    // The path of "<name>.<extension>" at the top of the bundle; empty when there is no file.
    QString pathForResource(const QString &name, const QString &extension) const;
    QUrl URLForResource(const QString &name, const QString &extension) const;
    // The text for the key in the string table (a translation context of that name); the
    // value when the table has no entry, or the key itself when the value is empty too.
    QString localizedStringForKey(const QString &key, const QString &value, const QString &table) const;

    // The folder of the data library's own file: where the library's bundle lies.
    static QString dataLibraryDirectory();

private:
    QString m_bundlePath;
};
