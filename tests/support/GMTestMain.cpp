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
    // A home of the test's own (CTest's) starts empty: a library or settings left by a run of an
    // older build would change what the test meets.
    // Once: a copy of the test that it starts itself shares the home as it is.
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty() && qgetenv("GM_TEST_OWN_HOME") == home)
        QDir(QString::fromLocal8Bit(home)).removeRecursively();
    qunsetenv("GM_TEST_OWN_HOME");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!home.isEmpty())
        QDir().mkpath(QString::fromLocal8Bit(home));
}

QString GMFixturePath(const QString &relativePath)
{
    return QDir(QStringLiteral(GM_FIXTURES_DIR)).filePath(relativePath);
}
