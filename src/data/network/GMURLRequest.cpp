#include "GMURLRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <cmath>

namespace {

const QString kContentLength = QStringLiteral("Content-Length");
const QString kContentType = QStringLiteral("Content-Type");
const QString kAcceptEncoding = QStringLiteral("Accept-Encoding");

// Only what JSON can carry: objects with text keys, arrays, texts, finite numbers,
// booleans and null.
bool isJSONWritable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isJSONWritable);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        return std::all_of(hash.cbegin(), hash.cend(), isJSONWritable);
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isJSONWritable);
    }
    case QMetaType::QStringList:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

// The object's JSON text; a bare text, number or boolean is written as a fragment.
QByteArray JSONRepresentation(const QVariant &object)
{
    if (!isJSONWritable(object))
        return {};
    const QJsonValue value = QJsonValue::fromVariant(object);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

GMURLRequest::GMURLRequest(const QUrl &url, int cachePolicy, double timeoutInterval)
    : m_url(url), m_cachePolicy(cachePolicy), m_timeoutInterval(timeoutInterval)
{}

void GMURLRequest::setHTTPMethod(const QString &method)
{
    m_method = method.isEmpty() ? QStringLiteral("GET") : method;
}

QString GMURLRequest::valueForHTTPHeaderField(const QString &field) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

void GMURLRequest::setValue(const QString &value, const QString &field)
{
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (m_headers.at(i).first.compare(field, Qt::CaseInsensitive) == 0) {
            if (value.isNull())
                m_headers.removeAt(i);
            else
                m_headers[i].second = value;
            return;
        }
    }
    if (!value.isNull())
        m_headers.append({field, value});
}

void GMURLRequest::setHTTPBody(const QByteArray &body)
{
    m_body = body;
    setValue(QString::number(body.size()), kContentLength);
}

void GMURLRequest::setHTTPBodyContentType(const QString &type)
{
    setValue(type, kContentType);
}

void GMURLRequest::setHTTPBodyContentType(const QString &type, const QString &encoding)
{
    setValue(QStringLiteral("%1; %2").arg(type, encoding), kContentType);
}

void GMURLRequest::setJsonBodyWithParameters(const QVariant &object)
{
    // Until the entity JSON writer exists, Qt's JSON writer with the same refusals.
    setHTTPBody(JSONRepresentation(object));
    setHTTPBodyContentType(QStringLiteral("application/json"), QStringLiteral("utf-8"));
}

QNetworkRequest GMURLRequest::networkRequest() const
{
    QNetworkRequest request(m_url);
    for (const auto &header : m_headers) {
        // The length is the body's own; Qt writes it.
        if (header.first.compare(kContentLength, Qt::CaseInsensitive) == 0)
            continue;
        // Left to Qt, which then asks for gzip itself and inflates the body, as the
        // URL-loading system does; naming it ourselves would hand over compressed bytes.
        if (header.first.compare(kAcceptEncoding, Qt::CaseInsensitive) == 0 &&
            header.second.trimmed().compare(u"gzip", Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(header.first.toLatin1(), header.second.toUtf8());
    }

    const double seconds = m_timeoutInterval > 0 ? m_timeoutInterval : DefaultTimeoutInterval;
    request.setTransferTimeout(int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest::CacheLoadControl cache = QNetworkRequest::PreferNetwork;
    switch (m_cachePolicy) {
    case ReloadIgnoringLocalCacheData:
        cache = QNetworkRequest::AlwaysNetwork;
        break;
    case ReturnCacheDataElseLoad:
        cache = QNetworkRequest::PreferCache;
        break;
    case ReturnCacheDataDontLoad:
        cache = QNetworkRequest::AlwaysCache;
        break;
    default:
        break;
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cache);
    return request;
}
