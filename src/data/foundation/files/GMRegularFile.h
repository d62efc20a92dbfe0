#pragma once

#include <QByteArray>
#include <QString>

// How reading a file named by untrusted input ended.
enum class GMRegularFileRead {
    Read,
    Missing,
    // A named pipe, device, socket or folder: opening one may wait forever for a writer.
    NotRegular,
    TooLarge,
    NoPermission,
    Failed,
};

// Reads a file whole, but only a regular file of at most maximumSize bytes. The file is opened
// without waiting and checked after opening, so a pipe put in its place between a check and
// the read cannot block the caller. Symbolic links are followed.
GMRegularFileRead GMReadRegularFile(const QString &path, qint64 maximumSize, QByteArray *bytes,
                                    QString *reason = nullptr);
