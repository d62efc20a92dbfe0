#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

// Uploads one file by FTP into a folder of a server, in this process (libcurl) on a worker
// thread, with TLS where the server offers it. The account never appears in a command line or
// a log. Progress and the end are reported on the main thread.
class FTPUploader : public QObject
{
    Q_OBJECT
public:
    // Null when the file does not exist. server is "ftp://host[:port]".
    static FTPUploader *make(const QString &user, const QString &password, const QUrl &server,
                             const QString &path, const QString &file, QObject *parent = nullptr);
    ~FTPUploader() override;

    void startUpload();
    void cancelUpload();
    qint64 fileSize() const { return m_fileSize; }

    static constexpr int kConnectTimeoutSeconds = 30;

signals:
    // The bytes sent so far over the file's size.
    void progress(float fraction);
    // 0 when the whole file arrived; otherwise the transfer's failure, never 0.
    void didFinishWithCode(qint64 code);

private:
    FTPUploader(const QString &user, const QString &password, const QUrl &target, const QString &file,
                qint64 size, QObject *parent);

    QString m_user;
    QString m_password;
    QUrl m_target;
    QString m_file;
    qint64 m_fileSize = 0;
    bool m_uploading = false;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};
