/*
 * Builds responses from a status, a content type and a body; text is turned into UTF-8 and takes
 * the byte form's path.
 */
#include "companion/GMHTTPDataResponse.h"

std::shared_ptr<GMHTTPDataResponse>
GMHTTPDataResponse::resultWithStatus(qint64 status, const QString &contentType, const QByteArray &data)
{
    auto response = std::make_shared<GMHTTPDataResponse>();
    response->m_body = data;
    response->m_status = status;
    // A null type leaves the header out; an empty one sets it.
    if (!contentType.isNull())
        response->setHeaderValue(contentType.toUtf8(), "Content-Type");
    return response;
}

std::shared_ptr<GMHTTPDataResponse>
GMHTTPDataResponse::resultWithStatus(qint64 status, const QString &contentType, const QString &string)
{
    return resultWithStatus(status, contentType, string.toUtf8());
}
