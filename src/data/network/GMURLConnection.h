#pragma once

#include "foundation/log/GMError.h"
#include "network/GMHTTPURLResponse.h"
#include "network/GMURLRequest.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QNetworkReply;

inline const QString kGMURLErrorDomain = QStringLiteral("NSURLErrorDomain");

// The URL-loading system's error codes that our transfers report.
enum GMURLError {
    GMURLErrorUnknown = -1,
    GMURLErrorCancelled = -999,
    GMURLErrorBadURL = -1000,
    GMURLErrorTimedOut = -1001,
    GMURLErrorUnsupportedURL = -1002,
    GMURLErrorCannotFindHost = -1003,
    GMURLErrorCannotConnectToHost = -1004,
    GMURLErrorNetworkConnectionLost = -1005,
    GMURLErrorHTTPTooManyRedirects = -1007,
    GMURLErrorSecureConnectionRequired = -1022,
    GMURLErrorDataLengthExceedsMaximum = -1103,
    GMURLErrorSecureConnectionFailed = -1200,
    GMURLErrorCannotCreateFile = -3000,
    GMURLErrorCannotWriteToFile = -3003,
};

// One HTTP transfer on the main thread, reported to its delegate in order: the response
// once, the body in pieces, then either the end of loading or a failure, never both. A
// completed answer is a finished load whatever its status; only a transfer that breaks
// (refused, lost, timed out, TLS refused, over the size cap) fails. Untrusted certificates
// are never accepted; redirects are followed unless they lead from HTTPS to HTTP.
class GMURLConnection : public QObject
{
    Q_OBJECT

public:
    struct Delegate
    {
        std::function<void(const GMHTTPURLResponse &response)> didReceiveResponse;
        std::function<void(const QByteArray &data)> didReceiveData;
        std::function<void(qint64 received, qint64 expected)> didReceiveProgress;
        std::function<void(const GMError &error)> didFailWithError;
        std::function<void()> didFinishLoading;
    };

    static constexpr qint64 Unlimited = -1;

    // Owners may let go of a connection on any thread: it is stopped at once on the main
    // thread, else by its deletion there.
    static void stopAndDeleteLater(GMURLConnection *connection);
    using Pointer = std::unique_ptr<GMURLConnection, void (*)(GMURLConnection *)>;
    static Pointer null() { return Pointer(nullptr, &stopAndDeleteLater); }

    GMURLConnection(const GMURLRequest &request, Delegate delegate, QObject *parent = nullptr);
    ~GMURLConnection() override;

    // Only HTTP and HTTPS URLs with a host can be loaded.
    static bool canHandleRequest(const GMURLRequest &request);
    static GMError errorWithCode(int code, const QUrl &url, const QString &description = {});

    // A body longer than this fails the transfer with GMURLErrorDataLengthExceedsMaximum.
    void setMaximumContentLength(qint64 bytes) { m_maximumContentLength = bytes; }

    // On the main thread.
    void start();
    // Stops the transfer; the delegate hears nothing more.
    void cancel();

private:
    void deliverResponse();
    void readAvailable();
    void replyFinished();
    void fail(const GMError &error);

    GMURLRequest m_request;
    Delegate m_delegate;
    QPointer<QNetworkReply> m_reply;
    qint64 m_maximumContentLength = Unlimited;
    qint64 m_received = 0;
    qint64 m_expectedContentLength = -1;
    bool m_responseDelivered = false;
    bool m_done = false;
};

// The delegate of a connection that serves one operation: each callback reaches the client's
// connectionDid... member while the client lives, and none after.
template <typename Client>
GMURLConnection::Delegate GMURLConnectionDelegateFor(const std::shared_ptr<Client> &client)
{
    std::weak_ptr<Client> weak = client;
    GMURLConnection::Delegate delegate;
    delegate.didReceiveResponse = [weak](const GMHTTPURLResponse &response) {
        if (auto self = weak.lock())
            self->connectionDidReceiveResponse(response);
    };
    delegate.didReceiveData = [weak](const QByteArray &data) {
        if (auto self = weak.lock())
            self->connectionDidReceiveData(data);
    };
    delegate.didReceiveProgress = [weak](qint64 received, qint64 expected) {
        if (auto self = weak.lock())
            self->connectionDidReceiveProgress(received, expected);
    };
    delegate.didFailWithError = [weak](const GMError &error) {
        if (auto self = weak.lock())
            self->connectionDidFailWithError(error);
    };
    delegate.didFinishLoading = [weak] {
        if (auto self = weak.lock())
            self->connectionDidFinishLoading();
    };
    return delegate;
}
