/*
 * Fills in the status, headers and body of the answers that route handlers give. Data and JSON
 * answers hold their body in memory, while a file answer holds only a path, read when the reply is
 * written. JSON answers are made in two ways: a QVariant is serialised by the constructor, and
 * text or bytes that are JSON already become the body without a check.
 */
#include "companion/GMHTTPResponse.h"

#include "foundation/JSONFunctions.h"

#include <QDir>
#include <QJsonDocument>

void GMHTTPResponse::setHeaderValue(const QByteArray &value, const QByteArray &key)
{
    // A replaced header keeps its place and its first spelling: after "Content-Type", setting
    // "content-type" changes only the value.
    for (auto &header : m_headers) {
        if (header.first.compare(key, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({key, value});
}

QByteArray GMHTTPResponse::headerValue(const QByteArray &key) const
{
    for (const auto &header : m_headers)
        if (header.first.compare(key, Qt::CaseInsensitive) == 0)
            return header.second;
    // A caller testing isEmpty() cannot tell an absent header from one set to an empty value.
    return {};
}

std::shared_ptr<GMHTTPDataResponse>
GMHTTPDataResponse::resultWithStatus(qint64 status, const QString &contentType, const QByteArray &data)
{
    auto response = std::make_shared<GMHTTPDataResponse>();
    response->m_body = data;
    response->m_status = status;
    // Only a null string leaves the header out; an empty one that is not null still adds it, with
    // an empty value.
    if (!contentType.isNull())
        response->setHeaderValue(contentType.toUtf8(), "Content-Type");
    return response;
}

std::shared_ptr<GMHTTPDataResponse>
GMHTTPDataResponse::resultWithStatus(qint64 status, const QString &contentType, const QString &string)
{
    // The QByteArray from toUtf8() picks the other overload; passing the QString on would call
    // this one again without end.
    return resultWithStatus(status, contentType, string.toUtf8());
}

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
    // The server may have removed the folder already when it wrote the reply; removing a folder
    // that is gone does nothing.
    if (!m_folderToRemove.isEmpty())
        QDir(m_folderToRemove).removeRecursively();
}

void GMHTTPFileResponse::setMimeTypeForExtension(const QString &extension)
{
    // Stays empty for an unknown extension, so a content type set earlier is kept.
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

GMHTTPRestResponse::GMHTTPRestResponse(const QVariant &json)
{
    m_headers = {{"Content-Type", "application/json; charset=utf-8"}};
    // A null value leaves the body empty rather than sending the JSON text null.
    if (json.isValid() && !json.isNull())
        m_body = JSONData(json);
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::withJSONString(const QString &jsonString)
{
    auto response = std::make_shared<GMHTTPRestResponse>();
    response->m_body = jsonString.toUtf8();
    return response;
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithStatus(qint64 status, const QVariant &json)
{
    auto response = std::make_shared<GMHTTPRestResponse>(json);
    response->m_status = status;
    return response;
}

// A QString argument comes here and is sent as JSON already written; to have it encoded as a JSON
// value, wrap it in a QVariant.
std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithStatus(qint64 status,
                                                                         const QString &jsonString)
{
    auto response = withJSONString(jsonString);
    response->m_status = status;
    return response;
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSON(const QVariant &json)
{
    return resultWithStatus(200, json);
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSONString(const QString &jsonString)
{
    return resultWithStatus(200, jsonString);
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSONData(QByteArray jsonData)
{
    auto response = std::make_shared<GMHTTPRestResponse>();
    // Moved, so a caller that gives up its array spares a copy of the whole document.
    response->m_body = std::move(jsonData);
    return response;
}

QString GMHTTPRestResponse::description() const
{
    // An empty body, or one that does not parse, gives an invalid value and is shown as "(null)".
    const QVariant body = m_body.isEmpty() ? QVariant() : QJsonDocument::fromJson(m_body).toVariant();
    return QStringLiteral("<GMHTTPRestResponse %1, status:%2, body:%3")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
        .arg(m_status)
        .arg(body.isValid()
                 ? QString::fromUtf8(QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact))
                 : QStringLiteral("(null)"));
}
