#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// What an HTTP server answered, before the body: status, header fields and the URL the
// answer came from (after redirects).
struct GMHTTPURLResponse
{
    QUrl URL;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> allHeaderFields;
    // -1 when the server did not tell.
    qint64 expectedContentLength = -1;

    bool isValid() const { return statusCode != 0; }
    QByteArray valueForHTTPHeaderField(const QByteArray &field) const
    {
        for (const auto &header : allHeaderFields) {
            if (header.first.compare(field, Qt::CaseInsensitive) == 0)
                return header.second;
        }
        return {};
    }
};
