/*
 * Opens the path first and judges the open descriptor afterwards, so the type and size checks
 * apply to the very file that is read. Failures return through one helper that fills the optional
 * reason. The output is cleared at the start and filled only at the end, so it stays empty unless
 * the result is Read.
 */
#include "foundation/files/GMRegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

GMRegularFileRead GMReadRegularFile(const QString &path, qint64 maximumSize, QByteArray *bytes,
                                    QString *reason)
{
    bytes->clear();
    const auto fail = [reason](GMRegularFileRead result, const QString &why) {
        if (reason)
            *reason = why;
        return result;
    };
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied at once, because later calls may overwrite errno.
        const int code = errno;
        const QString why = QString::fromLocal8Bit(std::strerror(code));
        if (code == ENOENT || code == ENOTDIR)
            return fail(GMRegularFileRead::Missing, why);
        if (code == EACCES || code == EPERM)
            return fail(GMRegularFileRead::NoPermission, why);
        if (code == ENXIO || code == EISDIR)
            return fail(GMRegularFileRead::NotRegular, QStringLiteral("not a regular file"));
        return fail(GMRegularFileRead::Failed, why);
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it on each return below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(GMRegularFileRead::Failed, file.errorString());
    }
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return fail(GMRegularFileRead::Failed, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return fail(GMRegularFileRead::NotRegular, QStringLiteral("not a regular file"));
    // A file of exactly maximumSize bytes passes.
    if (status.st_size > maximumSize)
        return fail(GMRegularFileRead::TooLarge, QStringLiteral("larger than %1 bytes").arg(maximumSize));
    // A file that grows while it is read is not read past its checked size.
    QByteArray read = file.read(qint64(status.st_size) + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(GMRegularFileRead::Failed, file.errorString());
    // The read asked for one byte more than the checked size: a file checked at 10 bytes that
    // yields 11 has grown.
    if (read.size() > status.st_size)
        return fail(GMRegularFileRead::Failed, QStringLiteral("the file changed while it was read"));
    if (read.isNull())
        read = QByteArray(""); // an empty file was read: bytes, not a failure
    *bytes = std::move(read);
    return GMRegularFileRead::Read;
}
