#pragma once

#include "companion/GMHTTPResponse.h"

// Compact JSON as UTF-8 with exactly one header, "Content-Type: application/json; charset=utf-8".
class GMHTTPRestResponse : public GMHTTPResponse
{
public:
    // A value JSON cannot carry gives an empty body (and the JSON writer's log line); an invalid
    // value gives an empty body.
    explicit GMHTTPRestResponse(const QVariant &json = {});
    static std::shared_ptr<GMHTTPRestResponse> withJSONString(const QString &jsonString);

    static std::shared_ptr<GMHTTPRestResponse> resultWithStatus(qint64 status, const QVariant &json);
    static std::shared_ptr<GMHTTPRestResponse> resultWithStatus(qint64 status, const QString &jsonString);
    static std::shared_ptr<GMHTTPRestResponse> resultWithJSON(const QVariant &json);
    static std::shared_ptr<GMHTTPRestResponse> resultWithJSONString(const QString &jsonString);
    // Text the JSON writer made already, as the body with status 200.
    static std::shared_ptr<GMHTTPRestResponse> resultWithJSONData(QByteArray jsonData);

    // "<GMHTTPRestResponse 0x…, status:200, body:…" with the body read back from JSON.
    QString description() const;
};
