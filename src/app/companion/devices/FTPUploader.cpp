/*
 * Sends one local file to an FTP server through libcurl, on a thread of Qt's global pool. The
 * factory checks the file and builds the target address, and the start call copies what the worker
 * needs, so the worker never reads the uploader's fields. The two sides share only the cancel
 * flag, which the progress callback polls. Progress and the result go back through the main
 * thread, where a guarded pointer drops them if the uploader is gone.
 */
#include "companion/devices/FTPUploader.h"

#include "foundation/threads/GMMainThread.h"
#include "shell/GMApplicationLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>

namespace {

// Lives on the worker's stack for one curl_easy_perform call, which hands it to the progress
// callback as userdata.
struct Transfer
{
    // Tested and used only on the main thread; the worker just copies it.
    QPointer<FTPUploader> owner;
    std::shared_ptr<std::atomic_bool> cancelled;
    qint64 size = 0;
    QElapsedTimer sinceReport;
};

int onProgress(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    // A non-zero return makes libcurl abort, so curl_easy_perform fails and the upload ends with a
    // non-zero code.
    if (*transfer->cancelled)
        return 1;
    // The first report goes out at once, later ones more than 100 ms apart, so the main thread
    // isn't flooded; the last byte is reported regardless. An empty file gives no progress, which
    // also avoids dividing by zero. With 500 of 2000 bytes sent the fraction is 0.25.
    if (uploaded > 0 && transfer->size > 0 &&
        (!transfer->sinceReport.isValid() || transfer->sinceReport.elapsed() > 100 ||
         uploaded == transfer->size)) {
        transfer->sinceReport.start();
        const float fraction = float(double(uploaded) / double(transfer->size));
        QPointer<FTPUploader> owner = transfer->owner;
        GMPerformOnMainThread([owner, fraction] {
            if (owner)
                emit owner->progress(fraction);
        });
    }
    return 0;
}

} // namespace

FTPUploader *FTPUploader::make(const QString &user, const QString &password, const QUrl &server,
                               const QString &path, const QString &file, QObject *parent)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        GMLogError(QStringLiteral("*** FTPUploader Error: %1 doesn't exist").arg(file));
        return nullptr;
    }
    QUrl target = server;
    QString folder = path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // The remote name is the local file's own name: folder "/in" and file "/tmp/a.lrnx" give
    // "/in/a.lrnx".
    target.setPath(folder + info.fileName());
    return new FTPUploader(user, password, target, info.absoluteFilePath(), info.size(), parent);
}

FTPUploader::FTPUploader(const QString &user, const QString &password, const QUrl &target,
                         const QString &file, qint64 size, QObject *parent)
    : QObject(parent), m_user(user), m_password(password), m_target(target), m_file(file), m_fileSize(size)
{}

FTPUploader::~FTPUploader()
{
    // The worker holds its own share of the flag, so it can still read it after this object is
    // destroyed.
    cancelUpload();
}

void FTPUploader::cancelUpload()
{
    *m_cancelled = true;
}

void FTPUploader::startUpload()
{
    if (m_uploading)
        return;
    // Never cleared, so one object runs one upload and further calls do nothing.
    m_uploading = true;
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    QPointer<FTPUploader> self(this);
    const QByteArray url = m_target.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray user = m_user.toUtf8(), password = m_password.toUtf8();
    const QByteArray path = QFile::encodeName(m_file);
    const qint64 size = m_fileSize;
    auto cancelled = m_cancelled;
    QThreadPool::globalInstance()->start([self, url, user, password, path, size, cancelled] {
        // Stays 1 when the file can't be opened, so that failure is reported as non-zero too.
        qint64 code = 1;
        if (FILE *in = std::fopen(path.constData(), "rb")) {
            CURL *curl = curl_easy_init();
            Transfer transfer{self, cancelled, size, {}};
            curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READDATA, in);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(kConnectTimeoutSeconds));
            // A transfer that stalls for a minute has failed.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
            // libcurl leaves progress callbacks off by default; without this neither progress nor
            // cancelling would work.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
            // Keeps libcurl from using signals for timeouts, which is unsuitable off the main
            // thread.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            const CURLcode result = curl_easy_perform(curl);
            if (result != CURLE_OK)
                GMLogError(QStringLiteral("*** FTPUploader Error: %1")
                               .arg(QString::fromUtf8(curl_easy_strerror(result))));
            code = result == CURLE_OK ? 0 : qint64(result);
            curl_easy_cleanup(curl);
            std::fclose(in);
        }
        GMPerformOnMainThread([self, code] {
            if (self)
                emit self->didFinishWithCode(code);
        });
    });
}
