/*
 * Takes one download from start() to its end. start() hops to the main thread, where
 * startOnMainThread() opens the temporary file, builds the connection and hands it a delegate made
 * from this object; the connectionDid... methods then check the status, append the bytes and move
 * the finished file into place. Once the temporary file is open, failures during the transfer go
 * through failAndDiscard(), which drops connection and file before it ends the operation. A set
 * m_outputFile therefore means that a body is still being written. The two handlers can be set
 * from other threads, so m_handlerMutex guards them.
 */
#include "network/KZDownloadOperation.h"

#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMMainThread.h"
#include "network/GMURLConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

namespace {} // namespace

// The constructor is protected, so objects come from here, already owned by a shared_ptr. start()
// relies on that ownership when it calls shared_from_this().
std::shared_ptr<KZDownloadOperation> KZDownloadOperation::create(const QUrl &url, const QString &filePath)
{
    if (url.isEmpty()) {
        GMLog::plain(QStringLiteral("no url provided!"));
        return nullptr;
    }
    if (filePath.isEmpty()) {
        GMLog::plain(QStringLiteral("no fileName provided! (url:%1)").arg(url.toString()));
        return nullptr;
    }
    return std::shared_ptr<KZDownloadOperation>(new KZDownloadOperation(url, filePath));
}

KZDownloadOperation::KZDownloadOperation(const QUrl &url, const QString &filePath)
    : m_url(url), m_filePath(filePath), m_connection(GMURLConnection::null())
{}

// Auto-removal is switched off for the temporary file, so letting go of m_outputFile alone would
// leave the file on disk.
KZDownloadOperation::~KZDownloadOperation()
{
    // Destroyed while a transfer still wrote: its partial file goes too.
    if (m_outputFile)
        m_outputFile->remove();
}

QString KZDownloadOperation::tempFilePath() const
{
    return m_outputFile ? m_outputFile->fileName() : QString();
}

// Returns a copy, so the caller runs the handler without holding the lock and the handler may
// itself set handlers.
std::function<void()> KZDownloadOperation::downloadStartedHandler() const
{
    std::lock_guard lock(m_handlerMutex);
    return m_downloadStartedHandler;
}

void KZDownloadOperation::setDownloadStartedHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_downloadStartedHandler = std::move(handler);
}

void KZDownloadOperation::setProgressHandler(ProgressHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_progressHandler = std::move(handler);
}

void KZDownloadOperation::start()
{
    if (!QCoreApplication::instance()) {
        finishWithError(GMURLConnection::errorWithCode(GMURLErrorUnknown, m_url,
                                                       QStringLiteral("no main thread to load on")));
        return;
    }
    if (!GMIsMainThread()) {
        // The queued call holds a strong reference, which keeps the operation alive until the main
        // thread gets to it.
        auto self = std::static_pointer_cast<KZDownloadOperation>(shared_from_this());
        GMPerformOnMainThread([self] { self->startOnMainThread(); });
        return;
    }
    startOnMainThread();
}

void KZDownloadOperation::startOnMainThread()
{
    // The operation may have ended or been cancelled while the call waited for the main thread. A
    // cancelled one ends here, before a temporary file is created.
    if (isFinished())
        return;
    if (isCancelled()) {
        finishWithError(
            GMURLConnection::errorWithCode(GMURLErrorCancelled, m_url, QStringLiteral("cancelled")));
        return;
    }

    GMURLRequest request(m_url, GMURLRequest::UseProtocolCachePolicy, m_timeoutInterval);
    if (!GMURLConnection::canHandleRequest(request)) {
        finishWithError(GMURLConnection::errorWithCode(GMURLErrorUnsupportedURL, m_url,
                                                       QStringLiteral("unsupported URL")));
        return;
    }

    // Beside the destination, so the finished file is renamed into place in one step and
    // nothing is written outside the destination's folder. The operation's address and the
    // time keep the names of simultaneous downloads apart; the random part keeps them
    // unpredictable.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // Whole milliseconds, printed without fraction or exponent: 1234.5678 seconds become
    // 1234567.8, rounded to "1234568". For an object at address 4096 the template is then
    // ".4096_1234568.XXXXXX.dat", and QTemporaryFile fills in the six X.
    const double milliseconds = std::round(GMClock::timeIntervalSinceReferenceDate() * 1000.0);
    const QString nameTemplate =
        QStringLiteral(".%1_%2.XXXXXX.dat").arg(quintptr(this)).arg(QString::asprintf("%.0f", milliseconds));
    m_outputFile = std::make_unique<QTemporaryFile>(QDir(folder).filePath(nameTemplate));
    // The finished file has to outlive this object so that it can be renamed. In return, every
    // path that gives up must remove it itself.
    m_outputFile->setAutoRemove(false);
    if (!m_outputFile->open()) {
        // Copied first, because the reset destroys the object that holds the text.
        const QString reason = m_outputFile->errorString();
        m_outputFile.reset();
        finishWithError(GMURLConnection::errorWithCode(GMURLErrorCannotCreateFile, m_url, reason));
        return;
    }

    const auto self = std::static_pointer_cast<KZDownloadOperation>(shared_from_this());
    // The signal connection stored on this object would own the object if the lambda held a strong
    // reference, and the operation would keep itself alive.
    std::weak_ptr<KZDownloadOperation> weak = self;
    GMURLConnection::Delegate delegate = GMURLConnectionDelegateFor(self);
    m_connection.reset(new GMURLConnection(request, std::move(delegate)));
    m_connection->setMaximumContentLength(m_maximumContentLength);
    // Cancelling may happen on any thread; the transfer stops on the main thread.
    connect(this, &KZOperation::didChangeValueForKey, m_connection.get(), [weak](const QString &key) {
        // The signal reports changes of other keys too. With the connection as context object, Qt
        // runs this on that object's thread and drops the link once the object is destroyed.
        if (key != QStringLiteral("isCancelled"))
            return;
        if (auto self = weak.lock())
            self->cancelOnMainThread();
    });
    m_connection->start();
    // Covers a transfer that has already ended inside start().
    if (isFinished())
        return;
    // A cancellation that came after the first check but before the signal was connected reached
    // no slot, so the flag is read once more.
    if (isCancelled()) {
        cancelOnMainThread();
        return;
    }

    if (const auto handler = downloadStartedHandler())
        handler();
    // The handler may have ended the operation, and a finished operation must not be marked as
    // executing again.
    if (!isFinished())
        setIsExecuting(true);
}

