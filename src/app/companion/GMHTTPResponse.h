#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>

// The answers of the HTTP interface. Route handlers make them on a worker; the server writes
// them and does not change them. A file response names its file; the server reads it when it
// writes the reply.
class GMHTTPResponse
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    virtual ~GMHTTPResponse() = default;

    virtual qint64 status() const { return m_status; }
    void setStatus(qint64 status) { m_status = status; }
    const Headers &headers() const { return m_headers; }
    // Sets or replaces one header (names compare without case).
    void setHeaderValue(const QByteArray &value, const QByteArray &key);
    QByteArray headerValue(const QByteArray &key) const;
    virtual QByteArray body() const { return m_body; }
    // The file to send for a file response; empty otherwise.
    virtual QString filePath() const { return {}; }

protected:
    qint64 m_status = 200;
    Headers m_headers;
    QByteArray m_body;
};

using GMHTTPResponsePtr = std::shared_ptr<GMHTTPResponse>;
