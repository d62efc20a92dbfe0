/*
 * Collects the parts of an HTTP request and translates them into Qt's QNetworkRequest. The header
 * fields live in one list that setValue keeps to a single entry per name, and the body setters go
 * through it as well. networkRequest() carries over the URL, headers, time-out and cache policy
 * but not the method or body, which the sender has to read separately.
 */
#include "network/GMURLRequest.h"

#include "foundation/text/JSONFunctions.h"

#include <QNetworkRequest>

#include <limits>

namespace {

const QString kContentLength = QStringLiteral("Content-Length");
const QString kContentType = QStringLiteral("Content-Type");
const QString kAcceptEncoding = QStringLiteral("Accept-Encoding");

} // namespace

GMURLRequest::GMURLRequest(const QUrl &url, int cachePolicy, double timeoutInterval)
    : m_url(url), m_cachePolicy(cachePolicy), m_timeoutInterval(timeoutInterval)
{}

void GMURLRequest::setHTTPMethod(const QString &method)
{
    m_method = method.isEmpty() ? QStringLiteral("GET") : method;
}

QString GMURLRequest::valueForHTTPHeaderField(const QString &field) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    // A null string, which tells a missing field from one set to an empty value.
    return {};
}

void GMURLRequest::setValue(const QString &value, const QString &field)
{
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        // A match keeps its place and first spelling: setting "content-type" after "Content-Type"
        // changes just the value.
        if (m_headers.at(i).first.compare(field, Qt::CaseInsensitive) == 0) {
            if (value.isNull())
                m_headers.removeAt(i);
            else
                m_headers[i].second = value;
            // Leaving at once also matters after a removal, which shifts the indexes.
            return;
        }
    }
    if (!value.isNull())
        m_headers.append({field, value});
}

void GMURLRequest::setHTTPBody(const QByteArray &body)
{
    m_body = body;
    // Counted in bytes, not characters: "é" in UTF-8 gives 2.
    setValue(QString::number(body.size()), kContentLength);
}

void GMURLRequest::setHTTPBodyContentType(const QString &type)
{
    setValue(type, kContentType);
}

void GMURLRequest::setHTTPBodyContentType(const QString &type, const QString &encoding)
{
    setValue(QStringLiteral("%1; %2").arg(type, encoding), kContentType);
}

void GMURLRequest::setJsonBodyWithParameters(const QVariant &object)
{
    setHTTPBody(JSONRepresentation(object).toUtf8());
    setHTTPBodyContentType(QStringLiteral("application/json"), QStringLiteral("utf-8"));
}

QNetworkRequest GMURLRequest::networkRequest() const
{
    QNetworkRequest request(m_url);
    for (const auto &header : m_headers) {
        // The length is the body's own; Qt writes it.
        if (header.first.compare(kContentLength, Qt::CaseInsensitive) == 0)
            continue;
        // Left to Qt, which then asks for gzip itself and inflates the body, as the
        // URL-loading system does; naming it ourselves would hand over compressed bytes.
        if (header.first.compare(kAcceptEncoding, Qt::CaseInsensitive) == 0 &&
            header.second.trimmed().compare(u"gzip", Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(header.first.toLatin1(), header.second.toUtf8());
    }

    // Zero or a negative interval means the default, not an endless wait.
    const double seconds = m_timeoutInterval > 0 ? m_timeoutInterval : DefaultTimeoutInterval;
    // Qt takes whole milliseconds: 60 s becomes 60000. The cap matters from about 2147483 s
    // upwards, where the product no longer fits an int and the conversion would be undefined.
    request.setTransferTimeout(int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest::CacheLoadControl cache = QNetworkRequest::PreferNetwork;
    switch (m_cachePolicy) {
    case ReloadIgnoringLocalCacheData:
        cache = QNetworkRequest::AlwaysNetwork;
        break;
    case ReturnCacheDataElseLoad:
        cache = QNetworkRequest::PreferCache;
        break;
    // Answers from the cache alone; a resource that is not there fails instead of being fetched.
    case ReturnCacheDataDontLoad:
        cache = QNetworkRequest::AlwaysCache;
        break;
    // The protocol policy and unknown numbers keep PreferNetwork.
    default:
        break;
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cache);
    return request;
}
