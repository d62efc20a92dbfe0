/*
 * Builds the answer that sends a file from disk. The factory only records the path, the content
 * type follows an extension the caller passes, and the destructor removes the folder set for
 * removal.
 */
#include "companion/GMHTTPFileResponse.h"

#include <QDir>

std::shared_ptr<GMHTTPFileResponse> GMHTTPFileResponse::responseWithFilePath(const QString &filePath,
                                                                             const QVariant &connection)
{
    Q_UNUSED(connection)
    auto response = std::make_shared<GMHTTPFileResponse>();
    response->m_filePath = filePath;
    return response;
}

GMHTTPFileResponse::~GMHTTPFileResponse()
{
    // An empty path must be skipped: QDir reads it as the current directory, whose contents would
    // then be deleted.
    if (!m_folderToRemove.isEmpty())
        QDir(m_folderToRemove).removeRecursively();
}

void GMHTTPFileResponse::setMimeTypeForExtension(const QString &extension)
{
    QByteArray type;
    if (extension == QLatin1String("js") || extension == QLatin1String("j") ||
        extension == QLatin1String("sj"))
        type = "text/javascript";
    else if (extension == QLatin1String("txt"))
        type = "text/plain";
    else if (extension == QLatin1String("plist"))
        type = "application/json";
    else if (extension == QLatin1String("html"))
        type = "text/html; charset=UTF-8";
    if (!type.isEmpty())
        setHeaderValue(type, "Content-Type");
}
