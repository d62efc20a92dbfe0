#pragma once

#include "foundation/log/GMError.h"

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class KZRequestOperation;

// A small client of an outside flash-card exchange service: JSON replies to GET requests.
// Its base address (HTTPS) and API key are settings (GMServiceSettings); the key rides in the
// query, so request addresses are never logged. Handlers run on the main thread.
class FlashcardExchangeConnector
{
public:
    // Success for any 2xx answer, also when its body is no JSON (then no object and the
    // decoding error); otherwise no success, no object and the connection's error.
    using Handler =
        std::function<void(bool success, const std::optional<QJsonDocument> &object, const GMError &error)>;

    static FlashcardExchangeConnector &sharedInstance();

    // "<base>/<method>?api_key=<key>" and "&<name>=<value>" for each value-then-name pair of
    // the list; a value left without a name is dropped. Values are percent-encoded in UTF-8.
    static QUrl FCEURLWithMethod(const QString &method, const QStringList &valuesAndNames = {});

    // On the main thread.
    void loadURL(const QUrl &url, Handler handler);
    void loadDirectoryWithHandler(Handler handler);
    void loadFlashcardsWithTag(const QString &tag, Handler handler);
    void loadCardSetWithID(const QString &identifier, Handler handler);

private:
    FlashcardExchangeConnector() = default;

    QList<std::shared_ptr<KZRequestOperation>> m_running;
};

extern const QString GMFlashcardExchangeErrorDomain; // "FlashcardExchangeDomain"
