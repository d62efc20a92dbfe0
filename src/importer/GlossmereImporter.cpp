/*
 * Makes reference-counted importer instances and fills a host's attribute map from a document
 * store's metadata. The exported factory checks the type, and the instance it returns starts with
 * a pointer to one static function table, through which a host queries, retains, releases and
 * imports. The import entry checks the content type, turns the path into the store's location,
 * lets StoreMetadataReader parse the metadata and copies three attributes out. Log lines go
 * through one process-wide handler guarded by a mutex.
 */
#include "GlossmereImporter.h"

#include "PlugInSupport.h"
#include "StoreMetadataReader.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GlobalFunctions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <mutex>

namespace {

// The importer's instance; the interface table must come first, since hosts reach the
// functions through the instance pointer.
struct MetadataImporterPluginType
{
    MDImporterInterfaceStruct *conduitInterface;
    GMUUIDRef factoryID;
    uint32_t refCount;
};

GMHResult MetadataImporterQueryInterface(void *thisInstance, GMUUIDBytes iid, void **ppv);
uint32_t MetadataImporterPluginAddRef(void *thisInstance);
uint32_t MetadataImporterPluginRelease(void *thisInstance);
bool GetMetadataForFile(void *thisInstance, GMMutableDictionaryRef attributes, const char *contentTypeUTI,
                        const char *pathToFile);

// One table serves all instances. The entries must keep the order of MDImporterInterfaceStruct, as
// they are matched by position.
MDImporterInterfaceStruct importerInterfaceTable = {
    nullptr,
    MetadataImporterQueryInterface,
    MetadataImporterPluginAddRef,
    MetadataImporterPluginRelease,
    GetMetadataForFile,
};

// The mutex covers both fields, so a handler is not called with the context of another.
struct LogHandler
{
    std::mutex mutex;
    void (*handler)(void *, const char *) = nullptr;
    void *context = nullptr;
};

LogHandler &logHandler()
{
    static LogHandler instance;
    return instance;
}

void importerLog(const QString &line)
{
    LogHandler &log = logHandler();
    // The lock is held during the handler's call, so a handler must not log through here or set a
    // handler itself: the mutex is not recursive.
    std::lock_guard lock(log.mutex);
    // The UTF-8 bytes live only until the call returns; a handler that keeps the line must copy
    // it.
    if (log.handler)
        log.handler(log.context, line.toUtf8().constData());
    else
        GMLog::plain(line);
}

// QVariant::toString gives an empty string for maps and lists, so these are written as compact
// JSON, which also keeps them on one log line.
QString describe(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantMap || value.metaType().id() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

MetadataImporterPluginType *AllocMetadataImporterPluginType(GMUUIDRef inFactoryID)
{
    // No constructor runs on this memory, so the struct must keep to plain members, and it must be
    // given back with free.
    auto *instance =
        static_cast<MetadataImporterPluginType *>(std::calloc(1, sizeof(MetadataImporterPluginType)));
    if (!instance)
        return nullptr;
    instance->conduitInterface = &importerInterfaceTable;
    // The instance holds its own reference to the identifier, so the caller may release the one it
    // passed.
    instance->factoryID = GMUUIDRetain(inFactoryID);
    GMPlugInAddInstanceForFactory(inFactoryID);
    instance->refCount = 1;
    return instance;
}

void DeallocMetadataImporterPluginType(MetadataImporterPluginType *instance)
{
    // Read before the instance is freed. The identifier is released last because the registry
    // still needs its value.
    GMUUIDRef factoryID = instance->factoryID;
    std::free(instance);
    if (factoryID) {
        GMPlugInRemoveInstanceForFactory(factoryID);
        GMUUIDRelease(factoryID);
    }
}

GMHResult MetadataImporterQueryInterface(void *thisInstance, GMUUIDBytes iid, void **ppv)
{
    if (GMUUIDBytesEqual(iid, kMDImporterInterfaceID) || GMUUIDBytesEqual(iid, kIUnknownInterfaceID)) {
        auto *instance = static_cast<MetadataImporterPluginType *>(thisInstance);
        // A successful query hands out a new reference, which the caller must release apart from
        // the one it already holds.
        instance->conduitInterface->AddRef(thisInstance);
        *ppv = thisInstance;
        return kGMSOK;
    }
    *ppv = nullptr;
    return kGMENoInterface;
}

uint32_t MetadataImporterPluginAddRef(void *thisInstance)
{
    auto *instance = static_cast<MetadataImporterPluginType *>(thisInstance);
    return ++instance->refCount;
}

uint32_t MetadataImporterPluginRelease(void *thisInstance)
{
    auto *instance = static_cast<MetadataImporterPluginType *>(thisInstance);
    const uint32_t count = --instance->refCount;
    if (count == 0)
        DeallocMetadataImporterPluginType(instance);
    // Returns the local copy, since the instance may be gone by now.
    return count;
}

bool GetMetadataForFile(void *, GMMutableDictionaryRef attributes, const char *contentTypeUTI,
                        const char *pathToFile)
{
    // Other content types are turned away before the disk is touched.
    if (!contentTypeUTI || !pathToFile || !attributes ||
        QString::fromUtf8(contentTypeUTI) != kGMNativeDocumentTypeIdentifier)
        return false;
    const QUrl storeURL = StoreURLFromPath(QString::fromUtf8(pathToFile));
    QString failure;
    const std::optional<QVariantMap> metadata = StoreMetadataReader::read(storeURL.toLocalFile(), &failure);
    importerLog(QStringLiteral("metadata for URL:%1 : %2")
                    .arg(storeURL.toString(), metadata ? describe(*metadata) : QStringLiteral("(null)")));
    if (!metadata)
        importerLog(QStringLiteral("[debug] no metadata: %1").arg(failure));
    if (!metadata)
        return false;
    for (const char *name : {kMDItemDisplayName, kMDItemAuthors, kMDItemLanguages}) {
        const QString key = QString::fromLatin1(name);
        const auto found = metadata->constFind(key);
        // An absent or null attribute is skipped, so the import can succeed with fewer than three
        // attributes, or with none.
        if (found == metadata->constEnd() || found->isNull())
            continue;
        importerLog(QStringLiteral("add object:%1 forKey:%2").arg(describe(*found), key));
        attributes->insert(key, *found);
    }
    return true;
}

} // namespace

void *MetadataImporterPluginFactory(void *, GMUUIDRef typeID)
{
    if (!typeID || GMUUIDValue(typeID) != QUuid::fromString(QLatin1String(kMDImporterTypeID)))
        return nullptr;
    GMUUIDRef factoryID = GMUUIDCreateFromString(kGlossmereImporterFactoryID);
    MetadataImporterPluginType *result = AllocMetadataImporterPluginType(factoryID);
    // The count goes from 1 on creation to 2 when the instance retains it and back to 1 here.
    // Without an instance, this frees the identifier.
    GMUUIDRelease(factoryID);
    return result;
}

void GlossmereImporterSetLogHandler(void (*handler)(void *, const char *), void *context)
{
    LogHandler &log = logHandler();
    // Once this returns, no call to the previous handler is still running, because importerLog
    // holds the same lock while it calls.
    std::lock_guard lock(log.mutex);
    log.handler = handler;
    log.context = context;
}
