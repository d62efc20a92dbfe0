#include "GMTestMain.h"

#include <QFile>
#include <ctime>

void GMPrepareTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    // Day starts and zone offsets are tested in a zone east of UTC, also when run by hand.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        QDir().mkpath(QString::fromLocal8Bit(home));
}

QString GMFixturePath(const QString &relativePath)
{
    return QDir(QStringLiteral(GM_FIXTURES_DIR)).filePath(relativePath);
}
