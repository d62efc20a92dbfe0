#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

// Where the change files of a data set are kept. Paths are relative, '/'-separated and
// made by the engine; the calls block and are made from the engine's worker thread.
// Failures are errors of the engine's domain (1000 network, 1002 connection, 1003
// authentication, 107 file access) so that the manager can tell which are worth a retry.
class GMCloudFileSystem
{
public:
    virtual ~GMCloudFileSystem() = default;

    // Whether the path exists; isDirectory tells what it is.
    virtual bool fileExists(const QString &path, bool *isDirectory, GMError *error) = 0;
    // One level; an existing folder is success.
    virtual bool createDirectory(const QString &path, GMError *error) = 0;
    // The names in the folder, without "." and "..".
    virtual bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) = 0;
    // Replaces the file as a whole: a reader sees the old bytes or the new, never a part.
    virtual bool uploadData(const QByteArray &data, const QString &path, GMError *error) = 0;
    virtual bool downloadData(const QString &path, QByteArray *data, GMError *error) = 0;
    // A file, or a folder with everything in it; a missing item is success.
    virtual bool removeItem(const QString &path, GMError *error) = 0;

    // Some file systems fetch in the background and tell how much is left.
    virtual bool reportsBytesRemainingToDownload() const { return false; }
    virtual qint64 bytesRemainingToDownload() const { return 0; }

    // Where a path lies on this computer, for a file system that is a folder here: the engine
    // watches it for the other devices' files. Empty for the others.
    virtual QString localPath(const QString &path) const
    {
        Q_UNUSED(path)
        return {};
    }
    // How often, in milliseconds, the engine looks for the other devices' new files when
    // nothing tells it: a server is asked at a modest pace, a watched folder seldom.
    virtual int remoteCheckInterval() const { return 60000; }

    // Asked from another thread, so that a call waiting on a slow server gives up (and fails)
    // soon, as do the calls after it until the request is withdrawn.
    virtual void setCancelRequested(bool requested) { m_cancelRequested = requested; }
    bool isCancelRequested() const { return m_cancelRequested.load(); }

private:
    std::atomic<bool> m_cancelRequested = false;
};
