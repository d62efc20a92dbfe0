#include "companion/GMHTTPResponse.h"

void GMHTTPResponse::setHeaderValue(const QByteArray &value, const QByteArray &key)
{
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
    return {};
}
