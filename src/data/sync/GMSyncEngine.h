#pragma once

#include "sync/GMSyncDataSetInterface.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class GMCloudFileSystem;
class GMPersistentStoreCoordinator;

// What the engine offers beside its data sets: its logging and the removal of a whole data
// set from a cloud file system.
namespace GMSyncEngine {

using LogCallback = std::function<void(const QString &message)>;

// 0 nothing, 1 errors, 2 warnings, 3 information, 4 verbose.
quint64 logLevel();
void setLogLevel(quint64 level);
void setLogCallback(LogCallback callback);
// Hands a message of the given level (1 to 4) to the callback when the level lets it pass.
void log(quint64 level, const QString &message);

// The text for a key of the table "SyncEngineMessages": an installed translation first, else
// the bundle's English table, else the key itself.
QString message(const QString &key);

// Removes every file of the data set; the completion runs on the main thread.
void removeDataSet(const QString &identifier, const std::shared_ptr<GMCloudFileSystem> &fileSystem,
                   const GMSyncDataSetInterface::Completion &completion);

// The compressing wrapper every change file goes through. Without a file system inside,
// each call fails.
std::shared_ptr<GMCloudFileSystem> makeZipFileSystem(const std::shared_ptr<GMCloudFileSystem> &inner);

// A data set on the store at storeURL. The coordinator, when given, is the one the library
// already has over that store, so that the engine's merges and the library's saves share it.
std::unique_ptr<GMSyncDataSetInterface> makeDataSet(const QString &identifier, const QUrl &storeURL,
                                                    const QUrl &modelURL,
                                                    const std::shared_ptr<GMCloudFileSystem> &fileSystem,
                                                    GMPersistentStoreCoordinator *coordinator);

} // namespace GMSyncEngine

// The engine's log callback: every message of the engine reaches the levelled log with all
// five flags; the engine's own level alone decides what is passed on.
void GMSyncEngineLogCallbackFunction(const QString &message);
