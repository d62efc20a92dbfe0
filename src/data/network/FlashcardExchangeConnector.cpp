/*
 * Turns named queries into GET addresses and runs each as an asynchronous request whose reply
 * reaches a handler as JSON. The three load methods at the end build an address with
 * FCEURLWithMethod and hand it to loadURL, the one place where requests are started. m_running
 * owns the requests in flight, and both outcomes of a request take its entry out again. When there
 * is no usable address, the handler is called before loadURL returns.
 */
#include "network/FlashcardExchangeConnector.h"

#include "network/GMServiceSettings.h"
#include "network/KZRequestOperation.h"

#include <QJsonParseError>
#include <QTimer>

const QString GMFlashcardExchangeErrorDomain = QStringLiteral("FlashcardExchangeDomain");

FlashcardExchangeConnector &FlashcardExchangeConnector::sharedInstance()
{
    static FlashcardExchangeConnector connector;
    return connector;
}

QUrl FlashcardExchangeConnector::FCEURLWithMethod(const QString &method, const QStringList &valuesAndNames)
{
    const QUrl base = GMServiceSettings::serviceBaseURL(GMServiceSettings::FlashcardBaseURLKey);
    // serviceBaseURL gives an empty URL for a missing or refused setting; passed on as it is, it
    // becomes error 1 in loadURL.
    if (base.isEmpty())
        return {};
    QByteArray text = base.toEncoded() + '/' + method.toUtf8() + "?api_key=" +
                      GMServiceSettings::stringForKey(GMServiceSettings::FlashcardAPIKeyKey).toUtf8();
    // The value stands at i and its name at i + 1, so {"a&b", "tag"} adds "&tag=a%26b".
    for (qsizetype i = 0; i + 1 < valuesAndNames.size(); i += 2)
        text += '&' + valuesAndNames.at(i + 1).toUtf8() + '=' + QUrl::toPercentEncoding(valuesAndNames.at(i));
    // The values are escaped already, so the text is parsed as encoded; a malformed result is an
    // invalid URL, which loadURL turns away.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void FlashcardExchangeConnector::loadURL(const QUrl &url, Handler handler)
{
    if (!url.isValid() || url.isEmpty()) {
        if (handler)
            handler(false, std::nullopt,
                    GMError(GMFlashcardExchangeErrorDomain, 1,
                            QStringLiteral("No secure address of the flash-card service is set.")));
        return;
    }
    // An empty slot for now: the callbacks need it before the request exists, and it must be
    // filled before start().
    auto forget = std::make_shared<std::function<void()>>();
    auto request = KZRequestOperation::create(
        url,
        [handler, forget](const GMHTTPURLResponse &, qint64 status, const QByteArray &data) {
            if (handler) {
                if (status >= 200 && status < 300) {
                    QJsonParseError parsed{};
                    const QJsonDocument document = QJsonDocument::fromJson(data, &parsed);
                    if (parsed.error == QJsonParseError::NoError)
                        handler(true, document, GMError());
                    else
                        handler(true, std::nullopt,
                                GMError(GMFlashcardExchangeErrorDomain, 3840, parsed.errorString()));
                } else {
                    // An answer such as 404 comes here with a default-built error, so callers have
                    // to go by the success flag.
                    handler(false, std::nullopt, GMError());
                }
            }
            (*forget)();
        },
        [handler, forget, url](const GMError &error) {
            // The address carries the API key: the error handed on names it without its query.
            QVariantMap info = error.userInfo();
            QUrl shown = url;
            shown.setQuery(QString());
            if (info.contains(QStringLiteral("NSErrorFailingURLStringKey")))
                info.insert(QStringLiteral("NSErrorFailingURLStringKey"), shown.toString());
            const QString key = GMServiceSettings::stringForKey(GMServiceSettings::FlashcardAPIKeyKey);
            QString description = error.localizedDescription();
            // Replacing an empty string would insert the mark around every character.
            if (!key.isEmpty())
                description.replace(key, QStringLiteral("…"));
            // The stored description may still hold the key; the cleaned text is passed
            // separately.
            info.remove(GMError::DescriptionKey);
            if (handler)
                handler(false, std::nullopt, GMError(error.domain(), error.code(), description, info));
            (*forget)();
        });
    // Weak, because a strong pointer inside the request's own callbacks would keep it alive for
    // good.
    std::weak_ptr<KZRequestOperation> weak = request;
    // Let go one turn later: the request is still running the handler that asks for it.
    *forget = [this, weak] {
        QTimer::singleShot(0, [this, weak] {
            if (auto done = weak.lock())
                m_running.removeOne(done);
        });
    };
    // The local pointer ends with this method; the list keeps the request alive until it is done.
    m_running.append(request);
    request->start();
}

void FlashcardExchangeConnector::loadDirectoryWithHandler(Handler handler)
{
    loadURL(FCEURLWithMethod(QStringLiteral("get_directory")), std::move(handler));
}

void FlashcardExchangeConnector::loadFlashcardsWithTag(const QString &tag, Handler handler)
{
    loadURL(FCEURLWithMethod(QStringLiteral("get_tag"), {tag, QStringLiteral("tag")}), std::move(handler));
}

void FlashcardExchangeConnector::loadCardSetWithID(const QString &identifier, Handler handler)
{
    loadURL(FCEURLWithMethod(QStringLiteral("get_card_set"), {identifier, QStringLiteral("card_set_id")}),
            std::move(handler));
}
