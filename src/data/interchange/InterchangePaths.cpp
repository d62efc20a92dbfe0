#include "interchange/InterchangePaths.h"

#include <QDir>
#include <QFileInfo>

QString safeJoin(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(QChar(0)) || name.startsWith(u'/') ||
        name.startsWith(u'\\') || QDir::isAbsolutePath(name))
        return {};
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
    }
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return {};
    const QString joined = base + u'/' + parts.join(u'/');
    // A link inside the folder may still point out of it.
    const QString resolved = QFileInfo(joined).canonicalFilePath();
    if (!resolved.isEmpty() && !resolved.startsWith(base + u'/'))
        return {};
    return joined;
}
