/*
 * Collects one HTTP exchange in memory and reports it through handlers. The setters shape
 * m_request until startConnection() copies it on the main thread; the connection's callbacks then
 * store the response and append the body. The exchange ends in connectionDidFinishLoading() or
 * connectionDidFailWithError(), and a cancellation takes the second way. Both drop the connection,
 * call their handler and only then finish the operation. m_stateMutex guards the request, the
 * handlers and the collected answer, and is released before a handler is called.
 */
#include "network/KZRequestOperation.h"

#include "foundation/threads/GMMainThread.h"

#include <QCoreApplication>

std::shared_ptr<KZRequestOperation> KZRequestOperation::create(const QUrl &url, int cachePolicy,
                                                               double timeoutInterval, FinishHandler finished,
                                                               FailHandler failed)
{
    return std::shared_ptr<KZRequestOperation>(
        new KZRequestOperation(url, cachePolicy, timeoutInterval, std::move(finished), std::move(failed)));
}

std::shared_ptr<KZRequestOperation> KZRequestOperation::create(const QUrl &url, FinishHandler finished,
                                                               FailHandler failed)
{
    return create(url, GMURLRequest::UseProtocolCachePolicy, GMURLRequest::DefaultTimeoutInterval,
                  std::move(finished), std::move(failed));
}

KZRequestOperation::KZRequestOperation(const QUrl &url, int cachePolicy, double timeoutInterval,
                                       FinishHandler finished, FailHandler failed)
    : m_request(url, cachePolicy, timeoutInterval), m_finishHandler(std::move(finished)),
      m_failHandler(std::move(failed)), m_connection(GMURLConnection::null())
{
    // The value comes first and the field name second, as in setValue() below.
    m_request.setValue(QStringLiteral("gzip"), QStringLiteral("Accept-Encoding"));
}

KZRequestOperation::~KZRequestOperation() = default;

// Hands out a copy taken under the lock, so a setter on another thread cannot change it while the
// caller reads it.
GMURLRequest KZRequestOperation::request() const
{
    std::lock_guard lock(m_stateMutex);
    return m_request;
}

// Like the other request setters, this has an effect on the transfer only until startConnection()
// takes its copy. The start handler runs before that and is the last place from which a change is
// sure to count.
void KZRequestOperation::setURL(const QUrl &url)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setURL(url);
}

void KZRequestOperation::setHTTPMethod(const QString &method)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setHTTPMethod(method);
}

void KZRequestOperation::setValue(const QString &value, const QString &field)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setValue(value, field);
}

void KZRequestOperation::setHTTPBody(const QByteArray &body)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setHTTPBody(body);
}

void KZRequestOperation::setHTTPBodyContentType(const QString &type)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setHTTPBodyContentType(type);
}

void KZRequestOperation::setHTTPBodyContentType(const QString &type, const QString &encoding)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setHTTPBodyContentType(type, encoding);
}

void KZRequestOperation::setJsonBodyWithParameters(const QVariant &object)
{
    std::lock_guard lock(m_stateMutex);
    m_request.setJsonBodyWithParameters(object);
}

void KZRequestOperation::setStartHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_stateMutex);
    m_startHandler = std::move(handler);
}

void KZRequestOperation::setProgressHandler(ProgressHandler handler)
{
    std::lock_guard lock(m_stateMutex);
    m_progressHandler = std::move(handler);
}

qint64 KZRequestOperation::maximumContentLength() const
{
    std::lock_guard lock(m_stateMutex);
    return m_maximumContentLength;
}

void KZRequestOperation::setMaximumContentLength(qint64 bytes)
{
    std::lock_guard lock(m_stateMutex);
    m_maximumContentLength = bytes;
}

bool KZRequestOperation::isConcurrent() const
{
    std::lock_guard lock(m_stateMutex);
    return m_concurrent;
}

void KZRequestOperation::setConcurrent(bool concurrent)
{
    std::lock_guard lock(m_stateMutex);
    m_concurrent = concurrent;
}

GMHTTPURLResponse KZRequestOperation::response() const
{
    std::lock_guard lock(m_stateMutex);
    return m_response;
}

void KZRequestOperation::setResponse(const GMHTTPURLResponse &response)
{
    std::lock_guard lock(m_stateMutex);
    m_response = response;
}

QByteArray KZRequestOperation::receivedData() const
{
    std::lock_guard lock(m_stateMutex);
    return m_receivedData;
}

