#include "shell/GMApplicationAdaptor.h"

#include "foundation/log/GMLog.h"
#include "shell/GMApplicationService.h"

#include <QMetaObject>

namespace {

// A peer on the user's own bus, but still no reason to take an unbounded list.
constexpr qsizetype kMaximumURIs = 10000;

} // namespace

GMApplicationAdaptor::GMApplicationAdaptor(GMApplicationService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{}

// Each request is answered at once and handled in a later turn, so that a caller waiting
// for the reply never waits for a document to open.
void GMApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    Q_UNUSED(platformData)
    QMetaObject::invokeMethod(m_service, &GMApplicationService::activateRequested, Qt::QueuedConnection);
}

void GMApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData)
{
    Q_UNUSED(platformData)
    QList<QUrl> urls;
    for (const QString &uri : uris.mid(0, kMaximumURIs)) {
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
        else
            GMLog::plain(QStringLiteral("[error] not a valid address to open: %1").arg(uri));
    }
    QMetaObject::invokeMethod(
        m_service, [service = m_service, urls] { emit service->openRequested(urls); }, Qt::QueuedConnection);
}

void GMApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                          const QVariantMap &platformData)
{
    Q_UNUSED(parameter)
    Q_UNUSED(platformData)
    QMetaObject::invokeMethod(
        m_service, [service = m_service, actionName] { emit service->actionRequested(actionName); },
        Qt::QueuedConnection);
}
