#pragma once

#include "sync/GMCloudFileSystem.h"
#include "sync/peers/GMPeerWire.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

// How the peer file system reaches a connected peer (the nearby-peer connection).
class GMSyncPeerConnection
{
public:
    virtual ~GMSyncPeerConnection() = default;
    virtual bool sendToPeer(const QString &peer, GMPeerWire::FrameType type, const QByteArray &payload) = 0;
};

// The nearby-peer back end's file system: a folder on this computer (the folder back end's
// code) that mirrors the data set of every peer, and the exchange that keeps the mirrors in
// step. Asking a peer to retrieve sends it the list of files here; the peer answers with each
// file it has that is missing here or older. Each device writes only its own files, so the
// mirrors converge. Its calls come from the engine's worker and from the main thread.
class GMSyncMultipeerFileSystem : public GMCloudFileSystem
{
public:
    GMSyncMultipeerFileSystem(const QString &rootPath, GMSyncPeerConnection *connection);

    bool fileExists(const QString &path, bool *isDirectory, GMError *error) override;
    bool createDirectory(const QString &path, GMError *error) override;
    bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) override;
    bool uploadData(const QByteArray &data, const QString &path, GMError *error) override;
    bool downloadData(const QString &path, QByteArray *data, GMError *error) override;
    bool removeItem(const QString &path, GMError *error) override;
    QString localPath(const QString &path) const override;
    int remoteCheckInterval() const override;

    QString rootPath() const { return m_root; }
    void setConnection(GMSyncPeerConnection *connection) { m_connection = connection; }
    // Told after files came in, once the peer finished sending them.
    void setDidImportFiles(std::function<void()> didImport) { m_didImport = std::move(didImport); }

    void retrieveFilesFromPeers(const QStringList &peers);
    void tellPeersNewDataIsAvailable(const QStringList &peers);
    // A message of a connected peer; false with a reason for one that ends the connection.
    bool receiveMessage(const QString &peer, GMPeerWire::FrameType type, const QByteArray &payload,
                        QString *reason);
    bool removeAllFiles();

    QList<GMPeerWire::Entry> listFiles() const;

    // Whether the path is one this device's data set wrote (its own events folder, its device
    // and baseline files): a peer's copy of those never replaces or revives ours.
    bool isOwnPath(const QString &path) const;

private:
    bool storeFile(const GMPeerWire::File &file, QString *reason);
    void rememberOwnPath(const QString &path);

    QString m_root;
    std::shared_ptr<GMCloudFileSystem> m_folder;
    GMSyncPeerConnection *m_connection;
    std::function<void()> m_didImport;
    mutable std::mutex m_ownMutex;
    QSet<QString> m_own;
};
