#pragma once

#include "companion/GMHTTPResponse.h"

// A body held in memory, with a chosen status and content type (CSV, HTML and "OK" answers).
class GMHTTPDataResponse : public GMHTTPResponse
{
public:
    // A null content type sets no "Content-Type" header.
    static std::shared_ptr<GMHTTPDataResponse> resultWithStatus(qint64 status, const QString &contentType,
                                                                const QByteArray &data);
    static std::shared_ptr<GMHTTPDataResponse> resultWithStatus(qint64 status, const QString &contentType,
                                                                const QString &string);
};
