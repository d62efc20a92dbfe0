// XML vocabulary files come from anywhere: any bytes must open as a document or fail with
// an error, never crash, hang, expand entities or nest without bound.
#include "interchange/xml/XordaAtomicStore.h"
#include "model/GMDataModel.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.xorda"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    XordaAtomicStore::registerStore();
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    GMError error;
    coordinator.addPersistentStore(XordaAtomicStore::storeType(), {}, QUrl::fromLocalFile(path), {}, &error);
    return 0;
}
