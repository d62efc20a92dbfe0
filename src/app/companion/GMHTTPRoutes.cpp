#include "companion/GMHTTPRoutes.h"

#include <QUrl>
#include <QUrlQuery>

bool GMRequestCommitment::beginSaving()
{
    QMutexLocker lock(&m_mutex);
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
    const QUrlQuery parsed(text);
    for (const auto &[key, value] : parsed.queryItems(QUrl::FullyDecoded))
        if (!parameters.contains(key))
            parameters.insert(key, value);
    return parameters;
}

bool GMQueryBoolValue(const QString &text)
{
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