void KZDownloadOperation::connectionDidReceiveResponse(const GMHTTPURLResponse &response)
{
    // Only 200 passes; another success status such as 206 fails too. The status itself becomes the
    // error code, so a missing page gives code 404.
    if (response.statusCode != 200)
        failAndDiscard(GMError(kGMURLErrorDomain, response.statusCode));
}

void KZDownloadOperation::connectionDidReceiveData(const QByteArray &data)
{
    // Data that arrives after a failure has no file to go to and is dropped.
    if (!m_outputFile || isFinished())
        return;
    // A short write counts as a failure. The error text is read while the argument is built,
    // before failAndDiscard() lets go of the file.
    if (m_outputFile->write(data) != data.size())
        failAndDiscard(
            GMURLConnection::errorWithCode(GMURLErrorCannotWriteToFile, m_url, m_outputFile->errorString()));
}

void KZDownloadOperation::connectionDidFailWithError(const GMError &error)
{
    failAndDiscard(error);
}

void KZDownloadOperation::connectionDidFinishLoading()
{
    stopConnection();
    if (!m_outputFile || isFinished())
        return;
    const QString tempPath = m_outputFile->fileName();
    // Bytes may still sit in the buffer, so a full disk may show only now. The result is kept
    // until the file is closed and can be removed.
    const bool flushed = m_outputFile->flush();
    m_outputFile->close();
    m_outputFile.reset();

    if (!QFileInfo::exists(tempPath)) {
        GMLog::plain(QStringLiteral("!! file missing!"));
        finishWithError(GMURLConnection::errorWithCode(GMURLErrorCannotWriteToFile, m_url,
                                                       QStringLiteral("the downloaded file is missing")));
        return;
    }
    if (!flushed) {
        QFile::remove(tempPath);
        finishWithError(GMURLConnection::errorWithCode(
            GMURLErrorCannotWriteToFile, m_url, QStringLiteral("the downloaded file could not be written")));
        return;
    }

    // One rename replaces the destination: it is the old file or the new one, never none,
    // and coordinated readers of it never see a half-written file.
    GMFileCoordinator coordinator;
    GMError moveError;
    // Stays false when the coordinator does not run the block, which then counts as a failed move.
    bool moved = false;
    coordinator.coordinateWritingItemAtURL(
        QUrl::fromLocalFile(m_filePath), GMFileCoordinator::WritingForReplacing, nullptr,
        [&](const QUrl &) { moved = GMFileCoordinator::moveItem(tempPath, m_filePath, &moveError); });
    if (!moved) {
        QFile::remove(tempPath);
        finishWithError(moveError);
        return;
    }
    downloadFinished();
}

void KZDownloadOperation::downloadFinished()
{
    finish();
}

void KZDownloadOperation::cancelOnMainThread()
{
    // A cancellation can be delivered after the download has ended; the first outcome stands.
    if (isFinished())
        return;
    failAndDiscard(GMURLConnection::errorWithCode(GMURLErrorCancelled, m_url, QStringLiteral("cancelled")));
}

// Also works without an open file. The connection goes first so that it delivers no more data for
// a file being removed.
void KZDownloadOperation::failAndDiscard(const GMError &error)
{
    stopConnection();
    if (m_outputFile) {
        m_outputFile->close();
        m_outputFile->remove();
        m_outputFile.reset();
    }
    finishWithError(error);
}

void KZDownloadOperation::stopConnection()
{
    m_connection.reset();
}

// The handler is copied under the lock and called outside it: a handler that calls
// setProgressHandler() would otherwise block on the mutex its own thread holds.
void KZDownloadOperation::connectionDidReceiveProgress(qint64 received, qint64 expected)
{
    ProgressHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_progressHandler;
    }
    if (handler)
        handler(received, expected);
}
