/*
 * Implements shared identifiers and a count of live instances per factory. Identifiers are heap
 * objects with an atomic count that starts at one for the creator and deletes them at zero. The
 * registry is one hash from identifier value to count, so equal identifiers from separate
 * creations share an entry; its functions take the mutex before touching it.
 */
#include "PlugInSupport.h"

#include <QHash>
#include <atomic>
#include <cstring>
#include <mutex>

struct GMUUID
{
    QUuid value;
    std::atomic<int> retainCount{1};
};

namespace {

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QUuid, int> &registry()
{
    static QHash<QUuid, int> instances;
    return instances;
}

} // namespace

GMUUIDRef GMUUIDCreateFromString(const char *text)
{
    if (!text)
        return nullptr;
    const QUuid value = QUuid::fromString(QLatin1String(text));
    // A failed parse also yields the null id, so only the exact text of that id may produce it.
    if (value.isNull() && std::strcmp(text, "00000000-0000-0000-0000-000000000000") != 0)
        return nullptr;
    auto *uuid = new GMUUID;
    uuid->value = value;
    return uuid;
}

GMUUIDRef GMUUIDRetain(GMUUIDRef uuid)
{
    if (uuid)
        uuid->retainCount.fetch_add(1);
    return uuid;
}

void GMUUIDRelease(GMUUIDRef uuid)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (uuid && uuid->retainCount.fetch_sub(1) == 1)
        delete uuid;
}

GMUUIDBytes GMUUIDGetBytes(GMUUIDRef uuid)
{
    GMUUIDBytes bytes{};
    if (uuid) {
        // The bytes follow the order of the text: an id beginning "6EBC27C4" gives 0x6E, 0xBC,
        // 0x27, 0xC4. A null reference leaves all sixteen zero.
        const QByteArray raw = uuid->value.toRfc4122();
        std::memcpy(bytes.bytes, raw.constData(), sizeof bytes.bytes);
    }
    return bytes;
}

QUuid GMUUIDValue(GMUUIDRef uuid)
{
    return uuid ? uuid->value : QUuid();
}

bool GMUUIDBytesEqual(const GMUUIDBytes &bytes, const char *text)
{
    const QByteArray expected = QUuid::fromString(QLatin1String(text)).toRfc4122();
    return std::memcmp(bytes.bytes, expected.constData(), sizeof bytes.bytes) == 0;
}

void GMPlugInAddInstanceForFactory(GMUUIDRef factoryID)
{
    std::lock_guard lock(registryMutex());
    ++registry()[GMUUIDValue(factoryID)];
}

void GMPlugInRemoveInstanceForFactory(GMUUIDRef factoryID)
{
    std::lock_guard lock(registryMutex());
    auto found = registry().find(GMUUIDValue(factoryID));
    // The entry goes away with its last instance; a factory that was not registered is ignored.
    if (found != registry().end() && --found.value() <= 0)
        registry().erase(found);
}

int GlossmereImporterInstanceCount(const char *factoryID)
{
    if (!factoryID)
        return 0;
    std::lock_guard lock(registryMutex());
    return registry().value(QUuid::fromString(QLatin1String(factoryID)), 0);
}
