#pragma once

#include "companion/GMHTTPResponse.h"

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
