#pragma once

#include "companion/GMHTTPResponse.h"

#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Settles the race between a request's time limit and its saving: a request cut off by the
// limit saves nothing, and one that has begun to save is answered for real, however long it
// takes. So a client that gets the limit's answer may safely send the request again.
class GMRequestCommitment
{
public:
    // False when the time limit has answered already; the request must then not save.
    bool beginSaving();
    // False when saving has begun; the real answer is then still to come.
    bool cutOff();

private:
    enum class State { Open, Saving, CutOff };
    QMutex m_mutex;
    State m_state = State::Open;
};

// One request as the route handlers see it, whatever carried it: the socket adapter or a test.
struct GMHTTPRequest
{
    QByteArray method;
    QString path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    QHostAddress peerAddress;
    QHostAddress localAddress;
    // Set by the server when the request has a time limit.
    std::shared_ptr<GMRequestCommitment> commitment;

    QByteArray header(const QByteArray &name) const;
    // Called right before a route saves; false means the request was cut off, so nothing may
    // be saved.
    bool beginSaving() const { return !commitment || commitment->beginSaving(); }
    // The query parameters of a URL query text, decoded.
    static QMap<QString, QString> parseQuery(const QString &query);
};

using GMRouteHandler = std::function<GMHTTPResponsePtr(const GMHTTPRequest &request)>;

// A query value read as a boolean: true when, after leading blanks, an optional sign and
// leading zeros, it begins with Y, y, T, t or a digit from 1 to 9.
bool GMQueryBoolValue(const QString &text);
