#include "shell/MediaBackendFunctions.h"

#include <QAudioDevice>
#include <QDir>
#include <QLibraryInfo>
#include <QMediaDevices>
#include <algorithm>

namespace {

// The back end's plug-in where Qt will look for it; the application object need not exist.
bool hasMediaPlugin(const QString &backend)
{
    QStringList folders =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    const QString pattern = QStringLiteral("*%1mediaplugin*").arg(backend);
    for (const QString &folder : std::as_const(folders)) {
        const QDir multimedia(QDir(folder).filePath(QStringLiteral("multimedia")));
        if (!multimedia.entryList({pattern}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

void GMSelectMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND") && hasMediaPlugin(QStringLiteral("ffmpeg")))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

bool GMHasMediaBackend()
{
    const QString backend = qEnvironmentVariable("QT_MEDIA_BACKEND").toLower();
    // A name of anything but letters and digits names no plug-in.
    if (std::any_of(backend.cbegin(), backend.cend(), [](QChar c) { return !c.isLetterOrNumber(); }))
        return false;
    return hasMediaPlugin(backend);
}

bool GMHasAudioOutput()
{
    static const bool hasBackend = GMHasMediaBackend();
    return hasBackend && !QMediaDevices::defaultAudioOutput().isNull();
}
