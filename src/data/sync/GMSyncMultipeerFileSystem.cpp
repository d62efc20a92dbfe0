/*
 * Passes local file calls on to a folder file system over the same root, and notes each successful
 * upload that marks a path as this device's own. A peer's file list is answered with the files it
 * lacks or holds in an older copy, then a closing message; an incoming file is stored unless it is
 * our own or no newer than the copy here; the closing message runs the import callback. Age is
 * judged by modification time in milliseconds, which storeFile() carries over to the copy it
 * writes. The set of own paths is guarded by a mutex and filled by uploads during this object's
 * life.
 */
#include "sync/GMSyncMultipeerFileSystem.h"

#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

bool multipeerFail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

GMSyncMultipeerFileSystem::GMSyncMultipeerFileSystem(const QString &rootPath,
                                                     GMSyncPeerConnection *connection)
    : m_root(rootPath), m_connection(connection)
{
    // The folder must exist before use, since the folder back end refuses every path while its
    // root is missing. The connection is not owned: it has to outlive this object or be replaced
    // through setConnection().
    QDir().mkpath(m_root);
    m_folder = GMSyncFileSystems::makeFolderFileSystem(m_root);
}

bool GMSyncMultipeerFileSystem::fileExists(const QString &path, bool *isDirectory, GMError *error)
{
    return m_folder->fileExists(path, isDirectory, error);
}

bool GMSyncMultipeerFileSystem::createDirectory(const QString &path, GMError *error)
{
    return m_folder->createDirectory(path, error);
}

bool GMSyncMultipeerFileSystem::contentsOfDirectory(const QString &path, QStringList *names, GMError *error)
{
    return m_folder->contentsOfDirectory(path, names, error);
}

bool GMSyncMultipeerFileSystem::uploadData(const QByteArray &data, const QString &path, GMError *error)
{
    // A failed upload claims nothing, so a peer's copy of that path can still be stored.
    if (!m_folder->uploadData(data, path, error))
        return false;
    rememberOwnPath(path);
    return true;
}

// Uploading "S/events/D/3-7.json" records "S/events/D", which covers later files in that folder
// too. "S/data/x" is not recorded, and other paths, such as "S/x/y", are recorded as they are.
void GMSyncMultipeerFileSystem::rememberOwnPath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    std::lock_guard lock(m_ownMutex);
    // "<set>/events/<device>/<n>-<m>.json": the whole folder is this device's. Media files in
    // "<set>/data" are named by their content and shared by all.
    if (parts.size() == 4 && parts.at(1) == QStringLiteral("events"))
        m_own.insert(parts.mid(0, 3).join(QLatin1Char('/')));
    else if (parts.size() != 3 || parts.at(1) != QStringLiteral("data"))
        m_own.insert(path);
}

bool GMSyncMultipeerFileSystem::isOwnPath(const QString &path) const
{
    std::lock_guard lock(m_ownMutex);
    if (m_own.contains(path))
        return true;
    // Looks one level up, which is how a file matches its recorded events folder. A bare name has
    // no parent to look for.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 && m_own.contains(path.left(slash));
}

bool GMSyncMultipeerFileSystem::downloadData(const QString &path, QByteArray *data, GMError *error)
{
    return m_folder->downloadData(path, data, error);
}

bool GMSyncMultipeerFileSystem::removeItem(const QString &path, GMError *error)
{
    return m_folder->removeItem(path, error);
}

QString GMSyncMultipeerFileSystem::localPath(const QString &path) const
{
    return m_folder->localPath(path);
}

int GMSyncMultipeerFileSystem::remoteCheckInterval() const
{
    return m_folder->remoteCheckInterval();
}

QList<GMPeerWire::Entry> GMSyncMultipeerFileSystem::listFiles() const
{
    QList<GMPeerWire::Entry> entries;
    const QDir root(m_root);
    // Links to files are left out and linked folders are not entered, in line with the folder back
    // end, which would refuse to read through them.
    QDirIterator it(m_root, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        GMPeerWire::Entry entry;
        entry.path = root.relativeFilePath(info.filePath()).split(QLatin1Char('/'));
        // Passing files of an unfinished write and anything the exchange would refuse stay here.
        if (!GMPeerWire::isSafePath(entry.path) || info.size() > GMPeerWire::kMaximumFileSize ||
            !GMSyncFileSystems::isSafeRelativePath(entry.path.join(QLatin1Char('/'))))
            continue;
        entry.size = info.size();
        entry.modified = info.lastModified().toMSecsSinceEpoch();
        entries.append(entry);
    }
    return entries;
}

