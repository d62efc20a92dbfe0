/*
 * Finds the handler for a request and settles whether that request may still save. Routes stand in
 * one list in the order they were added; match walks it and returns the handler with the path
 * parameters, which the server then runs on a worker, while handle does both steps on the calling
 * thread. The table has no lock of its own, so it must not be changed while another thread
 * matches.
 */
#include "companion/GMHTTPRoutes.h"

#include <QUrl>
#include <QUrlQuery>

bool GMRequestCommitment::beginSaving()
{
    QMutexLocker lock(&m_mutex);
    // Checked and changed under one lock, so of beginSaving and cutOff the first to get it wins
    // and the other returns false. Repeating the winning call gives true again, so a route may
    // save in several steps.
    if (m_state == State::CutOff)
        return false;
    m_state = State::Saving;
    return true;
}

bool GMRequestCommitment::cutOff()
{
    QMutexLocker lock(&m_mutex);
    if (m_state == State::Saving)
        return false;
    m_state = State::CutOff;
    return true;
}

QByteArray GMHTTPRequest::header(const QByteArray &name) const
{
    // Of repeated headers, the first one's value is returned.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QMap<QString, QString> GMHTTPRequest::parseQuery(const QString &query)
{
    QMap<QString, QString> parameters;
    QString text = query;
    // Forms write spaces as "+"; QUrlQuery leaves them.
    text.replace(u'+', QStringLiteral("%20"));
    // A real plus sign arrives as "%2B" and is decoded only here: "a=1+2%2B3" gives a the value "1
    // 2+3".
    const QUrlQuery parsed(text);
    // The first value of a repeated key stays: "a=1&a=2" gives "1".
    for (const auto &[key, value] : parsed.queryItems(QUrl::FullyDecoded))
        if (!parameters.contains(key))
            parameters.insert(key, value);
    return parameters;
}

bool GMQueryBoolValue(const QString &text)
{
    // " -007" stops at the 7 and is true; "0.5" stops at the point and is false; "00" runs off the
    // end and is false.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

GMRouteTable &GMRouteTable::sharedTable()
{
    static GMRouteTable table;
    return table;
}

static QStringList segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/a//b/" and "a/b" give the same segments.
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
    m_preparation = {};
}

std::optional<GMRouteTable::Match> GMRouteTable::match(const QByteArray &method, const QString &path) const
{
    // Split before decoding, so an encoded slash stays inside its segment: "a%2Fb" is one segment
    // with the value "a/b".
    const QStringList segments = segmentsOf(path);
    const QByteArray upper = method.toUpper();
    // Order decides: with "/x/:id" added before "/x/all", a request for "/x/all" goes to the
    // first, with id "all".
    for (const Route &route : m_routes) {
        if (route.method != upper || route.segments.size() != segments.size())
            continue;
        QMap<QString, QString> parameters;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString &expected = route.segments[i];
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

// Takes the request by value to fill in its path parameters. Neither the preparation nor a route's
// kept answer is used here.
GMHTTPResponsePtr GMRouteTable::handle(GMHTTPRequest request) const
{
    if (const auto found = match(request.method, request.path)) {
        request.pathParameters = found->pathParameters;
        return found->handler(request);
    }
    return m_defaultHandler ? m_defaultHandler(request) : nullptr;
}
