#pragma once

// The search-index importer: a plug-in that an indexing host loads with dlopen. The host reads
// the plug-in's manifest (GlossmereImporter.json beside the module), calls the factory it names
// for the importer type, asks the instance for the importer interface and calls the import
// entry once per file. Linux has no plug-in model of this kind, so the small part of one that
// the importer needs (identifiers, instance registration, the interface table) is defined here.

#include <QVariantMap>
#include <cstdint>

extern "C" {

// Sixteen identifier bytes, passed by value as interface queries take them.
struct GMUUIDBytes
{
    uint8_t bytes[16];
};

// A shared, reference-counted identifier.
struct GMUUID;
using GMUUIDRef = GMUUID *;

// The attributes a file yields, filled in by the import entry.
using GMMutableDictionaryRef = QVariantMap *;

using GMHResult = int32_t;
inline constexpr GMHResult kGMSOK = 0;
inline constexpr GMHResult kGMENoInterface = GMHResult(0x80000004u);

struct MDImporterInterfaceStruct
{
    void *reserved;
    GMHResult (*QueryInterface)(void *thisInstance, GMUUIDBytes iid, void **ppv);
    uint32_t (*AddRef)(void *thisInstance);
    uint32_t (*Release)(void *thisInstance);
    bool (*ImporterImportData)(void *thisInstance, GMMutableDictionaryRef attributes,
                               const char *contentTypeUTI, const char *pathToFile);
};

// The one entry a host looks up by name (the manifest names it). Any other type gives null.
__attribute__((visibility("default"))) void *MetadataImporterPluginFactory(void *allocator, GMUUIDRef typeID);

// The instances registered for a factory: what a host sees of the platform's registry.
__attribute__((visibility("default"))) int GlossmereImporterInstanceCount(const char *factoryID);

// Lets a host read the importer's log lines (the system log otherwise); null restores it.
__attribute__((visibility("default"))) void
GlossmereImporterSetLogHandler(void (*handler)(void *context, const char *line), void *context);

// Identifiers, for the host and the importer alike.
__attribute__((visibility("default"))) GMUUIDRef GMUUIDCreateFromString(const char *text);
__attribute__((visibility("default"))) GMUUIDRef GMUUIDRetain(GMUUIDRef uuid);
__attribute__((visibility("default"))) void GMUUIDRelease(GMUUIDRef uuid);
__attribute__((visibility("default"))) GMUUIDBytes GMUUIDGetBytes(GMUUIDRef uuid);
}

inline constexpr const char *kMDImporterTypeID = "8B08C4BF-415B-11D8-B3F9-0003936726FC";
inline constexpr const char *kMDImporterInterfaceID = "6EBC27C4-899C-11D8-84AE-0003936726FC";
inline constexpr const char *kIUnknownInterfaceID = "00000000-0000-0000-C000-000000000046";
inline constexpr const char *kGlossmereImporterFactoryID = "0914E654-CF30-4A93-BBCB-A4241DE26F18";

// The attributes copied from a store's metadata, in this order, under the same names.
inline constexpr const char *kMDItemDisplayName = "kMDItemDisplayName";
inline constexpr const char *kMDItemAuthors = "kMDItemAuthors";
inline constexpr const char *kMDItemLanguages = "kMDItemLanguages";
