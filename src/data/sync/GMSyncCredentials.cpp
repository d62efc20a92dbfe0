#include "sync/GMSyncFileSystems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kUserKey = QStringLiteral("WebDAV/user");
const QString kPasswordKey = QStringLiteral("WebDAV/password");

} // namespace

QString GMSyncCredentials::filePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Glossmere/sync-credentials.ini"));
}

GMSyncCredentials GMSyncCredentials::webDAV()
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return {settings.value(kUserKey).toString(), settings.value(kPasswordKey).toString()};
}

bool GMSyncCredentials::setWebDAV(const GMSyncCredentials &credentials)
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).path());
    // Readable by the user alone before anything secret goes in.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kUserKey, credentials.user);
    settings.setValue(kPasswordKey, credentials.password);
    settings.sync();
    return settings.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
