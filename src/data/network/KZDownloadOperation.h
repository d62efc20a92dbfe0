#pragma once

#include "foundation/threads/KZConcurrentOperation.h"
#include "network/GMURLConnection.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

class QTemporaryFile;

// Streams the body at a URL into a file and puts the file in place. Runs on an operation
// queue but does its work on the main thread, where all its handlers are called.
//
// The body is written to a hidden temporary file in the destination's folder and renamed
// over the destination only when the whole body has arrived with status 200, so a failed
// download never touches an existing file and never writes outside that folder. Every
// failure, a cancellation included, ends the operation with an error.
class KZDownloadOperation : public KZConcurrentOperation
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMaximumContentLength = qint64(1) << 30;
    static constexpr double DefaultTimeoutInterval = 60.0;

    using ProgressHandler = std::function<void(qint64 received, qint64 expected)>;

    // Null, with a line in the system log, without a URL or a path.
    static std::shared_ptr<KZDownloadOperation> create(const QUrl &url, const QString &filePath);
    ~KZDownloadOperation() override;

    QUrl url() const { return m_url; }
    QString filePath() const { return m_filePath; }
    // Where the body is written while it arrives; empty before the start.
    QString tempFilePath() const;

    std::function<void()> downloadStartedHandler() const;
    void setDownloadStartedHandler(std::function<void()> handler);
    void setProgressHandler(ProgressHandler handler);

    // A longer body fails the download (NSURLErrorDomain, -1103).
    qint64 maximumContentLength() const { return m_maximumContentLength; }
    void setMaximumContentLength(qint64 bytes) { m_maximumContentLength = bytes; }
    // Seconds without any data before the download fails (NSURLErrorDomain, -1001).
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    void start() override;
    // Ends the operation without an error.
    void downloadFinished();

protected:
    KZDownloadOperation(const QUrl &url, const QString &filePath);

    template <typename Client>
    friend GMURLConnection::Delegate GMURLConnectionDelegateFor(const std::shared_ptr<Client> &client);

private:
    void startOnMainThread();
    void connectionDidReceiveResponse(const GMHTTPURLResponse &response);
    void connectionDidReceiveData(const QByteArray &data);
    void connectionDidReceiveProgress(qint64 received, qint64 expected);
    void connectionDidFailWithError(const GMError &error);
    void connectionDidFinishLoading();
    void cancelOnMainThread();
    void failAndDiscard(const GMError &error);
    void stopConnection();

    const QUrl m_url;
    const QString m_filePath;
    std::unique_ptr<QTemporaryFile> m_outputFile;
    GMURLConnection::Pointer m_connection;
    std::function<void()> m_downloadStartedHandler;
    ProgressHandler m_progressHandler;
    qint64 m_maximumContentLength = DefaultMaximumContentLength;
    double m_timeoutInterval = DefaultTimeoutInterval;
    mutable std::mutex m_handlerMutex;
};
