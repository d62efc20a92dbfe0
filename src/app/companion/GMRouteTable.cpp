/*
 * Finds the handler for a method and a path and runs it. Each pattern is cut into segments once,
 * when its route is added, and a request path is cut the same way, so a lookup compares two lists
 * piece by piece in the order of registration. Everything a lookup finds is copied into the Match,
 * which stays usable apart from the route list.
 */
#include "companion/GMRouteTable.h"

#include <QUrl>

GMRouteTable &GMRouteTable::sharedTable()
{
    static GMRouteTable table;
    return table;
}

static QStringList segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/debug//cleanup/" and "debug/cleanup" give the same two
    // segments.
    return path.split(u'/', Qt::SkipEmptyParts);
}

void GMRouteTable::addRoute(const QByteArray &method, const QString &pattern, GMRouteHandler handler,
                            TimeLimit timeLimit)
{
    m_routes.append({method.toUpper(),
                     pattern,
                     segmentsOf(pattern),
                     std::move(handler),
                     timeLimit == TimeLimit::Applies,
                     {}});
}

void GMRouteTable::addReadingRoute(const QString &pattern, GMRouteHandler handler, GMRouteHandler keptAnswer,
                                   TimeLimit timeLimit)
{
    m_routes.append({"GET", pattern, segmentsOf(pattern), std::move(handler), timeLimit == TimeLimit::Applies,
                     std::move(keptAnswer)});
}

void GMRouteTable::clear()
{
    m_routes.clear();
    m_defaultHandler = {};
}

std::optional<GMRouteTable::Match> GMRouteTable::match(const QByteArray &method, const QString &path) const
{
    const QStringList segments = segmentsOf(path);
    const QByteArray upper = method.toUpper();
    for (const Route &route : m_routes) {
        if (route.method != upper || route.segments.size() != segments.size())
            continue;
        QMap<QString, QString> parameters;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString &expected = route.segments[i];
            // The pattern "/debug/setSyncLogLevel/:loglevel" and the path
            // "/debug/setSyncLogLevel/info" give loglevel = "info". Decoding comes after the
            // split, so a %2F still in the path ends up as a slash inside one value instead of
            // starting another segment.
            if (expected.startsWith(u':'))
                parameters.insert(expected.mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
            else
                matches = expected == QUrl::fromPercentEncoding(segments[i].toUtf8());
        }
        if (matches)
            return Match{route.handler, parameters, route.pattern, route.timeLimited, route.keptAnswer};
    }
    return std::nullopt;
}

GMHTTPResponsePtr GMRouteTable::handle(GMHTTPRequest request) const
{
    if (const auto found = match(request.method, request.path)) {
        request.pathParameters = found->pathParameters;
        return found->handler(request);
    }
    return m_defaultHandler ? m_defaultHandler(request) : nullptr;
}