void KZRequestOperation::start()
{
    // An operation that has already ended calls no handler again.
    if (isFinished())
        return;
    if (!QCoreApplication::instance()) {
        // Goes through the ordinary failure path, so the fail handler is called here too, though
        // on the calling thread because there is no main thread to move to.
        connectionDidFailWithError(GMURLConnection::errorWithCode(
            GMURLErrorUnknown, request().URL(), QStringLiteral("no main thread to load on")));
        return;
    }
    setIsExecuting(true);
    // Copied out because the handler may call setValue() or another setter, and these take the
    // same non-recursive mutex.
    std::function<void()> handler;
    {
        std::lock_guard lock(m_stateMutex);
        handler = m_startHandler;
    }
    if (handler)
        handler();

    // The strong reference keeps the operation alive while the call waits for the main thread.
    auto self = std::static_pointer_cast<KZRequestOperation>(shared_from_this());
    if (GMIsMainThread())
        startConnection();
    else
        GMPerformOnMainThread([self] { self->startConnection(); });
}

void KZRequestOperation::startConnection()
{
    if (isFinished())
        return;
    // Cancelled before a connection exists: the fail handler still hears of it, and nothing is
    // sent.
    if (isCancelled()) {
        cancelOnMainThread();
        return;
    }

    const auto self = std::static_pointer_cast<KZRequestOperation>(shared_from_this());
    // A strong reference in the signal's lambda would make the operation own itself through its
    // own signal connection.
    std::weak_ptr<KZRequestOperation> weak = self;
    GMURLConnection::Delegate delegate = GMURLConnectionDelegateFor(self);

    // The local variable hides the method of the same name, hence "this->". The limit set on the
    // connection below is likewise read once, so later changes do not reach this transfer.
    const GMURLRequest request = this->request();
    m_connection.reset(new GMURLConnection(request, std::move(delegate)));
    m_connection->setMaximumContentLength(maximumContentLength());
    connect(this, &KZOperation::didChangeValueForKey, m_connection.get(), [weak](const QString &key) {
        // The connection is the context object, so a cancellation on another thread is queued to
        // the main thread.
        if (key != QStringLiteral("isCancelled"))
            return;
        if (auto self = weak.lock())
            self->cancelOnMainThread();
    });
    m_connection->start();
    // Catches a cancellation that was set before the signal was connected and so reached no slot.
    if (!isFinished() && isCancelled())
        cancelOnMainThread();
}

void KZRequestOperation::connectionDidReceiveData(const QByteArray &data)
{
    // receivedData() may read from another thread while the body is still growing.
    std::lock_guard lock(m_stateMutex);
    m_receivedData.append(data);
}

void KZRequestOperation::connectionDidFailWithError(const GMError &error)
{
    // The first outcome wins. A cancellation delivered after the end neither calls the fail
    // handler nor replaces the result.
    if (isFinished())
        return;
    m_connection.reset();
    FailHandler handler;
    {
        std::lock_guard lock(m_stateMutex);
        handler = m_failHandler;
    }
    if (handler)
        handler(error);
    // Comes after the handler, so when the operation turns finished the handler has already
    // returned.
    finishWithError(error);
}

void KZRequestOperation::connectionDidFinishLoading()
{
    if (isFinished())
        return;
    m_connection.reset();
    // Handler, response and body are copied in one locked step, so they belong together. Copying
    // the body is cheap, as QByteArray shares its data until one side changes it.
    FinishHandler handler;
    GMHTTPURLResponse response;
    QByteArray data;
    {
        std::lock_guard lock(m_stateMutex);
        handler = m_finishHandler;
        response = m_response;
        data = m_receivedData;
    }
    // The status is passed on without judging it: a 404 reaches the handler as 404 along with the
    // body of the error page.
    if (handler)
        handler(response, response.statusCode, data);
    finish();
}

// Needs no check of its own for a finished operation, since connectionDidFailWithError() makes it.
void KZRequestOperation::cancelOnMainThread()
{
    connectionDidFailWithError(
        GMURLConnection::errorWithCode(GMURLErrorCancelled, request().URL(), QStringLiteral("cancelled")));
}

void KZRequestOperation::connectionDidReceiveProgress(qint64 received, qint64 expected)
{
    ProgressHandler handler;
    {
        std::lock_guard lock(m_stateMutex);
        handler = m_progressHandler;
    }
    if (handler)
        handler(received, expected);
}

// Only stored, to be handed over together with the body at the end.
void KZRequestOperation::connectionDidReceiveResponse(const GMHTTPURLResponse &response)
{
    setResponse(response);
}
