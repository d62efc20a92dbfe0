#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

class QNetworkRequest;

// One HTTP request being configured: URL, method, header fields, body, cache policy and
// time-out, as the request operation sends it.
class GMURLRequest
{
public:
    // The cache policies of the URL-loading system, by their numbers.
    enum CachePolicy {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
    };

    static constexpr double DefaultTimeoutInterval = 60.0;

    GMURLRequest() = default;
    explicit GMURLRequest(const QUrl &url, int cachePolicy = UseProtocolCachePolicy,
                          double timeoutInterval = DefaultTimeoutInterval);

    QUrl URL() const { return m_url; }
    void setURL(const QUrl &url) { m_url = url; }
    int cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(int policy) { m_cachePolicy = policy; }
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // "GET" unless set.
    QString HTTPMethod() const { return m_method; }
    void setHTTPMethod(const QString &method);

    // Header names compare without regard to case; setting a field replaces it, a null value
    // removes it.
    QString valueForHTTPHeaderField(const QString &field) const;
    void setValue(const QString &value, const QString &field);
    QList<QPair<QString, QString>> allHTTPHeaderFields() const { return m_headers; }

    QByteArray HTTPBody() const { return m_body; }
    // Sets the body and "Content-Length" to its length.
    void setHTTPBody(const QByteArray &body);
    // "Content-Type" = type, or "type; encoding".
    void setHTTPBodyContentType(const QString &type);
    void setHTTPBodyContentType(const QString &type, const QString &encoding);
    // Body = the object's JSON text in UTF-8, "Content-Type" = "application/json; utf-8".
    // An object that cannot be written as JSON leaves an empty body of length 0.
    void setJsonBodyWithParameters(const QVariant &object);

    // The request for the network layer.
    QNetworkRequest networkRequest() const;

private:
    QUrl m_url;
    int m_cachePolicy = UseProtocolCachePolicy;
    double m_timeoutInterval = DefaultTimeoutInterval;
    QString m_method = QStringLiteral("GET");
    QList<QPair<QString, QString>> m_headers;
    QByteArray m_body;
};
