/*
 * Reads and writes named strings in one INI file and vets those used as base addresses. Each
 * access builds its own QSettings on filePath(), so the class holds no state. An address that
 * serviceBaseURL refuses comes back as an empty URL, the same as a missing one.
 */
#include "network/GMServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

QString GMServiceSettings::filePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Glossmere/Services.conf"));
}

QString GMServiceSettings::stringForKey(const QString &key)
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key).toString();
}

bool GMServiceSettings::setString(const QString &value, const QString &key)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        // Forces the write now, so that the status checked next covers it.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QUrl GMServiceSettings::serviceBaseURL(const QString &key)
{
    QString text = stringForKey(key).trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return {};
    if (url.scheme() == QLatin1String("https"))
        return url;
    // Credentials go in the clear over plain HTTP: only to a stand-in on this machine.
    const QHostAddress host(url.host());
    if (url.scheme() == QLatin1String("http") &&
        (url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback())))
        return url;
    return {};
}
