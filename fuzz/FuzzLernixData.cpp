// The "Data" archive of an older package comes from downloads, recent files and the
// pasteboard: any bytes must give a document's nodes or an error, never a crash, a hang, a
// read outside the package or unbounded memory.
#include "interchange/lrnx/NSStoreKeyedUnarchiver.h"
#include "model/GMDataModel.h"
#include "store/GMAtomicStore.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A scratch store without a file: media names stay names, nothing is read from disk.
    GMAtomicStore::registerStore();
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    auto *store = static_cast<GMAtomicStore *>(
        coordinator.addPersistentStore(GMAtomicStore::storeType(), {}, QUrl(), {}));
    if (!store)
        return 0;
    QList<GMAtomicStoreCacheNode *> nodes;
    GMError error;
    NSStoreKeyedUnarchiver::unarchiveObject(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), store, &nodes, &error);
    return 0;
}
