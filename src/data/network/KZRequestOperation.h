#pragma once

#include "foundation/threads/KZOperation.h"
#include "network/GMHTTPURLResponse.h"
#include "network/GMURLConnection.h"
#include "network/GMURLRequest.h"

#include <functional>
#include <memory>
#include <mutex>

// Sends one configurable HTTP request and hands the response, its status and its body to
// blocks. Any completed answer, 4xx and 5xx included, goes to the finished block and ends
// the operation without an error; a transfer that breaks (and a cancellation) goes to the
// failed block and ends it with that error. The transfer and the blocks run on the main
// thread.
class KZRequestOperation : public KZOperation
{
    Q_OBJECT

public:
    using FinishHandler =
        std::function<void(const GMHTTPURLResponse &response, qint64 statusCode, const QByteArray &data)>;
    using FailHandler = std::function<void(const GMError &error)>;
    using ProgressHandler = std::function<void(qint64 received, qint64 expected)>;

    // The body is kept in memory: a longer one fails the request (NSURLErrorDomain, -1103).
    static constexpr qint64 DefaultMaximumContentLength = qint64(64) << 20;

    // The request asks for gzip ("Accept-Encoding") and is concurrent.
    static std::shared_ptr<KZRequestOperation> create(const QUrl &url, int cachePolicy,
                                                      double timeoutInterval, FinishHandler finished,
                                                      FailHandler failed);
    // The protocol's cache policy and a time-out of 60 seconds.
    static std::shared_ptr<KZRequestOperation> create(const QUrl &url, FinishHandler finished,
                                                      FailHandler failed);
    ~KZRequestOperation() override;

    GMURLRequest request() const;
    void setURL(const QUrl &url);
    void setHTTPMethod(const QString &method);
    void setValue(const QString &value, const QString &field);
    // Also sets "Content-Length".
    void setHTTPBody(const QByteArray &body);
    void setHTTPBodyContentType(const QString &type);
    void setHTTPBodyContentType(const QString &type, const QString &encoding);
    void setJsonBodyWithParameters(const QVariant &object);

    void setStartHandler(std::function<void()> handler);
    void setProgressHandler(ProgressHandler handler);
    qint64 maximumContentLength() const;
    void setMaximumContentLength(qint64 bytes);

    bool isConcurrent() const override;
    void setConcurrent(bool concurrent);
    GMHTTPURLResponse response() const;
    void setResponse(const GMHTTPURLResponse &response);
    // Null until the first bytes of the body arrive.
    QByteArray receivedData() const;

    // Marks the operation executing and calls the start handler on the calling thread;
    // the transfer itself runs on the main thread.
    void start() override;

protected:
    KZRequestOperation(const QUrl &url, int cachePolicy, double timeoutInterval, FinishHandler finished,
                       FailHandler failed);

    template <typename Client>
    friend GMURLConnection::Delegate GMURLConnectionDelegateFor(const std::shared_ptr<Client> &client);

private:
    void startConnection();
    void connectionDidReceiveResponse(const GMHTTPURLResponse &response);
    void connectionDidReceiveData(const QByteArray &data);
    void connectionDidReceiveProgress(qint64 received, qint64 expected);
    void connectionDidFailWithError(const GMError &error);
    void connectionDidFinishLoading();
    void cancelOnMainThread();

    mutable std::mutex m_stateMutex;
    GMURLRequest m_request;
    QByteArray m_receivedData;
    std::function<void()> m_startHandler;
    FinishHandler m_finishHandler;
    FailHandler m_failHandler;
    ProgressHandler m_progressHandler;
    bool m_concurrent = true;
    GMHTTPURLResponse m_response;
    qint64 m_maximumContentLength = DefaultMaximumContentLength;
    GMURLConnection::Pointer m_connection;
};
