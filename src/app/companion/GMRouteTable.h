#pragma once

#include "companion/GMHTTPRoutes.h"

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
    // A reading route whose answers are kept: keptAnswer is asked on the server's own thread
    // and what it gives is the answer at once; null sends the request to handler.
    void addReadingRoute(const QString &pattern, GMRouteHandler handler, GMRouteHandler keptAnswer,
                         TimeLimit timeLimit = TimeLimit::Applies);
    void setDefaultHandler(GMRouteHandler handler) { m_defaultHandler = std::move(handler); }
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
};
