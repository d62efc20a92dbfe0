#pragma once

#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncCredentials.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace GMSyncFileSystems {

// A folder on this computer, typically one that a file-sync client keeps in step.
std::shared_ptr<GMCloudFileSystem> makeFolderFileSystem(const QString &rootPath);
// A collection on a WebDAV server (http or https). The address carries no credentials.
std::shared_ptr<GMCloudFileSystem> makeWebDAVFileSystem(const QUrl &rootURL,
                                                        const GMSyncCredentials &credentials);

// The largest file the engine reads back, compressed or not.
inline constexpr qint64 kMaximumFileSize = qint64(512) * 1024 * 1024;

// A relative path the engine made: no empty, "." or ".." parts, no leading '/'.
bool isSafeRelativePath(const QString &path);

} // namespace GMSyncFileSystems
