/*
 * Makes answers that carry JSON. A QVariant is serialised in the constructor, while text and bytes
 * become the body as they are. Every factory goes through that constructor, so each answer has the
 * JSON header, and status 200 unless a factory was given another.
 */
#include "companion/GMHTTPRestResponse.h"

#include "foundation/text/JSONFunctions.h"

#include <QJsonDocument>

GMHTTPRestResponse::GMHTTPRestResponse(const QVariant &json)
{
    m_headers = {{"Content-Type", "application/json; charset=utf-8"}};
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

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithStatus(qint64 status,
                                                                         const QString &jsonString)
{
    // The text is not parsed, so malformed JSON would reach the client unchanged.
    auto response = withJSONString(jsonString);
    response->m_status = status;
    return response;
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSON(const QVariant &json)
{
    // The QVariant argument selects the overload that serialises; a QString would select the one
    // that sends its text unchanged.
    return resultWithStatus(200, json);
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSONString(const QString &jsonString)
{
    return resultWithStatus(200, jsonString);
}

std::shared_ptr<GMHTTPRestResponse> GMHTTPRestResponse::resultWithJSONData(QByteArray jsonData)
{
    auto response = std::make_shared<GMHTTPRestResponse>();
    response->m_body = std::move(jsonData);
    return response;
}

QString GMHTTPRestResponse::description() const
{
    const QVariant body = m_body.isEmpty() ? QVariant() : QJsonDocument::fromJson(m_body).toVariant();
    // The body is put in last: a "%1" inside it would otherwise be taken for a place to fill by a
    // later arg().
    return QStringLiteral("<GMHTTPRestResponse %1, status:%2, body:%3")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
        .arg(m_status)
        .arg(body.isValid()
                 ? QString::fromUtf8(QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact))
                 : QStringLiteral("(null)"));
}
