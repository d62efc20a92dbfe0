#pragma once

#include "sync/GMCloudFileSystem.h"

#include <QString>
#include <QUrl>
#include <memory>

// The credentials of a back end. Kept in a settings file of their own that only the user
// can read, never in the exported preferences and never in a log line.
struct GMSyncCredentials
{
    QString user;
    QString password;

    bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }

    static GMSyncCredentials webDAV();
    static bool setWebDAV(const GMSyncCredentials &credentials);
    // The file they are kept in.
    static QString filePath();
};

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
