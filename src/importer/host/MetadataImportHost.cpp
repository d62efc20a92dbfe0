// glossmere-mdimport: loads the search-index importer as an indexing host would and prints
// the attributes a file yields, as JSON. Exit status 0 when the importer took attributes from
// the file, 1 when it yielded none, 2 when the importer could not be loaded.

#include "GlossmereImporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <dlfcn.h>

namespace {

// Returns the exit status, so that main can print and leave in one statement.
int usage()
{
    std::fputs("usage: glossmere-mdimport [--plugin FILE] [--type CONTENT-TYPE] [--log] PATH\n", stderr);
    return 2;
}

int failure(const QString &message)
{
    std::fprintf(stderr, "glossmere-mdimport: %s\n", qPrintable(message));
    return 2;
}

// Looks beside the program first, so a build tree uses its own importer before an installed one.
// The path returned is absolute, which makes dlopen open that very file instead of searching the
// library path. Empty when neither exists.
QString defaultPlugin()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {here.filePath(QStringLiteral("GlossmereImporter.so")),
          here.filePath(QStringLiteral(GM_IMPORTER_INSTALL_DIR "/GlossmereImporter.so"))})
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

// The content type an indexer would report: ours for a native package, anything else otherwise.
QString contentTypeOf(const QString &path)
{
    // Only a directory can be native: a folder "Words.GLOSM" gets the native type, a plain file of
    // that name gets "public.data".
    const QFileInfo info(path);
    if (info.isDir() && info.suffix().compare(QLatin1String("glosm"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("org.glossmere.glossmere.glosm");
    return info.isDir() ? QStringLiteral("public.folder") : QStringLiteral("public.data");
}

// Log lines go to standard error, so standard output carries nothing but the JSON.
void printLine(void *, const char *line)
{
    std::fprintf(stderr, "%s\n", line);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString pluginPath, contentType, path;
    bool log = false;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // An option that needs a value but comes last fails this test, falls through to the check
        // for a leading dash and ends in the usage text. A second path ends there too.
        if (argument == QLatin1String("--plugin") && !arguments.isEmpty())
            pluginPath = arguments.takeFirst();
        else if (argument == QLatin1String("--type") && !arguments.isEmpty())
            contentType = arguments.takeFirst();
        else if (argument == QLatin1String("--log"))
            log = true;
        else if (argument.startsWith(u'-') || !path.isEmpty())
            return usage();
        else
            path = argument;
    }
    if (path.isEmpty())
        return usage();
    if (pluginPath.isEmpty())
        pluginPath = defaultPlugin();
    if (pluginPath.isEmpty())
        return failure(QStringLiteral("no importer found; name it with --plugin"));
    if (contentType.isEmpty())
        contentType = contentTypeOf(path);

    // The manifest is looked for in the module's own folder, so a plug-in named with --plugin
    // needs its manifest beside it.
    QFile manifestFile(QFileInfo(pluginPath).dir().filePath(QStringLiteral("GlossmereImporter.json")));
    if (!manifestFile.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("the importer's manifest %1 cannot be read").arg(manifestFile.fileName()));
    // At most 65536 bytes are read. Longer or damaged JSON parses to an empty object, and the
    // lookup below then finds no factory.
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.read(1 << 16)).object();
    const QJsonArray factories =
        manifest.value(QLatin1String("types")).toObject().value(QLatin1String(kMDImporterTypeID)).toArray();
    if (factories.isEmpty())
        return failure(QStringLiteral("the manifest names no factory for the importer type"));
    // The manifest maps the importer type to a list of factory ids, and each id to a function
    // name. The first id is the one used.
    const QString factoryID = factories.first().toString();
    const QString factoryName =
        manifest.value(QLatin1String("factories")).toObject().value(factoryID).toString();

    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not in a later
    // call. RTLD_LOCAL keeps the module's symbols out of other libraries' lookups. The module
    // stays loaded until the program exits.
    void *module = dlopen(QFile::encodeName(pluginPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return failure(QString::fromLocal8Bit(dlerror()));
    using Factory = void *(*)(void *, GMUUIDRef);
    using Create = GMUUIDRef (*)(const char *);
    using Release = void (*)(GMUUIDRef);
    using Bytes = GMUUIDBytes (*)(GMUUIDRef);
    using SetLog = void (*)(void (*)(void *, const char *), void *);
    auto factory = reinterpret_cast<Factory>(dlsym(module, factoryName.toUtf8().constData()));
    auto create = reinterpret_cast<Create>(dlsym(module, "GMUUIDCreateFromString"));
    auto release = reinterpret_cast<Release>(dlsym(module, "GMUUIDRelease"));
    auto bytes = reinterpret_cast<Bytes>(dlsym(module, "GMUUIDGetBytes"));
    auto setLog = reinterpret_cast<SetLog>(dlsym(module, "GlossmereImporterSetLogHandler"));
    // The log setter is not required: without it the import still runs and --log has no effect.
    if (!factory || !create || !release || !bytes)
        return failure(QStringLiteral("the importer lacks its entry points"));
    // Installed before the factory is called, so that the lines of the whole import reach the
    // handler.
    if (log && setLog)
        setLog(printLine, nullptr);

    GMUUIDRef type = create(kMDImporterTypeID);
    void *instance = factory(nullptr, type);
    release(type);
    if (!instance)
        return failure(QStringLiteral("the importer made no instance"));
    // An instance begins with a pointer to its function table, so the object's address is read as
    // a pointer to that pointer.
    auto table = [](void *object) { return *static_cast<MDImporterInterfaceStruct **>(object); };
    GMUUIDRef interfaceID = create(kMDImporterInterfaceID);
    void *importer = nullptr;
    // On success the instance has two references, the factory's and the one from this query.
    const GMHResult answer = table(instance)->QueryInterface(instance, bytes(interfaceID), &importer);
    release(interfaceID);
    // Gives up the factory's reference. After a successful query the count drops from 2 to 1 and
    // the importer pointer keeps the instance alive; after a refused one it reaches 0 and the
    // instance is freed.
    table(instance)->Release(instance);
    if (answer != kGMSOK || !importer)
        return failure(QStringLiteral("the importer does not offer the importer interface"));

    // The map belongs to the host, and the importer only inserts into it, so it can still be
    // printed after the instance is released.
    QVariantMap attributes;
    const bool imported = table(importer)->ImporterImportData(
        importer, &attributes, contentType.toUtf8().constData(), QFile::encodeName(path).constData());
    // Drops the last reference before the result is looked at, so both outcomes free the instance.
    table(importer)->Release(importer);
    // Status 1 is kept for a file that gave no metadata; trouble with arguments or loading returns
    // 2.
    if (!imported)
        return 1;
    std::fputs(
        QJsonDocument(QJsonObject::fromVariantMap(attributes)).toJson(QJsonDocument::Indented).constData(),
        stdout);
    return 0;
}
