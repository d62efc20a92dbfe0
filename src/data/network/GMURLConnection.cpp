/*
 * Runs one request through Qt's network manager and turns the reply's signals into an ordered
 * series of delegate callbacks. start() connects three signals: the first two bring the response
 * and the body pieces, and the last ends in didFinishLoading or in fail. m_done is the gate they
 * share: once a cancel, a failure or a finish has set it, later signals do nothing and the object
 * cannot be started again. Callbacks run synchronously and may cancel the transfer, so the state
 * is checked again after them.
 */
#include "network/GMURLConnection.h"

#include "foundation/threads/GMMainThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// One manager for the process, on the main thread, where every transfer runs.
QNetworkAccessManager *sharedNetworkAccessManager()
{
    // The application owns the manager as its child; the QPointer turns null when that is deleted,
    // so no dangling pointer is handed out.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

// An HTTP answer that Qt reports as an error but that is a complete response: a status
// from the content, protocol-operation or server ranges.
bool isCompletedHTTPAnswer(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without a status line the attribute is empty and reads as 0: no server answered.
    if (status <= 0)
        return false;
    // A 404 arrives as a content error and counts as complete. A connection lost halfway through a
    // 200 body has a status too, but its error lies outside these ranges, so it counts as a
    // failure.
    const int error = reply->error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

int codeForNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return GMURLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return GMURLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return GMURLErrorCannotFindHost;
    // cancel() disconnects before it aborts, so a cancellation made there does not get this far.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
        return GMURLErrorTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return GMURLErrorSecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return GMURLErrorHTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return GMURLErrorSecureConnectionRequired;
    case QNetworkReply::ProtocolUnknownError:
        return GMURLErrorUnsupportedURL;
    default:
        return GMURLErrorUnknown;
    }
}

} // namespace

GMURLConnection::GMURLConnection(const GMURLRequest &request, Delegate delegate, QObject *parent)
    : QObject(parent), m_request(request), m_delegate(std::move(delegate))
{}

GMURLConnection::~GMURLConnection()
{
    // The reply belongs to the shared manager, not to this object, so it has to be released
    // explicitly.
    cancel();
}

void GMURLConnection::stopAndDeleteLater(GMURLConnection *connection)
{
    if (!connection)
        return;
    if (GMIsMainThread())
        connection->cancel();
    // Can be called from any thread, and leaves the object alive until control is back in the
    // event loop, as when an owner lets go from inside a callback.
    connection->deleteLater();
}

bool GMURLConnection::canHandleRequest(const GMURLRequest &request)
{
    const QUrl url = request.URL();
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

GMError GMURLConnection::errorWithCode(int code, const QUrl &url, const QString &description)
{
    QVariantMap userInfo;
    if (!description.isEmpty())
        userInfo.insert(GMError::DescriptionKey, description);
    if (url.isValid())
        userInfo.insert(QStringLiteral("NSErrorFailingURLStringKey"), url.toString());
    return GMError(kGMURLErrorDomain, code, description, userInfo);
}

void GMURLConnection::start()
{
    Q_ASSERT(GMIsMainThread());
    // A second start() is ignored, and so is one after cancel().
    if (m_reply || m_done)
        return;
    if (!canHandleRequest(m_request)) {
        // The delegate hears of this failure before start() returns.
        fail(errorWithCode(GMURLErrorUnsupportedURL, m_request.URL(), QStringLiteral("unsupported URL")));
        return;
    }

    QNetworkAccessManager *manager = sharedNetworkAccessManager();
    const QNetworkRequest request = m_request.networkRequest();
    const QByteArray method = m_request.HTTPMethod().toLatin1();
    const QByteArray body = m_request.HTTPBody();
    // The get() and head() calls used here send no body, so a GET that has one takes the general
    // call below, as other methods do.
    if (method == "GET" && body.isEmpty())
        m_reply = manager->get(request);
    else if (method == "HEAD")
        m_reply = manager->head(request);
    else
        m_reply = manager->sendCustomRequest(request, method, body);

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &GMURLConnection::deliverResponse);
    connect(m_reply, &QNetworkReply::readyRead, this, &GMURLConnection::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &GMURLConnection::replyFinished);
}

