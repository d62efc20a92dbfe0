#pragma once

#include "companion/devices/LernixIOSDevice.h"
#include "companion/devices/LernixSubmitter.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

// Posts a zipped document to a companion device, once, with its texts and counts as headers.
class IPhoneUploader : public QObject
{
    Q_OBJECT
public:
    // Null when the service has no resolved address.
    static IPhoneUploader *make(const GMNetService &service, const QString &file, const QVariantMap &info,
                                QObject *parent = nullptr);

    QUrl address() const { return m_address; }
    void startUpload();
    void cancelUpload() {}

    // A text as it goes into a header: UTF-8, with what may not stand in an address escaped.
    static QByteArray escapedHeader(const QString &text);

    static constexpr int kUploadTimeoutMilliseconds = 120000;

signals:
    void error(const QString &message);
    // 0 for success, the HTTP status of a refused upload, 1 for a failed connection.
    void didFinishWithCode(qint64 code);

private:
    IPhoneUploader(const QUrl &address, const QString &file, const QVariantMap &info, QObject *parent);

    QUrl m_address;
    QString m_file;
    QVariantMap m_info;
    bool m_uploading = false;
    QNetworkAccessManager m_network;
};

// The submission sheet for sending to a companion device.
class iPhoneSubmitter : public LernixSubmitter
{
    Q_OBJECT
public:
    iPhoneSubmitter(const GMNetService &service, QWidget *parent = nullptr);

    // Whether a device is there to send to; the device browser's answer by default.
    std::function<bool()> deviceFound;

    void submit() override;

protected:
    void checkInternetConnection(std::function<void(bool)> answer) override { answer(true); }
    void compresserDidFinishWithCode(int code) override;

private:
    void uploaderDidFinishWithCode(qint64 code);

    GMNetService m_service;
    QPointer<IPhoneUploader> m_uploader;
};
