#pragma once

#include "companion/GMNetService.h"

#include <QHostAddress>
#include <QIcon>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class QNetworkAccessManager;

// One companion device found on the network: its title, its list of vocabulary files, read once
// when first asked for, and its model's icon.
class LernixIOSDevice : public QObject
{
    Q_OBJECT
public:
    explicit LernixIOSDevice(const GMNetService &service, QObject *parent = nullptr);

    const GMNetService &service() const { return m_service; }
    void setResolvedService(const GMNetService &service) { m_service = service; }
    QString title() const { return m_title; }

    // Empty until the device has answered; the first call asks it.
    QVariantList files();
    bool hasAskedForFiles() const { return m_asked; }
    void setFiles(const QVariantList &files);
    void loadFiles();

    // Fetches one file into the path, replacing what is there only once the whole file came.
    // done gets an empty text on success, else what went wrong.
    void downloadFileWithId(int fileId, const QString &name, const QString &destination,
                            std::function<void(const QString &failure)> done);

    QIcon icon();
    static QVariantMap descriptionForDeviceModel(const QString &model);
    static QIcon imageForModel(const QVariantMap &entry);

    // The device's address for a path of its server: its first resolved address, IPv6 in brackets.
    QUrl urlForPath(const QString &path, const QString &query = QString()) const;

    // One device file row from one entry of a device's list reply.
    static QVariantMap fileRow(const QVariantMap &entry);
    // The rows of a whole reply; what is not a list of files gives none.
    static QVariantList fileRows(const QByteArray &reply);

    // How long a request to a device may take.
    static constexpr int kRequestTimeoutMilliseconds = 15000;

signals:
    void filesChanged();

private:
    QNetworkAccessManager *network();

    GMNetService m_service;
    QString m_title;
    QVariantList m_files;
    bool m_asked = false;
    QIcon m_icon;
    QNetworkAccessManager *m_network = nullptr;
};