void GMURLConnection::cancel()
{
    // Set first, so that a read loop further up the call stack stops after the callback that
    // cancelled.
    m_done = true;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        // abort() makes the reply emit finished; with the signals cut, that does not come back
        // here.
        reply->disconnect(this);
        // Not ended from inside its own signal, which may be reporting an error Qt has not
        // recorded yet; a later turn of the loop stops it.
        if (!reply->isFinished())
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        // Posted after the abort, so the reply is stopped before it is deleted.
        reply->deleteLater();
    }
}

void GMURLConnection::deliverResponse()
{
    // Several paths lead here, and the flag lets just one of them report the response.
    if (m_responseDelivered || m_done || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status <= 0)
        return;
    // A redirect that is being followed is not the answer.
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location") && !m_reply->isFinished())
        return;
    m_responseDelivered = true;

    GMHTTPURLResponse response;
    response.URL = m_reply->url();
    response.statusCode = status;
    for (const auto &pair : m_reply->rawHeaderPairs())
        response.allHeaderFields.append(pair);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    response.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    m_expectedContentLength = response.expectedContentLength;

    // With a cap of 1000, a declared length of 5000 fails before any body is passed on. An
    // undeclared length is -1 and passes; readAvailable then counts the real bytes.
    if (m_maximumContentLength >= 0 && response.expectedContentLength > m_maximumContentLength) {
        fail(errorWithCode(
            GMURLErrorDataLengthExceedsMaximum, m_request.URL(),
            QStringLiteral("the resource is larger than %1 bytes").arg(m_maximumContentLength)));
        return;
    }
    if (m_delegate.didReceiveResponse)
        m_delegate.didReceiveResponse(response);
}

void GMURLConnection::readAvailable()
{
    // The delegate must have the response before the first piece of the body.
    deliverResponse();
    if (!m_responseDelivered)
        return;
    // Tested anew for each piece, since a callback may have cancelled and cleared m_reply.
    while (!m_done && m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(64 * 1024);
        // Counted before delivery, so the delegate never gets more than the cap. With a cap of
        // 100000 and full pieces, the first 65536 bytes are passed on; the second piece brings the
        // total to 131072 and fails.
        m_received += piece.size();
        if (m_maximumContentLength >= 0 && m_received > m_maximumContentLength) {
            fail(errorWithCode(
                GMURLErrorDataLengthExceedsMaximum, m_request.URL(),
                QStringLiteral("the resource is larger than %1 bytes").arg(m_maximumContentLength)));
            return;
        }
        if (m_delegate.didReceiveData)
            m_delegate.didReceiveData(piece);
        // Qt's own progress signal is rate-limited and may skip a piece; this one never does.
        if (!m_done && m_delegate.didReceiveProgress)
            m_delegate.didReceiveProgress(m_received, m_expectedContentLength);
    }
}

void GMURLConnection::replyFinished()
{
    if (m_done || !m_reply)
        return;
    if (isCompletedHTTPAnswer(m_reply)) {
        // Hands over what is still buffered before the end is reported. The cap can still be
        // exceeded here, or a callback may cancel, hence the check of m_done below.
        readAvailable();
        deliverResponse();
        if (m_done)
            return;
        // The state is closed before the callback, so a cancel() from within it finds nothing left
        // to stop.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        m_done = true;
        reply->deleteLater();
        if (m_delegate.didFinishLoading)
            m_delegate.didFinishLoading();
        return;
    }
    fail(errorWithCode(codeForNetworkError(m_reply->error()), m_request.URL(), m_reply->errorString()));
}

void GMURLConnection::fail(const GMError &error)
{
    if (m_done)
        return;
    // Copied, and called last: when the delegate hears of the failure, the transfer is already
    // stopped.
    const auto didFail = m_delegate.didFailWithError;
    cancel();
    if (didFail)
        didFail(error);
}