void GMSyncMultipeerFileSystem::retrieveFilesFromPeers(const QStringList &peers)
{
    if (!m_connection || peers.isEmpty())
        return;
    // One walk of the disk serves all the peers, and each gets the same list.
    const QByteArray list = GMPeerWire::fileListPayload(listFiles());
    for (const QString &peer : peers)
        m_connection->sendToPeer(peer, GMPeerWire::FrameType::FileList, list);
}

void GMSyncMultipeerFileSystem::tellPeersNewDataIsAvailable(const QStringList &peers)
{
    if (!m_connection)
        return;
    for (const QString &peer : peers)
        m_connection->sendToPeer(peer, GMPeerWire::FrameType::NewData, {});
}

bool GMSyncMultipeerFileSystem::receiveMessage(const QString &peer, GMPeerWire::FrameType type,
                                               const QByteArray &payload, QString *reason)
{
    using GMPeerWire::FrameType;
    switch (type) {
    case FrameType::FileList: {
        QList<GMPeerWire::Entry> theirs;
        if (!GMPeerWire::readFileList(payload, &theirs, reason))
            return false;
        QHash<QString, qint64> known;
        for (const GMPeerWire::Entry &entry : std::as_const(theirs))
            known.insert(entry.path.join(QLatin1Char('/')), entry.modified);
        for (const GMPeerWire::Entry &entry : listFiles()) {
            const auto it = known.constFind(entry.path.join(QLatin1Char('/')));
            // Equal times count as up to date: a file changed here at 2000 is sent to a peer that
            // has it at 1000 or not at all, but not to one that has it at 2000.
            if (it != known.constEnd() && it.value() >= entry.modified)
                continue;
            GMPeerWire::File file;
            file.path = entry.path;
            file.modified = entry.modified;
            // The file may have gone or grown since it was listed, so a failed read or an excess
            // size skips it and the rest still go out.
            if (!m_folder->downloadData(entry.path.join(QLatin1Char('/')), &file.bytes, nullptr) ||
                file.bytes.size() > GMPeerWire::kMaximumFileSize)
                continue;
            if (m_connection)
                m_connection->sendToPeer(peer, FrameType::File, GMPeerWire::filePayload(file));
        }
        // Sent even when no file was, so the peer learns that the answer is complete.
        if (m_connection)
            m_connection->sendToPeer(peer, FrameType::FilesSent, {});
        return true;
    }
    case FrameType::File: {
        GMPeerWire::File file;
        return GMPeerWire::readFile(payload, &file, reason) && storeFile(file, reason);
    }
    // The import waits for this closing message, so it runs once for the batch and not once per
    // file.
    case FrameType::FilesSent:
        if (m_didImport)
            m_didImport();
        return true;
    default:
        return multipeerFail(reason, QStringLiteral("an unexpected message"));
    }
}

// True also covers a file that was deliberately not stored; false, with a reason, is for a bad
// name or a failed write.
bool GMSyncMultipeerFileSystem::storeFile(const GMPeerWire::File &file, QString *reason)
{
    const QString path = file.path.join(QLatin1Char('/'));
    if (!GMSyncFileSystems::isSafeRelativePath(path))
        return multipeerFail(reason, QStringLiteral("a file name that is not a single path component"));
    // Dropped without complaint: a peer's mirror may well hold our files, and that is no reason to
    // end the connection.
    if (isOwnPath(path))
        return true;
    const QFileInfo here(m_folder->localPath(path));
    // An older copy never replaces a newer one: peers may answer in any order.
    if (here.exists() && here.lastModified().toMSecsSinceEpoch() >= file.modified)
        return true;
    GMError error;
    QString folder;
    // createDirectory() makes one level at a time, so the parents are made from the top: for
    // "S/events/D/f" that is "S", "S/events", then "S/events/D". The last part is the file's name
    // and is left out.
    for (qsizetype i = 0; i + 1 < file.path.size(); ++i) {
        folder += (i ? QStringLiteral("/") : QString()) + file.path.at(i);
        if (!m_folder->createDirectory(folder, &error))
            return multipeerFail(reason, error.localizedFailureReason());
    }
    // Written beside and renamed over, through the folder back end, which follows no link.
    if (!m_folder->uploadData(file.bytes, path, &error))
        return multipeerFail(reason, error.localizedFailureReason());
    // Gives the copy the sender's time. With the time of arrival it would look newer than the
    // original and be offered back to the peer it came from. ReadWrite opens the file without
    // truncating it, as WriteOnly would.
    QFile written(m_folder->localPath(path));
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QDateTime::fromMSecsSinceEpoch(file.modified, Qt::UTC),
                            QFileDevice::FileModificationTime);
    return true;
}

bool GMSyncMultipeerFileSystem::removeAllFiles()
{
    // The empty root is made again at once, because the folder back end fails without it.
    return QDir(m_root).removeRecursively() && QDir().mkpath(m_root);
}
