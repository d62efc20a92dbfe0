/*
 * Tries the installed locale first, then compiles one into a temporary folder and tries the same
 * name again.
 */
#include "GMCommaDecimalLocale.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cstring>
#include <memory>

namespace {

const char *const kLocaleName = "de_DE.UTF-8";

bool useLocale(const char *name)
{
    if (!std::setlocale(LC_NUMERIC, name))
        return false;
    // A locale may be accepted and still lack the comma, so the separator itself decides.
    if (std::strcmp(std::localeconv()->decimal_point, ",") == 0)
        return true;
    std::setlocale(LC_NUMERIC, "C");
    return false;
}

} // namespace

QByteArray GMUseCommaDecimalLocale()
{
    if (useLocale(kLocaleName))
        return kLocaleName;
    // Static, so the folder lasts as long as the process and later calls do not compile again.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            return {};
        folder = std::make_unique<QTemporaryDir>();
        QProcess::execute(localedef,
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                           QStringLiteral("UTF-8"), folder->filePath(QString::fromLatin1(kLocaleName))});
        // The C library searches this folder for locales, so it must be set before the second try.
        qputenv("LOCPATH", QFile::encodeName(folder->path()));
    }
    return useLocale(kLocaleName) ? QByteArray(kLocaleName) : QByteArray();
}

void GMUseCLocaleNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}
