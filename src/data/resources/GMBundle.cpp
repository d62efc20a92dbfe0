/*
 * Locates the library's resource folder and answers paths and texts from it. gmBundle() tries its
 * candidates in order and yields a value that holds just the folder; the lookups by name then
 * build on pathForResource(). Localized texts do not come from that folder directly but from the
 * translations installed in the application.
 */
#include "resources/GMBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

const QString GMBundle::BundleName = QStringLiteral("GlossmereResources.bundle");
const QString GMBundle::BundleIdentifier = QStringLiteral("org.glossmere.GlossmereResources");
const char *const GMBundle::BundlePathVariable = "GLOSSMERE_RESOURCES_BUNDLE";

namespace {

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

GMBundle::GMBundle(const QString &bundlePath) : m_bundlePath(bundlePath) {}

GMBundle GMBundle::gmBundle()
{
    const QString registered = qEnvironmentVariable(BundlePathVariable);
    // An unset variable reads as an empty string and is turned down. The path is made absolute so
    // that a later change of the working directory does not move the bundle.
    if (isFolder(registered))
        return GMBundle(QFileInfo(registered).absoluteFilePath());

    if (QCoreApplication::instance()) {
        // An application in /opt/app/bin leads to
        // /opt/app/share/glossmere/GlossmereResources.bundle once cleanPath has resolved the "..".
        const QString inApplication = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/../share/glossmere/") + BundleName);
        if (isFolder(inApplication))
            return GMBundle(inApplication);
    }

    return GMBundle(QDir(dataLibraryDirectory()).filePath(BundleName));
}

QString GMBundle::dataLibraryDirectory()
{
    Dl_info info{};
    // dladdr finds the loaded file that contains this function's own address, which is the library
    // when the code is linked into one.
    if (dladdr(reinterpret_cast<const void *>(&GMBundle::dataLibraryDirectory), &info) == 0 ||
        !info.dli_fname)
        return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

QString GMBundle::pathForResource(const QString &name, const QString &extension) const
{
    if (name.isEmpty())
        return {};
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    // A resource is a plain name at the top of the bundle, never a path out of it.
    if (fileName.contains(QLatin1Char('/')) || fileName == QStringLiteral("..") ||
        fileName == QStringLiteral("."))
        return {};
    // A folder of the requested name does not count as a resource.
    const QString path = QDir(m_bundlePath).filePath(fileName);
    return QFileInfo(path).isFile() ? path : QString();
}

QUrl GMBundle::URLForResource(const QString &name, const QString &extension) const
{
    const QString path = pathForResource(name, extension);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString GMBundle::localizedStringForKey(const QString &key, const QString &value, const QString &table) const
{
    if (key.isEmpty())
        return value;
    const QByteArray context = table.isEmpty() ? QByteArrayLiteral("Localizable") : table.toUtf8();
    const QByteArray source = key.toUtf8();
    const QString translated = QCoreApplication::translate(context.constData(), source.constData());
    // translate() gives back the source text when it finds nothing. An entry whose translation
    // equals its key therefore looks missing too, and the value is used.
    if (translated != key)
        return translated;
    return value.isEmpty() ? key : value;
}
