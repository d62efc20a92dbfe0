/*
 * Wraps another GMCloudFileSystem so that file contents are stored compressed, while paths,
 * listings and removals pass through unchanged. uploadData puts a mark before the compressed
 * bytes; downloadData checks the mark, the claimed length and the unpacked length on the way back.
 * Operations that can report an error call check first, which catches a null inner file system;
 * the plain queries fall back to a default instead.
 */
#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QtEndian>

namespace {

// A compressed file: this mark, then qCompress's form (the length, big-endian, and zlib data).
const QByteArray kMark = QByteArrayLiteral("GMSZ1");

class ZipFileSystem : public GMCloudFileSystem
{
public:
    explicit ZipFileSystem(std::shared_ptr<GMCloudFileSystem> inner) : m_inner(std::move(inner)) {}

    bool fileExists(const QString &path, bool *isDirectory, GMError *error) override
    {
        return check(error) && m_inner->fileExists(path, isDirectory, error);
    }
    bool createDirectory(const QString &path, GMError *error) override
    {
        return check(error) && m_inner->createDirectory(path, error);
    }
    bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) override
    {
        return check(error) && m_inner->contentsOfDirectory(path, names, error);
    }
    bool uploadData(const QByteArray &data, const QString &path, GMError *error) override
    {
        return check(error) && m_inner->uploadData(kMark + qCompress(data, 6), path, error);
    }
    bool downloadData(const QString &path, QByteArray *data, GMError *error) override
    {
        QByteArray stored;
        if (!check(error) || !m_inner->downloadData(path, &stored, error))
            return false;
        // The least a stored file can have is 9 bytes: 5 of mark and 4 of length. Without the size
        // test the length below would be read past the end of a shorter file.
        if (!stored.startsWith(kMark) || stored.size() < kMark.size() + 4) {
            // A file still arriving through a file-sync client reads like this too.
            GMSetSyncError(error, GMSyncErrorCode::IncompleteMultipartFile,
                           QStringLiteral("%1 is incomplete").arg(path));
            return false;
        }
        const QByteArray packed = stored.mid(kMark.size());
        const quint32 expected = qFromBigEndian<quint32>(packed.constData());
        // The length is the file's own claim, so it is held against the limit before qUncompress
        // reserves memory by it.
        if (qint64(expected) > GMSyncFileSystems::kMaximumFileSize) {
            GMSetSyncError(error, GMSyncErrorCode::DataCorruptionDetected,
                           QStringLiteral("%1 claims too many bytes").arg(path));
            return false;
        }
        *data = qUncompress(packed);
        // qUncompress returns an empty array for broken data: a cut-off file that promised 100
        // bytes yields 0 and stops here. data has been overwritten by then, so callers must go by
        // the return value.
        if (data->size() != qsizetype(expected)) {
            GMSetSyncError(error, GMSyncErrorCode::IncompleteMultipartFile,
                           QStringLiteral("%1 is incomplete").arg(path));
            return false;
        }
        return true;
    }
    bool removeItem(const QString &path, GMError *error) override
    {
        return check(error) && m_inner->removeItem(path, error);
    }
    void setCancelRequested(bool requested) override
    {
        // Wrapper and inner file system each keep their own flag. Transfers run in the inner one,
        // so a cancel noted only here would not reach a request under way.
        GMCloudFileSystem::setCancelRequested(requested);
        if (m_inner)
            m_inner->setCancelRequested(requested);
    }
    QString localPath(const QString &path) const override
    {
        return m_inner ? m_inner->localPath(path) : QString();
    }
    int remoteCheckInterval() const override
    {
        return m_inner ? m_inner->remoteCheckInterval() : GMCloudFileSystem::remoteCheckInterval();
    }
    bool reportsBytesRemainingToDownload() const override
    {
        return m_inner && m_inner->reportsBytesRemainingToDownload();
    }
    qint64 bytesRemainingToDownload() const override
    {
        return m_inner ? m_inner->bytesRemainingToDownload() : 0;
    }

private:
    // Stands first in each && chain, so a null m_inner is never followed.
    bool check(GMError *error) const
    {
        if (m_inner)
            return true;
        GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed,
                       QStringLiteral("No cloud file system is set up for this back end"));
        return false;
    }

    std::shared_ptr<GMCloudFileSystem> m_inner;
};

} // namespace

std::shared_ptr<GMCloudFileSystem>
GMSyncEngine::makeZipFileSystem(const std::shared_ptr<GMCloudFileSystem> &inner)
{
    return std::make_shared<ZipFileSystem>(inner);
}
