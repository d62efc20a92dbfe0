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

// A file from disk for one connection; the status is 200.
class GMHTTPFileResponse : public GMHTTPResponse
{
public:
    static std::shared_ptr<GMHTTPFileResponse> responseWithFilePath(const QString &filePath,
                                                                    const QVariant &connection = {});
    QString filePath() const override { return m_filePath; }
    // "Content-Type" from the extension, exact and case-sensitive: js, j and sj give
    // "text/javascript", txt "text/plain", plist "application/json", html "text/html;
    // charset=UTF-8"; any other sets nothing.
    void setMimeTypeForExtension(const QString &extension);
    ~GMHTTPFileResponse() override;
    // The folder removed once the file is sent (a request's own temporary folder), or when the
    // response goes unsent: a client that gave up leaves nothing behind.
    void setRemovesFolderAfterSending(const QString &folder) { m_folderToRemove = folder; }
    QString folderToRemove() const { return m_folderToRemove; }

private:
    QString m_filePath;
    QString m_folderToRemove;
};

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
