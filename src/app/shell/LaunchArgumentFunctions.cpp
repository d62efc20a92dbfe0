/*
 * Turns start arguments into URLs in their order, and splits a list of URLs into file paths and
 * addresses appended to the caller's lists.
 */
#include "shell/LaunchArgumentFunctions.h"

#include "foundation/log/GMLog.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// "scheme:" with a scheme of at least two characters, so that no path is taken for one.
bool hasScheme(const QString &argument)
{
    // One letter and at least one more character must stand before the colon: "C:/list.csv" counts
    // as a path, "http:" as a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(argument).hasMatch();
}

} // namespace

QList<QUrl> GMURLsFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        // A document whose name begins with a dash has to be given as "./-name".
        if (argument.startsWith(QLatin1Char('-'))) {
            GMLog::plain(QStringLiteral("[info] ignoring the unknown option %1").arg(argument));
            continue;
        }
        if (hasScheme(argument)) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid()) {
                urls.append(url);
                continue;
            }
            GMLog::plain(QStringLiteral("[error] not a valid address: %1").arg(argument));
            continue;
        }
        // With the working folder /home/a, "../b.csv" becomes the file /home/b.csv; an absolute
        // path ignores the working folder.
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument))));
    }
    return urls;
}

void GMSplitOpenURLs(const QList<QUrl> &urls, QStringList *paths, QList<QUrl> *addresses)
{
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths->append(url.toLocalFile());
        else if (url.isValid())
            addresses->append(url);
    }
}
