#include "companion/devices/ZIPCompresser.h"

#include "foundation/threads/GMMainThread.h"
#include "interchange/GMZipArchive.h"
#include "shell/GMApplicationLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

ZIPCompresser *ZIPCompresser::make(const QString &file, const QString &destination, QObject *parent)
{
    if (!QFileInfo::exists(file)) {
        GMLogError(QStringLiteral("*** ZIPCompresser Error: %1 doesn't exist").arg(file));
        return nullptr;
    }
    return new ZIPCompresser(file, destination, parent);
}

ZIPCompresser::ZIPCompresser(const QString &file, const QString &destination, QObject *parent)
    : QObject(parent), m_file(file), m_destination(destination)
{}

ZIPCompresser::~ZIPCompresser()
{
    cancelCompress();
}

int ZIPCompresser::compress(const QString &file, const QString &destination,
                            const std::atomic_bool &cancelled)
{
    const QFileInfo top(file);
    GMZipArchiveWriter writer;
    GMError error;
    bool ok = writer.open(destination, &error);
    const auto add = [&](const QFileInfo &info, const QString &name) {
        QFile in(info.filePath());
        if (!in.open(QIODevice::ReadOnly)) {
            GMLogError(QStringLiteral("*** ZIPCompresser Error: %1").arg(in.errorString()));
            return false;
        }
        return writer.addEntry(name, in.readAll(), &error, info.lastModified());
    };
    if (ok && top.isFile() && !top.isSymLink()) {
        ok = add(top, top.fileName());
    } else if (ok && top.isDir() && !top.isSymLink()) {
        const QDir root(top.absoluteFilePath());
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (ok && it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (cancelled)
                ok = false;
            else if (!info.isSymLink() && info.isFile())
                ok = add(info, top.fileName() + QLatin1Char('/') + root.relativeFilePath(info.filePath()));
        }
    } else {
        ok = false;
    }
    ok = writer.close(ok ? &error : nullptr) && ok && !cancelled;
    if (!ok) {
        if (error.isValid())
            GMLogError(QStringLiteral("*** ZIPCompresser Error: %1").arg(error.localizedDescription()));
        QFile::remove(destination);
        return 1;
    }
    return 0;
}

void ZIPCompresser::startCompress()
{
    if (m_running)
        return;
    m_running = true;
    QPointer<ZIPCompresser> self(this);
    QThreadPool::globalInstance()->start(
        [self, file = m_file, destination = m_destination, cancelled = m_cancelled] {
            const int code = compress(file, destination, *cancelled);
            GMPerformOnMainThread([self, code] {
                if (!self)
                    return;
                self->m_running = false;
                emit self->didFinishWithCode(code);
            });
        });
}

void ZIPCompresser::cancelCompress()
{
    *m_cancelled = true;
}
