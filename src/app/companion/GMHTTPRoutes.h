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

// The one route table of the process. A pattern is made of literal segments and ":name"
// segments; leading and trailing slashes do not matter. The first route registered that
// matches answers; a request no route matches goes to the default handler.
class GMRouteTable
{
public:
    static GMRouteTable &sharedTable();

    enum class TimeLimit { Applies, None };
    // A route without the server's time limit is waited for however long it takes.
    void addRoute(const QByteArray &method, const QString &pattern, GMRouteHandler handler,
                  TimeLimit timeLimit = TimeLimit::Applies);
    // A reading route whose answers are kept: keptAnswer is asked on the main thread, after the
    // preparation, and what it gives is the answer at once; null sends the request to handler.
    void addReadingRoute(const QString &pattern, GMRouteHandler handler, GMRouteHandler keptAnswer,
                         TimeLimit timeLimit = TimeLimit::Applies);
    void setDefaultHandler(GMRouteHandler handler) { m_defaultHandler = std::move(handler); }
    // Run on the main thread before a matched request goes to its worker (the library's
    // pending changes are announced, so no answer is older than the request).
    void setPreparation(std::function<void()> preparation) { m_preparation = std::move(preparation); }
    void prepare() const
    {
        if (m_preparation)
            m_preparation();
    }
    void clear();

    struct Match
    {
        GMRouteHandler handler;
        QMap<QString, QString> pathParameters;
        QString pattern;
        bool timeLimited = true;
        GMRouteHandler keptAnswer;
    };
    // The route that would answer, with the request's path parameters; none when only the
    // default handler would.
    std::optional<Match> match(const QByteArray &method, const QString &path) const;
    // Runs the matching route (path parameters filled in), else the default handler; null
    // when nothing answers.
    GMHTTPResponsePtr handle(GMHTTPRequest request) const;

private:
    struct Route
    {
        QByteArray method;
        QString pattern;
        QStringList segments;
        GMRouteHandler handler;
        bool timeLimited = true;
        GMRouteHandler keptAnswer;
    };
    QList<Route> m_routes;
    GMRouteHandler m_defaultHandler;
    std::function<void()> m_preparation;
};
