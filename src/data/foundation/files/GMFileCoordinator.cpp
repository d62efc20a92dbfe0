/*
 * Guards each file path with a reader-writer lock shared by the threads of this process. A
 * coordination turns its URL into a cleaned absolute path, takes a PathLock on it and runs the
 * accessor before the lock is released. Threads meet on the same lock because lockForPath hands
 * out one mutex per path while anyone uses it. The two static helpers take no lock themselves, so
 * callers who need exclusion must run them inside a writing coordination.
 */
#include "foundation/files/GMFileCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

const QString kFileErrorDomain = QStringLiteral("NSCocoaErrorDomain");

// The registry holds weak pointers only, so a mutex lives as long as some PathLock uses it. A path
// whose mutex has expired simply gets a new one.
std::shared_ptr<std::shared_mutex> lockForPath(const QString &path)
{
    static std::mutex registryMutex;
    static QHash<QString, std::weak_ptr<std::shared_mutex>> locks;
    std::lock_guard lock(registryMutex);
    std::shared_ptr<std::shared_mutex> existing = locks.value(path).lock();
    if (existing)
        return existing;
    auto created = std::make_shared<std::shared_mutex>();
    locks.insert(path, created);
    // Expired entries are swept once the table passes 256. The new mutex survives this because the
    // local pointer still holds it.
    if (locks.size() > 256) {
        for (auto it = locks.begin(); it != locks.end();)
            it = it.value().expired() ? locks.erase(it) : std::next(it);
    }
    return created;
}

// Paths this thread holds; coordinating again on one of them must not wait for itself.
thread_local QSet<QString> t_heldPaths;

// Must be destroyed on the thread that created it, since both the set of held paths and the mutex
// ownership belong to that thread.
class PathLock
{
public:
    PathLock(const QString &path, bool exclusive) : m_path(path)
    {
        // Locking a shared_mutex twice on one thread is undefined. m_mutex therefore stays null,
        // the destructor does nothing, and the outer PathLock alone releases the path. The nested
        // accessor runs in the mode the outer one took.
        if (t_heldPaths.contains(path))
            return;
        m_mutex = lockForPath(path);
        m_exclusive = exclusive;
        if (exclusive)
            m_mutex->lock();
        else
            m_mutex->lock_shared();
        t_heldPaths.insert(path);
    }
    ~PathLock()
    {
        if (!m_mutex)
            return;
        t_heldPaths.remove(m_path);
        if (m_exclusive)
            m_mutex->unlock();
        else
            m_mutex->unlock_shared();
    }
    PathLock(const PathLock &) = delete;
    PathLock &operator=(const PathLock &) = delete;

private:
    QString m_path;
    std::shared_ptr<std::shared_mutex> m_mutex;
    bool m_exclusive = false;
};

// The cleaned path is the lock's key, so "/a/x/../b" and "/a/b" share one lock. Symbolic links are
// not resolved and count as separate paths.
bool localPath(const QUrl &url, QString *path, GMError *error)
{
    if (!url.isLocalFile()) {
        GMError::set(error, kFileErrorDomain, 262,
                     QStringLiteral("The URL %1 is not a file URL.").arg(url.toString()));
        return false;
    }
    *path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    return true;
}

} // namespace

bool GMFileCoordinator::coordinateReadingItemAtURL(const QUrl &url, int options, GMError *error,
                                                   const Accessor &reader)
{
    Q_UNUSED(options);
    QString path;
    if (!localPath(url, &path, error))
        return false;
    PathLock lock(path, false);
    // Only the URL decides the result; the accessor has to report its own failures by other means.
    reader(QUrl::fromLocalFile(path));
    return true;
}

bool GMFileCoordinator::coordinateWritingItemAtURL(const QUrl &url, int options, GMError *error,
                                                   const Accessor &writer)
{
    Q_UNUSED(options);
    QString path;
    if (!localPath(url, &path, error))
        return false;
    PathLock lock(path, true);
    writer(QUrl::fromLocalFile(path));
    return true;
}

bool GMFileCoordinator::coordinateReadingAndWriting(
    const QUrl &readingURL, int readingOptions, const QUrl &writingURL, int writingOptions, GMError *error,
    const std::function<void(const QUrl &readingURL, const QUrl &writingURL)> &accessor)
{
    Q_UNUSED(readingOptions);
    Q_UNUSED(writingOptions);
    QString readingPath;
    QString writingPath;
    if (!localPath(readingURL, &readingPath, error) || !localPath(writingURL, &writingPath, error))
        return false;
    // One exclusive lock covers both roles. With two, the second would be let through as already
    // held, and the writer could end up with only a shared lock.
    if (readingPath == writingPath) {
        PathLock lock(writingPath, true);
        accessor(QUrl::fromLocalFile(readingPath), QUrl::fromLocalFile(writingPath));
        return true;
    }
    // Always the same order, so two coordinations of the same pair cannot wait for each other.
    const bool readFirst = readingPath < writingPath;
    // Reading "/b" and writing "/a" locks "/a" first and exclusively, then "/b" shared.
    std::unique_ptr<PathLock> first =
        std::make_unique<PathLock>(readFirst ? readingPath : writingPath, !readFirst);
    std::unique_ptr<PathLock> second =
        std::make_unique<PathLock>(readFirst ? writingPath : readingPath, readFirst);
    accessor(QUrl::fromLocalFile(readingPath), QUrl::fromLocalFile(writingPath));
    return true;
}

bool GMFileCoordinator::writeDataAtomically(const QByteArray &data, const QString &path, GMError *error)
{
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. Until commit() succeeds the
    // target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        GMError::set(error, kFileErrorDomain, 512,
                     QStringLiteral("The file \"%1\" couldn't be saved: %2")
                         .arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    return true;
}

bool GMFileCoordinator::moveItem(const QString &from, const QString &to, GMError *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Saved at once, because the calls below may change errno.
    const int renameError = errno;
    // Across file systems a rename cannot work: copy beside the target, then rename that.
    if (renameError == EXDEV && QFileInfo(from).isFile()) {
        QFile source(from);
        // The source is removed only after its copy has been committed, so a failed write leaves
        // it in place. The whole file is held in memory meanwhile.
        if (source.open(QIODevice::ReadOnly) && writeDataAtomically(source.readAll(), to, error)) {
            source.close();
            QFile::remove(from);
            return true;
        }
        return false;
    }
    // A directory on another file system also ends here, as only plain files are copied.
    GMError::set(error, kFileErrorDomain, 516,
                 QStringLiteral("\"%1\" couldn't be moved to \"%2\": %3")
                     .arg(QFileInfo(from).fileName(), QFileInfo(to).absolutePath(),
                          QString::fromLocal8Bit(std::strerror(renameError))));
    return false;
}
