#pragma once

#include "sync/GMCloudFileSystem.h"
#include "sync/GMDropboxClient.h"

#include <QMutex>
#include <QString>
#include <memory>

// The data set's files in the linked Dropbox account, under one folder, through the HTTP API.
// Without a client (no account linked) every call fails with 1003; the manager links an
// account and hands the client over. A path not found is "missing"; a busy or failing service
// is a network error (1000), worth a retry.
class GMSyncDropboxFileSystem : public GMCloudFileSystem
{
public:
    // The folder in the account that holds the data sets.
    static inline const QString kRootFolder = QStringLiteral("/Glossmere");
    // Dropbox takes a single upload up to this size.
    static constexpr qint64 kMaximumUploadSize = qint64(150) * 1024 * 1024;

    explicit GMSyncDropboxFileSystem(std::shared_ptr<GMDropboxClient> client = {});

    std::shared_ptr<GMDropboxClient> client() const;
    void setClient(std::shared_ptr<GMDropboxClient> client);

    bool fileExists(const QString &path, bool *isDirectory, GMError *error) override;
    bool createDirectory(const QString &path, GMError *error) override;
    bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) override;
    bool uploadData(const QByteArray &data, const QString &path, GMError *error) override;
    bool downloadData(const QString &path, QByteArray *data, GMError *error) override;
    bool removeItem(const QString &path, GMError *error) override;

private:
    // One call, with the service's requests to wait honoured within the time limit: false only
    // when no answer came or the link failed.
    bool send(GMDropboxClient::Host host, const QString &route, const QByteArray &body,
              const QByteArray &argument, GMDropboxClient::Reply *reply, GMError *error);
    static bool fail(const GMDropboxClient::Reply &reply, const QString &what, GMError *error);
    static bool isNotFound(const GMDropboxClient::Reply &reply);
    static QString remotePath(const QString &path);
    bool checkPath(const QString &path, GMError *error) const;

    mutable QMutex m_mutex;
    std::shared_ptr<GMDropboxClient> m_client;
};
